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
//   - in byte order (language 0) prefix ranges (partial comparisons, LIKE
//     prefixes) and comparisons that ignore case are exact; UPPER(column)
//     is compared with constants that are upper case already;
//   - under a collation those ranges only hold every matching key: an
//     expansion ("ä" = "ae") puts texts into a prefix's range that do not
//     begin with it, and the case-insensitive order ranks texts the
//     case-sensitive compare tells apart. There each key's text in the
//     range is tested the way the evaluator compares it, and ignoring case
//     is tested on the original texts of a case-sensitive index (an
//     upper-cased key cannot tell "ı" from "i", nor a combining iota from
//     none). A prefix whose end may sit inside a contraction ("c" of "ch"
//     in Spanish (Castilian)) has continuations sorting outside its range;
//     it is evaluated record by record;
//   - LOWER(column) is evaluated record by record.
//   - TEXTSEARCH is taken from the word index only where the comparison
//     asks for the records holding the words (= True, <> False).
// Everything else is evaluated record by record.
// Every range is inclusive at both ends: a strict bound (>, <) is the
// next or previous key of the constant's (NextKey, PriorKey). Such a key
// exists in byte order and for values that are not text; for text under a
// collation it does not, and those comparisons are evaluated record by
// record. A range holding more than half of the active records is taken
// from the keys outside it and inverted, where the filter allows it
// (CostBased) and keys are counted (byte order).
//
// How ApplyCondition leaves its bitmap: exact on the records that were set
// on entry (the candidates); records outside them may come out set, and
// the visible-records bitmap's intersection with the active records and
// the range removes them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/storage/text_words.h"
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
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// The shapes of key range a node can be served by.
enum class TRangeForm : std::uint8_t {
  IsNull,     // the null keys
  IsNotNull,  // every non-null key
  Compare,    // = > < >= <= against one constant (<> is = inverted)
  Prefix,     // the first PrefixBytes bytes of the constant's text
  In,         // = with each value, ORed
  Between,    // from the low to the high value, both included
};

// How each key of a range is tested when the range may hold keys that do
// not match (collated text).
enum class TKeyTest : std::uint8_t {
  None,     // every key in the range matches
  Partial,  // the key's text against the constant, as a partial comparison
  Compare,  // the key's text (NULL as the empty text) against the constant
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
  TKeyTest Test = TKeyTest::None;
  std::uint8_t TestOp = ocEqual;  // Compare: the operator (= for <>, inverted)
  std::size_t TestChars = 0;      // Partial: characters compared, 0 whole texts
  bool TestNoCase = false;        // Partial: ignoring case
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

// A key test's answer for one key of the current index, whose first key
// part is the plan's text field.
bool KeyPasses(const TDataCursor& cursor, const TRangePlan& plan, const std::uint8_t* key) {
  const bool isNull = key[0] == 0;
  const std::string_view text =
      isNull ? std::string_view() : std::string_view(reinterpret_cast<const char*>(key + 1), FieldKeySize(plan.Field));
  const std::string_view constant = ConstantText(*plan.Values[0]);
  if (plan.Test == TKeyTest::Partial) {
    return !isNull && LocaleCompareStrings(cursor.LanguageId, cursor.SortId, text, constant, plan.TestChars,
                                           plan.TestNoCase) == 0;
  }
  // = with a NULL is false (<> is its inversion); the orderings read NULL
  // as the empty text.
  if (isNull && plan.TestOp == ocEqual) return false;
  const int order = LocaleCompareStrings(cursor.LanguageId, cursor.SortId, text, constant, 0, false);
  switch (plan.TestOp) {
    case ocEqual: return order == 0;
    case ocGreater: return order > 0;
    case ocLess: return order < 0;
    case ocGreaterOrEqual: return order >= 0;
    case ocLessOrEqual: return order <= 0;
    default: return false;
  }
}

}  // namespace

// --- Planning ---------------------------------------------------------------------------

// A partial comparison (or one that ignores case) of a column on a collated
// table: a range of the case-sensitive index that holds every match, each
// key tested. Matches are the texts whose first PartialLength characters
// (all of them for 0) compare equal to the constant's.
//   - Case-sensitive, a prefix p: every text beginning with something
//     equal to p sorts from p to p followed by the high fill, unless p's
//     end may sit inside a contraction.
//   - Ignoring case: texts equal to p but for case lie anywhere within the
//     primary order of p, so the range is that of p without its last
//     character (q): q's own weights are a proper beginning of theirs
//     (checked: p and q differ ignoring case, and no contraction joins q's
//     end to p's last character). For a single character, every text.
template <typename TFieldOf>
static bool PlanCollatedPartial(const TDataCursor& cursor, const TExpToken* node, TRangePlan& plan,
                                TFieldOf&& fieldOf) {
  if (!IsColumn(node->Left) || !fieldOf(node->Left, plan.Field) || plan.Field.DataType() != dtString) return false;
  const TExpToken* value = node->Right;
  if (!KeyableConstant(plan.Field, value)) return false;
  const std::string_view text = ConstantText(*value);
  const std::size_t chars = node->PartialLength > 0 ? static_cast<std::size_t>(node->PartialLength) : 0;
  const std::size_t count = Utf8CodePointCount(text);
  // Fewer characters than compared: the texts' ends take part unevenly.
  if (chars > count) return false;
  const bool prefix = chars > 0;
  const std::string_view p = prefix ? text.substr(0, Utf8OffsetOfCodePoint(text, chars)) : text;
  const auto lang = cursor.LanguageId;
  const auto sort = cursor.SortId;
  if (prefix && TextMayEndInsideContraction(lang, sort, p)) return false;
  plan.Invert = node->Code == ocNotEqual;
  plan.Values = {value};
  plan.Test = TKeyTest::Partial;
  plan.TestChars = chars;
  plan.TestNoCase = node->NoCase;
  plan.CaseInsensitive = false;
  plan.AnyCase = false;
  if (!node->NoCase) {
    if (!prefix) {
      plan.Form = TRangeForm::Compare;
      plan.Op = ocEqual;
      return true;
    }
    plan.Form = TRangeForm::Prefix;
    plan.PrefixBytes = p.size();
    return true;
  }
  const std::size_t pChars = Utf8CodePointCount(p);
  if (pChars <= 1) {
    plan.Form = TRangeForm::IsNotNull;
    return true;
  }
  const std::string_view q = p.substr(0, Utf8OffsetOfCodePoint(p, pChars - 1));
  if (TextMayEndInsideContraction(lang, sort, q) || LocaleCompareStrings(lang, sort, q, p, 0, true) == 0) {
    return false;
  }
  plan.Form = TRangeForm::Prefix;
  plan.PrefixBytes = q.size();
  return true;
}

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
    if (noCase && TExpressionParser::IsUpperFunction(operand) &&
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
      if (upper && plan.Field.DataType() != dtString) return false;
      plan.CaseInsensitive = upper;
      plan.Form = TRangeForm::Compare;
      plan.Op = node->Code == ocNotEqual ? std::uint8_t(ocEqual) : node->Code;
      plan.Invert = node->Code == ocNotEqual;
      plan.Values = {value};
      if (upper && !binaryOrder) {
        // The keys are the upper-cased texts UPPER yields, in the order
        // that ignores case, which the case-sensitive compare refines: the
        // range of the operator without its strictness holds every match.
        plan.Test = TKeyTest::Compare;
        plan.TestOp = plan.Op;
        if (plan.Op == ocGreater) plan.Op = ocGreaterOrEqual;
        if (plan.Op == ocLess) plan.Op = ocLessOrEqual;
        return true;
      }
      return !upper || IsUpperCase(ConstantText(*value));
    }
    case nkPartialCompare: {
      if (node->Code != ocEqual && node->Code != ocNotEqual) return false;
      if (!binaryOrder) return PlanCollatedPartial(cursor, node, plan, fieldOf);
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

// Whether the key byte at position holds text compared by the collation.
bool CollatedTextAt(const TDataCursor& cursor, std::size_t position) {
  if (cursor.LanguageId == 0 || cursor.IndexNumber == kSysDeletedSlot) return false;
  if (cursor.IndexNumber == kSysTextSlot) return position >= kWordKeyWordAt && position < kWordKeyIdAt;
  std::size_t at = 0;
  for (const TFieldDesc& field : cursor.KeyFields) {
    const std::size_t end = at + FieldKeySize(field) + 1;
    if (position < end) return field.DataType() == dtString && position > at;
    at = end;
  }
  return false;
}

// Steps the byte at length - 1 by one, carrying left; bytes of text under
// a collation are never stepped. Under a collation a key's text ends at
// its first NUL, so a step of the padding after it would not be seen by
// the compare, and a character outside the 256-entry map can collate
// between two of its neighbours (a letter of another script, or an
// expansion such as "㎉" that packs four letters into three bytes): a
// stepped text would not be the exact neighbour the range needs.
TDataCursor::TKeyStep StepKey(const TDataCursor& cursor, std::uint8_t* key, std::uint16_t length, std::uint16_t from,
                              bool up) {
  using TKeyStep = TDataCursor::TKeyStep;
  if (length == 0 || length <= from) return TKeyStep::Beyond;
  for (std::size_t position = length; position-- > from;) {
    if (CollatedTextAt(cursor, position)) return TKeyStep::Unformed;
  }
  for (std::size_t position = length; position-- > from;) {
    std::uint8_t& byte = key[position];
    if (up ? byte != 0xFF : byte != 0x00) {
      byte = static_cast<std::uint8_t>(up ? byte + 1 : byte - 1);
      return TKeyStep::Formed;
    }
    byte = up ? 0x00 : 0xFF;
  }
  if (from == 0) std::memset(key, up ? 0xFF : 0x00, cursor.KeySize);
  return TKeyStep::Beyond;
}

}  // namespace

TDataCursor::TKeyStep TDataCursor::NextKey(std::uint8_t* key, std::uint16_t length, std::uint16_t from) const {
  return StepKey(*this, key, length, from, true);
}

TDataCursor::TKeyStep TDataCursor::PriorKey(std::uint8_t* key, std::uint16_t length, std::uint16_t from) const {
  return StepKey(*this, key, length, from, false);
}

TDataCursor::TKeyStep TDataCursor::BuildRangeKeys(std::uint8_t op, const TFieldDesc& field, std::uint16_t prefix,
                                                  std::uint8_t* lower, std::uint8_t* upper) const {
  const bool isString = field.DataType() == dtString;
  const auto keySize = static_cast<std::uint16_t>(FieldKeySize(field));
  const auto part = static_cast<std::uint16_t>(keySize + 1);
  if (op != pcBetween) {
    // A string's last byte is its terminator: its last character is the
    // byte stepped. The carry stays in the value, never in the null byte.
    const auto stepped = static_cast<std::uint16_t>(isString ? keySize : part);
    if (op == ocGreater || op == ocLess) {
      const TKeyStep step = op == ocGreater ? NextKey(lower, stepped, 1) : PriorKey(lower, stepped, 1);
      if (step == TKeyStep::Unformed) return step;
      // Nothing above the highest value; below the lowest value only the
      // null keys of a text (NULL reads as the empty text).
      if (step == TKeyStep::Beyond) {
        if (op == ocGreater || !isString) return TKeyStep::Beyond;
        std::memset(lower, 0, kKeyBufferSize);
        std::memset(upper, 0, kKeyBufferSize);
        FillKeyFirst(lower, 1);
        FillKeyLast(upper, 1);
        return TKeyStep::Formed;
      }
    }
    if (op == ocLess || op == ocLessOrEqual) {
      std::memcpy(upper, lower, kKeyBufferSize);
      std::memset(lower, 0, kKeyBufferSize);
      LowestKey(lower);
    } else if (op != ocIsNull && op != ocIsNotNull && op != ocEqual) {
      std::memset(upper, 0, kKeyBufferSize);
      HighestKey(upper);
    }
  }
  if (op != ocIsNull) {
    // The null keys of a text belong to its < and <= ranges.
    if (!(isString && (op == ocLess || op == ocLessOrEqual))) lower[0] = 1;
    upper[0] = 1;
  }
  std::uint16_t significant = part;
  if (op == ocIsNull || op == ocIsNotNull) {
    significant = 1;
  } else if (prefix > 0) {
    significant = static_cast<std::uint16_t>(std::min<std::size_t>(std::size_t(prefix) + 1, part));
  }
  if (op == ocIsNull || op == ocIsNotNull || op == ocEqual) std::memcpy(upper, lower, kKeyBufferSize);
  // Ranges are built on ascending indexes only (SelectIndexForField).
  FillKeyFirst(lower, significant);
  FillKeyLast(upper, significant);
  if (op == pcBetween && CompareKeys(lower, upper, KeySize) > 0) return TKeyStep::Beyond;
  return TKeyStep::Formed;
}

namespace {

// The inclusive key ranges of a plan, one per value (IN) or one; false
// when a range cannot be formed exactly.
struct TKeyRange {
  std::vector<std::uint8_t> Lower = std::vector<std::uint8_t>(kKeyBufferSize, 0);
  std::vector<std::uint8_t> Upper = std::vector<std::uint8_t>(kKeyBufferSize, 0);
  bool Empty = false;
};

bool RangesFor(const TDataCursor& cursor, const TRangePlan& plan, std::vector<TKeyRange>& ranges) {
  ranges.clear();
  auto add = [&](std::uint8_t op, const TExpToken* value, const TExpToken* high, std::uint16_t prefix) {
    TKeyRange range;
    // A NULL constant of = selects the null keys.
    if (op == ocEqual && (value == nullptr || value->IsNull)) op = ocIsNull;
    if (op != ocIsNull && op != ocIsNotNull) ConstantKey(cursor, plan.Field, value, range.Lower.data());
    if (high != nullptr) ConstantKey(cursor, plan.Field, high, range.Upper.data());
    const TDataCursor::TKeyStep step =
        cursor.BuildRangeKeys(op, plan.Field, prefix, range.Lower.data(), range.Upper.data());
    if (step == TDataCursor::TKeyStep::Unformed) return false;
    range.Empty = step == TDataCursor::TKeyStep::Beyond;
    ranges.push_back(std::move(range));
    return true;
  };
  switch (plan.Form) {
    case TRangeForm::IsNull:
      return add(ocIsNull, nullptr, nullptr, 0);
    case TRangeForm::IsNotNull:
      return add(ocIsNotNull, nullptr, nullptr, 0);
    case TRangeForm::Prefix:
      return add(ocEqual, plan.Values[0], nullptr, static_cast<std::uint16_t>(plan.PrefixBytes));
    case TRangeForm::Between:
      return add(pcBetween, plan.Values[0], plan.Values[1], 0);
    case TRangeForm::Compare:
      return add(plan.Op, plan.Values[0], nullptr, 0);
    case TRangeForm::In:
      for (const TExpToken* value : plan.Values) {
        if (!add(ocEqual, value, nullptr, 0)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

bool TDataCursor::ScanKeyRange(const std::uint8_t* lower, const std::uint8_t* upper, TRecordsBitmap& bitmap,
                               const std::function<bool(const std::uint8_t* key)>* keep) {
  bitmap.Clear();
  if (CompareKeys(lower, upper, KeySize) > 0) return true;
  TIndexWalk walk(*this);
  bool found = false;
  if (!walk.AtOrAbove(lower, found)) return false;
  const std::int32_t size = std::max(bitmap.RecordCount(), 0);
  while (found && CompareKeys(walk.Key(), upper, KeySize) <= 0) {
    const std::uint32_t record = walk.Record();
    // A record number the bitmap cannot hold comes from a damaged index.
    if (record < 1 || record > static_cast<std::uint32_t>(size)) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
    if (keep == nullptr || (*keep)(walk.Key())) bitmap.SetBit(static_cast<std::int32_t>(record));
    if (!walk.Step(true, found)) return false;
  }
  return true;
}

bool TDataCursor::ComplementRange(const std::uint8_t* lower, const std::uint8_t* upper, TRecordsBitmap& bitmap) {
  bitmap.Clear();
  const std::int32_t size = std::max(bitmap.RecordCount(), 0);
  auto set = [&](const TIndexWalk& walk) {
    const std::uint32_t record = walk.Record();
    if (record < 1 || record > static_cast<std::uint32_t>(size)) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
    bitmap.SetBit(static_cast<std::int32_t>(record));
  };
  bool found = false;
  {
    // The keys below the range.
    TIndexWalk walk(*this);
    if (!walk.First(found)) return false;
    while (found && CompareKeys(walk.Key(), lower, KeySize) < 0) {
      set(walk);
      if (!walk.Step(true, found)) return false;
    }
  }
  // The keys above it.
  TIndexWalk walk(*this);
  if (!walk.AtOrAbove(upper, found)) return false;
  while (found && CompareKeys(walk.Key(), upper, KeySize) <= 0) {
    if (!walk.Step(true, found)) return false;
  }
  while (found) {
    set(walk);
    if (!walk.Step(true, found)) return false;
  }
  bitmap.Invert();
  return true;
}

bool TDataCursor::CollectComparisonRange(const std::uint8_t* lower, const std::uint8_t* upper,
                                         TRecordsBitmap& bitmap) {
  // Key positions are counted only in byte order, where the sequence
  // numbers of two keys give the count between them.
  if (ComplementAllowed && LanguageId == 0 && !KeyWithoutCounts) {
    std::int32_t n = 0;
    if (!CountKeyRange(lower, upper, n)) return false;
    if (GetActiveRecordCount() - n < n) {
      ++ComplementScans;
      return ComplementRange(lower, upper, bitmap);
    }
  }
  return ScanKeyRange(lower, upper, bitmap);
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
  if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return false;
  std::vector<TKeyRange> ranges;
  if (!RangesFor(*this, plan, ranges)) return false;
  const std::function<bool(const std::uint8_t*)> keep = [&](const std::uint8_t* key) {
    return KeyPasses(*this, plan, key);
  };
  auto collect = [&](const TKeyRange& range, TRecordsBitmap& into) {
    if (range.Empty) {
      into.Clear();
      return true;
    }
    if (plan.Test != TKeyTest::None) return ScanKeyRange(range.Lower.data(), range.Upper.data(), into, &keep);
    return CollectComparisonRange(range.Lower.data(), range.Upper.data(), into);
  };
  TRecordsBitmapPtr work = ranges.size() > 1 ? NewRecordsBitmap() : nullptr;
  if (work) work->SetRecordCount(bitmap.RecordCount());
  bool done = true;
  for (std::size_t i = 0; i < ranges.size() && done; ++i) {
    done = collect(ranges[i], i == 0 ? bitmap : *work);
    if (done && i > 0) bitmap.OrWith(*work);
  }
  ReleaseRecordsBitmap(work);
  if (!done) {
    restart = true;
    return true;
  }
  if (plan.Invert) bitmap.Invert();
  return true;
}

std::int32_t TDataCursor::EstimateCondition(TExpToken* node) {
  TRangePlan plan;
  if (!PlanRange(*this, node, plan)) return -1;
  TIndexScope scope(*this);
  if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return -1;
  std::vector<TKeyRange> ranges;
  if (!RangesFor(*this, plan, ranges)) return -1;
  auto countOf = [&](const TKeyRange& range) {
    std::int32_t n = 0;
    if (range.Empty) return n;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (CountKeyRange(range.Lower.data(), range.Upper.data(), n)) return n;
      UpdateCounts();
    }
    return n;
  };
  // IN: the smallest per-value count, an estimate only.
  std::int32_t count = ranges.empty() ? 0 : std::numeric_limits<std::int32_t>::max();
  for (const TKeyRange& range : ranges) count = std::min(count, countOf(range));
  if (plan.Invert) count = std::max(0, GetActiveRecordCount() - count);
  return count;
}

// --- Look-ups of a join ----------------------------------------------------------------
//
// A join asks for the records that match its outer row's values once per
// outer row. A filter would build a bitmap of the whole table each time;
// a look-up walks only the index range of one conjunct the index serves
// exactly (so the range holds every record the whole condition accepts),
// keeps the records of the view, and leaves the rest of the condition to
// RecordMatches on each record. Equalities (and = NULL) only: their ranges
// are small, and any other comparison may hold most of the table.

bool TDataCursor::CollectSeekRecords(TExpToken* condition, std::vector<std::int32_t>& records) {
  records.clear();
  if (!Active || IsRemote() || Table == nullptr || condition == nullptr || !IsPhysicalOrder()) return false;
  std::vector<TExpToken*> conjuncts;
  std::vector<TExpToken*> pending{condition};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node->Kind == nkBinary && node->Code == ocAnd && node->Left != nullptr && node->Right != nullptr) {
      pending.push_back(node->Right);
      pending.push_back(node->Left);
    } else {
      conjuncts.push_back(node);
    }
  }
  TRangePlan plan;
  bool planned = false;
  for (const TExpToken* node : conjuncts) {
    plan = TRangePlan();
    if (!PlanRange(*this, node, plan) || plan.Invert) continue;
    if ((plan.Form == TRangeForm::Compare && plan.Op == ocEqual) || plan.Form == TRangeForm::IsNull) {
      planned = true;
      break;
    }
  }
  if (!planned) return false;
  SyncWithTable();
  TNavigationSection section(*this);
  TIndexScope scope(*this);
  if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return false;
  std::vector<TKeyRange> ranges;
  if (!RangesFor(*this, plan, ranges)) return false;
  RunRestarting([&] {
    records.clear();
    for (const TKeyRange& range : ranges) {
      if (range.Empty || CompareKeys(range.Lower.data(), range.Upper.data(), KeySize) > 0) continue;
      TIndexWalk walk(*this);
      bool found = false;
      if (!walk.AtOrAbove(range.Lower.data(), found)) return false;
      while (found && CompareKeys(walk.Key(), range.Upper.data(), KeySize) <= 0) {
        const std::uint32_t record = walk.Record();
        // A record number past the data file comes from a damaged index.
        if (record < 1 || record > static_cast<std::uint32_t>(std::max(Table->DataFile().GetRecordCount(), 0))) {
          RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
        }
        if (RecordVisible(record) && (plan.Test == TKeyTest::None || KeyPasses(*this, plan, walk.Key()))) {
          records.push_back(static_cast<std::int32_t>(record));
        }
        if (!walk.Step(true, found)) return false;
      }
    }
    return true;
  });
  // Physical order: ascending record numbers, as stepping the view gives.
  if (!std::is_sorted(records.begin(), records.end())) std::sort(records.begin(), records.end());
  ++SeekLookups;
  return true;
}

std::uint16_t TDataCursor::ReadViewRecord(std::int32_t n, std::uint8_t* record, bool& refreshed) {
  refreshed = false;
  if (!Active || IsRemote() || Table == nullptr) return MOLVEX_NOCURRREC;
  refreshed = SyncWithTable();
  TNavigationSection section(*this);
  for (int restarts = 0; restarts <= TKeyMaintenance::kMaxRestarts; ++restarts) {
    if (n < 1 || n > Table->DataFile().GetRecordCount() || !RecordVisible(static_cast<std::uint32_t>(n))) break;
    TRecord* read = ReadRecord(n, false, false, true);
    if (read == nullptr) {
      // Another session changed the table: the view is brought up to date
      // and the record asked for again.
      Resynchronize();
      refreshed = true;
      continue;
    }
    const bool active = read->GetStatus() == 0;
    const std::size_t size = std::min<std::size_t>(Table->DataFile().GetRecordSize(), RecordSize);
    if (active && record != nullptr) {
      std::memcpy(record, read->GetBuffer(), size);
      if (size < RecordSize) std::memset(record + size, 0, RecordSize - size);
    }
    ReleaseRecord(read);
    if (!active) break;
    if (record != nullptr && HasComputedFields) ComputeFields(record);
    return 0;
  }
  if (record != nullptr) ClearRecordBuffer(record);
  return MOLVEX_RECNOTFOUND;
}

bool TDataCursor::RecordMatches(const std::uint8_t* record, std::int32_t n, const TExpToken* condition) {
  return TestRecord(record, n, condition, nullptr);
}

// --- TEXTSEARCH --------------------------------------------------------------------------
//
// Only the forms that mean "holds the words" are taken from the word
// index: TEXTSEARCH(...) = True and TEXTSEARCH(...) <> False (what a bare
// TEXTSEARCH condition becomes). Every other operator or constant asks
// something else and is evaluated record by record.

bool TDataCursor::IsServedTextSearch(const TExpToken* node) {
  if (node->Kind != nkBinary || (node->Code != ocEqual && node->Code != ocNotEqual)) return false;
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
  std::int32_t keySize = 0;
  {
    TIndexScope scope(*this);
    if (!SelectIndexForField(plan.Field.FieldNumber(), plan.CaseInsensitive, plan.AnyCase)) return olNoIndex;
    std::vector<TKeyRange> ranges;
    if (!RangesFor(*this, plan, ranges)) return olNoIndex;
    keySize = KeySize;
  }
  if (!estimate) {
    node->OptimizeLevel = olFullIndex;
    return node->OptimizeLevel;
  }
  const std::int32_t count = EstimateCondition(node);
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

// Leaves of the AND chain under node (nodes that are not AND), each with
// the AND above it as Parent and its depth: one more per AND level.
void CollectChainLeaves(TExpToken* node, TExpToken* parent, std::int32_t depth, std::vector<TExpToken*>& leaves) {
  std::vector<std::pair<TExpToken*, std::pair<TExpToken*, std::int32_t>>> pending{{node, {parent, depth}}};
  while (!pending.empty()) {
    auto [n, where] = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    n->Parent = where.first;
    n->Depth = where.second;
    if (n->Kind == nkBinary && n->Code == ocAnd && n->Left != nullptr && n->Right != nullptr) {
      pending.push_back({n->Right, {n, where.second + 1}});
      pending.push_back({n->Left, {n, where.second + 1}});
      continue;
    }
    leaves.push_back(n);
  }
}

// The cheaper of two conditions, a on ties: by their byte estimates when
// both are known, else by how far an index serves them.
TExpToken* Cheaper(TExpToken* a, TExpToken* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (a->EstimatedCost >= 0 && b->EstimatedCost >= 0) return b->EstimatedCost < a->EstimatedCost ? b : a;
  if (a->OptimizeLevel == olNoIndex && b->OptimizeLevel != olNoIndex) return b;
  if (a->OptimizeLevel == olPartialIndex && b->OptimizeLevel == olFullIndex) return b;
  return a;
}

// The operand slot of leaf's Parent that holds it.
TExpToken** SlotOf(TExpToken* leaf) {
  TExpToken* parent = leaf->Parent;
  return parent->Left == leaf ? &parent->Left : &parent->Right;
}

// Exchanges two leaves of one AND chain (conjuncts trade places; the
// condition stays the same).
void ExchangeLeaves(TExpToken* a, TExpToken* b) {
  TExpToken** slotA = SlotOf(a);
  TExpToken** slotB = SlotOf(b);
  *slotA = b;
  *slotB = a;
  std::swap(a->Parent, b->Parent);
  std::swap(a->Depth, b->Depth);
}

// An AND node's marks from its operands again, after its chain changed
// shape: the level by the AND rule, the smaller count, the summed bytes.
void RemarkConjunction(TExpToken* node) {
  const TExpToken* l = node->Left;
  const TExpToken* r = node->Right;
  if (l->OptimizeLevel == olFullIndex && r->OptimizeLevel == olFullIndex) {
    node->OptimizeLevel = olFullIndex;
  } else if (l->OptimizeLevel != olNoIndex || r->OptimizeLevel != olNoIndex) {
    node->OptimizeLevel = olPartialIndex;
  } else {
    node->OptimizeLevel = olNoIndex;
  }
  node->EstimatedCount = l->EstimatedCount >= 0 && r->EstimatedCount >= 0
                             ? std::min(l->EstimatedCount, r->EstimatedCount)
                             : -1;
  node->EstimatedCost = l->EstimatedCost >= 0 && r->EstimatedCost >= 0 ? l->EstimatedCost + r->EstimatedCost : -1;
}

}  // namespace

void TDataCursor::OrderConjunctions(TExpToken* node) {
  if (node == nullptr) return;
  node->Depth = 1;
  node->Parent = nullptr;
  // Pre-order: each AND brings its chain's cheapest condition to its left
  // side at the shallower of the two depths, then its operands are
  // ordered the same way. AND nodes are remarked afterwards, deepest first.
  std::vector<TExpToken*> pending{node};
  std::vector<TExpToken*> conjunctions;
  while (!pending.empty()) {
    TExpToken* n = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    if (n->Kind == nkBinary && n->Code == ocAnd && n->Left != nullptr && n->Right != nullptr) {
      conjunctions.push_back(n);
      std::vector<TExpToken*> left;
      std::vector<TExpToken*> right;
      CollectChainLeaves(n->Left, n, n->Depth + 1, left);
      CollectChainLeaves(n->Right, n, n->Depth + 1, right);
      TExpToken* bestLeft = nullptr;
      TExpToken* bestRight = nullptr;
      for (TExpToken* leaf : left) bestLeft = Cheaper(bestLeft, leaf);
      for (TExpToken* leaf : right) bestRight = Cheaper(bestRight, leaf);
      if (Cheaper(bestLeft, bestRight) == bestLeft) {
        if (bestRight->Depth < bestLeft->Depth) {
          ExchangeLeaves(bestLeft, bestRight);
          SwapOperands(n);
        }
      } else if (bestLeft->Depth < bestRight->Depth) {
        ExchangeLeaves(bestLeft, bestRight);
      } else {
        SwapOperands(n);
      }
      // The operands' own Depth and Parent (leaves moved with their marks).
      n->Left->Parent = n;
      n->Right->Parent = n;
      n->Left->Depth = n->Depth + 1;
      n->Right->Depth = n->Depth + 1;
      pending.push_back(n->Right);
      pending.push_back(n->Left);
      continue;
    }
    // Chains below NOT, OR and other nodes are ordered too.
    std::vector<TExpToken*> children;
    if (n->Kind == nkUnary || (n->Kind == nkBinary && n->Code == ocOr)) children = {n->Left, n->Right};
    for (TExpToken* child : children) {
      if (child == nullptr) continue;
      child->Parent = n;
      child->Depth = n->Depth + 1;
      pending.push_back(child);
    }
  }
  for (auto it = conjunctions.rbegin(); it != conjunctions.rend(); ++it) RemarkConjunction(*it);
}

}  // namespace molvex
