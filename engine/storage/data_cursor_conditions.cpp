// TDataCursor: conditions of filters — which records satisfy a condition
// tree, served from index key ranges where an index can answer and
// evaluated record by record otherwise — and the optimiser that marks a
// tree with how far indexes serve it.
//
// The rule behind every choice here: a filter selects the same records
// whether an index serves it or not. A node is served only when its key
// range holds exactly the records the evaluator accepts:
//   - the column is a stored field that is the first key field of an
//     ascending index (case-sensitive for a plain column; case-insensitive
//     for UPPER(column) and comparisons that ignore case);
//   - the constant has the column's own type and fits the field (a string
//     that is not empty and not longer than the field; a float that is a
//     finite non-zero number, since -0 and +0 are equal but key apart);
//   - strings read NULL as the empty text in <, <=, > and >=, so the null
//     keys belong to every < and <= range (and to the complements);
//   - prefix ranges (partial comparisons, LIKE prefixes) and comparisons
//     that ignore case are served only in byte order (language 0): a
//     collation can sort a prefix's continuations outside the prefix's key
//     range (contractions such as "ch"), and the case-insensitive
//     collation does not agree with upper-cased keys for every character;
//   - UPPER(column) is compared with constants that are upper case
//     already; LOWER(column) is evaluated record by record.
//   - TEXTSEARCH is taken from the word index only where the comparison
//     asks for the records holding the words (= True, <> False), and only
//     in byte order: under a collation the word walk and the per-record
//     search disagree on words that collate equal with other spellings
//     ("strasse" finds "straße" record by record, not in the index).
// Everything else is evaluated record by record.
// Strict bounds (>, <) are taken by comparing each key's first part with
// the constant's, so no "next" or "previous" key has to be formed.
//
// How ApplyCondition leaves its bitmap: exact on the records that were set
// on entry (the candidates); records outside them may come out set, and
// the visible-records bitmap's intersection with the active records and
// the range removes them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_walk.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/key_encoding.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

struct TNodeRelease {
  void operator()(TExpToken* node) const { ReleaseExpressionNode(node); }
};
using TPooledNode = std::unique_ptr<TExpToken, TNodeRelease>;

// The shapes of key range a node can be served by.
enum class TRangeForm : std::uint8_t {
  IsNull,     // the null keys
  IsNotNull,  // every non-null key
  Compare,    // = > < >= <= against one constant (<> is = inverted)
  Prefix,     // the first PrefixBytes bytes of the constant's text
  In,         // = with each value, ORed
  Between,    // from the low to the high value, both included
};

// What one servable node asks of an index.
struct TRangePlan {
  TRangeForm Form = TRangeForm::Compare;
  std::uint8_t Op = ocEqual;
  TFieldDesc Field;
  bool CaseInsensitive = false;  // the index must fold case
  bool AnyCase = false;          // any index on the field will do
  bool Invert = false;           // <>, NOT IN, NOT BETWEEN, partial <>
  std::vector<const TExpToken*> Values;
  std::size_t PrefixBytes = 0;
};

std::string_view ConstantText(const TExpToken& node) {
  if (node.Value == nullptr || node.ValueCapacity <= 0) return {};
  const std::size_t limit = static_cast<std::size_t>(
      std::clamp(std::min(node.ValueSize, node.ValueCapacity), 0, node.ValueCapacity));
  const char* text = reinterpret_cast<const char*>(node.Value);
  return {text, strnlen(text, limit)};
}

bool IsColumn(const TExpToken* node) { return node != nullptr && node->Kind == nkColumn && node->FieldNumber > 0; }

// Ill-formed bytes: the evaluator and the key compare may each read them
// their own way, so such a constant is evaluated record by record.
bool WellFormedUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (Utf8Decode(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

bool IsUpperCase(std::string_view text) {
  std::string upper(text);
  Utf8UpperCaseInPlace(upper.data(), upper.size());
  return upper == text;
}

// A constant the key of field can stand for exactly.
bool KeyableConstant(const TFieldDesc& field, const TExpToken* value) {
  if (value == nullptr || value->Kind != nkConstant || value->IsParameter || value->IsNull) return false;
  if (value->DataType != field.DataType() || value->Value == nullptr) return false;
  switch (field.DataType()) {
    case dtString: {
      const std::string_view text = ConstantText(*value);
      return !text.empty() && text.size() + 1 <= field.PhysicalSize() && WellFormedUtf8(text);
    }
    case dtSmallInt:
    case dtWord:
    case dtDate:
    case dtTime:
    case dtLargeInt:
      return value->ValueCapacity >= 8;
    case dtInteger:
      return !field.IsAutoInc() && value->ValueCapacity >= 8;
    case dtFloat:
    case dtTimestamp: {
      if (value->ValueCapacity < 8) return false;
      double d = 0;
      std::memcpy(&d, value->Value, sizeof d);
      return std::isfinite(d) && d != 0.0;
    }
    default:
      return false;
  }
}

}  // namespace

// --- Planning ---------------------------------------------------------------------------

// The range that serves node exactly, or false.
static bool PlanRange(const TDataCursor& cursor, const TExpToken* node, TRangePlan& plan) {
  const bool binaryOrder = cursor.LanguageId == 0;
  auto fieldOf = [&](const TExpToken* column, TFieldDesc& out) {
    if (!IsColumn(column) || cursor.Table == nullptr) return false;
    if (!cursor.Table->DataFile().GetFieldDesc(column->FieldNumber, out)) return false;
    const std::uint8_t type = out.DataType();
    return type != dtBlob && type != dtBytes && type != dtVarBytes && type != dtBoolean && type != dtBCD &&
           !out.IsAutoInc();
  };
  // The column under a comparison: plain, or UPPER(column) when the node
  // ignores case.
  auto comparedColumn = [&](const TExpToken* operand, bool noCase, bool& upper) -> const TExpToken* {
    upper = false;
    if (IsColumn(operand)) return operand;
    if (noCase && binaryOrder && TExpressionParser::IsUpperFunction(operand) &&
        TExpressionParser::IsCaseFunctionOfColumn(operand)) {
      upper = true;
      return operand->GetArgument(kOperandArgument);
    }
    return nullptr;
  };

  switch (node->Kind) {
    case nkUnary: {
      if (node->Code != ocIsNull && node->Code != ocIsNotNull) return false;
      if (!fieldOf(node->Left, plan.Field)) return false;
      plan.Form = node->Code == ocIsNull ? TRangeForm::IsNull : TRangeForm::IsNotNull;
      plan.AnyCase = true;
      return true;
    }
    case nkBinary: {
      if (!IsComparisonCode(node->Code)) return false;
      bool upper = false;
      const TExpToken* column = comparedColumn(node->Left, node->NoCase, upper);
      if (column == nullptr || !fieldOf(column, plan.Field)) return false;
      const TExpToken* value = node->Right;
      if (value == nullptr || value->Kind != nkConstant || value->IsParameter) return false;
      if (value->IsNull) {
        // = NULL and <> NULL: the null keys and the others. Ordering
        // against NULL is left to the evaluator.
        if (node->Code != ocEqual && node->Code != ocNotEqual) return false;
        plan.Form = node->Code == ocEqual ? TRangeForm::IsNull : TRangeForm::IsNotNull;
        plan.AnyCase = true;
        return true;
      }
      if (!KeyableConstant(plan.Field, value)) return false;
      // A text that collates like the empty one would order NULLs (read as
      // the empty text) unlike their null keys.
      if (plan.Field.DataType() == dtString && !binaryOrder &&
          LocaleCompareStrings(cursor.LanguageId, cursor.SortId, ConstantText(*value), {}, 0, false) == 0) {
        return false;
      }
      if (upper && (plan.Field.DataType() != dtString || !IsUpperCase(ConstantText(*value)))) return false;
      plan.CaseInsensitive = upper;
      plan.Form = TRangeForm::Compare;
      plan.Op = node->Code == ocNotEqual ? std::uint8_t(ocEqual) : node->Code;
      plan.Invert = node->Code == ocNotEqual;
      plan.Values = {value};
      return true;
    }
    case nkPartialCompare: {
      if (node->Code != ocEqual && node->Code != ocNotEqual) return false;
      if (node->NoCase && !binaryOrder) return false;
      bool upper = false;
      const TExpToken* column = comparedColumn(node->Left, node->NoCase, upper);
      if (column == nullptr || !fieldOf(column, plan.Field) || plan.Field.DataType() != dtString) return false;
      const TExpToken* value = node->Right;
      if (!KeyableConstant(plan.Field, value)) return false;
      plan.CaseInsensitive = node->NoCase;
      plan.Invert = node->Code == ocNotEqual;
      plan.Values = {value};
      const std::string_view text = ConstantText(*value);
      const std::size_t wanted = node->PartialLength > 0 ? static_cast<std::size_t>(node->PartialLength) : 0;
      if (wanted == 0 || Utf8CodePointCount(text) < wanted) {
        // The whole texts take part: an equality.
        plan.Form = TRangeForm::Compare;
        plan.Op = ocEqual;
        return true;
      }
      if (!binaryOrder) return false;
      plan.Form = TRangeForm::Prefix;
      plan.PrefixBytes = Utf8OffsetOfCodePoint(text, wanted);
      return plan.PrefixBytes > 0;
    }
    case nkPredicate: {
      const bool in = node->Code == pcIn || node->Code == pcNotIn;
      const bool between = node->Code == pcBetween || node->Code == pcNotBetween;
      if (!in && !between) return false;
      if (!fieldOf(node->GetArgument(kTestedValue), plan.Field)) return false;
      plan.Invert = node->Code == pcNotIn || node->Code == pcNotBetween;
      if (between) {
        if (node->ArgumentCount() != 3) return false;
        const TExpToken* low = node->GetArgument(kBetweenLow);
        const TExpToken* high = node->GetArgument(kBetweenHigh);
        if (!KeyableConstant(plan.Field, low) || !KeyableConstant(plan.Field, high)) return false;
        plan.Form = TRangeForm::Between;
        plan.Values = {low, high};
        return true;
      }
      if (node->ArgumentCount() < 2) return false;
      plan.Form = TRangeForm::In;
      for (int i = kInFirstItem; i < node->ArgumentCount(); ++i) {
        const TExpToken* item = node->GetArgument(i);
        // A NULL item matches the null values (NULL = NULL holds).
        if (item != nullptr && item->Kind == nkConstant && !item->IsParameter && item->IsNull) {
          plan.Values.push_back(item);
          continue;
        }
        if (!KeyableConstant(plan.Field, item)) return false;
        plan.Values.push_back(item);
      }
      return true;
    }
    default:
      return false;
  }
}

// --- Index selection and keys ------------------------------------------------------

bool TDataCursor::SelectIndexForField(std::uint16_t fieldNumber, bool caseInsensitive, bool anyCase) {
  TFieldDesc field;
  if (!Table->DataFile().GetFieldDesc(fieldNumber, field)) return false;
  const bool isString = field.DataType() == dtString;
  const int first = HasInternalPrimaryIndex() ? 1 : 0;
  for (int n = first; n <= GetIndexCount(); ++n) {
    TIndexDesc d;
    GetIndexDescriptor(static_cast<std::uint8_t>(n), d);
    if (d.FieldCount() == 0 || d.FieldNumber(0) != fieldNumber) continue;
    if (isString && !anyCase && d.CaseInsensitive() != caseInsensitive) continue;
    // Ranges here are built in ascending order only.
    if (d.Descending() || d.FieldDescending(0)) continue;
    SelectIndex(static_cast<std::uint8_t>(n));
    if (KeySize == 0 || KeyFields.empty()) continue;
    return true;
  }
  return false;
}

namespace {

// The first key part of a constant in the current index: null byte and
// the field's key.
void ConstantKey(const TDataCursor& cursor, const TFieldDesc& field, const TExpToken* value, std::uint8_t* key) {
  std::memset(key, 0, kKeyBufferSize);
  if (value == nullptr || value->IsNull) return;
  // The field's own form: a string sits in a zeroed buffer of the field's
  // size, other types are their stored bytes.
  std::vector<std::uint8_t> stored(std::max<std::size_t>(field.PhysicalSize(), 8) + 1, 0);
  if (field.DataType() == dtString) {
    const std::string_view text = ConstantText(*value);
    std::memcpy(stored.data(), text.data(), std::min(text.size(), stored.size() - 1));
  } else {
    std::memcpy(stored.data(), value->Value,
                std::min<std::size_t>(stored.size() - 1, static_cast<std::size_t>(value->ValueCapacity)));
  }
  key[0] = 1;
  FieldToKey(field, stored.data(), key, cursor.KeyCaseInsensitive, false, cursor.LanguageId, cursor.SortId);
}

// The inclusive key bounds that hold the node's keys (strict bounds and
// the null keys of string orderings are settled per key).
struct TKeyBounds {
  std::vector<std::uint8_t> Lower = std::vector<std::uint8_t>(kKeyBufferSize, 0);
  std::vector<std::uint8_t> Upper = std::vector<std::uint8_t>(kKeyBufferSize, 0);
  std::vector<std::uint8_t> Constant = std::vector<std::uint8_t>(kKeyBufferSize, 0);
  // Keys whose first part equals the constant's are left out (> and <).
  bool ExcludeEqual = false;
  bool Empty = false;
};

TKeyBounds BoundsFor(const TDataCursor& cursor, const TRangePlan& plan, const TExpToken* value,
                     const TExpToken* high = nullptr) {
  TKeyBounds b;
  const std::uint16_t part = static_cast<std::uint16_t>(FieldKeySize(plan.Field) + 1);
  std::uint8_t* lower = b.Lower.data();
  std::uint8_t* upper = b.Upper.data();
  auto nonNullLowest = [&](std::uint8_t* key) {
    std::memset(key, 0, kKeyBufferSize);
    key[0] = 1;
    cursor.FillKeyFirst(key, 1);
  };
  auto highest = [&](std::uint8_t* key) {
    std::memset(key, 0, kKeyBufferSize);
    cursor.FillKeyLast(key, 0);
  };
  const bool isString = plan.Field.DataType() == dtString;
  TRangeForm form = plan.Form;
  if ((form == TRangeForm::Compare || form == TRangeForm::In) && (value == nullptr || value->IsNull)) {
    form = TRangeForm::IsNull;
  }
  switch (form) {
    case TRangeForm::IsNull:
      std::memset(lower, 0, kKeyBufferSize);
      cursor.FillKeyFirst(lower, 0);
      std::memset(upper, 0, kKeyBufferSize);
      cursor.FillKeyLast(upper, 1);
      return b;
    case TRangeForm::IsNotNull:
      nonNullLowest(lower);
      highest(upper);
      return b;
    case TRangeForm::Prefix: {
      ConstantKey(cursor, plan.Field, value, lower);
      const auto from = static_cast<std::uint16_t>(std::min<std::size_t>(1 + plan.PrefixBytes, part));
      std::memcpy(upper, lower, kKeyBufferSize);
      cursor.FillKeyFirst(lower, from);
      cursor.FillKeyLast(upper, from);
      return b;
    }
    case TRangeForm::Between: {
      ConstantKey(cursor, plan.Field, value, lower);
      ConstantKey(cursor, plan.Field, high, upper);
      if (cursor.CompareKeys(lower, upper, part) > 0) b.Empty = true;
      cursor.FillKeyFirst(lower, part);
      cursor.FillKeyLast(upper, part);
      return b;
    }
    case TRangeForm::Compare:
    case TRangeForm::In:
      break;
  }
  ConstantKey(cursor, plan.Field, value, b.Constant.data());
  const std::uint8_t* k = b.Constant.data();
  const std::uint8_t op = form == TRangeForm::In ? std::uint8_t(ocEqual) : plan.Op;
  switch (op) {
    case ocEqual:
      std::memcpy(lower, k, kKeyBufferSize);
      std::memcpy(upper, k, kKeyBufferSize);
      cursor.FillKeyFirst(lower, part);
      cursor.FillKeyLast(upper, part);
      break;
    case ocGreater:
    case ocGreaterOrEqual:
      std::memcpy(lower, k, kKeyBufferSize);
      cursor.FillKeyFirst(lower, part);
      highest(upper);
      b.ExcludeEqual = op == ocGreater;
      break;
    case ocLess:
    case ocLessOrEqual:
      // A NULL string orders as the empty text, below every constant here.
      if (isString) {
        std::memset(lower, 0, kKeyBufferSize);
        cursor.FillKeyFirst(lower, 0);
      } else {
        nonNullLowest(lower);
      }
      std::memcpy(upper, k, kKeyBufferSize);
      cursor.FillKeyLast(upper, part);
      b.ExcludeEqual = op == ocLess;
      break;
    default:
      b.Empty = true;
      break;
  }
  return b;
}

}  // namespace

bool TDataCursor::ScanKeyRange(const std::uint8_t* lower, const std::uint8_t* upper, const std::uint8_t* excluded,
                               std::uint16_t excludedLength, TRecordsBitmap& bitmap) {
  bitmap.Clear();
  TIndexWalk walk(*this);
  bool found = false;
  if (!walk.AtOrAbove(lower, found)) return false;
  const std::int32_t size = std::max(bitmap.RecordCount(), 0);
  while (found && CompareKeys(walk.Key(), upper, KeySize) <= 0) {
    if (excluded == nullptr || CompareKeys(walk.Key(), excluded, excludedLength) != 0) {
      const std::uint32_t record = walk.Record();
      // A record number the bitmap cannot hold comes from a damaged index.
      if (record < 1 || record > static_cast<std::uint32_t>(size)) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
      bitmap.SetBit(static_cast<std::int32_t>(record));
    }
    if (!walk.Step(true, found)) return false;
  }
  return true;
}

bool TDataCursor::CountKeyRange(const std::uint8_t* lower, const std::uint8_t* upper, std::int32_t& count) {
  count = 0;
  if (CompareKeys(lower, upper, KeySize) > 0) return true;
  std::int32_t first = 0;
  bool found = false;
  {
    TIndexWalk walk(*this);
    if (!walk.AtOrAbove(lower, found)) return false;
    first = found ? walk.Sequence() : 0;
  }
  TIndexWalk walk(*this);
  if (!walk.AtOrBelow(upper, found)) return false;
  const std::int32_t last = found ? walk.Sequence() : 0;
  count = first > 0 && last > 0 ? std::max(0, last - first + 1) : 0;
  return true;
}

// --- Serving -------------------------------------------------------------------------------

namespace {

// Selects the index of plan's column for the scope and gives the previous
// one back afterwards.
class TIndexScope {
 public:
  explicit TIndexScope(TDataCursor& cursor) : cursor_(cursor), previous_(cursor.IndexNumber) {}
  ~TIndexScope() {
    if (cursor_.IndexNumber != previous_) cursor_.SelectIndex(previous_);
  }
  TIndexScope(const TIndexScope&) = delete;
  TIndexScope& operator=(const TIndexScope&) = delete;

 private:
  TDataCursor& cursor_;
  std::uint8_t previous_;
};

}  // namespace

bool TDataCursor::ServeCondition(TRecordsBitmap& bitmap, TExpToken* node, bool& restart) {
  restart = false;
  TRangePlan plan;
  if (!PlanRange(*this, node, plan)) return false;
  TIndexScope scope(*this);
  if (!SelectIndexForField(plan.Field.FieldNumber() != 0 ? plan.Field.FieldNumber() : 0, plan.CaseInsensitive,
                           plan.AnyCase)) {
    return false;
  }
  const std::uint16_t part = static_cast<std::uint16_t>(FieldKeySize(plan.Field) + 1);
  auto scan = [&](const TKeyBounds& b, TRecordsBitmap& into) {
    if (b.Empty) {
      into.Clear();
      return true;
    }
    return ScanKeyRange(b.Lower.data(), b.Upper.data(), b.ExcludeEqual ? b.Constant.data() : nullptr, part, into);
  };
  if (plan.Form == TRangeForm::In) {
    TRecordsBitmapPtr work = NewRecordsBitmap();
    work->SetRecordCount(bitmap.RecordCount());
    bool firstValue = true;
    for (const TExpToken* value : plan.Values) {
      if (!scan(BoundsFor(*this, plan, value), firstValue ? bitmap : *work)) {
        ReleaseRecordsBitmap(work);
        restart = true;
        return true;
      }
      if (!firstValue) bitmap.OrWith(*work);
      firstValue = false;
    }
    ReleaseRecordsBitmap(work);
  } else {
    const TExpToken* value = plan.Values.empty() ? nullptr : plan.Values[0];
    const TExpToken* high = plan.Values.size() > 1 ? plan.Values[1] : nullptr;
    if (!scan(BoundsFor(*this, plan, value, high), bitmap)) {
      restart = true;
      return true;
    }
  }
  if (plan.Invert) bitmap.Invert();
  return true;
}

std::int32_t TDataCursor::EstimateCondition(TExpToken* node) {
  TRangePlan plan;
  if (!PlanRange(*this, node, plan)) return -1;
  TIndexScope scope(*this);
  if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return -1;
  auto countOf = [&](const TKeyBounds& b) {
    std::int32_t n = 0;
    if (b.Empty) return n;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (CountKeyRange(b.Lower.data(), b.Upper.data(), n)) return n;
      UpdateCounts();
    }
    return n;
  };
  std::int32_t count = 0;
  if (plan.Form == TRangeForm::In) {
    count = std::numeric_limits<std::int32_t>::max();
    for (const TExpToken* value : plan.Values) count = std::min(count, countOf(BoundsFor(*this, plan, value)));
    if (plan.Values.empty()) count = 0;
  } else {
    const TExpToken* value = plan.Values.empty() ? nullptr : plan.Values[0];
    const TExpToken* high = plan.Values.size() > 1 ? plan.Values[1] : nullptr;
    count = countOf(BoundsFor(*this, plan, value, high));
  }
  if (plan.Invert) count = std::max(0, GetActiveRecordCount() - count);
  return count;
}

// --- TEXTSEARCH --------------------------------------------------------------------------
//
// Only the forms that mean "holds the words" are taken from the word
// index: TEXTSEARCH(...) = True and TEXTSEARCH(...) <> False (what a bare
// TEXTSEARCH condition becomes). Every other operator or constant asks
// something else and is evaluated record by record.

bool TDataCursor::IsServedTextSearch(const TExpToken* node) {
  if (node->Kind != nkBinary || (node->Code != ocEqual && node->Code != ocNotEqual)) return false;
  if (LanguageId != 0) return false;
  const TExpToken* function = node->Left;
  const TExpToken* value = node->Right;
  if (!TExpressionParser::IsTextSearchFunction(function) || function->ArgumentCount() != 2) return false;
  if (value == nullptr || value->Kind != nkConstant || value->IsParameter || value->IsNull ||
      value->DataType != dtBoolean) {
    return false;
  }
  if (NodeBoolean(*value) != (node->Code == ocEqual)) return false;
  const TExpToken* search = function->GetArgument(kTextSearchText);
  const TExpToken* column = function->GetArgument(kTextSearchColumn);
  if (search == nullptr || search->Kind != nkConstant || search->IsNull || search->IsParameter) return false;
  if (search->DataType != dtString) return false;
  if (!IsColumn(column) || Table == nullptr) return false;
  return IsTextIndexedField(column->FieldNumber);
}

bool TDataCursor::ServeTextSearch(TRecordsBitmap& bitmap, const TExpToken* node) {
  if (!IsServedTextSearch(node)) return false;
  const TExpToken* function = node->Left;
  ApplyTextSearch(function->GetArgument(kTextSearchColumn)->FieldNumber,
                  ConstantText(*function->GetArgument(kTextSearchText)), bitmap);
  return true;
}

// --- Conditions ---------------------------------------------------------------------------

bool TDataCursor::ApplyCondition(TRecordsBitmap& bitmap, TExpToken* node, std::uint8_t parentOp) {
  if (bitmap.RecordCount() == 0 || node == nullptr) return true;
  if (!ReferencesColumn(node)) {
    // Evaluated once: it keeps every record or none.
    TPooledNode value(EvaluateExpression(node, nullptr, this, &TDataCursor::FetchColumnValue, LanguageId, SortId));
    if (value && !value->IsNull && value->DataType == dtBoolean && NodeBoolean(*value)) {
      bitmap.SetAll();
    } else {
      bitmap.Clear();
    }
    return true;
  }
  // The gate: an index range only where the optimiser found one and its
  // keys cost no more than reading the candidates.
  const std::int64_t candidates = bitmap.Count();
  const bool gateOpen = node->OptimizeLevel != olNoIndex &&
                        (node->EstimatedCost < 0 || node->EstimatedCost <= candidates * std::int64_t(RecordSize));
  if (!gateOpen) return ScanRecords(bitmap, node, nullptr, parentOp);

  if (node->Kind == nkUnary && node->Code == ocNot) {
    TRecordsBitmapPtr copy = NewRecordsBitmap();
    copy->Assign(bitmap);
    const bool done = ApplyCondition(*copy, node->Left, ocNot);
    if (done) {
      copy->Invert();
      bitmap.Assign(*copy);
    }
    ReleaseRecordsBitmap(copy);
    return done;
  }
  if (node->Kind == nkBinary && node->Code == ocAnd) {
    TRecordsBitmapPtr a = NewRecordsBitmap();
    TRecordsBitmapPtr b = NewRecordsBitmap();
    a->Assign(bitmap);
    bool done = ApplyCondition(*a, node->Left, ocAnd);
    if (done) {
      a->AndWith(bitmap);
      b->Assign(*a);
      done = ApplyCondition(*b, node->Right, ocAnd);
      if (done) {
        b->AndWith(*a);
        bitmap.Assign(*b);
      }
    }
    ReleaseRecordsBitmap(a);
    ReleaseRecordsBitmap(b);
    return done;
  }
  if (node->Kind == nkBinary && node->Code == ocOr) {
    if (node->OptimizeLevel != olFullIndex) return ScanRecords(bitmap, node, nullptr, parentOp);
    TRecordsBitmapPtr a = NewRecordsBitmap();
    TRecordsBitmapPtr b = NewRecordsBitmap();
    a->Assign(bitmap);
    bool done = ApplyCondition(*a, node->Left, ocOr);
    if (done) {
      b->SetRecordCount(bitmap.RecordCount());
      b->SetAll();
      done = ApplyCondition(*b, node->Right, ocOr);
      if (done) {
        a->OrWith(*b);
        bitmap.Assign(*a);
      }
    }
    ReleaseRecordsBitmap(a);
    ReleaseRecordsBitmap(b);
    return done;
  }
  if (ServeTextSearch(bitmap, node)) return true;
  bool restart = false;
  if (ServeCondition(bitmap, node, restart)) return !restart;
  // Not served (TEXTSEARCH, a bare boolean, a function of a column, a
  // constant the index cannot stand for): record by record.
  return ScanRecords(bitmap, node, nullptr, parentOp);
}

// --- Optimiser --------------------------------------------------------------------------------

std::uint8_t TDataCursor::OptimizeCondition(TExpToken* node, bool estimate, bool threshold) {
  if (node == nullptr) return olNoIndex;
  node->OptimizeLevel = olNoIndex;
  node->EstimatedCount = -1;
  node->EstimatedCost = -1;
  node->TooCostly = false;
  if (Table == nullptr || IsRemote()) return olNoIndex;

  if (node->Kind == nkUnary && (node->Code == ocNot || node->Code == ocNegate || node->Code == ocUnaryPlus)) {
    // Minus and plus of a condition are evaluated as a whole.
    if (node->Code != ocNot || node->Left == nullptr) return olNoIndex;
    OptimizeCondition(node->Left, estimate, threshold);
    node->OptimizeLevel = node->Left->OptimizeLevel;
    node->EstimatedCount = node->Left->EstimatedCount;
    node->EstimatedCost = node->Left->EstimatedCost;
    return node->OptimizeLevel;
  }
  if (node->Kind == nkBinary && (node->Code == ocAnd || node->Code == ocOr)) {
    if (node->Left == nullptr || node->Right == nullptr) return olNoIndex;
    const std::uint8_t left = OptimizeCondition(node->Left, estimate, threshold);
    const std::uint8_t right = OptimizeCondition(node->Right, estimate, threshold);
    const std::int32_t lc = node->Left->EstimatedCount;
    const std::int32_t rc = node->Right->EstimatedCount;
    if (lc >= 0 && rc >= 0) node->EstimatedCount = node->Code == ocAnd ? std::min(lc, rc) : std::max(lc, rc);
    if (node->Left->EstimatedCost >= 0 && node->Right->EstimatedCost >= 0) {
      node->EstimatedCost = node->Left->EstimatedCost + node->Right->EstimatedCost;
    }
    std::uint8_t l = left;
    std::uint8_t r = right;
    if (threshold) {
      // A refused side is served after all when the other side is fully
      // served anyway.
      if (l == olFullIndex && r == olNoIndex && node->Right->TooCostly) {
        node->Right->OptimizeLevel = r = olFullIndex;
        node->Right->TooCostly = false;
      } else if (r == olFullIndex && l == olNoIndex && node->Left->TooCostly) {
        node->Left->OptimizeLevel = l = olFullIndex;
        node->Left->TooCostly = false;
      }
    }
    if (node->Code == ocAnd) {
      if (l == olFullIndex && r == olFullIndex) {
        node->OptimizeLevel = olFullIndex;
      } else if (l != olNoIndex) {
        node->OptimizeLevel = olPartialIndex;
      } else if (r != olNoIndex) {
        node->OptimizeLevel = olPartialIndex;
        // The served side first.
        SwapOperands(node);
      }
    } else {
      node->OptimizeLevel = l == olFullIndex && r == olFullIndex ? olFullIndex : olNoIndex;
    }
    return node->OptimizeLevel;
  }

  if (IsServedTextSearch(node)) {
    node->OptimizeLevel = olFullIndex;
    return node->OptimizeLevel;
  }
  TRangePlan plan;
  if (!PlanRange(*this, node, plan)) return olNoIndex;
  {
    TIndexScope scope(*this);
    if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return olNoIndex;
  }
  if (!estimate) {
    node->OptimizeLevel = olFullIndex;
    return node->OptimizeLevel;
  }
  const std::int32_t count = EstimateCondition(node);
  std::int32_t keySize = 0;
  {
    TIndexScope scope(*this);
    if (SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) keySize = KeySize;
  }
  node->EstimatedCount = count;
  node->EstimatedCost = count < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(
                                             std::int64_t(count) * keySize, std::numeric_limits<std::int32_t>::max()));
  node->OptimizeLevel = olFullIndex;
  if (threshold && count > static_cast<std::int32_t>(0.9 * GetActiveRecordCount())) {
    node->OptimizeLevel = olNoIndex;
    node->TooCostly = true;
  }
  return node->OptimizeLevel;
}

namespace {

// Leaves of the AND chain under node, each with its AND parent and depth.
void CollectChainLeaves(TExpToken* node, TExpToken* parent, std::int32_t depth, std::vector<TExpToken*>& leaves) {
  std::vector<std::pair<TExpToken*, std::pair<TExpToken*, std::int32_t>>> pending{{node, {parent, depth}}};
  while (!pending.empty()) {
    auto [n, where] = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    if (n->Kind == nkBinary && n->Code == ocAnd) {
      pending.push_back({n->Right, {n, where.second + 1}});
      pending.push_back({n->Left, {n, where.second + 1}});
      continue;
    }
    n->Parent = where.first;
    n->Depth = where.second;
    leaves.push_back(n);
  }
}

TExpToken* Cheaper(TExpToken* a, TExpToken* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (a->EstimatedCost >= 0 && b->EstimatedCost >= 0) return b->EstimatedCost < a->EstimatedCost ? b : a;
  if (a->OptimizeLevel == olNoIndex && b->OptimizeLevel != olNoIndex) return b;
  if (a->OptimizeLevel == olPartialIndex && b->OptimizeLevel == olFullIndex) return b;
  return a;
}

}  // namespace

void TDataCursor::OrderConjunctions(TExpToken* node) {
  if (node == nullptr) return;
  if (node->Parent == nullptr) node->Depth = 1;
  // Iterative over the tree: every AND node puts its cheaper side first.
  std::vector<TExpToken*> pending{node};
  while (!pending.empty()) {
    TExpToken* n = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    if (n->Kind == nkBinary && n->Code == ocAnd && n->Left != nullptr && n->Right != nullptr) {
      std::vector<TExpToken*> left;
      std::vector<TExpToken*> right;
      CollectChainLeaves(n->Left, n, n->Depth + 1, left);
      CollectChainLeaves(n->Right, n, n->Depth + 1, right);
      TExpToken* bestLeft = nullptr;
      TExpToken* bestRight = nullptr;
      for (TExpToken* leaf : left) bestLeft = Cheaper(bestLeft, leaf);
      for (TExpToken* leaf : right) bestRight = Cheaper(bestRight, leaf);
      // Only the order changes: AND is commutative for the evaluator.
      if (Cheaper(bestLeft, bestRight) == bestRight && bestRight != bestLeft &&
          (bestLeft == nullptr || bestRight->EstimatedCost != bestLeft->EstimatedCost ||
           bestRight->OptimizeLevel > bestLeft->OptimizeLevel)) {
        SwapOperands(n);
      }
      n->Left->Depth = n->Depth + 1;
      n->Right->Depth = n->Depth + 1;
      n->Left->Parent = n;
      n->Right->Parent = n;
      pending.push_back(n->Left);
      pending.push_back(n->Right);
    } else if (n->Kind == nkUnary && n->Left != nullptr) {
      n->Left->Parent = n;
      n->Left->Depth = n->Depth + 1;
      pending.push_back(n->Left);
    } else if (n->Kind == nkBinary && n->Code == ocOr) {
      for (TExpToken* child : {n->Left, n->Right}) {
        if (child == nullptr) continue;
        child->Parent = n;
        child->Depth = n->Depth + 1;
        pending.push_back(child);
      }
    }
  }
}

}  // namespace molvex
