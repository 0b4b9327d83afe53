#pragma once
// TFilter: one filter of a cursor, an expression tree or a callback of the
// caller's, with the bitmap of the records that pass it.
//
// A cursor owns its filters (at most 64) and drops them all when it
// closes. A new filter is inactive. The bitmap of a local cursor's filter
// comes from the process-wide pool and goes back to it with the filter.

#include <cstdint>

#include "engine/support/engine_callbacks.h"
#include "engine/support/records_bitmap.h"

namespace molvex {

class TDataCursor;
class TExpToken;

class TFilter {
 public:
  TFilter(TDataCursor* cursor, TExpToken* expression, bool ownsExpression, bool afterOthers,
          bool estimateCounts, bool costBased, TFilterCallback callback);
  // Frees the tree when the filter owns it; gives the bitmap back.
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  // Frees the old tree when owned and takes tree (owned likewise); the
  // marks are the optimiser's for the table as it is now.
  void SetExpression(TExpToken* tree);
  // Leaves in Bitmap (prepared by the cursor) the records that pass;
  // false asks for a restart.
  bool Evaluate();
  // After the cursor's own write of record n: grows the bitmap to hold n
  // and sets n's bit when the record passes, else clears it.
  void AddRecord(std::int32_t recordNumber, const std::uint8_t* record);

  TDataCursor* Cursor;
  bool OwnsExpression;
  // The bound condition; nil for a callback filter.
  TExpToken* Expression;
  // The callback of a callback filter (its context captured); true keeps
  // the record.
  TFilterCallback Callback;
  // Records that pass; local cursors only.
  TRecordsBitmapPtr Bitmap;
  bool Active = false;
  bool IsCallback;
  // 0 none, 1 partly, 2 fully served by indexes.
  std::uint8_t OptimizeLevel = 0;
  bool AfterOthers;
  bool EstimateCounts;
  bool CostBased;
  std::int32_t RemoteHandle = 0;
};

// Every node of tree whose Cursor is from reads through to instead (a
// filter tree copied for a clone of the cursor).
void RebindExpressionCursor(TExpToken* tree, const void* from, void* to);

}  // namespace molvex
