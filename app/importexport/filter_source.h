#pragma once
// Filter source files (*.filter): the readable form in which the repository
// keeps import filters, one filter a file.
//
//   # a comment line
//   Imp_type: RIS -- Reference Manager      a field of imp_type by name
//   sa: ...                                 (no: fields only, see below)
//   Note:                                   a value of several lines: the
//   | first line                            field alone, then one "| " line
//   | second line                           for each line of the value
//   Provider: "  blanks kept  "             outer blanks: in double quotes
//   [Sub-filter]                            each imp_filter row after this
//   Ref_type: Journal Article
//   filterDetail: mf(...)mf ef()ef fs()fs comDetail[ ]comDetail
//   refType_tag: TY  - JOUR
//
// Fields are the table's fields (typeDetail and filterDetail as their code
// strings); a sub-filter's Imp_type is the filter's name and is not written.
// Text is UTF-8; values of several lines come back with CR LF between their
// lines. Every fault is reported as "<path>:<line>: ...".

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/importexport/filter_def.h"

namespace lumora::importexport {

class FilterSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

FilterDef ReadFilterSource(std::string_view text, std::string_view path);
// Reads the file; a file that cannot be read is a FilterSourceError.
FilterDef LoadFilterSourceFile(const std::string& path);

// The source text of a filter (LF line ends), every field in table order.
// Raises CodeStringError for a value that would not read back.
std::string WriteFilterSource(const FilterDef& filter);

}  // namespace lumora::importexport
