// TDataCursor: the text-index parameters (stop words, space and include
// characters) kept in the raw data pages of "Sys Text".

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// Restarts of one read before other writers count as a lock failure.
constexpr int kMaxParamRestarts = 100;

// The chain's pages as the cursor's table holds them in slot 32.
class TCursorTextParamPages final : public TTextParamPages {
 public:
  TCursorTextParamPages(TDataCursor& cursor, TIndexFile& file) : cursor_(cursor), file_(file) {}

  bool FetchDataRootPage(TPage*& page) override {
    return file_.GetDataRootPage(kSysTextSlot, &cursor_, page);
  }
  bool FetchPage(std::uint32_t n, TPage*& page) override {
    return file_.ReadPage(kSysTextSlot, &cursor_, n, page, false);
  }
  void ReleasePage(TPage* page) override { file_.ReleasePage(page); }
  void NewPage(TPage*& page) override { file_.AllocatePage(kSysTextSlot, &cursor_, page); }
  void SetDataRootPage(std::uint32_t n) override { file_.SetDataRootPage(kSysTextSlot, n); }
  bool IsValidPageNumber(std::uint32_t n) const override { return n != 0 && file_.IsValidPageNumber(n); }
  void RaiseChainCorrupt() const override {
    RaiseEngineError(MOLVEX_INDEXCORRUPT, {}, {}, cursor_.GetDatabaseName(), cursor_.TableName, {},
                     kSysTextName);
  }

 private:
  TDataCursor& cursor_;
  TIndexFile& file_;
};

}  // namespace

void TDataCursor::LoadTextIndexParams() {
  // A closed cursor has no table to read them from.
  if (TextParamsLoaded || !Active) return;
  if (IsRemote()) {
    LoadTextIndexParamsRemote();
    return;
  }
  // A page read from the file may take the table's cursor read lock; the
  // lock goes again unless a section of the caller held it already.
  const bool held = Table->CursorReadLocked();
  TCursorTextParamPages pages(*this, Table->IndexFile());
  TTextIndexParams params;
  params.StopWords.LanguageId = LanguageId;
  params.StopWords.SortId = SortId;
  params.StopWords.SetSorted(true);
  params.StopWords.SetDuplicates(TDuplicates::Ignore);
  try {
    int restarts = 0;
    while (!ReadTextParamChain(pages, params)) {
      // Another session changed the table: start over on fresh pages.
      RefreshIfChanged();
      if (++restarts > kMaxParamRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    }
  } catch (...) {
    if (!held) Table->EndCursorRead();
    throw;
  }
  if (!held) Table->EndCursorRead();
  TextParams = std::move(params);
  TextParamsLoaded = true;
}

const TLanguageStringList& TDataCursor::GetStopWords() {
  LoadTextIndexParams();
  return TextParams.StopWords;
}

void TDataCursor::GetSpaceChars(TCharSet& out) {
  LoadTextIndexParams();
  out = TextParams.SpaceChars;
}

void TDataCursor::GetIncludeChars(TCharSet& out) {
  LoadTextIndexParams();
  out = TextParams.IncludeChars;
}

void TDataCursor::SetTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                                     const TCharSet& includeChars) {
  CheckWritable();
  TextParams.StopWords.Clear();
  TextParams.StopWords.LanguageId = LanguageId;
  TextParams.StopWords.SortId = SortId;
  if (stopWords != nullptr) {
    for (std::size_t i = 0; i < stopWords->Count(); ++i) TextParams.StopWords.Add(stopWords->Strings(i));
  }
  TextParams.SpaceChars = spaceChars;
  TextParams.IncludeChars = includeChars;
  // What the cursor holds now is what Close writes; nothing older is read
  // over it.
  TextParamsLoaded = true;
  TextParamsChanged = true;
}

void TDataCursor::WriteTextIndexParams() {
  if (!Active || IsRemote() || ReadOnly) return;
  TDataTable& table = *Table;
  // The chain is written like any other change of the index file: under
  // the table's write lock and flushed at once, unless the cursor holds the
  // table alone (the table writes at its close then).
  const bool held = table.WriteLocked();
  if (!held) table.BeginWrite();
  try {
    TCursorTextParamPages pages(*this, table.IndexFile());
    int restarts = 0;
    while (!WriteTextParamChain(pages, TextParams)) {
      if (++restarts > kMaxParamRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    }
    if (Exclusive) {
      table.MarkChanged(false, true, false);
    } else {
      table.FlushTable(false, false, true, false, false);
    }
  } catch (...) {
    if (!held) table.EndWrite();
    throw;
  }
  if (!held) table.EndWrite();
  TextParamsChanged = false;
  UpdateCounts();
}

}  // namespace molvex
