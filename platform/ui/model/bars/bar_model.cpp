/*
 * Keeps a window's menus and toolbars as plain data: categories, items and bars in three vectors,
 * with every mutator ending in Changed so OnChanged fires at once, or only once after the
 * outermost BeginUpdate/EndUpdate pair. Items and bars are found by a linear, case-insensitive
 * scan of their names, and AddItem refuses empty or repeated item names. AddUserBar and
 * RemoveUserBar only create and delete bars marked userMade. MarkDesigned copies the bars as they
 * stand so that RestoreDesigned can bring that set back when a saved layout cannot be read.
 */
#include "platform/ui/model/bars/bar_model.h"

#include <stdexcept>

#include "platform/data/text.h"
#include "platform/data/utf8_text.h"

namespace lumora::ui {

namespace {

// Indexed by the DockArea value, so the order must stay Top, Bottom, Left, Right, Floating; these
// are also the dock words a saved layout uses.
constexpr const char* kDockNames[] = {"top", "bottom", "left", "right", "floating"};

}  // namespace

const char* DockAreaName(DockArea area) { return kDockNames[static_cast<int>(area)]; }

bool ParseDockArea(const std::string& text, DockArea& area) {
  // The match is exact and case-sensitive, so "Top" returns false, and area is left untouched on
  // failure.
  for (int i = 0; i < 5; ++i)
    if (text == kDockNames[i]) {
      area = static_cast<DockArea>(i);
      return true;
    }
  return false;
}

void BarModel::Changed() {
  // Inside an update only a flag is set, so many changes collapse into the single call that
  // EndUpdate makes.
  if (updateDepth_ > 0) {
    pending_ = true;
    return;
  }
  if (OnChanged) OnChanged();
}

void BarModel::BeginUpdate() { ++updateDepth_; }

void BarModel::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the depth never goes below zero.
  if (updateDepth_ == 0) return;
  // Only the outermost EndUpdate notifies, and only if something changed: Begin, Begin, change,
  // End, End gives one OnChanged, after the second End.
  if (--updateDepth_ > 0 || !pending_) return;
  pending_ = false;
  if (OnChanged) OnChanged();
}

int BarModel::AddCategory(const std::string& name) {
  categories_.push_back({name, true});
  Changed();
  return CategoryCount() - 1;
}

void BarModel::SetCategoryVisible(int index, bool visible) {
  BarCategory& c = categories_.at(index);
  // Setting the value already held sends no notification; the other flag and name setters do the
  // same, and at() throws std::out_of_range for a bad index.
  if (c.visible == visible) return;
  c.visible = visible;
  Changed();
}

void BarModel::AddItem(BarItem item) {
  // Names are compared without case, so adding "Copy" after "copy" throws just as an empty name
  // does.
  if (item.name.empty() || FindItem(item.name) >= 0)
    throw std::invalid_argument("duplicate or empty bar item name: " + item.name);
  items_.push_back(std::move(item));
  Changed();
}

int BarModel::FindItem(const std::string& name) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (text::SameText(items_[i].name, name)) return i;
  return -1;
}

const BarItem* BarModel::Item(const std::string& name) const {
  int i = FindItem(name);
  return i < 0 ? nullptr : &items_[i];
}

void BarModel::SetItemVisible(int index, bool visible) {
  BarItem& item = items_.at(index);
  if (item.visible == visible) return;
  item.visible = visible;
  Changed();
}

std::vector<int> BarModel::ItemsWithTag(int tag) const {
  std::vector<int> out;
  for (int i = 0; i < ItemCount(); ++i)
    if (items_[i].tag == tag) out.push_back(i);
  return out;
}

std::vector<int> BarModel::ItemsOfCategory(int category) const {
  std::vector<int> out;
  for (int i = 0; i < ItemCount(); ++i)
    if (items_[i].category == category) out.push_back(i);
  return out;
}

int BarModel::AddBar(Bar bar) {
  bars_.push_back(std::move(bar));
  Changed();
  return BarCount() - 1;
}

int BarModel::FindBar(const std::string& name) const {
  for (int i = 0; i < BarCount(); ++i)
    if (text::SameText(bars_[i].name, name)) return i;
  return -1;
}

int BarModel::FindBarByCaption(const std::string& caption) const {
  for (int i = 0; i < BarCount(); ++i)
    if (text::SameText(bars_[i].caption, caption)) return i;
  return -1;
}

void BarModel::SetBarHidden(int index, bool hidden) {
  Bar& bar = bars_.at(index);
  if (bar.hidden == hidden) return;
  bar.hidden = hidden;
  Changed();
}

void BarModel::SetBarVisible(int index, bool visible) {
  Bar& bar = bars_.at(index);
  if (bar.visible == visible) return;
  bar.visible = visible;
  Changed();
}

void BarModel::SetBarName(int index, const std::string& name) {
  Bar& bar = bars_.at(index);
  if (bar.name == name) return;
  bar.name = name;
  Changed();
}

void BarModel::SetBarPlace(int index, DockArea dock, int row, int place) {
  Bar& bar = bars_.at(index);
  // A place change always notifies, even when dock, row and index are unchanged.
  bar.dock = dock;
  bar.row = row;
  bar.index = place;
  Changed();
}

void BarModel::SetBarItems(int index, std::vector<std::string> items) {
  bars_.at(index).items = std::move(items);
  Changed();
}

int BarModel::AddUserBar(const std::string& caption) {
  std::string name;
  // Tries "Custom 1", "Custom 2" and so on until no bar has that name; with "Custom 1" and "Custom
  // 3" present, the new bar is "Custom 2".
  for (int n = 1;; ++n) {
    name = "Custom " + std::to_string(n);
    if (FindBar(name) < 0) break;
  }
  Bar bar;
  bar.name = name;
  bar.caption = caption.empty() ? name : caption;
  bar.userMade = true;
  // The new bar docks on top, one row past the lowest top row in use: top bars on rows 0 and 2
  // give row 3, and with no top bars it is row 0.
  int row = 0;
  for (const auto& b : bars_)
    if (b.dock == DockArea::Top) row = std::max(row, b.row + 1);
  bar.row = row;
  return AddBar(std::move(bar));
}

bool BarModel::RemoveUserBar(int index) {
  // An out-of-range index or a designed bar returns false and changes nothing.
  if (index < 0 || index >= BarCount() || !bars_[index].userMade) return false;
  bars_.erase(bars_.begin() + index);
  Changed();
  return true;
}

// Copies the bars without notifying; it takes whatever bars exist at the moment of the call.
void BarModel::MarkDesigned() { designed_ = bars_; }

void BarModel::RestoreDesigned() {
  // Without a snapshot, nothing is restored and no notification goes out.
  if (designed_.empty()) return;
  bars_ = designed_;
  Changed();
}

}  // namespace lumora::ui
