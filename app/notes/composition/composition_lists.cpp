/*
 * Manages the link_rec rows that tie a composition, linked as a Folder, to its suggested reading
 * (References), glossary (Categories), outline and index pickers. It also manages the chapter
 * names kept in the Description column of suggested-reading rows. Dropping records appends a
 * forward row from the Folder and, where missing, a reverse row back to it. Removing a row deletes
 * it by Link_ID along with every row from that record back to the folder, and deleting first
 * soft-deletes the record through a RecordRecycler. ChapterBox is a list with a selected index
 * that its add keeps in case-insensitive order, updated alongside the SQL that renames or deletes
 * a chapter.
 */
#include "app/notes/composition/composition_lists.h"

#include <algorithm>
#include <strings.h>

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::notes {

namespace {

std::string Id(int id) { return std::to_string(id); }

// Compares with strcasecmp, so "apple" sorts before "Banana" even though "B" precedes "a" in byte
// order.
bool NoCaseLess(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

LinkRow CompositionRow(const Composition& c, const std::string& to, const DraggedRecord& record,
                       const std::string& relationship) {
  // Builds a row from the composition to the dropped record. Every row built here has parent -1
  // and stamp set.
  LinkRow row;
  row.from = "Folder";
  row.fromId = c.id;
  row.fromRec = c.name;
  row.to = to;
  row.toId = record.id;
  row.toRec = record.text;
  row.relationship = relationship;
  row.parent = -1;
  row.stamp = true;
  return row;
}

LinkRow ReverseRow(const Composition& c, const std::string& from, const DraggedRecord& record,
                   const std::string& relationship) {
  // Builds the mirror of CompositionRow, from the record back to the composition.
  LinkRow row;
  row.from = from;
  row.fromId = record.id;
  row.fromRec = record.text;
  row.to = "Folder";
  row.toId = c.id;
  row.toRec = c.name;
  row.relationship = relationship;
  row.parent = -1;
  row.stamp = true;
  return row;
}

// Whether a row of the relationship leaves (from, fromId) for (to, toId),
// and the Link_to_tag a new one needs beside rows of other relationships
// with the same four key fields (the composition's own links).
struct RowPlan {
  bool present = false;
  std::optional<int> tag;
};
RowPlan PlanRow(LinkStore& links, const std::string& from, int fromId, const std::string& to, int toId,
                const std::string& relationship, const PickNumber& pick) {
  // Only rows to the same (to, toId) count. A free Link_to_tag is picked only when no row of this
  // relationship exists but a row of another relationship does. With no rows at all, tag stays
  // empty and the new row gets none.
  RowPlan plan;
  bool other = false;
  for (const LinkRow& r : links.linksFrom(from, fromId)) {
    if (r.to != to || r.toId != toId) continue;
    if (r.relationship == relationship) plan.present = true;
    else other = true;
  }
  if (!plan.present && other) plan.tag = FreeLinkToTag(links, from, fromId, to, toId, pick);
  return plan;
}

// Id 11 named "Field Guide" gives "Folder_ID=11 - Field Guide".
std::string FolderCaption(const Composition& c) { return "Folder_ID=" + Id(c.id) + " - " + c.name; }

std::string CompositionLinksSql(int folderId, const std::string& relationship) {
  // Lists the folder's rows of one relationship that are not marked deleted.
  return "select * from link_rec where link_from_ID=" + Id(folderId) +
         " and link_from='Folder' and deleted <> 'T' and Link_relationship = '" + relationship + "'";
}

}  // namespace

std::string CitationText(const std::string& description) {
  // Returns the text between the first two "***" markers, so "a***Brown 2005***b" gives "Brown
  // 2005". If either marker is missing, the result is empty.
  const std::size_t first = description.find("***");
  if (first == std::string::npos) return {};
  const std::size_t next = description.find("***", first + 3);
  if (next == std::string::npos) return {};
  return description.substr(first + 3, next - first - 3);
}

std::string CompLinkLookupSql(int folderId, int noteId) {
  return "select Link_ID from link_rec where Link_from='Folder' and Link_to='Note' and Link_from_ID=" + Id(folderId) +
         " and Link_to_ID=" + Id(noteId);
}

std::string SuggestedReadingLabel(const Reference& ref) {
  return core::ReferenceDisplayText(ref.authors, ref.yearPub, ref.refType, ref.title);
}

void DataModuleRecordRecycler::softDelete(const std::string& kind, int id) {
  // For a reference, the table is opened if needed and the row is looked up by id; if the id is
  // not found, nothing happens. For a category, the query fetches that row and soft-deletes it
  // only if one was found. Any other kind throws.
  if (kind == "Reference") {
    auto* bib = module_.Table_bib_main;
    if (!bib->Active()) bib->Open();
    if (!bib->FindKey({Variant(id)})) return;
    recycle_.SoftDelete(bib, "Reference");
  } else if (kind == "Category") {
    molvex::TMolvexQuery* q = module_.Query_compCats;
    q->Close();
    q->SetSQLText("select category.* from category where Category_ID=" + Id(id));
    q->Open();
    if (!q->IsEmpty()) recycle_.SoftDelete(q, "Category");
    q->Close();
  } else {
    throw EDatabaseError("Only references and categories are deleted from these lists.");
  }
}

CompositionLists::CompositionLists(Composition composition, LinkStore& links, StatementRunner& runner,
                                   RowReader& reader, ui::IDialogs& dialogs, PickNumber pick)
    : composition_(std::move(composition)),
      links_(links),
      runner_(runner),
      reader_(reader),
      dialogs_(dialogs),
      pick_(std::move(pick)) {}

std::vector<int> CompositionLists::dropSuggestedReading(const std::vector<DraggedRecord>& refs) {
  std::vector<int> written;
  for (const DraggedRecord& ref : refs) {
    LinkRow forward = CompositionRow(composition_, "Reference", ref, "Suggested Reading");
    // The check covers any row between the folder and the reference, whatever its relationship.
    // Answering No skips the record entirely, writing neither row. Answering Yes adds another
    // forward row with a free Link_to_tag.
    if (links_.exists("Folder", composition_.id, "Reference", ref.id)) {
      const std::string question = kRefAddedAgainQuestion1 + ref.text + kRefAddedAgainQuestion2;
      if (dialogs_.MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes) continue;
      forward.toTag = FreeLinkToTag(links_, "Folder", composition_.id, "Reference", ref.id, pick_);
    }
    written.push_back(links_.append(forward));
    // A reverse row is appended only if no row from the reference to the folder exists yet.
    if (!links_.exists("Reference", ref.id, "Folder", composition_.id))
      links_.append(ReverseRow(composition_, "Reference", ref, "Suggested Reading"));
  }
  // Holds the ids of the forward rows only.
  return written;
}

void CompositionLists::removeRows(const std::vector<ListRow>& rows, const std::string& kind) {
  for (const ListRow& r : rows) {
    // Runs two deletes per row: the listed row by its Link_ID, then every row from that record
    // back to this folder, whatever its relationship.
    runner_.exec("delete from link_rec where Link_ID=" + Id(r.linkId));
    runner_.exec("delete from link_rec where Link_from='" + kind + "' and Link_from_ID=" + Id(r.recordId) +
                 " and Link_to='Folder' and Link_to_ID=" + Id(composition_.id));
  }
}

void CompositionLists::removeSuggestedReading(const std::vector<ListRow>& rows) { removeRows(rows, "Reference"); }

void CompositionLists::deleteSuggestedReading(const std::vector<ListRow>& rows, RecordRecycler& recycler) {
  // Each record is soft-deleted before its link rows are removed.
  for (const ListRow& r : rows) recycler.softDelete("Reference", r.recordId);
  removeRows(rows, "Reference");
}

void CompositionLists::assignChapter(const std::vector<int>& linkIds, const std::string& chapter) {
  for (int id : linkIds) links_.setRelationship(id, "Suggested Reading", chapter);
}

std::vector<int> CompositionLists::dropGlossary(const std::vector<DraggedRecord>& categories) {
  std::vector<int> written;
  for (const DraggedRecord& c : categories) {
    // Unlike suggested reading, no question is asked: a forward or reverse row that already exists
    // for Glossary is simply not written again. The two directions are planned separately, so a
    // missing half is filled in even when the other half exists.
    const RowPlan forward = PlanRow(links_, "Folder", composition_.id, "Category", c.id, "Glossary", pick_);
    if (!forward.present) {
      LinkRow row = CompositionRow(composition_, "Category", c, "Glossary");
      row.toTag = forward.tag;
      written.push_back(links_.append(row));
    }
    const RowPlan back = PlanRow(links_, "Category", c.id, "Folder", composition_.id, "Glossary", pick_);
    if (!back.present) {
      LinkRow row = ReverseRow(composition_, "Category", c, "Glossary");
      row.toTag = back.tag;
      links_.append(row);
    }
  }
  return written;
}

void CompositionLists::removeGlossary(const std::vector<ListRow>& rows) { removeRows(rows, "Category"); }

void CompositionLists::deleteGlossary(const std::vector<ListRow>& rows, RecordRecycler& recycler) {
  for (const ListRow& r : rows) recycler.softDelete("Category", r.recordId);
  removeRows(rows, "Category");
}

// --- Chapters ----------------------------------------------------------------------------

void ChapterBox::add(const std::string& entry) {
  // The presence check is exact and case-sensitive, while placement uses the case-insensitive
  // order, so "intro" and "Intro" can both be stored. The entry is selected whether or not it was
  // new.
  if (std::find(entries.begin(), entries.end(), entry) == entries.end())
    entries.insert(std::upper_bound(entries.begin(), entries.end(), entry, NoCaseLess), entry);
  select(entry);
}

void ChapterBox::select(const std::string& entry) {
  const auto it = std::find(entries.begin(), entries.end(), entry);
  // Sets the selection to -1 when the entry is absent.
  selected = it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

std::vector<std::string> StoredChapters(RowReader& reader, int folderId) {
  std::vector<std::string> chapters;
  // Empty descriptions are skipped.
  for (const FieldTexts& row : reader.rows(
           "select distinct Description from link_rec where Link_from='Folder' and Link_from_ID=" + Id(folderId) +
           " and Link_to='Reference' and Link_relationship='Suggested Reading'"))
    if (!row.empty() && !row[0].second.empty()) chapters.push_back(row[0].second);
  std::sort(chapters.begin(), chapters.end(), NoCaseLess);
  // std::unique merges only byte-identical neighbours, so names that differ only in case both
  // stay.
  chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
  return chapters;
}

ChapterBox ChaptersAtCreation(RowReader& reader, int folderId) {
  ChapterBox box;
  // The count includes an empty Description, which StoredChapters drops. Descriptions "" and
  // "Intro" count as two, so the box gets " " and "Intro".
  const std::size_t distinct =
      reader.rows("select distinct Description from link_rec where Link_from='Folder' and Link_from_ID=" + Id(folderId) +
                  " and Link_to='Reference' and Link_relationship='Suggested Reading'")
          .size();
  // With zero or one distinct description, the box stays empty and nothing is selected.
  if (distinct <= 1) return box;
  box.entries.push_back(" ");
  for (const std::string& c : StoredChapters(reader, folderId)) box.entries.push_back(c);
  // Both entries and order come from strcasecmp, and the stable sort keeps equal entries in their
  // current order.
  std::stable_sort(box.entries.begin(), box.entries.end(), NoCaseLess);
  return box;
}

bool NewChapter(ChapterBox& box, const std::string& answer) {
  if (answer.empty()) return false;
  // The first chapter added to an empty box is preceded by kAllChapters.
  if (box.entries.empty()) box.entries.push_back(kAllChapters);
  box.add(answer);
  return true;
}

std::string DeleteChapterSql(int folderId, const std::string& chapter) {
  return "delete from link_rec where Link_from='Folder' and Link_from_ID=" + Id(folderId) +
         " and Link_to='Reference' and Link_relationship='Suggested Reading' and Description='" + SqlQuoted(chapter) + "'";
}

std::string RenameChapterSql(int folderId, const std::string& from, const std::string& to) {
  return "update link_rec set Description='" + SqlQuoted(to) + "' where Link_from='Folder' and Link_from_ID=" +
         Id(folderId) + " and Link_to='Reference' and Link_relationship='Suggested Reading' and Description='" +
         SqlQuoted(from) + "'";
}

bool DeleteChapter(ui::IDialogs& dialogs, StatementRunner& runner, int folderId, ChapterBox& box) {
  // The confirmation is asked before the selection is checked, so a box with nothing selected
  // still shows the question.
  if (dialogs.MessageDlg(kDeleteChapterQuestion, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes) return false;
  if (box.selected < 0) return false;
  const std::string chapter = box.text();
  runner.exec(DeleteChapterSql(folderId, chapter));
  // The entry is erased only after the delete statement has run. The selection then moves to the
  // first entry, or -1 if the box is empty.
  box.entries.erase(box.entries.begin() + box.selected);
  box.selected = box.entries.empty() ? -1 : 0;
  return true;
}

bool RenameChapter(ui::IDialogs& dialogs, StatementRunner& runner, int folderId, ChapterBox& box) {
  if (box.selected < 0) return false;
  const std::string old = box.text();
  const std::string answer = dialogs.InputBox(kRenameChapterCaption, kChapterPrompt, old);
  // An unchanged or empty answer leaves both the rows and the box as they were.
  if (answer == old || answer.empty()) return false;
  runner.exec(RenameChapterSql(folderId, old, answer));
  box.entries.erase(box.entries.begin() + box.selected);
  // If the new name is already in the box, add only selects it, so no duplicate appears.
  box.add(answer);
  return true;
}

int ChaptersFromOutline(RowReader& reader, int folderId, ChapterBox& box) {
  // Adds the titles of the folder's outline notes whose type is "Book Chapter". Titles already in
  // the box, or empty, are skipped.
  int added = 0;
  for (const FieldTexts& row : reader.rows(
           "select note.Title from note, link_rec where link_rec.Link_from='Folder' and link_rec.Link_from_ID=" +
           Id(folderId) +
           " and link_rec.Link_to='Note' and link_rec.Link_relationship='Outline' and link_rec.Link_to_ID=note.Note_ID"
           " and note.Note_type='Book Chapter'")) {
    if (row.empty() || row[0].second.empty()) continue;
    const std::string& title = row[0].second;
    if (std::find(box.entries.begin(), box.entries.end(), title) != box.entries.end()) continue;
    // add selects the new title and can shift indices, so the old selection is restored by its
    // text; -1 stays -1.
    const int keep = box.selected;
    const std::string kept = box.text();
    box.add(title);
    box.selected = keep;
    if (keep >= 0) box.select(kept);
    ++added;
  }
  // Counts only titles that were newly added.
  return added;
}

// --- Presets ---------------------------------------------------------------------------------

PickerPreset OutlineAddExistingPreset(const Composition& composition) {
  return {FolderCaption(composition), CompositionLinksSql(composition.id, "Outline"), "Note", "Outline", "Outline", true,
          std::nullopt};
}

PickerPreset SuggestedReadingAddExistingPreset(const Composition& composition, const std::string& chapterBoxText,
                                               const std::string& currentRowDescription) {
  PickerPreset p{FolderCaption(composition), CompositionLinksSql(composition.id, "Suggested Reading"), "Reference",
                 "Suggested Reading", "Suggested Reading", true, std::nullopt};
  // The chapter box text is used unless it is kAllChapters or empty; in that case the current
  // row's Description is used instead.
  p.description = chapterBoxText != kAllChapters && !chapterBoxText.empty() ? chapterBoxText : currentRowDescription;
  return p;
}

PickerPreset GlossaryAddExistingPreset(const Composition& composition) {
  return {FolderCaption(composition), CompositionLinksSql(composition.id, "Glossary"), "Category", "Glossary",
          "Glossary", true, std::nullopt};
}

PickerPreset IndexAddExistingPreset(int noteId, const std::string& title) {
  // Lists the note's own Index rows rather than the folder's, with a caption such as "Note_ID=3 -
  // Scope".
  return {"Note_ID=" + Id(noteId) + " - " + title,
          "select * from link_rec where link_from_ID=" + Id(noteId) +
              " and link_from='Note' and deleted <> 'T' and Link_relationship = 'Index'",
          "Category", "Index", "Index", true, std::nullopt};
}

}  // namespace lumora::notes
