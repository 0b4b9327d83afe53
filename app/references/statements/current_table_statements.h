#pragma once
// The statements that answer questions about the recycle bin and folder
// membership over the tables of a current database: bib carries its
// folder in Folder_ID, the recycle store is the table deleted, and a
// collection holds a record through a pair of link_rec rows (the
// folder-to-record row has Link_from "Folder" and an empty
// Link_relationship). The older membership and recycle tables (a
// folder-membership table and a copy table of deleted references) are
// gone from such databases, so nothing here names them.

#include <string>

namespace lumora::references {

// The references in the recycle bin: rows of bib that the recycle store
// holds as kind "Reference", the last deleted first.
inline constexpr const char* kRecycledReferencesStatement =
    "select bib.*, deleted.Time_deleted from bib, deleted where deleted.Rec_type='Reference' and "
    "bib.Ref_ID=deleted.Rec_ID order by Time_deleted desc";

// References in a folder (Folder_ID naming a folder) and also in a
// collection.
inline constexpr const char* kInMoreThanOneFolderStatement =
    "select bib.* from bib where bib.Folder_ID in (select Folder_ID from folder) and bib.Ref_ID in "
    "(select Link_to_ID from link_rec where Link_from='Folder' and Link_to='Reference' and "
    "Link_relationship='' and Deleted='')";

// References whose Folder_ID is empty or names no folder.
inline constexpr const char* kNotInAnyFolderStatement =
    "select bib.* from bib where (bib.Folder_ID is null or bib.Folder_ID not in (select Folder_ID from folder))";

// The names of the folders holding reference refId: its own folder and
// the collections it is in.
std::string FoldersOfReferenceStatement(int refId);

}  // namespace lumora::references
