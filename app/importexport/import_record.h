#pragma once
// The record an import is building, as far as the rules and normalisers
// touch it: columns of bib read and written by name, without regard to
// case. The tagged-text import, the delimited import and the handheld reader
// each bind it to their row; MemoryImportRecord serves tests and tools.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::importexport {

class ImportRecord {
 public:
  virtual ~ImportRecord();
  // The column's value; empty for an empty or unknown column.
  virtual std::string Get(std::string_view column) const = 0;
  virtual void Set(std::string_view column, std::string_view value) = 0;
};

class MemoryImportRecord : public ImportRecord {
 public:
  std::string Get(std::string_view column) const override;
  void Set(std::string_view column, std::string_view value) override;
  // The columns written, by lower-case name, with the names as first written.
  std::vector<std::pair<std::string, std::string>> Written() const;

 private:
  struct Slot {
    std::string name, value;
  };
  std::map<std::string, Slot> values_;  // by lower-case name
};

}  // namespace lumora::importexport
