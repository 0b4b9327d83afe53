#pragma once
// The Citation, Suggested Reading and Glossary pages' data commands
// without the window: the citation text of a "TempCit" row, the drops,
// remove and delete of suggested readings and glossary terms, the chapter
// box and its commands, the presets handed to the link picker for "Add
// Existing", and the category purpose the category editor reads.
//
// Every text put into a statement has its quotes doubled, and a command on
// an empty selection does nothing. Delete calls the recycle store's soft
// delete of each record directly (the references and categories windows
// are not driven); the records end as the windows' Delete leaves them.

#include <optional>
#include <string>
#include <vector>

#include "app/notes/composition/composition_outline.h"
#include "app/notes/composition/outline_operations.h"

namespace lumora::core {
class RecycleStore;
}

namespace lumora::notes {

inline constexpr const char* kRefAddedAgainQuestion1 = "The reference \"";
inline constexpr const char* kRefAddedAgainQuestion2 =
    "\" has alerady been added to the suggested readings list. Are you sure you want to add it again?";
inline constexpr const char* kNewChapterCaption = "Add a new chapter";
inline constexpr const char* kRenameChapterCaption = "Rename a chapter";
inline constexpr const char* kChapterPrompt = "Chapter name: ";
inline constexpr const char* kDeleteChapterQuestion =
    "Are you sure you want to delete this chapter and remove all the links to references?";
inline constexpr const char* kAllChapters = "---All---";

// The citation between the first "***" and the next; empty without a pair.
std::string CitationText(const std::string& description);
// The first outline row of a note in F (Table_compLink's lookup).
std::string CompLinkLookupSql(int folderId, int noteId);
// A reference's label in suggested-reading rows: first author, " ", year,
// "  (", type, ") ", title.
std::string SuggestedReadingLabel(const Reference& ref);

// The recycle store's soft delete of a reference or category.
class RecordRecycler {
 public:
  virtual ~RecordRecycler() = default;
  virtual void softDelete(const std::string& kind, int id) = 0;
};
// Over the data module: references through Table_bib_main, categories
// through Query_compCats (the Categories tab relists afterwards).
class DataModuleRecordRecycler : public RecordRecycler {
 public:
  DataModuleRecordRecycler(core::TDataModule1& module, core::RecycleStore& recycle)
      : module_(module), recycle_(recycle) {}
  void softDelete(const std::string& kind, int id) override;

 private:
  core::TDataModule1& module_;
  core::RecycleStore& recycle_;
};

// A selected row of the Suggested Reading or Glossary page: its Link_ID
// and the record it points at (Ref_ID or Category_ID).
struct ListRow {
  int linkId = 0;
  int recordId = 0;
};

class CompositionLists {
 public:
  CompositionLists(Composition composition, LinkStore& links, StatementRunner& runner, RowReader& reader,
                   ui::IDialogs& dialogs, PickNumber pick = RandomPick());

  // Suggested reading dropped from the References tab: a forward row with
  // no chapter (asked about when the reference is there already), the
  // reverse row when missing. The new forward rows.
  std::vector<int> dropSuggestedReading(const std::vector<DraggedRecord>& refs);
  void removeSuggestedReading(const std::vector<ListRow>& rows);
  void deleteSuggestedReading(const std::vector<ListRow>& rows, RecordRecycler& recycler);
  void assignChapter(const std::vector<int>& linkIds, const std::string& chapter);
  // Glossary dropped from the Categories tab: both rows only when no
  // "Glossary" row is there; nothing is asked. Beside a link of another
  // relationship between the same two records (one of the composition's
  // own links) the new row gets a free Link_to_tag, as the key asks. The
  // new forward rows.
  std::vector<int> dropGlossary(const std::vector<DraggedRecord>& categories);
  void removeGlossary(const std::vector<ListRow>& rows);
  void deleteGlossary(const std::vector<ListRow>& rows, RecordRecycler& recycler);

 private:
  void removeRows(const std::vector<ListRow>& rows, const std::string& kind);

  Composition composition_;
  LinkStore& links_;
  StatementRunner& runner_;
  RowReader& reader_;
  ui::IDialogs& dialogs_;
  PickNumber pick_;
};

// --- Chapters ----------------------------------------------------------------------------

struct ChapterBox {
  std::vector<std::string> entries;  // sorted
  int selected = -1;
  std::string text() const { return selected >= 0 ? entries[static_cast<std::size_t>(selected)] : std::string(); }
  // Adds the entry in sorted place (once) and selects it.
  void add(const std::string& entry);
  void select(const std::string& entry);
};

// The distinct non-empty chapters of F's suggested readings, sorted.
std::vector<std::string> StoredChapters(RowReader& reader, int folderId);
// The box at creation: empty unless the suggested readings hold more than
// one distinct description; then " " and the non-empty ones.
ChapterBox ChaptersAtCreation(RowReader& reader, int folderId);
// "New Chapter" with the typed name: false for an empty answer; "---All---"
// comes first into an empty box.
bool NewChapter(ChapterBox& box, const std::string& answer);
std::string DeleteChapterSql(int folderId, const std::string& chapter);
std::string RenameChapterSql(int folderId, const std::string& from, const std::string& to);
// "Delete Chapter" of the box's chapter: asked first; the forward rows go,
// the reverse rows stay. False when not confirmed or no chapter is chosen.
bool DeleteChapter(ui::IDialogs& dialogs, StatementRunner& runner, int folderId, ChapterBox& box);
// "Edit Chapter": the input box prefilled; an unchanged (or cancelled)
// answer does nothing. False when nothing changed.
bool RenameChapter(ui::IDialogs& dialogs, StatementRunner& runner, int folderId, ChapterBox& box);
// "Get Chapters from Outline": titles of F's outline notes of the type
// "Book Chapter" not yet in the box; how many were added.
int ChaptersFromOutline(RowReader& reader, int folderId, ChapterBox& box);

// --- Add Existing presets --------------------------------------------------------------------

struct PickerPreset {
  std::string caption;         // "Folder_ID=" F " - " name, or "Note_ID=" N " - " title
  std::string linksSql;        // the links the picker's grid shows
  std::string kind;            // preset target kind
  std::string relationship;
  std::string reverseRelationship;
  bool reverse = true;         // "Add reverse link"
  std::optional<std::string> description;  // preset and locked when set
};
PickerPreset OutlineAddExistingPreset(const Composition& composition);
// The chapter of the box unless it is "---All---" (or empty), else the
// current row's Description.
PickerPreset SuggestedReadingAddExistingPreset(const Composition& composition, const std::string& chapterBoxText,
                                               const std::string& currentRowDescription);
PickerPreset GlossaryAddExistingPreset(const Composition& composition);
PickerPreset IndexAddExistingPreset(int noteId, const std::string& title);

// What the category editor reads when it saves a category opened from the
// composition: "index" or "glossary" (empty: none).
struct CompositionCategoryPurpose {
  std::string value;
  void setIndex() { value = "index"; }
  void setGlossary() { value = "glossary"; }
};

}  // namespace lumora::notes
