#pragma once
// The in-memory row store of tests and tools: head rows in name order, sub
// rows in key order, the engine's key violation on a duplicate key.

#include <map>
#include <memory>

#include "app/importexport/row_store.h"

namespace lumora::importexport {

class MemoryRowStore : public RowGroupStore {
 public:
  MemoryRowStore(std::string headTable, std::vector<std::string> headFields, std::string subTable,
                 std::vector<std::string> subFields);

  const std::vector<std::string>& HeadFields() const override { return headFields_; }
  const std::vector<std::string>& SubFields() const override { return subFields_; }
  bool Exists(std::string_view name) override;
  std::vector<std::string> Names() override;
  std::optional<RowGroup> Read(std::string_view name) override;
  void Delete(std::string_view name) override;
  void InsertHead(const Row& row) override;
  void InsertSub(const Row& row) override;
  bool UpdateSub(const Row& row) override;
  bool DeleteSub(std::string_view name, std::string_view subKey) override;

 private:
  std::string headTable_, subTable_;
  std::vector<std::string> headFields_, subFields_;
  std::map<std::string, Row, std::less<>> heads_;
  std::map<std::pair<std::string, std::string>, Row> subs_;
};

std::unique_ptr<MemoryRowStore> MakeMemoryFilterStore();
std::unique_ptr<MemoryRowStore> MakeMemoryStyleRowStore();

}  // namespace lumora::importexport
