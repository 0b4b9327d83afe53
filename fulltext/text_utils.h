#pragma once
// Small routines the full-text engine shares: the reversed form of a word,
// sizes in multiples of 16, the base of a file name and a sort of
// fixed-size records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/data/text.h"

namespace lumora::fulltext {

// The text with its characters (UTF-8 sequences) in reverse order; the
// result is valid UTF-8 whenever the text is. An ill-formed byte counts as
// one character and keeps its value.
using lumora::text::ReverseText;

// The size raised to the next multiple of 16 (0 stays 0; sizes that are
// multiples already stay as they are). Negative sizes give 0.
std::int64_t RoundUp16(std::int64_t size);

// A file name without its folders and without everything from the first
// full stop of the name on ("a/b/refs.v2.dat" gives "refs"). Both "/" and
// "\" separate folders.
std::string FileNameBase(std::string_view path);

// Negative, zero or positive as a sorts before, with or after b.
using TRecordCompare = std::function<int(const void* a, const void* b)>;

// Sorts count records of size bytes each in place (quicksort with the
// middle element as pivot, insertion sort for short runs).
void SortRecords(void* base, std::size_t count, std::size_t size, const TRecordCompare& compare);

}  // namespace lumora::fulltext
