/*
 * Builds the two fixed trait tables, one for the Links window and one for the recycle bin. Each is
 * built once, on the first call, as a function-local static and returned by reference, so a caller
 * may hold the reference for the rest of the program. ListWindowTraitsOf picks one by kind. The
 * members are filled by position, so the order of the strings must follow the member order of
 * ListWindowTraits.
 */
#include "app/core/listwindows/list_window_traits.h"

namespace lumora::core {

const ListWindowTraits& LinkWindowTraits() {
  // The kind comes first, then fourteen strings from FormName to StatementHead, then the text
  // columns; swapping two strings would compile and silently swap the settings they name.
  static const ListWindowTraits traits{ListWindowKind::kLink,
                                   "form_link",
                                   "link_rec",
                                   "Global/linkFldName.txt",
                                   "Global/link_fastSrch.txt",
                                   "Global/view_link.txt",
                                   "link",
                                   "temp/linkHypLnks.htm",
                                   "form_link linkSrchCalDateFld",
                                   "Date_modified",
                                   "form_link panelTabsWidth",
                                   "form_link linkGridView",
                                   "dxDBGrid_link",
                                   "task",
                                   "select link_rec.* from link_rec",
                                   {"Link_from_rec", "Link_to_rec", "Link_relationship", "Link_from", "Link_to"}};
  return traits;
}

const ListWindowTraits& DeletedWindowTraits() {
  // Differs from the Links table in its second date field (Date_deleted), its layout section and
  // the record columns a plain text search looks in.
  static const ListWindowTraits traits{ListWindowKind::kDeleted,
                                   "form_deleted",
                                   "deleted",
                                   "Global/deletedFldName.txt",
                                   "Global/deleted_fastSrch.txt",
                                   "Global/view_deleted.txt",
                                   "deleted",
                                   "temp/deletedHypLnks.htm",
                                   "form_deleted delSrchCalDateFld",
                                   "Date_deleted",
                                   "form_deleted panelTabsWidth",
                                   "form_deleted deletedGridView",
                                   "dxDBGrid_deleted",
                                   "form_deleted_dxDBGrid_deleted",
                                   "select deleted.* from deleted",
                                   {"Rec_subject", "Rec_folder", "Rec_type", "Created_by", "Deleted_by"}};
  return traits;
}

const ListWindowTraits& ListWindowTraitsOf(ListWindowKind kind) {
  // Only kLink selects the Links table; any other kind yields the recycle bin's.
  return kind == ListWindowKind::kLink ? LinkWindowTraits() : DeletedWindowTraits();
}

}  // namespace lumora::core
