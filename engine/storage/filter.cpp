#include "engine/storage/filter.h"

#include <utility>

#include "engine/storage/data_cursor.h"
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
  if (cursor == nullptr || !cursor->IsRemote()) Bitmap = NewRecordsBitmap();
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpressionTree(Expression);
  ReleaseRecordsBitmap(Bitmap);
}

}  // namespace molvex
