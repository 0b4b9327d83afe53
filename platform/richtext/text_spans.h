#pragma once
// Working on RTF as it stands, without the model: where its visible text
// lies, and a colour table that holds the colours marks refer to. The
// search marks of previews insert "{\cb4 " ... "}" around words of the raw
// RTF; they may go only inside visible text.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

struct TextSpan {
  std::size_t begin = 0;  // byte offsets in the raw RTF, end exclusive
  std::size_t end = 0;
  bool operator==(const TextSpan&) const = default;
};

// The byte ranges of literal visible text in raw: text of the document's
// body, field results and object results that is not hidden (\v), written
// as plain bytes (an escape such as \'e9, \u8212? or \{ is never inside a
// range, nor is a line end). Text of control words, font, colour, list and
// style tables, field instructions, bookmarks, pictures and every other
// destination is outside. Spans are in order and do not overlap; adjacent
// literal bytes form one span. Malformed RTF raises RtfError.
std::vector<TextSpan> TextSpans(std::string_view raw);

// The background colours of the search marks, by colour-table index: the
// marks of words 1 to 5 use \cb4, \cb9, \cb5, \cb8 and \cb13 (words 6 to
// 10 again), shown yellow, cyan, magenta, green and silver.
const std::vector<std::pair<int, Rgb>>& SearchMarkColors();

// raw with a colour table in which every wanted index exists: a table
// shorter than the highest wanted index is padded (wanted indexes get
// their colour, others the automatic colour), a document without a table
// gets one after its font table. Entries that exist are left as they are,
// so the colours the text already uses do not change. Input that is not
// RTF comes back unchanged.
std::string EnsureColorTable(std::string_view raw, const std::vector<std::pair<int, Rgb>>& wanted);

}  // namespace lumora::rtf
