#pragma once
// UTF-8 basics of the engine: the dataset framework's cuts and simple case
// mapping (platform/data/utf8_text.h), taken into the engine's namespace.

#include "platform/data/utf8_text.h"

namespace molvex {

using lumora::CompareNameText;
using lumora::CompareUpperCased;
using lumora::kReplacementChar;
using lumora::kShortStringMax;
using lumora::SameNameText;
using lumora::ShortString;
using lumora::SimpleLower;
using lumora::SimpleUpper;
using lumora::Utf8Append;
using lumora::Utf8CodePointCount;
using lumora::Utf8CutLength;
using lumora::Utf8Decode;
using lumora::Utf8EncodedLength;
using lumora::Utf8LowerCase;
using lumora::Utf8LowerCaseInPlace;
using lumora::Utf8Next;
using lumora::Utf8OffsetOfCodePoint;
using lumora::Utf8Truncate;
using lumora::Utf8UpperCase;
using lumora::Utf8UpperCaseInPlace;

}  // namespace molvex
