#include "app/citation/names/name_formats.h"

#include <array>
#include <charconv>
#include <vector>

#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// The cases of a parsed name, in the order they are tested.
enum NameCase { kNoSurname, kFirstOnly, kOneMiddle, kSeveralMiddle, kHyphenated, kCaseCount };

// One row of the composition table: the formats it serves and a pattern per
// case. In a pattern {S}, {F}, {M} are the surname, first given name and
// middle names; {F1}, {M1} their first characters; {M2} the first two
// characters of the middle names (the hyphen and the next letter);
// {Mi:x} the first character of every middle name, each followed by x, and
// {Mi:x|y} the same with y after the last one. Anything else is literal.
struct FormatRow {
  std::array<int, 4> formats;  // -1 pads
  std::array<std::string_view, kCaseCount> patterns;
};

// Columns: no surname, first only, one middle, several middle, hyphenated.
constexpr FormatRow kFormatTable[] = {
    {{0, 12, -1, -1}, {"{F1}.{M1}", "{F1}. {S}", "{F1}.{M1}. {S}", "{F1}.{Mi:.} {S}", "{F1}.{M2}. {S}"}},
    {{1, 13, -1, -1}, {"{F1}. {M1}.", "{F1}. {S}", "{F1}. {M1}. {S}", "{F1}. {Mi:. }{S}", "{F1}.{M2}. {S}"}},
    {{2, 14, -1, -1}, {"{F1}{M1}", "{F1} {S}", "{F1}{M1} {S}", "{F1}{Mi:} {S}", "{F1}{M2} {S}"}},
    {{3, 15, 25, -1}, {"{F} {M}", "{F} {S}", "{F} {M} {S}", "{F} {M} {S}", "{F}{M} {S}"}},
    {{4, 16, -1, -1}, {"{F1}.{M1}.", "{S}, {F1}.", "{S}, {F1}.{M1}.", "{S}, {F1}.{Mi:.}", "{S}, {F1}.{M2}."}},
    {{5, 17, -1, -1}, {"{F1}. {M1}.", "{S}, {F1}.", "{S}, {F1}. {M1}.", "{S}, {F1}. {Mi:. |.}", "{S}, {F1}.{M2}."}},
    {{6, 18, -1, -1}, {"{F1}{M1}", "{S}, {F1}", "{S}, {F1}{M1}", "{S}, {F1}{Mi:}", "{S}, {F1}{M2}"}},
    {{7, 19, 24, 29}, {"{F} {M}", "{S}, {F}", "{S}, {F} {M}", "{S}, {F} {M}", "{S}, {F}{M}"}},
    {{8, 20, -1, -1}, {"{F1}.{M1}.", "{S} {F1}.", "{S} {F1}.{M1}.", "{S} {F1}.{Mi:.}", "{S} {F1}.{M2}."}},
    {{9, 21, -1, -1}, {"{F1}. {M1}.", "{S} {F1}.", "{S} {F1}. {M1}.", "{S} {F1}. {Mi:. |.}", "{S} {F1}.{M2}."}},
    {{10, 22, -1, -1}, {"{F1}{M1}", "{S} {F1}", "{S} {F1}{M1}", "{S} {F1}{Mi:}", "{S} {F1}{M2}"}},
    {{26, -1, -1, -1}, {"{F1}. {M1}.", "{S} {F1}", "{S} {F1} {M1}", "{S} {F1} {Mi: }", "{S} {F1}{M2}"}},
    {{27, -1, -1, -1}, {"{F1}. {M1}.", "{S}, {F1}", "{S}, {F1} {M1}", "{S}, {F1} {Mi: }", "{S}, {F1}{M2}"}},
    {{28, -1, -1, -1}, {"{F1}. {M1}.", "{F1} {S}", "{F1} {M1} {S}", "{F1} {Mi: }{S}", "{F1}{M2} {S}"}},
};

const FormatRow& RowOf(int format) {
  for (const FormatRow& row : kFormatTable) {
    for (const int f : row.formats) {
      if (f == format) return row;
    }
  }
  return kFormatTable[0];
}

struct Parts {
  std::string_view S, F, M;
};

std::string Expand(std::string_view pattern, const Parts& parts) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '{') {
      out += pattern[i++];
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    const std::string_view token = pattern.substr(i + 1, close - i - 1);
    i = close + 1;
    if (token == "S") out += parts.S;
    else if (token == "F") out += parts.F;
    else if (token == "M") out += parts.M;
    else if (token == "F1") out += Copy(parts.F, 1, 1);
    else if (token == "M1") out += Copy(parts.M, 1, 1);
    else if (token == "M2") out += Copy(parts.M, 1, 2);
    else if (token.substr(0, 3) == "Mi:") {
      const std::string_view after = token.substr(3);
      const std::size_t bar = after.find('|');
      const std::string_view each = after.substr(0, bar);
      const std::string_view last = bar == std::string_view::npos ? each : after.substr(bar + 1);
      std::vector<std::string_view> names;
      std::size_t start = 0;
      while (start <= parts.M.size()) {
        const std::size_t blank = parts.M.find(' ', start);
        const std::string_view name = parts.M.substr(start, blank == std::string_view::npos ? blank : blank - start);
        if (!name.empty()) names.push_back(name);
        if (blank == std::string_view::npos) break;
        start = blank + 1;
      }
      for (std::size_t k = 0; k < names.size(); ++k) {
        out += Copy(names[k], 1, 1);
        out += k + 1 == names.size() ? last : each;
      }
    }
  }
  return out;
}

}  // namespace

std::optional<int> NameFormatNumber(std::string_view value) {
  int n = -1;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 0 || n >= kNameFormatCount) {
    return std::nullopt;
  }
  return n;
}

std::string ComposeName(int format, std::string_view surname, std::string_view first, std::string_view middle,
                        std::string_view suffix) {
  if (format < 0 || format >= kNameFormatCount) format = 0;
  const std::string upperSurname = format >= 12 && format <= 23 ? UpperCase(surname) : std::string(surname);
  std::string result;
  if (format == kSurnameOnlyFormat || format == kUpperSurnameOnlyFormat || (!surname.empty() && first.empty())) {
    result = upperSurname;
  } else {
    NameCase nameCase = kOneMiddle;
    if (surname.empty()) nameCase = kNoSurname;
    else if (middle.empty()) nameCase = kFirstOnly;
    else if (middle.front() == '-') nameCase = kHyphenated;
    else if (middle.find(' ') != std::string_view::npos) nameCase = kSeveralMiddle;
    result = Expand(RowOf(format).patterns[nameCase], {upperSurname, first, middle});
  }
  if (format == 24 || format == 25) result = UpperCase(result);
  if (format == 29) result = ReplaceAll(result, ", ", " ");
  if (!suffix.empty()) result += ", " + std::string(suffix);
  return result;
}

}  // namespace lumora::citation
