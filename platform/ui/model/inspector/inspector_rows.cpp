#include "platform/ui/model/inspector/inspector_rows.h"

#include <algorithm>
#include <exception>
#include <set>
#include <sstream>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"

namespace lumora::ui {

namespace {
constexpr const char* kLayoutHeader = "LumoraInspectorLayout 1";

bool Editing(TDataSet* ds) {
  return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}
}  // namespace

int InspectorRows::Add(InspectorRow row, int parent) {
  int id = Count();
  Node node;
  node.row = std::move(row);
  node.parent = parent >= 0 && parent < id ? parent : -1;
  rows_.push_back(std::move(node));
  ChildList(rows_.back().parent).push_back(id);
  return id;
}

int InspectorRows::Find(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (Row(i).name == name) return i;
  return -1;
}

std::vector<int>& InspectorRows::ChildList(int parent) {
  return parent < 0 ? roots_ : rows_[static_cast<size_t>(parent)].children;
}

const std::vector<int>& InspectorRows::Children(int parent) const {
  return parent < 0 ? roots_ : rows_[static_cast<size_t>(parent)].children;
}

int InspectorRows::Depth(int id) const {
  int depth = 0;
  for (int p = Parent(id); p >= 0; p = Parent(p)) ++depth;
  return depth;
}

bool InspectorRows::InSubtree(int id, int root) const {
  for (int p = id; p >= 0; p = Parent(p))
    if (p == root) return true;
  return false;
}

void InspectorRows::Detach(int id) {
  std::vector<int>& list = ChildList(Parent(id));
  list.erase(std::find(list.begin(), list.end(), id));
}

void InspectorRows::Changed() {
  if (OnShapeChanged) OnShapeChanged();
}

bool InspectorRows::Move(int id, int target, DropZone zone) {
  if (id < 0 || id >= Count() || target < 0 || target >= Count()) return false;
  if (InSubtree(target, id)) return false;  // onto itself or into its own subtree
  Detach(id);
  int parent = zone == DropZone::Child ? target : Parent(target);
  std::vector<int>& list = ChildList(parent);
  if (zone == DropZone::Child) {
    list.push_back(id);
  } else {
    auto at = std::find(list.begin(), list.end(), target);
    list.insert(zone == DropZone::Before ? at : at + 1, id);
  }
  rows_[static_cast<size_t>(id)].parent = parent;
  Changed();
  return true;
}

void InspectorRows::Walk(int parent, bool onlyShown, std::vector<int>& out) const {
  for (int id : Children(parent)) {
    const InspectorRow& row = Row(id);
    if (onlyShown && !row.visible) continue;
    out.push_back(id);
    if (!onlyShown || !row.collapsed) Walk(id, onlyShown, out);
  }
}

std::vector<int> InspectorRows::VisibleRows() const {
  std::vector<int> out;
  Walk(-1, true, out);
  return out;
}

std::vector<int> InspectorRows::HiddenRows() const {
  std::vector<int> all, out;
  Walk(-1, false, all);
  for (int id : all)
    if (!Row(id).visible) out.push_back(id);
  return out;
}

int InspectorRows::NextFocus(int id, bool backward) const {
  std::vector<int> focusable;
  for (int v : VisibleRows())
    if (!Row(v).category) focusable.push_back(v);
  if (focusable.empty()) return -1;
  auto at = std::find(focusable.begin(), focusable.end(), id);
  if (at == focusable.end()) return backward ? focusable.back() : focusable.front();
  size_t i = static_cast<size_t>(at - focusable.begin());
  size_t n = focusable.size();
  return focusable[backward ? (i + n - 1) % n : (i + 1) % n];
}

std::vector<std::string> InspectorRows::PostAll() {
  std::vector<std::string> failures;
  std::set<TDataSet*> done;
  std::vector<int> order;
  Walk(-1, false, order);
  for (int id : order) {
    TDataSource* source = Row(id).source;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !done.insert(ds).second || !Editing(ds)) continue;
    try {
      ds->Post();
    } catch (const std::exception& e) {
      failures.emplace_back(e.what());
    }
  }
  return failures;
}

void InspectorRows::CancelAll() {
  std::set<TDataSet*> done;
  for (int id = 0; id < Count(); ++id) {
    TDataSource* source = Row(id).source;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (ds && done.insert(ds).second && Editing(ds)) ds->Cancel();
  }
}

void InspectorRows::MarkDesigned() {
  designed_ = {};
  for (const Node& n : rows_) {
    designed_.parents.push_back(n.parent);
    designed_.children.push_back(n.children);
    designed_.visible.push_back(n.row.visible);
    designed_.collapsed.push_back(n.row.collapsed);
  }
  designed_.roots = roots_;
  designed_.captionWidth = captionWidth;
}

void InspectorRows::ResetToDesigned() {
  if (designed_.parents.size() != rows_.size()) MarkDesigned();
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].parent = designed_.parents[i];
    rows_[i].children = designed_.children[i];
    rows_[i].row.visible = designed_.visible[i];
    rows_[i].row.collapsed = designed_.collapsed[i];
  }
  roots_ = designed_.roots;
  captionWidth = designed_.captionWidth;
  Changed();
}

std::string InspectorRows::SaveLayout() const {
  std::ostringstream out;
  out << kLayoutHeader << "\nCaptionWidth=" << captionWidth << "\n";
  std::vector<int> order;
  Walk(-1, false, order);
  for (int id : order) {
    int p = Parent(id);
    out << "Row=" << Row(id).name << '\t' << (p >= 0 ? Row(p).name : "") << '\t' << (Row(id).visible ? 1 : 0)
        << '\t' << (Row(id).collapsed ? 1 : 0) << "\n";
  }
  return out.str();
}

bool InspectorRows::LoadLayout(const std::string& text) {
  struct Line {
    int id, parent;
    bool visible, collapsed;
  };
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kLayoutHeader) return false;
  int width = -1;
  std::vector<Line> lines;
  std::set<int> seen;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.rfind("CaptionWidth=", 0) == 0) {
      std::string v = line.substr(13);
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
      width = std::stoi(v);
      continue;
    }
    if (line.rfind("Row=", 0) != 0) return false;
    std::vector<std::string> f;
    std::istringstream fields(line.substr(4));
    for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
    if (f.size() == 3) f.emplace_back();
    if (f.size() != 4 || (f[2] != "0" && f[2] != "1") || (f[3] != "0" && f[3] != "1")) return false;
    int id = Find(f[0]);
    if (id < 0) continue;  // a row this inspector no longer has
    int parent = f[1].empty() ? -1 : Find(f[1]);
    if (!f[1].empty() && (parent < 0 || !seen.count(parent))) return false;  // parents come first
    if (!seen.insert(id).second) return false;
    lines.push_back({id, parent, f[2] == "1", f[3] == "1"});
  }
  if (width < 0) return false;
  // Rows the layout does not name keep their designed parent, after the
  // named ones.
  ResetToDesigned();
  std::vector<int> designedOrder;
  Walk(-1, false, designedOrder);
  for (Node& n : rows_) n.children.clear();
  roots_.clear();
  auto place = [&](int id, int parent) {
    rows_[static_cast<size_t>(id)].parent = parent;
    ChildList(parent).push_back(id);
  };
  for (const Line& l : lines) {
    place(l.id, l.parent);
    Row(l.id).visible = l.visible;
    Row(l.id).collapsed = l.collapsed;
  }
  for (int id : designedOrder) {
    if (seen.count(id)) continue;
    int parent = designed_.parents[static_cast<size_t>(id)];
    place(id, parent);
  }
  captionWidth = width;
  Changed();
  return true;
}

}  // namespace lumora::ui
