/*
 * Serves a grid the rows of a dataset page by page through its data link. LoadPage and ReadPage
 * move the dataset under a ReadScope, copy each row's bookmark and field texts into a cache keyed
 * by page number, and Evict trims that cache. For a dataset whose RecordCount is negative,
 * NoteKnownRows grows knownRows_ as pages further on are read and fixes it once the end is met,
 * while anchors_ keeps each read page's first bookmark so later reads can start near their target.
 * The link's notifications follow the current record, reread one cached row, or call Reset;
 * swallow_ and moving_ tell this class's own moves apart from real changes.
 */
#include "platform/ui/model/grid/dataset_rows.h"

#include <algorithm>
#include <cstdlib>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::ui {

namespace {

// A dataset that is being edited or inserted into must not move: the move
// would post or cancel the user's edit. Reads that need a move wait until
// it is back in browse state (its post or cancel resets the rows anyway).
bool DataSetEditing(const TDataSet* ds) {
  return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

// Disables the dataset's controls and brings it back to its record after a
// read that moves it.
class ReadScope {
 public:
  // Records whether controls were already disabled and the current record's bookmark before
  // disabling them; an empty dataset saves no bookmark, so the destructor does not move it back.
  ReadScope(TDataSet* ds, int& swallow) : ds_(ds), swallow_(swallow) {
    outerDisabled_ = ds_->ControlsDisabled();
    if (!ds_->IsEmpty()) saved_ = ds_->GetBookmark();
    ds_->DisableControls();
  }
  ~ReadScope() {
    // Errors from going back are swallowed so the destructor never throws and EnableControls still
    // pairs with the constructor's DisableControls.
    try {
      if (!saved_.empty()) ds_->GotoBookmark(saved_);
    } catch (...) {
    }
    // Our own EnableControls refreshes every link once; that refresh is
    // ours, not the dataset's.
    if (!outerDisabled_) ++swallow_;
    ds_->EnableControls();
  }

 private:
  TDataSet* ds_;
  // Counter owned by DatasetRows; DataSetChanged uses up one count per absorbed refresh, and it is
  // only raised when the controls were enabled before the scope.
  int& swallow_;
  bool outerDisabled_ = false;
  TBookmark saved_;
};

}  // namespace

DatasetRows::DatasetRows() = default;
DatasetRows::~DatasetRows() = default;

void DatasetRows::SetFieldNames(std::vector<std::string> names) {
  fieldNames_ = std::move(names);
  // Reset rebuilds fields_ from the new names, empties the cache and notifies.
  Reset(true);
}

void DatasetRows::ResolveFields() {
  fields_.clear();
  TDataSet* ds = DataSet();
  if (!ds || !Active()) return;
  if (fieldNames_.empty()) {
    for (int i = 0; i < ds->FieldCount(); ++i) fields_.push_back(ds->Fields()[i]);
  } else {
    // Names not found stay as null entries, so fields_ lines up with fieldNames_ and ReadCurrent
    // gives those columns empty text.
    for (const auto& name : fieldNames_) fields_.push_back(ds->FindField(name));
  }
}

int DatasetRows::DatasetCount() {
  TDataSet* ds = DataSet();
  if (!ds || !Active()) return 0;
  // RecordCount may be negative for a dataset that cannot count; callers treat any negative value
  // as unknown.
  return ds->RecordCount();
}

int DatasetRows::RowCount() {
  if (!DataSet() || !Active()) return 0;
  int n = DatasetCount();
  if (n >= 0) return n;
  // Only happens before anything is known; otherwise the rows read so far are the answer and
  // nothing more is read.
  if (knownRows_ == 0 && !countKnown_) {
    // The first page tells whether there are rows at all.
    LoadPage(0);
  }
  return knownRows_;
}

bool DatasetRows::CanFetchMore() {
  if (!DataSet() || !Active()) return false;
  return DatasetCount() < 0 && !countKnown_;
}

int DatasetRows::FetchMore() {
  if (!CanFetchMore()) return 0;
  int before = knownRows_;
  // Reads the page holding row knownRows_, e.g. with 200 known rows page 2. If that page is
  // already cached LoadPage returns it without growth, so the page after it is tried once.
  LoadPage(knownRows_ / kPageRows);
  if (knownRows_ == before && !countKnown_) LoadPage(knownRows_ / kPageRows + 1);
  return knownRows_ - before;
}

void DatasetRows::LoadAll() {
  if (!CanFetchMore()) return;
  TDataSet* ds = DataSet();
  if (DataSetEditing(ds)) return;
  if (ds->IsEmpty()) {
    NoteKnownRows(0, true);
    return;
  }
  // One walk by pages from the furthest page known, keeping each page's
  // first bookmark; the values are read when a page is shown.
  ReadScope scope(ds, swallow_);
  int page = 0;
  // Resumes at the last anchored page if its bookmark still holds, so earlier pages are not walked
  // again.
  if (!anchors_.empty() && ds->BookmarkValid(anchors_.rbegin()->second)) {
    page = anchors_.rbegin()->first;
    ds->GotoBookmark(anchors_.rbegin()->second);
  } else {
    ds->First();
  }
  while (true) {
    anchors_[page] = ds->GetBookmark();
    int moved = ds->MoveBy(kPageRows);
    // A short move means the end: with 42 rows and page 0, MoveBy(100) from row 0 moves 41 and the
    // count becomes 0 + 41 + 1 = 42.
    if (moved < kPageRows || ds->Eof()) {
      NoteKnownRows(page * kPageRows + moved + 1, true);
      return;
    }
    ++page;
  }
}

void DatasetRows::NoteKnownRows(int rows, bool atEnd) {
  // A counted dataset reports its own size, so knownRows_ is left alone.
  if (DatasetCount() >= 0) return;
  int before = knownRows_;
  // At the end the count is set exactly and may shrink; otherwise it only grows, and OnCountGrown
  // fires only on growth.
  if (atEnd) {
    knownRows_ = rows;
    countKnown_ = true;
  } else {
    knownRows_ = std::max(knownRows_, rows);
  }
  if (knownRows_ > before && OnCountGrown) OnCountGrown(before, knownRows_);
}

void DatasetRows::ReadCurrent(Row& row) {
  TDataSet* ds = DataSet();
  row.bookmark = ds->GetBookmark();
  row.texts.clear();
  row.texts.reserve(fields_.size());
  for (TField* f : fields_) {
    // A name that matched no field reads as empty text; each entry is counted in valuesRead_.
    row.texts.push_back(f ? f->DisplayText() : std::string());
    ++valuesRead_;
  }
}

void DatasetRows::ReadPage(int page, Page& into) {
  TDataSet* ds = DataSet();
  into.rows.clear();
  // An empty dataset is recorded as having zero rows and leaves into empty.
  if (ds->IsEmpty()) {
    NoteKnownRows(0, true);
    return;
  }
  ReadScope scope(ds, swallow_);
  const int first = page * kPageRows;
  bool reached = false;
  // RecNo is 1-based, so row first is record first + 1; a page starting at or past the count reads
  // as empty.
  if (ds->RecNo() > 0 && DatasetCount() >= 0) {
    if (first >= DatasetCount()) return;
    ds->SetRecNo(first + 1);
    reached = true;
  } else {
    // From the nearest page read before, else from the first row.
    auto best = anchors_.end();
    // Linear scan for the anchored page nearest the target; on a tie the lower page number wins.
    for (auto it = anchors_.begin(); it != anchors_.end(); ++it)
      if (best == anchors_.end() || std::abs(it->first - page) < std::abs(best->first - page)) best = it;
    int from = 0;
    bool placed = false;
    if (best != anchors_.end() && ds->BookmarkValid(best->second)) {
      ds->GotoBookmark(best->second);
      from = best->first * kPageRows;
      placed = true;
    }
    if (!placed) ds->First();
    // Walks from the anchor, e.g. page 3 with nearest anchor page 1 gives distance 300 - 100 =
    // 200; if MoveBy stops after 150 the count is fixed at 100 + 150 + 1 = 251. A negative
    // distance walks back.
    int distance = first - from;
    int moved = distance == 0 ? 0 : ds->MoveBy(distance);
    reached = moved == distance && !(distance > 0 && ds->Eof());
    if (!reached) {
      if (distance > 0) NoteKnownRows(from + moved + 1, true);
      return;
    }
  }
  if (!reached) return;
  // Remembers this page's first bookmark for later walks.
  anchors_[page] = ds->GetBookmark();
  for (int i = 0; i < kPageRows; ++i) {
    Row row;
    ReadCurrent(row);
    into.rows.push_back(std::move(row));
    // Reads up to kPageRows rows, stopping once Next reaches the end.
    ds->Next();
    if (ds->Eof()) break;
  }
  ++pagesRead_;
  // A short page or reaching Eof fixes the count; otherwise the known rows only grow to the rows
  // read.
  bool atEnd = static_cast<int>(into.rows.size()) < kPageRows || ds->Eof();
  NoteKnownRows(first + static_cast<int>(into.rows.size()), atEnd);
}

void DatasetRows::Evict(int keep) {
  // Drops the page furthest from keep until at most kCachedPages remain, e.g. pages 0 to 16 cached
  // with keep 16 drops page 0; among equally far pages the lowest goes.
  while (static_cast<int>(pages_.size()) > kCachedPages) {
    auto far = pages_.begin();
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
      if (std::abs(it->first - keep) > std::abs(far->first - keep)) far = it;
    pages_.erase(far);
  }
}

const DatasetRows::Page* DatasetRows::LoadPage(int page) {
  if (page < 0 || !DataSet() || !Active()) return nullptr;
  auto it = pages_.find(page);
  // A cached page is returned even while the dataset is being edited; only reads that would move
  // it are refused.
  if (it != pages_.end()) return &it->second;
  if (DataSetEditing(DataSet())) return nullptr;
  // fields_ is empty after a Reset on an inactive dataset, so it is resolved here on first need.
  if (fields_.empty()) ResolveFields();
  Page loaded;
  ReadPage(page, loaded);
  // A page with no rows is not cached, so a later call reads again.
  if (loaded.rows.empty()) return nullptr;
  Page& stored = pages_[page] = std::move(loaded);
  Evict(page);
  return &pages_.at(page) == &stored ? &stored : nullptr;
}

const DatasetRows::Row* DatasetRows::RowAt(int row) {
  if (row < 0) return nullptr;
  // Row 250 is index 50 of page 2; an index past a short last page gives null.
  const Page* page = LoadPage(row / kPageRows);
  if (!page) return nullptr;
  std::size_t index = static_cast<std::size_t>(row % kPageRows);
  return index < page->rows.size() ? &page->rows[index] : nullptr;
}

std::string DatasetRows::Text(int row, const std::string& fieldName) {
  const Row* r = RowAt(row);
  if (!r) return {};
  // Exact name match first; the text is taken at the field's place in fields_, which is also its
  // place in texts.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] && fields_[i]->FieldName() == fieldName) return i < r->texts.size() ? r->texts[i] : std::string();
  // Case-insensitive second chance (field names are).
  TDataSet* ds = DataSet();
  TField* f = ds ? ds->FindField(fieldName) : nullptr;
  for (std::size_t i = 0; f && i < fields_.size(); ++i)
    if (fields_[i] == f) return i < r->texts.size() ? r->texts[i] : std::string();
  return {};
}

TBookmark DatasetRows::Bookmark(int row) {
  const Row* r = RowAt(row);
  return r ? r->bookmark : TBookmark();
}

int DatasetRows::RowOf(const TBookmark& bookmark) {
  if (bookmark.empty()) return -1;
  // Searches only cached pages, so a row whose page was evicted or never read gives -1.
  for (const auto& [page, p] : pages_)
    for (std::size_t i = 0; i < p.rows.size(); ++i)
      if (p.rows[i].bookmark == bookmark) return page * kPageRows + static_cast<int>(i);
  return -1;
}

void DatasetRows::TrackCurrent(bool notify) {
  TDataSet* ds = DataSet();
  int row = -1;
  if (ds && Active() && !ds->IsEmpty()) {
    int recNo = ds->RecNo();
    // A dataset without record numbers falls back to the cached pages' bookmarks.
    if (recNo > 0) row = recNo - 1;
    else row = RowOf(ds->GetBookmark());
  }
  // Reset sets -2, which is never a row computed here, so the first TrackCurrent after it reports.
  if (row == currentRow_) return;
  currentRow_ = row;
  if (notify && OnCurrentChanged) OnCurrentChanged(row);
}

int DatasetRows::CurrentRow() {
  TrackCurrent(false);
  return currentRow_;
}

bool DatasetRows::SetCurrentRow(int row) { return GoToBookmark(Bookmark(row)); }

bool DatasetRows::GoToBookmark(const TBookmark& bookmark) {
  TDataSet* ds = DataSet();
  if (bookmark.empty() || !ds || !Active() || !ds->BookmarkValid(bookmark)) return false;
  // Going to a bookmark announces a change of the whole dataset; ours is
  // only a move.
  ++moving_;
  // The counter is restored on both paths so a throwing GotoBookmark does not leave DataSetChanged
  // treating later refreshes as moves.
  try {
    DataSet()->GotoBookmark(bookmark);
  } catch (...) {
    --moving_;
    throw;
  }
  --moving_;
  // Reports the new row to OnCurrentChanged if it differs from the last one.
  TrackCurrent(true);
  return true;
}

void DatasetRows::SetText(int row, const std::string& fieldName, const std::string& text) {
  WriteField(row, fieldName, [&](TField& field) { field.SetText(text); });
}

void DatasetRows::WriteField(int row, const std::string& fieldName, const std::function<void(TField&)>& write) {
  // The dataset is moved to the row first so Edit applies to that record; a row with no bookmark
  // writes nothing.
  if (!SetCurrentRow(row)) return;
  TDataSet* ds = DataSet();
  TField* field = ds->FieldByName(fieldName);
  ds->Edit();
  try {
    write(*field);
    // Post, or Cancel on an exception from the write or the post, ends the edit so the dataset
    // does not stay in edit state.
    ds->Post();
  } catch (...) {
    ds->Cancel();
    throw;
  }
}

bool DatasetRows::ReadField(int row, const std::string& fieldName, const std::function<void(const TField&)>& read) {
  return ReadFieldAt(Bookmark(row), fieldName, read);
}

bool DatasetRows::ReadFieldAt(const TBookmark& bookmark, const std::string& fieldName,
                              const std::function<void(const TField&)>& read) {
  TDataSet* ds = DataSet();
  TField* field = ds && !bookmark.empty() ? ds->FindField(fieldName) : nullptr;
  if (!field) return false;
  // When the dataset already stands on the record the field is read in place without a move, which
  // works during an edit too.
  if (!ds->IsEmpty() && ds->GetBookmark() == bookmark) {
    read(*field);
    return true;
  }
  if (DataSetEditing(ds)) return false;
  // The scope saves the current record before the validity check, so the dataset returns there on
  // every exit below.
  ReadScope scope(ds, swallow_);
  if (!ds->BookmarkValid(bookmark)) return false;
  ds->GotoBookmark(bookmark);
  read(*field);
  return true;
}

void DatasetRows::ToggleSelected(int row) {
  TBookmark bookmark = Bookmark(row);
  if (bookmark.empty()) return;
  // The toggled row becomes the anchor for the next SelectRange.
  anchorRow_ = row;
  // The set and the vector are kept in step, so a successful erase from the set means the vector
  // holds the bookmark.
  if (selected_.erase(bookmark)) {
    selection_.erase(std::find(selection_.begin(), selection_.end(), bookmark));
  } else {
    selected_.insert(bookmark);
    selection_.push_back(std::move(bookmark));
  }
}

void DatasetRows::SetSelected(int row, bool selected) {
  TBookmark bookmark = Bookmark(row);
  if (bookmark.empty()) return;
  if (selected) {
    if (selected_.insert(bookmark).second) selection_.push_back(std::move(bookmark));
  } else if (selected_.erase(bookmark)) {
    selection_.erase(std::find(selection_.begin(), selection_.end(), bookmark));
  }
}

void DatasetRows::Select(int row) {
  ClearSelection();
  ToggleSelected(row);
}

void DatasetRows::SelectRange(int row, bool keep) {
  // With no anchor the range is this row alone.
  int anchor = anchorRow_ < 0 ? row : anchorRow_;
  if (!keep) {
    selection_.clear();
    selected_.clear();
  }
  // Walks inclusively in either direction, e.g. anchor 5 to row 2 visits 5, 4, 3, 2; rows without
  // a bookmark are skipped and none is added twice.
  int step = row >= anchor ? 1 : -1;
  for (int r = anchor;; r += step) {
    TBookmark bookmark = Bookmark(r);
    if (!bookmark.empty() && selected_.insert(bookmark).second) selection_.push_back(std::move(bookmark));
    if (r == row) break;
  }
  anchorRow_ = anchor;
}

void DatasetRows::SelectAll() {
  // LoadAll first so RowCount is final for an uncounted dataset; the loop then reads pages as
  // needed, evicting earlier ones.
  LoadAll();
  selection_.clear();
  selected_.clear();
  int n = RowCount();
  for (int r = 0; r < n; ++r) {
    TBookmark bookmark = Bookmark(r);
    if (!bookmark.empty() && selected_.insert(bookmark).second) selection_.push_back(std::move(bookmark));
  }
}

void DatasetRows::ClearSelection() {
  selection_.clear();
  selected_.clear();
}

bool DatasetRows::IsSelected(int row) {
  // Avoids reading the row's page when nothing is selected.
  if (selected_.empty()) return false;
  const Row* r = RowAt(row);
  return r && selected_.count(r->bookmark) != 0;
}

bool DatasetRows::ReadColumn(const std::string& fieldName, std::vector<std::string>& values, int limit) {
  values.clear();
  TDataSet* ds = DataSet();
  // An inactive or missing dataset gives an empty column, not a refusal.
  if (!ds || !Active()) return true;
  TField* field = ds->FindField(fieldName);
  if (!field) return false;
  int count = DatasetCount();
  // Loads pages while the known rows do not exceed limit; if the end is not met by then the column
  // is refused.
  if (count < 0 && !countKnown_) {
    // Count by walking, but give up past the limit.
    while (CanFetchMore() && knownRows_ <= limit) {
      int before = knownRows_;
      LoadPage(knownRows_ / kPageRows);
      // No growth means no further progress, e.g. a refused read during an edit.
      if (knownRows_ == before) break;
    }
    if (!countKnown_) return false;
  }
  if (ds->IsEmpty()) return true;
  if (DataSetEditing(ds)) return false;
  ReadScope scope(ds, swallow_);
  ds->First();
  while (!ds->Eof()) {
    values.push_back(field->DisplayText());
    ++valuesRead_;
    ds->Next();
  }
  return true;
}

void DatasetRows::ForEachRow(const std::function<void(int row, const TBookmark& bookmark)>& visit) {
  TDataSet* ds = DataSet();
  if (!ds || !Active() || DataSetEditing(ds)) return;
  if (ds->IsEmpty()) {
    NoteKnownRows(0, true);
    return;
  }
  int row = 0;
  {
    ReadScope scope(ds, swallow_);
    for (ds->First(); !ds->Eof(); ds->Next()) visit(row++, ds->GetBookmark());
  }
  NoteKnownRows(row, true);
}

void DatasetRows::Reset(bool notify) {
  pages_.clear();
  anchors_.clear();
  knownRows_ = 0;
  countKnown_ = false;
  fields_.clear();
  ResolveFields();
  TDataSet* ds = DataSet();
  // Bookmarks of records that went drop out; the vector is left alone
  // when every one is still valid (callers walk it while they move).
  if (ds && Active() && !selection_.empty()) {
    bool allValid = true;
    for (const auto& b : selection_) allValid = allValid && ds->BookmarkValid(b);
    if (!allValid) {
      std::vector<TBookmark> kept;
      for (auto& b : selection_)
        if (ds->BookmarkValid(b)) kept.push_back(b);
      selection_ = std::move(kept);
      selected_ = std::set<TBookmark>(selection_.begin(), selection_.end());
    }
  }
  currentRow_ = -2;
  if (notify && OnReset) OnReset();
  TrackCurrent(notify);
}

void DatasetRows::ActiveChanged() {
  if (!Active()) {
    selection_.clear();
    selected_.clear();
  }
  // Pending absorbed refreshes are forgotten so they cannot hide a later real change.
  swallow_ = 0;
  Reset(true);
}

void DatasetRows::DataSetChanged() {
  // A refresh during GoToBookmark only moves the current row; the cache stays.
  if (moving_ > 0) {
    TrackCurrent(true);
    return;
  }
  // A refresh caused by a ReadScope's EnableControls is absorbed once.
  if (swallow_ > 0) {
    --swallow_;
    return;
  }
  Reset(true);
}

void DatasetRows::LayoutChanged() {
  // Pending absorbed refreshes are dropped, as a layout change always resets.
  swallow_ = 0;
  Reset(true);
}

void DatasetRows::DataSetScrolled(int) { TrackCurrent(true); }

void DatasetRows::RecordChanged(TField*) {
  TDataSet* ds = DataSet();
  if (!ds || !Active() || ds->IsEmpty()) return;
  TrackCurrent(true);
  if (currentRow_ < 0) return;
  // Rereads the current row in place only when its page is cached; other pages pick up the change
  // when next read.
  auto it = pages_.find(currentRow_ / kPageRows);
  if (it == pages_.end()) return;
  std::size_t index = static_cast<std::size_t>(currentRow_ % kPageRows);
  if (index >= it->second.rows.size()) return;
  if (fields_.empty()) ResolveFields();
  ReadCurrent(it->second.rows[index]);
  if (OnRowChanged) OnRowChanged(currentRow_);
}

}  // namespace lumora::ui
