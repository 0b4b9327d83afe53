#pragma once
// One sub-style of an output style: a row of the global table "format".
//
// The nine text fields are kept as the raw stored strings, by position;
// they are read only through codeValue and itemCodes (option_codes.h) and
// the sequence split of the engine. A style is never parsed into a
// structure and written back: quirks of the stored strings (the first
// opening mark wins, equal neighbours share codes, a last label without its
// ", " is lost) are part of the data's meaning.
//
// | position | field          | content                                          |
// | -------- | -------------- | ------------------------------------------------ |
// | 0        | `Journal_abbr` | the style's name                                 |
// | 1        | `Ref_type`     | a reference type as stored in bib, or "Generic"  |
// | 2        | `Cit_number`   | "yes": citations are numbers                     |
// | 3        | `Cit_misc`     | option code string of the style-wide options     |
// | 4        | `Cit_sequence` | template sequence of the citation                |
// | 5        | `Cit_detail`   | detail string of the citation template           |
// | 6        | `Bib_sort`     | order of the bibliography ("ca", "ao", ...)      |
// | 7        | `Bib_sequence` | template sequence of the bibliography entry      |
// | 8        | `Bib_detail`   | detail string of the bibliography template       |
//
// `Cit_number`, `Cit_misc` and `Bib_sort` hold the same value in every row of
// a style, so they may be read from whichever row is current.

#include <array>
#include <string>
#include <string_view>

namespace lumora::citation {

enum class FormatField : int {
  Journal_abbr = 0,
  Ref_type,
  Cit_number,
  Cit_misc,
  Cit_sequence,
  Cit_detail,
  Bib_sort,
  Bib_sequence,
  Bib_detail,
};

inline constexpr int kFormatFieldCount = 9;

// The field names in position order.
extern const std::array<std::string_view, kFormatFieldCount> kFormatFieldNames;

// The position of a field name (without regard to case); -1 when unknown.
int FormatFieldPosition(std::string_view name);

// The name of the generic sub-style row.
inline constexpr std::string_view kGenericRefType = "Generic";

struct FormatRow {
  std::array<std::string, kFormatFieldCount> fields;

  const std::string& Field(int position) const { return fields.at(static_cast<std::size_t>(position)); }
  const std::string& Field(FormatField f) const { return fields[static_cast<std::size_t>(f)]; }
  std::string& Field(FormatField f) { return fields[static_cast<std::size_t>(f)]; }

  const std::string& Journal_abbr() const { return Field(FormatField::Journal_abbr); }
  const std::string& Ref_type() const { return Field(FormatField::Ref_type); }
  const std::string& Cit_number() const { return Field(FormatField::Cit_number); }
  const std::string& Cit_misc() const { return Field(FormatField::Cit_misc); }
  const std::string& Cit_sequence() const { return Field(FormatField::Cit_sequence); }
  const std::string& Cit_detail() const { return Field(FormatField::Cit_detail); }
  const std::string& Bib_sort() const { return Field(FormatField::Bib_sort); }
  const std::string& Bib_sequence() const { return Field(FormatField::Bib_sequence); }
  const std::string& Bib_detail() const { return Field(FormatField::Bib_detail); }

  bool operator==(const FormatRow&) const = default;
};

}  // namespace lumora::citation
