#pragma once
// The style dialog commands of lumora-impexp: citmisc, fieldformat and
// authorformat (see impexp_tool.h). Each loads a code string into the
// dialog's state, applies the --set clicks and prints what OK would write.

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::tools {

// Bad arguments of these commands: exit status 2.
class DialogUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DialogArguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> sets;  // "code=value", in order
  bool doubleByte = false;
  bool thereafter = false;
};

// --in FILE: a Cit_misc; --set code=value for its codes, Cit_number and
// Bib_sort; --global-dir D for the sort-field lists.
nlohmann::ordered_json CitMiscCommand(const DialogArguments& a, const std::string& citMisc);
// --member NAME --label LABEL --in CODES [--type-label L].
nlohmann::ordered_json FieldFormatCommand(const DialogArguments& a);
// --label L --kind citDetail|bibDetail --cite-note T|F --in CODES.
nlohmann::ordered_json AuthorFormatCommand(const DialogArguments& a);

}  // namespace lumora::tools
