// TDataCursor: the filter list and the record bitmaps of filters.
//
// A filter's bitmap starts from the records that matter to it (the active
// records, within the range when one is set, and for an afterOthers
// filter only those that pass the active filters before it) and ends with
// the records that pass. The visible-records bitmap is then active ∩ range
// ∩ every active filter (BuildViewBitmap). Expression filters go through
// ApplyCondition, which serves what an index can and evaluates the rest
// record by record; callback filters are always asked record by record.
//
// A read that meets another session's change asks for a restart: the
// computation starts again from the range and active bitmaps. BitmapBusy
// keeps a refresh that happens meanwhile from recomputing the bitmaps
// under the computation.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/storage/remote_protocol.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_cursor.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/pooled_node.h"

namespace molvex {

namespace {

constexpr std::string_view kFilterContext = "filter expression";

class TBusyFlag {
 public:
  explicit TBusyFlag(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~TBusyFlag() { flag_ = was_; }
  TBusyFlag(const TBusyFlag&) = delete;
  TBusyFlag& operator=(const TBusyFlag&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// The cursor as the expressions' column cursor.
class TCursorExpressionServices final : public TExpressionCursor {
 public:
  explicit TCursorExpressionServices(TDataCursor& cursor) : cursor_(cursor) {}
  bool TextSearch(std::uint16_t fieldNumber, std::string_view searchText, std::string_view fieldText) override {
    return cursor_.TextSearch(fieldNumber, searchText, fieldText);
  }
  std::int32_t TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                          std::string_view fieldText) override {
    return cursor_.TextOccurs(fieldNumber, searchText, fieldText);
  }
  std::int32_t GetRecordCount() override { return cursor_.GetRecordCount(); }
  std::int32_t GetLastAutoIncValue() override { return cursor_.GetLastAutoIncValue(); }

 private:
  TDataCursor& cursor_;
};

}  // namespace

// --- Filter list -------------------------------------------------------------------

TFilter* TDataCursor::AddFilter(TFilterCallback callback, std::optional<std::string_view> text, TExpToken* tree,
                                bool ownsExpression, bool afterOthers, bool estimateCounts, bool costBased,
                                bool caseInsensitive, bool noPartialCompare) {
  // A tree handed over is ours to free when we own it, also on failure.
  TExpTreeGuard handed(ownsExpression ? tree : nullptr);
  // The list limit is checked before any parsing; when it raises, the guard above still frees a
  // tree we were handed to own.
  if (Filters.size() >= kMaxFilters) RaiseTableError(MOLVEX_INTERNALLIMIT);
  // Raises MOLVEX_INVALIDFILTER with the database and table names and the given reason, for the
  // cases the parser itself does not report.
  auto invalid = [this](std::string_view why) {
    RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, GetDatabaseName(), TableName, {}, {}, why);
  };

  TExpToken* expression = tree;
  bool owns = ownsExpression;
  TExpTreeGuard built;
  if (text.has_value()) {
    // The parser is made on the first text filter and kept on the cursor; its error code and names
    // are set on every call so that its errors read as filter errors for this table.
    if (!Parser) Parser = std::make_unique<TExpressionParser>(this);
    Parser->ErrorCode = MOLVEX_INVALIDFILTER;
    Parser->DatabaseName = std::string(GetDatabaseName());
    Parser->TableName = TableName;
    Parser->ContextName = std::string(kFilterContext);
    Parser->SetText(*text);
    // NextToken reads the first token; a text that ends at once, such as one of blanks, is
    // rejected here.
    if (Parser->NextToken() == tkEnd) invalid("filter expression is empty");
    // Only the clone built below is kept; this parsed tree is freed by its guard when the function
    // leaves, normally or by an error.
    TExpTreeGuard parsed(Parser->ParseOr(AllowPredicates));
    // Text the expression does not use would silently be ignored.
    if (Parser->TokenKind() != tkEnd) Parser->RaiseFoundError("Unknown or unexpected symbol '");
    if (parsed.get() == nullptr) invalid("filter expression is empty");
    // The resolver accepts a column only when its name is one of the table's physical fields, and
    // copies that field's number, type, subtype, size and decimals into the column node; any other
    // name returns false.
    CheckExpressionTypes(
        MOLVEX_INVALIDFILTER, GetDatabaseName(), TableName, kFilterContext, parsed.get(), nullptr, nullptr,
        [this](TExpToken* column) {
          const std::uint16_t n = Table == nullptr ? 0 : PhysicalFieldNumber(column->ColumnName);
          TFieldDesc field;
          if (n == 0 || !Table->DataFile().GetFieldDesc(n, field)) return false;
          column->FieldNumber = n;
          column->DataType = field.DataType();
          column->SubType = field.SubType();
          column->ValueSize = field.PhysicalSize();
          column->Decimals = field.PhysicalDecimals();
          return true;
        },
        true, true);
    // Only a boolean result can decide whether a record passes.
    if (parsed->DataType != dtBoolean) invalid("filter expression must be a boolean expression");
    // Done on the parsed tree before cloning, so the clone inherits the normalised comparison.
    NormalizeComparison(parsed.get());
    TCloneOptions options;
    options.NoPartialCompare = noPartialCompare;
    options.CaseInsensitive = caseInsensitive;
    // The clone reads columns through FetchColumnValue and carries the case and partial-compare
    // options; the cursor owns it from here, and the guard frees it until the filter takes it.
    built.Ref() = CloneExpression(parsed.get(), this, &TDataCursor::FetchColumnValue, options, LanguageId, SortId);
    expression = built.get();
    owns = true;
  } else if (tree == nullptr && !callback) {
    invalid("filter expression is invalid");
  }

  // The callback is kept only when there is no expression, so a filter evaluates either its tree
  // or its callback, never both.
  auto filter = std::make_unique<TFilter>(this, expression, owns, afterOthers, estimateCounts, costBased,
                                          expression == nullptr ? std::move(callback) : TFilterCallback());
  // The filter owns the tree from here on.
  built.Release();
  handed.Release();
  // Only a local, active cursor optimises now; cost-based choices are used only for a query source
  // that is not the query's result.
  if (!IsRemote() && expression != nullptr && Active) {
    filter->OptimizeLevel = OptimizeCondition(expression, estimateCounts, costBased && QuerySource && !QueryResult);
    OrderConjunctions(expression);
  }
  if (IsRemote() && Active) AddFilterRemote(*filter);
  TFilter* result = filter.get();
  auto at = Filters.end();
  // Ordinary filters stay ahead of afterOthers filters: with [A, B, X(afterOthers)], a new
  // ordinary C gives [A, B, C, X], while a new afterOthers Y goes to the end.
  if (!afterOthers) {
    at = std::find_if(Filters.begin(), Filters.end(), [](const auto& f) { return f->AfterOthers; });
  }
  Filters.insert(at, std::move(filter));
  return result;
}

void TDataCursor::UpdateFilterState() {
  UseBitmap = FiltersUseBitmap() || IsPhysicalOrder();
  // When local bitmaps fall out of use they are sized to zero and their sources forgotten, so the
  // next filter computation sees a zero count and rebuilds them in full.
  if (!UseBitmap && !IsRemote() && ViewBitmap) {
    ViewBitmap->SetRecordCount(0);
    RangeBitmap->SetRecordCount(0);
    ActiveBitmap->SetRecordCount(0);
    ForgetBitmapSources();
  }
}

void TDataCursor::DropFilter(TFilter* filter) {
  // A null filter means all filters, which always counts as found.
  bool found = filter == nullptr;
  std::int32_t remoteHandle = 0;
  if (filter == nullptr) {
    Filters.clear();
  } else {
    auto it = std::find_if(Filters.begin(), Filters.end(), [filter](const auto& f) { return f.get() == filter; });
    if (it != Filters.end()) {
      found = true;
      // The handle is taken before the erase destroys the filter; when all filters are dropped it
      // stays 0.
      remoteHandle = (*it)->RemoteHandle;
      Filters.erase(it);
    }
  }
  // The state follows the list before the not-found error, so it is right whether or not the error
  // is raised.
  UpdateFilterState();
  if (!found) RaiseTableError(MOLVEX_NOSUCHFILTER);
  if (Active && IsRemote()) return FilterRequestRemote(REQUEST_DROPFILTER, remoteHandle);
  if (Active && !IsRemote()) RecomputeFilters(nullptr);
}

void TDataCursor::ActivateFilter(TFilter* filter) {
  bool found = filter == nullptr;
  for (const auto& f : Filters) {
    if (filter == nullptr || f.get() == filter) {
      found = true;
      // Re-optimised only when a local expression filter goes from inactive to active on an active
      // cursor.
      if (!f->Active && !IsRemote() && f->Expression != nullptr && Active) {
        // The marks follow the table as it is now.
        f->OptimizeLevel = OptimizeCondition(f->Expression, f->EstimateCounts,
                                             f->CostBased && QuerySource && !QueryResult);
        OrderConjunctions(f->Expression);
      }
      f->Active = true;
    }
  }
  UpdateFilterState();
  if (!found) RaiseTableError(MOLVEX_NOSUCHFILTER);
  if (Active && IsRemote()) return FilterRequestRemote(REQUEST_ACTIVATEFILTER, filter ? filter->RemoteHandle : 0);
  if (!Active) return;
  // The table is synced before the navigation section is entered, and the view bitmap is rebuilt
  // before Reposition uses it.
  SyncWithTable();
  TNavigationSection section(*this);
  if (filter == nullptr) {
    ApplyAllFilters();
  } else {
    ApplyFilter(filter);
  }
  BuildViewBitmap();
  Reposition();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
  bool found = filter == nullptr;
  for (const auto& f : Filters) {
    if (filter == nullptr || f.get() == filter) {
      found = true;
      f->Active = false;
    }
  }
  UpdateFilterState();
  if (!found) RaiseTableError(MOLVEX_NOSUCHFILTER);
  if (Active && IsRemote()) return FilterRequestRemote(REQUEST_DEACTIVATEFILTER, filter ? filter->RemoteHandle : 0);
  if (Active && !IsRemote()) RecomputeFilters(nullptr);
}

void TDataCursor::SetFilterExpression(TExpToken* tree, TFilter* filter) {
  // Silently ignored without a tree, on an inactive cursor or on a remote one.
  if (tree == nullptr || !Active || IsRemote()) return;
  SyncWithTable();
  TNavigationSection section(*this);
  auto it = std::find_if(Filters.begin(), Filters.end(), [filter](const auto& f) { return f.get() == filter; });
  // Only an active expression filter of this cursor may take a new tree.
  if (it == Filters.end() || !filter->Active || filter->IsCallback) RaiseTableError(MOLVEX_NOSUCHFILTER);
  // The old tree is freed only when owned and not the one passed in, so handing the same tree back
  // keeps it alive.
  if (filter->OwnsExpression && filter->Expression != tree) FreeExpressionTree(filter->Expression);
  filter->Expression = tree;
  // Optimised without count estimates or cost-based choices, unlike AddFilter and ActivateFilter.
  filter->OptimizeLevel = OptimizeCondition(tree, false, false);
  ApplyFilter(filter);
  BuildViewBitmap();
  Reposition();
}

// After a change of the list: the visible records and the position.
void TDataCursor::RecomputeFilters(TFilter* only) {
  SyncWithTable();
  TNavigationSection section(*this);
  // Without bitmaps there is nothing to rebuild; only the position is checked.
  if (UseBitmap) {
    if (only != nullptr) {
      ApplyFilter(only);
    } else {
      // The range and active bitmaps may be stale (or sized to 0).
      SizeBitmaps();
      // A zero count after sizing means there are no records, and then range and active are not
      // built.
      if (ViewBitmap->RecordCount() > 0) {
        BuildRangeBitmap();
        BuildActiveBitmap();
      }
    }
    BuildViewBitmap();
  }
  Reposition();
}

// --- Bitmaps ---------------------------------------------------------------------------

void TDataCursor::RunFilterStep(const std::function<bool()>& step) {
  // Runs the step up to kMaxRestarts + 1 times: with kMaxRestarts of 3, four attempts fail before
  // the lock-timeout error.
  for (int restarts = 0; restarts <= TKeyMaintenance::kMaxRestarts; ++restarts) {
    bool done = false;
    {
      // The flag is restored before UpdateCounts and also when the step throws.
      TBusyFlag busy(BitmapBusy);
      done = step();
    }
    if (done) return;
    // The read that failed took the table's read lock: the view of the
    // table is current once the counters are taken again.
    UpdateCounts();
  }
  RaiseTableError(MOLVEX_LOCKTIMEOUT);
}

bool TDataCursor::TryApplyFilter(TFilter& filter) {
  // A filter without a bitmap has nothing to compute and counts as done.
  if (!filter.Bitmap) return true;
  TRecordsBitmap& bitmap = *filter.Bitmap;
  // The starting set is active ∩ range, sized to the view's record count.
  bitmap.SetRecordCount(ViewBitmap->RecordCount());
  bitmap.Assign(*ActiveBitmap);
  if (RangeActive) bitmap.AndWith(*RangeBitmap);
  // An afterOthers filter also starts from the earlier active filters' bitmaps, unless an index
  // serves it in full; because the list keeps ordinary filters first, those are always among the
  // earlier ones.
  if (filter.AfterOthers && filter.OptimizeLevel != olFullIndex) {
    for (const auto& before : Filters) {
      if (before.get() == &filter) break;
      if (before->Active && before->Bitmap) bitmap.AndWith(*before->Bitmap);
    }
  }
  // Comparison ranges may be taken from their complements for this filter.
  const bool complements = ComplementAllowed;
  // ComplementAllowed is cursor state that the evaluation reads; both the return and the error
  // path restore the previous value.
  ComplementAllowed = filter.CostBased;
  try {
    // False means a read met another session's change and the step must restart.
    const bool done = filter.Evaluate();
    ComplementAllowed = complements;
    return done;
  } catch (...) {
    ComplementAllowed = complements;
    throw;
  }
}

void TDataCursor::ApplyAllFilters() {
  // Skipped while a bitmap or range computation is running, so it never recomputes under that
  // computation.
  if (!Active || IsRemote() || BitmapBusy || RangeBusy) return;
  RunFilterStep([this] {
    if (!UseBitmap) return true;
    SizeBitmaps();
    if (ViewBitmap->RecordCount() == 0) return true;
    BuildRangeBitmap();
    BuildActiveBitmap();
    // List order matters: an afterOthers filter reads the bitmaps that earlier filters computed
    // earlier in this same loop.
    for (const auto& filter : Filters) {
      if (filter->Active && !TryApplyFilter(*filter)) return false;
    }
    return true;
  });
}

void TDataCursor::ApplyFilter(TFilter* filter) {
  if (filter == nullptr || !filter->Active || !Active || IsRemote() || BitmapBusy || RangeBusy) return;
  // A zero count means no bitmaps have been built yet, and only the full computation fills them.
  if (ViewBitmap->RecordCount() == 0) {
    ApplyAllFilters();
    return;
  }
  RunFilterStep([this, filter] {
    SizeBitmaps();
    if (ViewBitmap->RecordCount() == 0) return true;
    // Range and active are rebuilt on each attempt, since a restart starts again from them.
    BuildRangeBitmap();
    BuildActiveBitmap();
    return TryApplyFilter(*filter);
  });
}

void TDataCursor::AddRecordToBitmaps(std::int32_t recordNumber, const std::uint8_t* record) {
  if (!UseBitmap || recordNumber < 1 || record == nullptr) return;
  // The bitmaps grow to cover a record beyond the file's count: a count of 100 and record 101 give
  // 101.
  const std::int32_t n = std::max(Table->DataFile().GetRecordCount(), recordNumber);
  // Kept up to date by hand from here on, not built from the keys.
  ForgetBitmapSources();
  ViewBitmap->SetRecordCount(n);
  ActiveBitmap->SetRecordCount(n);
  ActiveBitmap->SetBit(recordNumber);
  if (RangeActive) {
    RangeBitmap->SetRecordCount(n);
    // Range membership is decided by building the record's key and testing it against the range.
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    BuildKey(record, key.data());
    if (KeyInRange(key.data())) {
      RangeBitmap->SetBit(recordNumber);
    } else {
      RangeBitmap->ClearBit(recordNumber);
    }
  }
  // Each active filter with a bitmap decides for itself whether the new record passes.
  for (const auto& filter : Filters) {
    if (!filter->Active || !filter->Bitmap) continue;
    filter->AddRecord(recordNumber, record);
  }
}

void TDataCursor::RemoveRecordFromBitmaps(std::int32_t recordNumber) {
  // A zero count means no bitmaps are built, so there is nothing to clear.
  if (!UseBitmap || ViewBitmap->RecordCount() == 0) return;
  ForgetBitmapSources();
  ActiveBitmap->ClearBit(recordNumber);
  if (RangeActive) RangeBitmap->ClearBit(recordNumber);
  for (const auto& filter : Filters) {
    if (filter->Active && filter->Bitmap) filter->Bitmap->ClearBit(recordNumber);
  }
}

// --- Records one by one ----------------------------------------------------------

bool TDataCursor::ScanRecords(TRecordsBitmap& bitmap, TExpToken* node, const TFilterCallback* callback,
                              std::uint8_t parentOp) {
  // Under an AND the bitmap already holds the candidates from the other operands, so only its set
  // bits are tested; otherwise every record starts set and the failing ones are cleared, e.g. with
  // a count of 5, records 1 to 5 are each read.
  const bool onlySet = parentOp == ocAnd;
  if (!onlySet) bitmap.SetAll();
  const std::int32_t last = bitmap.RecordCount();
  std::int32_t number = 0;
  std::int32_t counter = 0;
  while (true) {
    if (onlySet) {
      if (!bitmap.SkipForward(number, 1, counter)) break;
    } else if (++number > last) {
      break;
    }
    TRecord* record = ReadRecord(number, false, false, true);
    // A failed read asks for a restart; the bitmap is left partly updated, and the caller rebuilds
    // it from the range and active bitmaps.
    if (record == nullptr) return false;
    ++FilterRecordReads;
    bool keep = true;
    try {
      // A deleted record keeps its bit; the active bitmap removes it.
      if (record->GetStatus() == 0) keep = TestRecord(record->GetBuffer(), number, node, callback);
    } catch (...) {
      // The record is released on the error path too, before the error goes on.
      ReleaseRecord(record);
      throw;
    }
    ReleaseRecord(record);
    if (!keep) bitmap.ClearBit(number);
  }
  return true;
}

bool TDataCursor::TestRecord(const std::uint8_t* record, std::int32_t recordNumber, const TExpToken* node,
                             const TFilterCallback* callback) {
  // An empty callback fails every record; with neither a callback nor a node, every record passes.
  if (callback != nullptr) return (*callback) && (*callback)(this, record, static_cast<std::uint32_t>(recordNumber));
  if (node == nullptr) return true;
  TPooledNode value(EvaluateExpression(node, record, this, &TDataCursor::FetchColumnValue, LanguageId, SortId));
  // A missing, null or non-boolean result fails the record, so a comparison with a null value
  // excludes it.
  return value && !value->IsNull && value->DataType == dtBoolean && NodeBoolean(*value);
}

void TDataCursor::FetchColumnValue(void* context, const std::uint8_t* record, TExpToken* node) {
  ReadColumnValue(context, record, node);
  // The first read of a column node also gives it the cursor's services, which its text-search and
  // count functions call.
  if (node->Cursor == nullptr) {
    auto* cursor = static_cast<TDataCursor*>(context);
    SetColumnCursor(*node, cursor->ExpressionServices());
  }
}

TExpressionCursor* TDataCursor::ExpressionServices() {
  // Made once for each cursor and reused; it keeps a reference to the cursor, so it must not
  // outlive it.
  if (!expressionServices_) expressionServices_ = std::make_unique<TCursorExpressionServices>(*this);
  return expressionServices_.get();
}

// --- Normalising ----------------------------------------------------------------------

void TDataCursor::NormalizeComparison(TExpToken* tree) {
  TExpToken* node = tree;
  while (node != nullptr && node->Kind == nkUnary) node = node->Left;
  if (node == nullptr || node->Kind != nkBinary || !IsComparisonCode(node->Code)) return;
  if (node->Left == nullptr || node->Right == nullptr) return;
  // Flipped only when the right side alone references a column, e.g. 5 < Price; a comparison with
  // columns on both sides or on neither is left as it is.
  if (!ReferencesColumn(node->Left) && ReferencesColumn(node->Right)) FlipComparison(node);
}

}  // namespace molvex
