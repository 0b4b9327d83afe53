#pragma once
// The check that the build runs on the shipped filters before loading them
// (filter-load --vocab-dir): every name a filter uses must be one the import
// knows, since the import would otherwise post the value into Custom 1 or
// never pick the sub-filter, without a word.
//
//   - import/Generic.txt must exist; each field of a field map ("mf") and
//     each piece of a parse sequence but "Excluded Text" must be one of its
//     lines (compared without regard to case, as the import looks them up);
//   - each sub-filter's Ref_type must have its label file import/<Ref_type>.txt
//     ("Generic" is Generic.txt itself);
//   - defRefType must name one of the filter's sub-filters.
//
// A fault is a FilterVocabularyError "<file>:<line>: <what>", the line being
// the one that gives the value at fault.

#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::tools {

class FilterVocabularyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// vocabDir holds import/ (the build's generated vocabulary).
void CheckFilterVocabulary(const std::vector<std::string>& filterFiles, const std::string& vocabDir);

}  // namespace lumora::tools
