/*
 * Builds the folder-names query for one reference. refId is an int, so only digits and a sign
 * reach the text; e.g. 42 gives "Ref_ID=42" and "Link_to_ID=42".
 */
#include "app/references/statements/current_table_statements.h"

namespace lumora::references {

std::string FoldersOfReferenceStatement(int refId) {
  const std::string id = std::to_string(refId);
  return "select Folder from folder where Folder_ID in (select Folder_ID from bib where Ref_ID=" + id +
         ") or Folder_ID in (select Link_from_ID from link_rec where Link_from='Folder' and "
         "Link_to='Reference' and Link_to_ID=" + id + " and Link_relationship='' and Deleted='')";
}

}  // namespace lumora::references
