/*
 * Implements the clause objects' behaviour. Each destructor returns its owned expression tree to
 * the node pool. TCreateField turns a parsed column node into descriptor fields, TCreateIndex
 * lists the names along its column chain, and TJoinExpression can hand its condition over once.
 */
#include "engine/sql/sql_clauses.h"

#include <algorithm>

#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

std::uint8_t AggregateKindOfCode(std::uint8_t functionCode) {
  switch (functionCode) {
    case fcSum:
      return agSum;
    case fcRunSum:
      return agRunSum;
    case fcMin:
      return agMin;
    case fcMax:
      return agMax;
    case fcAvg:
      return agAvg;
    case fcCount:
      return agCount;
    default:
      return agNone;
  }
}

TResultField::~TResultField() { FreeExpressionTree(Expression); }

void TResultField::SetColumnName(std::string_view name) {
  if (name == columnName_) return;
  columnName_ = ShortString(name);
  // The result name follows the column name only until it is set; "*" is never taken as a result
  // name.
  if (ResultName.empty() && columnName_ != "*") ResultName = columnName_;
}

TUpdateField::~TUpdateField() { FreeExpressionTree(Column); }

TUpdateValue::~TUpdateValue() { FreeExpressionTree(Value); }

TCreateField::~TCreateField() { FreeExpressionTree(ColumnNode); }

void TCreateField::CopyToDescriptor(TFieldDesc& desc, std::uint16_t fieldNumber) {
  if (ColumnNode == nullptr) return;
  const TExpToken& node = *ColumnNode;
  Name = node.ColumnName;
  FieldNumber = fieldNumber;
  Type = node.DataType;
  SubType = node.SubType;
  // The size is clamped to 0..255 so it fits the 8-bit Length. A string sized 21 gets Length 20, a
  // size of 300 gives 254, and 0 stays 0.
  const std::int32_t size = std::clamp<std::int32_t>(node.ValueSize, 0, 255);
  if (Type == dtString) {
    Length = static_cast<std::uint8_t>(size > 0 ? size - 1 : 0);
  } else if (Type == dtBytes || Type == dtVarBytes) {
    Length = static_cast<std::uint8_t>(size);
  } else if (Type == dtBCD) {
    Scale = node.Decimals;
  }
  // Swap for a rename: if the node holds "new" and its Left holds "old", then Name becomes "old"
  // and NewName "new".
  if (node.Left != nullptr) {
    NewName = Name;
    Name = node.Left->ColumnName;
  }
  // Length and Scale keep their earlier values for types that do not set them above.
  desc.SetFieldNumber(fieldNumber);
  desc.SetFieldName(Name);
  desc.SetDataType(Type);
  desc.SetSubType(SubType);
  desc.SetFieldSize(Length);
  desc.SetDecimals(Scale);
}

TCreateIndex::~TCreateIndex() { FreeExpressionTree(Columns); }

std::vector<std::string> TCreateIndex::ColumnNames() const {
  std::vector<std::string> names;
  for (const TExpToken* node = Columns; node != nullptr; node = node->Right) {
    // Quoted names arrive as string constants, so their text is the name.
    if (node->Kind == nkConstant && node->DataType == dtString) {
      names.push_back(node->Text);
    } else {
      names.push_back(node->ColumnName);
    }
  }
  return names;
}

TJoinExpression::~TJoinExpression() { FreeExpressionTree(condition_); }

TExpToken* TJoinExpression::TakeCondition() {
  TExpToken* condition = condition_;
  // Clearing the member keeps the destructor from freeing a condition that now belongs to the
  // caller.
  condition_ = nullptr;
  return condition;
}

}  // namespace molvex::sql
