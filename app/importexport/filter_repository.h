#pragma once
// Where the tagged-text import finds its filters: by name (with the
// sub-filters in key order, that is by Ref_type), by (name, Ref_type), and
// by database identification.
//
// Identification compares the four codes of every filter exactly: vg, vt
// and dg equal to those of the filter the run started with, dt equal to the
// database value read from the file. (A LIKE pattern over typeDetail would
// let "%" and "_" in a file's value act as wildcards.)
//
// Two adapters: one over a FilterStore (the imp_type and imp_filter rows),
// one over a folder of *.filter source files.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/filter_def.h"
#include "app/importexport/row_store.h"

namespace lumora::importexport {

class MemoryRowStore;

class FilterRepository {
 public:
  virtual ~FilterRepository();
  // The filter and its sub-filters in key order; nothing when there is no
  // filter of that name (exact match).
  virtual std::optional<FilterDef> Find(std::string_view name) = 0;
  // The names, in key order, of the filters whose vg, vt and dg equal
  // those given and whose dt equals databaseValue.
  virtual std::vector<std::string> Identify(std::string_view vg, std::string_view vt, std::string_view dg,
                                            std::string_view databaseValue) = 0;

  // The sub-filters of a filter in key order (none for an unknown filter).
  std::vector<SubFilterDef> SubFilters(std::string_view name);
  // The sub-filter (name, refType); nothing when there is none.
  std::optional<SubFilterDef> FindSub(std::string_view name, std::string_view refType);
};

// Over the rows of a filter store. The identification codes of all filters
// are read at the first identification and kept for the adapter's life.
class StoreFilterRepository : public FilterRepository {
 public:
  explicit StoreFilterRepository(FilterStore& store);
  std::optional<FilterDef> Find(std::string_view name) override;
  std::vector<std::string> Identify(std::string_view vg, std::string_view vt, std::string_view dg,
                                    std::string_view databaseValue) override;

 private:
  struct Codes {
    std::string name, vg, vt, dg, dt;
  };
  FilterStore& store_;
  std::optional<std::vector<Codes>> codes_;
};

// Every *.filter file of a folder (in name order), read when the adapter is
// made; a file that does not read raises its FilterSourceError, a filter
// name or sub-filter key given twice the engine's key violation.
class FolderFilterRepository : public FilterRepository {
 public:
  explicit FolderFilterRepository(const std::string& folder);
  // The filters of the files given.
  explicit FolderFilterRepository(const std::vector<std::string>& files);
  ~FolderFilterRepository() override;
  std::optional<FilterDef> Find(std::string_view name) override;
  std::vector<std::string> Identify(std::string_view vg, std::string_view vt, std::string_view dg,
                                    std::string_view databaseValue) override;

 private:
  void Load(const std::vector<std::string>& files);
  std::unique_ptr<MemoryRowStore> store_;
  std::unique_ptr<StoreFilterRepository> rows_;
};

}  // namespace lumora::importexport
