#pragma once
// An in-memory dataset of tree rows for the tree's tests: ID, Parent,
// Link_ID, Link_parent, Name, Kind (an image index) and Ord (an order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::ui::testing {

struct TreeRow {
  std::int64_t id;
  std::int64_t parent;
  std::string name = {};
  std::optional<int> ord = std::nullopt;
  int kind = 0;
  std::int64_t linkId = 0;
  std::int64_t linkParent = -1;
};

inline void DefineTreeFields(TDataSet& ds) {
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Parent", TFieldType::ftInteger);
  ds.FieldDefs().Add("Link_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Link_parent", TFieldType::ftInteger);
  ds.FieldDefs().Add("Name", TFieldType::ftString, 40);
  ds.FieldDefs().Add("Kind", TFieldType::ftInteger);
  ds.FieldDefs().Add("Ord", TFieldType::ftInteger);
}

inline void AppendTreeRow(TDataSet& ds, const TreeRow& r) {
  ds.Append();
  ds.FieldByName("ID")->SetAsLargeInt(r.id);
  ds.FieldByName("Parent")->SetAsLargeInt(r.parent);
  ds.FieldByName("Link_ID")->SetAsLargeInt(r.linkId);
  ds.FieldByName("Link_parent")->SetAsLargeInt(r.linkParent);
  ds.FieldByName("Name")->SetAsString(r.name.empty() ? "n" + std::to_string(r.id) : r.name);
  ds.FieldByName("Kind")->SetAsInteger(r.kind);
  if (r.ord) ds.FieldByName("Ord")->SetAsInteger(*r.ord);
  ds.Post();
}

// Appends the rows to an open dataset and goes to its first row.
inline void AppendTreeRows(TDataSet& ds, const std::vector<TreeRow>& rows) {
  ds.DisableControls();
  for (const auto& r : rows) AppendTreeRow(ds, r);
  ds.First();
  ds.EnableControls();
}

// Opens the in-memory dataset with the rows, on its first row.
inline void FillTree(TMemDataSet& ds, const std::vector<TreeRow>& rows) {
  DefineTreeFields(ds);
  ds.Open();
  AppendTreeRows(ds, rows);
}

}  // namespace lumora::ui::testing
