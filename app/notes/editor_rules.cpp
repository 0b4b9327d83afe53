/*
 * Provides the note editor's rules without the window: the list SQL with its folder placeholder, a
 * walk over note IDs that also keeps the state of the First, Prior, Next and Last buttons,
 * deleting a note and moving on, and the text rules for titles, word counts, progress, categories,
 * folder chooser items, new note fields, note types and target words. Title lengths are counted in
 * UTF-8 code points, not bytes. NoteWalk is the only stateful part; its bof and eof flags decide
 * whether Prior and Next move or only switch buttons off.
 */
#include "app/notes/editor_rules.h"

#include <algorithm>
#include <cmath>

#include "app/core/records/record_text.h"
#include "app/core/settings.h"
#include "app/references/citetext/bridge_texts.h"
#include "platform/richtext/plain_text.h"

namespace lumora::notes {

namespace {

constexpr std::string_view kFolderPlaceholder = ":Folder_ID";
constexpr std::size_t kTitleSearchChars = 99;
constexpr std::size_t kTitleChars = 100;

// A UTF-8 continuation byte has the bit pattern 10xxxxxx; every other byte starts a code point.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte offset just past n code points of text (its size when shorter).
std::size_t CodePointsPrefix(std::string_view text, std::size_t n) {
  // For "héllo" (é takes two bytes) and n = 2, the loop passes 'h' and then both bytes of é,
  // returning 3.
  std::size_t at = 0;
  while (at < text.size() && n > 0) {
    ++at;
    while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
    --n;
  }
  return at;
}

std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(static_cast<unsigned char>(c)); }));
}

// The text before sep when sep begins within the first limit characters.
std::optional<std::string> BeforeWithin(std::string_view text, std::string_view sep, std::size_t limit) {
  const std::size_t at = text.find(sep);
  // The separator must start after fewer than limit code points; with limit 99, a separator after
  // 98 characters is accepted and one after 99 is not.
  if (at == std::string_view::npos || CodePoints(text.substr(0, at)) >= limit) return std::nullopt;
  return std::string(text.substr(0, at));
}

std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

NoteList openList(const std::string& noteRecSQL, const CurrentFolder& folder) {
  NoteList list{noteRecSQL, "Search result set"};
  // Only the first placeholder is replaced; SQL without one stays as given under the status
  // "Search result set".
  const std::size_t at = noteRecSQL.find(kFolderPlaceholder);
  if (at == std::string::npos) return list;
  list.sql.replace(at, kFolderPlaceholder.size(), std::to_string(folder.id));
  if (folder.fldSearch == "T")
    list.status = "Smart collection: " + folder.path;
  else if (folder.fldSearch == "L")
    list.status = "Collection: " + folder.path;
  else
    list.status = "Folder: " + folder.path;
  return list;
}

// --- The walk ------------------------------------------------------------------------------

NoteWalk::NoteWalk(std::vector<int> noteIds, int noteRecID) : ids_(std::move(noteIds)) {
  eof_ = ids_.empty();
  auto it = std::find(ids_.begin(), ids_.end(), noteRecID);
  // When noteRecID is found past the first ID, the walk starts on it and is not at the beginning;
  // otherwise pos_ and bof_ keep their initial values.
  if (it != ids_.end() && it != ids_.begin()) {
    pos_ = static_cast<std::size_t>(it - ids_.begin());
    bof_ = false;
  }
}

int NoteWalk::current() const { return ids_.empty() ? -1 : ids_[pos_]; }

void NoteWalk::Step(int by) {
  // An empty walk is at both ends at once.
  if (ids_.empty()) {
    bof_ = eof_ = true;
    return;
  }
  // At an end the position stays and only the flag is set: with IDs {4, 7} at position 1, Step(1)
  // sets eof and current() stays 7.
  if (by < 0) {
    eof_ = false;
    if (pos_ == 0)
      bof_ = true;
    else
      --pos_, bof_ = false;
  } else {
    bof_ = false;
    if (pos_ + 1 >= ids_.size())
      eof_ = true;
    else
      ++pos_, eof_ = false;
  }
}

// First and Last set the button flags outright, since the new position fixes which moves make
// sense.
void NoteWalk::First() {
  pos_ = 0;
  bof_ = true;
  eof_ = ids_.empty();
  firstEnabled = priorEnabled = false;
  nextEnabled = lastEnabled = true;
}

void NoteWalk::Last() {
  pos_ = ids_.empty() ? 0 : ids_.size() - 1;
  eof_ = true;
  bof_ = ids_.empty();
  firstEnabled = priorEnabled = true;
  nextEnabled = lastEnabled = false;
}

void NoteWalk::Prior() {
  // At the beginning Prior moves nothing and only disables the backward buttons.
  if (bof_) {
    priorEnabled = firstEnabled = false;
    return;
  }
  Step(-1);
  nextEnabled = lastEnabled = true;
}

void NoteWalk::Next() {
  if (eof_) {
    nextEnabled = lastEnabled = false;
    return;
  }
  Step(1);
  priorEnabled = firstEnabled = true;
}

// Returns -1 without deleting when the walk is empty; otherwise it returns the ID the walk stands
// on after Next, which stays put when Next meets the end.
int deleteNote(NoteStore& notes, NoteWalk& walk) {
  const int id = walk.current();
  if (id < 0) return id;
  notes.softDelete(id);
  walk.Next();
  return walk.current();
}

// --- Text rules ----------------------------------------------------------------------------

std::string deriveTitle(std::string_view plainText) {
  // A sentence end is tried before a comma: "Rain. Then sun, wind" gives "Rain"; without either
  // within 99 characters, the first 100 code points are taken.
  if (auto t = BeforeWithin(plainText, ". ", kTitleSearchChars)) return *t;
  if (auto t = BeforeWithin(plainText, ", ", kTitleSearchChars)) return *t;
  return std::string(plainText.substr(0, CodePointsPrefix(plainText, kTitleChars)));
}

int wordCount(std::string_view noteText) {
  int words = 0;
  // Each run of non-blank characters in each plain-text line counts as one word.
  for (const std::string& line : rtf::RtfToLines(noteText)) {
    bool inWord = false;
    for (char c : line) {
      const bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
      if (!blank && !inWord) ++words;
      inWord = !blank;
    }
  }
  return words;
}

std::optional<int> progress(int words, int target) {
  if (target <= 0) return std::nullopt;
  // The percentage is rounded to nearest with ties to even, so 150 of 200 gives 75 and 1 of 8
  // gives 12; no target gives nullopt.
  return static_cast<int>(std::nearbyint(static_cast<double>(words) * 100.0 / target));
}

// Only an exact match counts, so going past the target does not.
bool targetReached(int words, int target) { return target > 0 && words == target; }

std::string normaliseCategories(std::string_view viewerText) { return core::NormaliseCategories(viewerText); }

std::optional<std::string> categoriesToSave(std::string_view loadedText, std::string_view viewerText) {
  // Unchanged text gives nullopt, so nothing is written back.
  if (loadedText == viewerText) return std::nullopt;
  return normaliseCategories(viewerText);
}

std::string folderChooserItem(std::string_view name, int folderId) {
  return std::string(name) + " : " + std::to_string(folderId);
}

std::pair<std::string, std::string> splitFolderChooserItem(std::string_view item) {
  // The ID is a number, so the last " : " separates it even when the
  // folder's name holds one.
  const std::size_t at = item.rfind(" : ");
  // An item without the separator is all name, with an empty ID.
  if (at == std::string_view::npos) return {std::string(item), std::string()};
  return {std::string(item.substr(0, at)), std::string(item.substr(at + 3))};
}

NewNote saveAndNewFields(std::optional<int> currentRowParent, int rememberedNoteOrder,
                         std::string_view folderChooserText, bool adoptCategories, std::string_view viewerText) {
  NewNote n;
  // Without a current row the new note is top-level, with parent -1.
  n.parent = currentRowParent.value_or(-1);
  const auto [folder, folderId] = splitFolderChooserItem(folderChooserText);
  // The new note's order is one past the remembered one, and categories are normalised only when
  // they are adopted.
  n.fields = {{"Parent", std::to_string(n.parent)},
              {"Categories", adoptCategories ? normaliseCategories(viewerText) : std::string()},
              {"Note_order", std::to_string(rememberedNoteOrder + 1)},
              {"Folder", folder},
              {"Folder_ID", folderId}};
  return n;
}

NewNote newChildFields(int rememberedNoteId, std::string_view folderChooserText, std::string_view viewerText) {
  NewNote n;
  n.parent = rememberedNoteId;
  const auto [folder, folderId] = splitFolderChooserItem(folderChooserText);
  // Unlike saveAndNewFields, the viewer's categories are copied as they stand, without
  // normalising.
  n.fields = {{"Parent", std::to_string(n.parent)},
              {"Categories", std::string(viewerText)},
              {"Folder", folder},
              {"Folder_ID", folderId}};
  return n;
}

std::vector<NoteType> readNoteTypes(std::string_view fileText) {
  std::vector<NoteType> types;
  while (!fileText.empty()) {
    const std::size_t end = fileText.find('\n');
    std::string_view line = fileText.substr(0, end);
    // A last line without a newline is still read, and the loop ends once the text is used up.
    fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    NoteType t;
    const std::size_t eq = line.find('=');
    t.name = std::string(line.substr(0, eq));
    // A name without '=' keeps the image index NoteType starts with; a value that does not parse
    // gives 0.
    if (eq != std::string_view::npos) {
      int index = 0;
      t.imageIndex = core::Settings::ParseInteger(line.substr(eq + 1), index) ? index : 0;
    }
    types.push_back(std::move(t));
  }
  return types;
}

std::optional<int> parseTargetWords(std::string_view text) {
  const std::string t = Trimmed(text);
  // Only digits pass, so "-5", "+5" and "1 000" are refused; a value that does not parse, and
  // zero, give nullopt too.
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int value = 0;
  if (!core::Settings::ParseInteger(t, value) || value <= 0) return std::nullopt;
  return value;
}

std::string wordCountText(int words, int lines, int pages) {
  // Two vertical tabs stand before each number, and every line ends in a space and CRLF.
  const std::string vt2 = "\v\v";
  return "Word:  " + vt2 + std::to_string(words) + " \r\n" + "Lines:   " + vt2 + std::to_string(lines) + " \r\n" +
         "Pages: " + vt2 + std::to_string(pages) + " \r\n";
}

std::optional<FormatFiles> formatDocumentFiles(std::string_view fileName) {
  // An empty name gives nullopt; otherwise the references helpers derive the backup and temporary
  // paths from the name.
  if (fileName.empty()) return std::nullopt;
  return FormatFiles{std::string(fileName), references::backupPath(fileName), references::tmpPath(fileName)};
}

}  // namespace lumora::notes
