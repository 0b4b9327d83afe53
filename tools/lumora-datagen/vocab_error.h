#pragma once
// The one error of the vocabulary tool: a source file that cannot be read or
// is inconsistent, or an output that cannot be written. Its text names the
// file and, where there is one, the line ("data/vocab/labels/Book.tsv:14: ...").

#include <stdexcept>
#include <string>

namespace lumora::vocab {

class VocabError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "path:line: message", or "path: message" for line 0.
[[noreturn]] void RaiseAt(const std::string& path, int line, const std::string& message);
std::string WhereText(const std::string& path, int line);

}  // namespace lumora::vocab
