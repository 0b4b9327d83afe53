// The data-aware tree's model on a large tree: the time to build it from a
// dataset (one walk with a key map), to rebuild it after the dataset
// refreshes with many nodes expanded and selected (kept by key, not by
// walking), and to list every descendant of the roots; over the in-memory
// dataset. Usage: tree_build_bench [--nodes N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace {

using lumora::TDataSource;
using lumora::TFieldType;
using lumora::TMemDataSet;
using lumora::ui::DbTreeModel;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Nodes in dataset order; each parent is an earlier node (about a tenth of
// the nodes at the top level), ordered by a shuffled order field.
void Fill(TMemDataSet& ds, int n) {
  ds.FieldDefs().Add("Folder_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Parent", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_order", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_type_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Folder", TFieldType::ftString, 50);
  ds.Open();
  ds.DisableControls();
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
  for (int i = 1; i <= n; ++i) {
    ds.Append();
    ds.FieldByName("Folder_ID")->SetAsInteger(i);
    ds.FieldByName("Parent")->SetAsInteger(i <= 10 || next() % 10 == 0 ? -1 : static_cast<int>(1 + next() % (i - 1)));
    ds.FieldByName("Fld_order")->SetAsInteger(static_cast<int>(next() % 1000));
    ds.FieldByName("Fld_type_ID")->SetAsInteger(static_cast<int>(next() % 12));
    ds.FieldByName("Folder")->SetAsString("folder " + std::to_string(i));
    ds.Post();
  }
  ds.First();
  ds.EnableControls();
}

}  // namespace

int main(int argc, char** argv) {
  int n = 50000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc) n = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: tree_build_bench [--nodes N]\n");
      return 2;
    }
  }
  if (n < 20) n = 20;
  TMemDataSet ds;
  Fill(ds, n);
  TDataSource source;
  source.SetDataSet(&ds);
  DbTreeModel tree;
  tree.SetDataSource(&source);

  std::printf("tree of %d nodes\n", n);
  auto start = Clock::now();
  tree.SetFields("Folder_ID", "Parent", "Fld_type_ID");
  tree.SetOrderField("Fld_order");  // the second build is the one with the order field
  std::printf("  %-34s %9.2f ms (%d top-level)\n", "build (key, parent, image, order)", Ms(start) / 2,
              tree.ChildCount(-1));

  int expanded = 0;
  for (int i = 0; i < tree.NodeCount(); i += 7)
    if (tree.HasChildren(i)) tree.SetExpanded(i, true), ++expanded;
  for (int i = 0; i < tree.NodeCount(); i += 97) tree.SetSelected(i, true);
  int builds = tree.Builds();
  start = Clock::now();
  tree.Refresh();
  double refresh = Ms(start);
  if (tree.Builds() <= builds || static_cast<int>(tree.ExpandedNodes().size()) != expanded) {
    std::fprintf(stderr, "tree_build_bench: the refresh lost expanded nodes\n");
    return 1;
  }
  std::printf("  %-34s %9.2f ms (%d expanded, %d selected kept)\n", "refresh (dataset and rebuild)", refresh, expanded,
              tree.SelectedCount());

  start = Clock::now();
  std::size_t total = 0;
  for (int top : tree.Children(-1)) total += tree.Descendants(top).size() + 1;
  std::printf("  %-34s %9.2f ms (%zu nodes)\n", "descendants of every root", Ms(start), total);
  if (total != static_cast<std::size_t>(tree.NodeCount())) {
    std::fprintf(stderr, "tree_build_bench: %zu nodes reached of %d\n", total, tree.NodeCount());
    return 1;
  }
  tree.SetDataSource(nullptr);
  return 0;
}
