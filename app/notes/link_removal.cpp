/*
 * Deletes the note's selected leaving links and each target's rows pointing back at the note;
 * selected IDs that match no leaving row are ignored, and when none match the message is raised.
 */
#include "app/notes/link_removal.h"

#include <algorithm>

#include "app/notes/note_messages.h"

namespace lumora::notes {

int removeLinks(LinkStore& links, int noteId, const std::vector<int>& selectedLinkIds) {
  std::vector<LinkRow> selected;
  for (const LinkRow& row : links.linksFrom("Note", noteId))
    if (std::find(selectedLinkIds.begin(), selectedLinkIds.end(), row.linkId) != selectedLinkIds.end())
      selected.push_back(row);
  if (selected.empty()) throw NoteMessage(kSelectLinkFirst);
  int removed = 0;
  for (const LinkRow& row : selected) {
    // Back rows match on record kind and ID only, so a reverse row under any tag is deleted.
    for (const LinkRow& back : links.linksFrom(row.to, row.toId))
      if (back.to == "Note" && back.toId == noteId) links.remove(back.linkId);
    removed += links.remove(row.linkId) ? 1 : 0;
  }
  return removed;
}

void editLinkCheck(bool listOpen, std::optional<int> currentLinkId) {
  if (!listOpen || !currentLinkId) throw NoteMessage(kSelectLinkFirst);
}

}  // namespace lumora::notes
