/*
 * Typed accessors for expression node values, built on LoadNodeValue and StoreNodeValue. Those two
 * keep every read within ValueCapacity and grow the buffer before a write. The text setter
 * rewrites ValueSize to the text length plus one, while fixed-size stores keep any larger
 * ValueSize already set. NodeInteger, NodeNumber and NodeDateTimeParts choose their decoding by
 * the node's DataType, so the type must be set before a read.
 */
#include "engine/support/expression_values.h"

#include <algorithm>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/number_values.h"
#include "platform/data/bcd.h"

namespace molvex {

std::string_view NodeText(const TExpToken& node) {
  if (node.IsNull || node.Value == nullptr) return {};
  std::string_view bytes(reinterpret_cast<const char*>(node.Value),
                         static_cast<std::size_t>(ReadableValueSize(node)));
  // Cutting at the first NUL gives just the text of a buffer with trailing bytes; with no NUL,
  // find returns npos and substr keeps every readable byte.
  return bytes.substr(0, bytes.find('\0'));
}

void SetNodeText(TExpToken& node, std::string_view text, bool emptyIsNull) {
  const auto* begin = reinterpret_cast<const char*>(node.Value);
  // Checking against the whole capacity, not just ValueSize, catches a view into any part of this
  // node's buffer, such as a substring of its own NodeText.
  if (node.Value != nullptr && text.data() >= begin && text.data() < begin + node.ValueCapacity) {
    // A text inside the node's own buffer (a result cut in place) must not
    // be lost when the buffer grows.
    const std::string copy(text);
    // This recursion runs once, because the copy lies outside the node's buffer and the check
    // fails on the second call.
    SetNodeText(node, copy, emptyIsNull);
    return;
  }
  node.SetValueSize(static_cast<std::int32_t>(text.size() + 1));
  // The memcpy is skipped for an empty text; one NUL byte is still written.
  if (!text.empty()) std::memcpy(node.Value, text.data(), text.size());
  node.Value[text.size()] = 0;
  // With emptyIsNull false, an empty result stays a non-NULL empty string.
  node.IsNull = emptyIsNull && text.empty();
}

void SetNodeNull(TExpToken& node) {
  if (node.Value != nullptr)
    std::memset(node.Value, 0, static_cast<std::size_t>(ReadableValueSize(node)));
  node.IsNull = true;
}

void SetNodeBoolean(TExpToken& node, bool value) {
  StoreNodeValue<std::uint16_t>(node, value ? 1 : 0);
}

bool NodeBoolean(const TExpToken& node) { return !node.IsNull && LoadNodeValue<std::uint16_t>(node) != 0; }

void CopyNodeValue(TExpToken& node, const TExpToken& source) {
  // Copying a node onto itself would hand memcpy overlapping memory.
  if (&node == &source) return;
  const std::int32_t size = ReadableValueSize(source);
  // A negative source ValueSize is stored as 0.
  node.SetValueSize(source.ValueSize > 0 ? source.ValueSize : 0);
  if (node.ValueCapacity < size) node.SetValueCapacity(size);
  if (size > 0) std::memcpy(node.Value, source.Value, static_cast<std::size_t>(size));
  // Bytes past the copied value are cleared so that no tail of an earlier, longer value stays
  // behind.
  if (node.ValueCapacity > size)
    std::memset(node.Value + size, 0, static_cast<std::size_t>(node.ValueCapacity - size));
  node.IsNull = source.IsNull;
}

std::int64_t NodeInteger(const TExpToken& node) {
  switch (node.DataType) {
    case dtSmallInt: return LoadNodeValue<std::int16_t>(node);
    case dtWord: return LoadNodeValue<std::uint16_t>(node);
    case dtInteger: return LoadNodeValue<std::int32_t>(node);
    case dtLargeInt: return LoadNodeValue<std::int64_t>(node);
    default: return 0;
  }
}

void StoreNodeInteger(TExpToken& node, std::uint8_t type, std::int64_t value) {
  // Narrowing to a signed type keeps the low bits (two's complement, as
  // C++20 defines the conversion).
  switch (type) {
    // For example, 70000 stored as smallint keeps its low 16 bits and reads back as 70000 - 65536
    // = 4464.
    case dtSmallInt: StoreNodeValue(node, static_cast<std::int16_t>(value)); break;
    case dtWord: StoreNodeValue(node, static_cast<std::uint16_t>(value)); break;
    case dtLargeInt: StoreNodeValue(node, value); break;
    // Integer, and every type not named above, is stored in 32 bits.
    default: StoreNodeValue(node, static_cast<std::int32_t>(value)); break;
  }
}

std::int64_t NodeCurrency(const TExpToken& node) {
  return lumora::BCDToCurrency(LoadNodeValue<lumora::TBcd>(node));
}

void StoreNodeCurrency(TExpToken& node, std::int64_t currency, int decimals) {
  lumora::TBcd bcd;
  lumora::CurrencyToBCD(decimals, bcd, currency);
  StoreNodeValue(node, bcd);
}

long double NodeNumber(const TExpToken& node) {
  switch (node.DataType) {
    case dtFloat: return LoadNodeValue<double>(node);
    // With the x 10,000 scale, a currency value of 12345 reads as 1.2345.
    case dtBCD: return static_cast<long double>(NodeCurrency(node)) / kCurrencyScale;
    default: return static_cast<long double>(NodeInteger(node));
  }
}

bool NodeDateTimeParts(const TExpToken& node, std::int32_t& day, std::int32_t& milliseconds) {
  switch (node.DataType) {
    case dtDate:
      day = LoadNodeValue<std::int32_t>(node);
      milliseconds = 0;
      return true;
    case dtTime:
      // A time has no day of its own, so it gets the fixed ZeroDateTimeDay.
      day = ZeroDateTimeDay;
      milliseconds = LoadNodeValue<std::int32_t>(node);
      return true;
    case dtTimestamp:
      // The result of TimestampToParts is returned as it is.
      return TimestampToParts(LoadNodeValue<double>(node), day, milliseconds);
    default:
      return false;
  }
}

}  // namespace molvex
