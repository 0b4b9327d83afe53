#pragma once
// The text a link shows for a record (Link_from_rec, Link_to_rec): the
// display text of the record kind table in app/core/links/link_text.h,
// read from the record's table. The data module reads it with one query on
// the record's table; tests and tools keep the texts in a map.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lumora::core {
class TDataModule1;
}

namespace lumora::notes {

class RecordTexts {
 public:
  virtual ~RecordTexts() = default;
  // The display text of the record of that kind ("Reference" ... "Folder")
  // and ID; nullopt when there is no such record. Any other kind raises
  // EDatabaseError.
  virtual std::optional<std::string> text(const std::string& kind, int id) = 0;
};

class MemoryRecordTexts : public RecordTexts {
 public:
  std::optional<std::string> text(const std::string& kind, int id) override;

  std::map<std::pair<std::string, int>, std::string> texts;
};

class DataModuleRecordTexts : public RecordTexts {
 public:
  explicit DataModuleRecordTexts(core::TDataModule1& module) : module_(module) {}
  std::optional<std::string> text(const std::string& kind, int id) override;

 private:
  core::TDataModule1& module_;
};

}  // namespace lumora::notes
