#pragma once
// DatasetRows: the rows of one dataset as a grid sees them, through a data
// link, without walking the whole dataset to show a screen.
//
// Rows are read in pages of kPageRows: the dataset is moved to the page's
// first row (by RecNo when it knows it, else by MoveBy from the nearest page
// read before, whose first bookmark is kept) with its controls disabled, the
// page's bookmarks and field texts are read, and the dataset goes back to
// the record it was on. Pages live in a cache of at most kCachedPages; the
// page furthest from the one asked for leaves first.
//
// Row count: RecordCount when the dataset knows it. When it answers -1 the
// count is the rows read so far and grows as pages further on are read
// (CanFetchMore / FetchMore), until the end is met; LoadAll walks once.
//
// Current row: the dataset's record. SetCurrentRow goes to the row's
// bookmark; the dataset's scrolls report the new row (OnCurrentChanged).
// A change of the whole dataset (refresh, reopen, the single refresh after
// EnableControls) or of its layout empties the cache (OnReset) and drops
// selected bookmarks that are no longer valid; a record change rereads the
// current row (OnRowChanged). While the dataset's controls are disabled
// nothing is reported.
//
// Selection: bookmarks in the order the user selected them.
//
// While the dataset is in edit or insert state nothing that would move it
// is read (a move would post or cancel the edit): pages not yet cached
// read as empty, ForEachRow and ReadColumn do nothing (ReadColumn answers
// false), until the post or cancel resets the rows.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"

namespace lumora::ui {

class DatasetRows : public TDataLink {
 public:
  static constexpr int kPageRows = 100;
  static constexpr int kCachedPages = 16;

  DatasetRows();
  ~DatasetRows() override;

  // The fields whose texts are read per row (empty: every field).
  void SetFieldNames(std::vector<std::string> names);
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }

  // Rows known now: the dataset's count, or the rows read so far.
  int RowCount();
  // Whether the count is still growing (a dataset that cannot count).
  bool CanFetchMore();
  // Reads the next page beyond the known rows; answers the rows added.
  int FetchMore();
  // Reads every row once so that the count is known ("load all records").
  void LoadAll();
  bool CountKnown() { return countKnown_ || DatasetCount() >= 0; }

  // The display text of a field in a row ("" for a row past the end or an
  // unknown field).
  std::string Text(int row, const std::string& fieldName);
  TBookmark Bookmark(int row);
  // The row of a bookmark among the rows read, or -1.
  int RowOf(const TBookmark& bookmark);

  int CurrentRow();
  // Moves the dataset to the row; false when the row does not exist.
  bool SetCurrentRow(int row);
  // Moves the dataset to a record by its bookmark, as a move (the rows stay
  // cached); false for a bookmark that is no longer valid.
  bool GoToBookmark(const TBookmark& bookmark);

  // Writes a field of a row through the dataset (Edit, field text, Post);
  // on an error the edit is cancelled and the error passes on.
  void SetText(int row, const std::string& fieldName, const std::string& text);
  // The same with any write of the field (a date, a null).
  void WriteField(int row, const std::string& fieldName, const std::function<void(TField&)>& write);
  // Reads a field of a row (its value rather than its text) with the
  // dataset's controls disabled, the dataset staying on its record; false
  // for a row or field that does not exist.
  bool ReadField(int row, const std::string& fieldName, const std::function<void(const TField&)>& read);
  // The same for the record of a bookmark (a selected row's).
  bool ReadFieldAt(const TBookmark& bookmark, const std::string& fieldName,
                   const std::function<void(const TField&)>& read);

  // Selection.
  void ToggleSelected(int row);  // Ctrl-click
  // Shift-click: the rows from the anchor (the last row clicked) to row;
  // with keep the rows selected before stay.
  void SelectRange(int row, bool keep = false);
  void Select(int row);  // a plain click: only this row
  void SelectAll();
  // Adds or removes one row without touching the others (a view's own
  // selection reported row by row).
  void SetSelected(int row, bool selected);
  void ClearSelection();
  int SelectedCount() const { return static_cast<int>(selection_.size()); }
  const TBookmark& SelectedBookmark(int index) const { return selection_.at(index); }
  const std::vector<TBookmark>& Selection() const { return selection_; }
  bool IsSelected(int row);

  // Reads a field's text for every row in one pass (grouping, the grid's
  // own sort). Refused (false) when the dataset cannot count and has more
  // than limit rows.
  bool ReadColumn(const std::string& fieldName, std::vector<std::string>& values, int limit);
  // Walks every row once, in order, with the dataset's controls disabled,
  // calling visit while the dataset stands on each record (a tree reads
  // its key fields so); the dataset goes back to its record afterwards and
  // the count is known. An exception from visit ends the walk and passes.
  void ForEachRow(const std::function<void(int row, const TBookmark& bookmark)>& visit);

  // Statistics for tests and benchmarks: field values read, pages read.
  std::int64_t ValuesRead() const { return valuesRead_; }
  std::int64_t PagesRead() const { return pagesRead_; }
  int CachedPages() const { return static_cast<int>(pages_.size()); }

  std::function<void()> OnReset;
  std::function<void(int row)> OnCurrentChanged;
  std::function<void(int row)> OnRowChanged;
  std::function<void(int oldCount, int newCount)> OnCountGrown;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  struct Row {
    TBookmark bookmark;
    std::vector<std::string> texts;
  };
  struct Page {
    std::vector<Row> rows;
  };

  int DatasetCount();
  const Row* RowAt(int row);
  const Page* LoadPage(int page);
  void ReadPage(int page, Page& into);
  void ReadCurrent(Row& row);
  void ResolveFields();
  void Reset(bool notify);
  void TrackCurrent(bool notify);
  void Evict(int keep);
  void NoteKnownRows(int rows, bool atEnd);

  std::vector<std::string> fieldNames_;
  std::vector<TField*> fields_;
  std::map<int, Page> pages_;
  std::map<int, TBookmark> anchors_;  // first bookmark of each page read
  int knownRows_ = 0;                 // rows read so far (uncounted datasets)
  bool countKnown_ = false;
  int currentRow_ = -1;
  int swallow_ = 0;  // refreshes our own reads cause
  int moving_ = 0;   // inside our own GotoBookmark
  int anchorRow_ = -1;
  std::vector<TBookmark> selection_;
  std::set<TBookmark> selected_;
  std::int64_t valuesRead_ = 0;
  std::int64_t pagesRead_ = 0;
};

}  // namespace lumora::ui
