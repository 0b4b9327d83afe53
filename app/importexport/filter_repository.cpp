/*
 * Implements filter lookup over two sources. StoreFilterRepository builds each record from a
 * FilterStore's imp_type and imp_filter rows with FilterFromRows. FolderFilterRepository turns
 * every *.filter file into rows with FilterToRows, inserts them into an in-memory store and
 * answers every call through a StoreFilterRepository over that store. SubFilters and FindSub are
 * written once on top of the virtual Find, so both adapters share them. Identification reads the
 * four codes of every filter once and compares them exactly.
 */
#include "app/importexport/filter_repository.h"

#include <algorithm>
#include <filesystem>

#include "app/importexport/code_string.h"
#include "app/importexport/filter_source.h"
#include "app/importexport/memory_row_store.h"
#include "app/importexport/table_fields.h"

namespace lumora::importexport {

FilterRepository::~FilterRepository() = default;

// The record found is a local value, so its sub-filter vector is moved out rather than copied.
std::vector<SubFilterDef> FilterRepository::SubFilters(std::string_view name) {
  std::optional<FilterDef> filter = Find(name);
  if (!filter) return {};
  return std::move(filter->subFilters);
}

// A linear scan with an exact Ref_type compare; the first equal one wins. The temporary vector
// lives until the loop ends, so moving one of its elements out is sound.
std::optional<SubFilterDef> FilterRepository::FindSub(std::string_view name, std::string_view refType) {
  for (SubFilterDef& sub : SubFilters(name))
    if (sub.refType == refType) return std::move(sub);
  return std::nullopt;
}

StoreFilterRepository::StoreFilterRepository(FilterStore& store) : store_(store) {}

std::optional<FilterDef> StoreFilterRepository::Find(std::string_view name) {
  const std::optional<RowGroup> rows = store_.Read(name);
  if (!rows) return std::nullopt;
  return FilterFromRows(*rows, store_.HeadFields(), store_.SubFields());
}

std::vector<std::string> StoreFilterRepository::Identify(std::string_view vg, std::string_view vt,
                                                         std::string_view dg, std::string_view databaseValue) {
  // The cache is created before typeDetail is looked up. When the store has no typeDetail field,
  // the cache stays empty and every later call returns no names without reading again. Filters
  // added to the store after the first call are never seen by Identify.
  if (!codes_) {
    codes_.emplace();
    const auto& fields = store_.HeadFields();
    const auto detail = std::find(fields.begin(), fields.end(), "typeDetail");
    if (detail == fields.end()) return {};
    const std::size_t at = static_cast<std::size_t>(detail - fields.begin());
    for (const std::string& name : store_.Names()) {
      const std::optional<RowGroup> rows = store_.Read(name);
      // A head row too short to hold typeDetail is skipped. The four codes are read straight from
      // the raw string, without parsing the whole record.
      if (!rows || rows->head.size() <= at) continue;
      const std::string& s = rows->head[at];
      codes_->push_back({name, ReadCode(s, "vg"), ReadCode(s, "vt"), ReadCode(s, "dg"), ReadCode(s, "dt")});
    }
  }
  std::vector<std::string> names;
  // Plain string equality, so "%" and "_" in databaseValue are literal characters. An empty code
  // matches only an empty code.
  for (const Codes& c : *codes_)
    if (c.vg == vg && c.vt == vt && c.dg == dg && c.dt == databaseValue) names.push_back(c.name);
  return names;
}

FolderFilterRepository::FolderFilterRepository(const std::string& folder) {
  std::vector<std::string> files;
  // Only regular files whose extension is exactly ".filter" are taken. Sorting makes the load
  // order name order, whatever order the directory iterator yields.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".filter") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  Load(files);
}

FolderFilterRepository::FolderFilterRepository(const std::vector<std::string>& files) { Load(files); }

FolderFilterRepository::~FolderFilterRepository() = default;

// A file that fails to read or convert throws out of the constructor. rows_ is made only after all
// files are in, and it holds a reference to *store_. Declaring store_ before rows_ makes rows_ the
// first to be destroyed.
void FolderFilterRepository::Load(const std::vector<std::string>& files) {
  store_ = MakeMemoryFilterStore();
  for (const std::string& path : files) {
    const RowGroup rows = FilterToRows(LoadFilterSourceFile(path), ImpTypeFields(), ImpFilterFields());
    store_->InsertHead(rows.head);
    for (const Row& sub : rows.subs) store_->InsertSub(sub);
  }
  rows_ = std::make_unique<StoreFilterRepository>(*store_);
}

std::optional<FilterDef> FolderFilterRepository::Find(std::string_view name) { return rows_->Find(name); }

std::vector<std::string> FolderFilterRepository::Identify(std::string_view vg, std::string_view vt,
                                                          std::string_view dg, std::string_view databaseValue) {
  return rows_->Identify(vg, vt, dg, databaseValue);
}

}  // namespace lumora::importexport
