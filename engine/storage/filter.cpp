/*
 * Holds one filter of a cursor and drives its evaluation. The constructor takes a pooled bitmap
 * unless the cursor is remote, and the destructor gives it back. SetExpression swaps the bound
 * tree and asks the cursor for the tree's optimise level. Evaluate and AddRecord then fill that
 * bitmap through the cursor, using either the tree or the callback. A filter without a bitmap or
 * cursor passes everything.
 */
#include "engine/storage/filter.h"

#include <utility>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"

namespace molvex {

TFilter::TFilter(TDataCursor* cursor, TExpToken* expression, bool ownsExpression, bool afterOthers,
                 bool estimateCounts, bool costBased, TFilterCallback callback)
    : Cursor(cursor),
      OwnsExpression(ownsExpression),
      Expression(expression),
      Callback(std::move(callback)),
      IsCallback(expression == nullptr),
      AfterOthers(afterOthers),
      EstimateCounts(estimateCounts),
      CostBased(costBased) {
  // A remote cursor's filter gets no bitmap, so Evaluate and AddRecord return at once for it.
  if (cursor == nullptr || !cursor->IsRemote()) Bitmap = NewRecordsBitmap();
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpressionTree(Expression);
  ReleaseRecordsBitmap(Bitmap);
}

// Walks the tree with an explicit stack rather than recursion, so a deep tree cannot exhaust the
// call stack. It visits Left, Right, Third and every argument.
void RebindExpressionCursor(TExpToken* tree, const void* from, void* to) {
  std::vector<TExpToken*> pending;
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node->Cursor == from) node->Cursor = to;
    for (TExpToken* child : {node->Left, node->Right, node->Third}) {
      if (child != nullptr) pending.push_back(child);
    }
    for (TExpToken* argument : node->Arguments) {
      if (argument != nullptr) pending.push_back(argument);
    }
  }
}

void TFilter::SetExpression(TExpToken* tree) {
  // Comparing with tree first keeps a reassignment of the same tree from freeing the tree about to
  // be kept.
  if (OwnsExpression && Expression != tree) FreeExpressionTree(Expression);
  Expression = tree;
  IsCallback = tree == nullptr && Callback != nullptr;
  // Without a cursor or a tree the level stays 0.
  OptimizeLevel = Cursor != nullptr && tree != nullptr ? Cursor->OptimizeCondition(tree, false, false) : 0;
}

bool TFilter::Evaluate() {
  if (!Bitmap || Cursor == nullptr) return true;
  if (IsCallback) {
    // A callback cannot be served by indexes, so the level is forced before a full scan ANDs its
    // results into the bitmap.
    OptimizeLevel = olNoIndex;
    return Cursor->ScanRecords(*Bitmap, nullptr, &Callback, ocAnd);
  }
  if (Expression == nullptr) return true;
  return Cursor->ApplyCondition(*Bitmap, Expression, ocAnd);
}

void TFilter::AddRecord(std::int32_t recordNumber, const std::uint8_t* record) {
  if (!Bitmap || Cursor == nullptr || recordNumber < 1) return;
  // Grows the bitmap first, so a record appended past its end can still get a bit.
  if (recordNumber > Bitmap->RecordCount()) Bitmap->SetRecordCount(recordNumber);
  Bitmap->SetBit(recordNumber);
  if (!Cursor->TestRecord(record, recordNumber, IsCallback ? nullptr : Expression, IsCallback ? &Callback : nullptr)) {
    Bitmap->ClearBit(recordNumber);
  }
}

}  // namespace molvex
