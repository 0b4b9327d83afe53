#pragma once
// Removing a note's links from the links tab or the notes module's links
// tree: each selected row and its reverse row are deleted for good, with no
// question asked.
//
// Only the selected rows and their reverse rows (by their key fields) are
// deleted. Rows of the note that the recycle store marked deleted because
// their other record went to the recycle bin stay, so restoring that record
// still restores its link.

#include <optional>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

// Removes the note's selected links (Link_IDs of rows leaving the note) and
// their reverse rows; the number of selected rows removed. NoteMessage
// kSelectLinkFirst when nothing usable is selected.
int removeLinks(LinkStore& links, int noteId, const std::vector<int>& selectedLinkIds);

// "Edit": NoteMessage kSelectLinkFirst unless the link list is open on a row.
void editLinkCheck(bool listOpen, std::optional<int> currentLinkId);

}  // namespace lumora::notes
