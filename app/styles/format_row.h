#pragma once
// A sub-style: one row of the table `format`, its nine texts by position.
// The texts are kept raw; code strings among them are read with the shared
// reader (a missing code reads as empty).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::styles {

enum FormatField : std::size_t {
  kJournalAbbr = 0,  // the style's name
  kRefType = 1,
  kCitNumber = 2,    // "yes": numbered citations
  kCitMisc = 3,      // the style's citation and layout codes
  kCitSequence = 4,
  kCitDetail = 5,
  kBibSort = 6,
  kBibSequence = 7,
  kBibDetail = 8,
};
inline constexpr std::size_t kFormatFieldCount = 9;

struct FormatRow {
  std::array<std::string, kFormatFieldCount> fields;

  const std::string& operator[](FormatField f) const { return fields[f]; }
  std::string& operator[](FormatField f) { return fields[f]; }
  // The value of a code in one of the code-string fields.
  std::string Code(FormatField f, std::string_view code) const;

  // From a row of the table, by position; missing fields read as empty.
  static FormatRow FromFields(const std::vector<std::string>& row);
  std::vector<std::string> ToFields() const;

  bool operator==(const FormatRow&) const = default;
};

}  // namespace lumora::styles
