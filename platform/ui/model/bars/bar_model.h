#pragma once
// BarModel: the menus and toolbars of a window, without widgets. The
// program's bar manager (one on the main frame, one per record editor)
// holds categories, items and bars:
//
// - a category has an index (its place), a name and a visible flag (shown
//   in the customise dialog);
// - an item has a name (the window's, e.g. `menu_edit_copy`), a kind, a
//   category, a tag (the module it belongs to, 0 for every module), an
//   action (by name, in the window's ActionList) and a visible flag; a
//   sub-menu lists the names of its items;
// - a bar has a name, a caption, its items in order, the flags hidden and
//   visible (it shows when it is visible and not hidden), a dock area, row
//   and index for its place, and whether the user made it. Bar 0 is the
//   menu bar.
//
// Every change notifies OnChanged once; between BeginUpdate and EndUpdate
// (nested) changes are held and one notification follows the outermost
// EndUpdate, so a view rebuilds once.

#include <functional>
#include <string>
#include <vector>

namespace lumora::ui {

enum class BarItemKind { Button, Check, Combo, ImageCombo, LookupCombo, SubMenu, Separator };
enum class DockArea { Top, Bottom, Left, Right, Floating };

const char* DockAreaName(DockArea area);
bool ParseDockArea(const std::string& text, DockArea& area);

struct BarCategory {
  std::string name;
  bool visible = true;
};

struct BarItem {
  std::string name;
  BarItemKind kind = BarItemKind::Button;
  int category = 0;
  int tag = 0;
  std::string action;  // the action's name; empty for combos and sub-menus
  std::string caption;  // when there is no action
  bool visible = true;
  std::vector<std::string> children;  // sub-menus: their items in order
};

struct Bar {
  std::string name;
  std::string caption;
  std::vector<std::string> items;
  bool hidden = false;
  bool visible = true;
  DockArea dock = DockArea::Top;
  int row = 0;
  int index = 0;
  bool userMade = false;

  bool Shown() const { return visible && !hidden; }
};

class BarModel {
 public:
  // Categories.
  int AddCategory(const std::string& name);
  int CategoryCount() const { return static_cast<int>(categories_.size()); }
  const BarCategory& Category(int index) const { return categories_.at(index); }
  void SetCategoryVisible(int index, bool visible);

  // Items; names are unique (std::invalid_argument otherwise).
  void AddItem(BarItem item);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  const BarItem& ItemAt(int index) const { return items_.at(index); }
  // -1 when there is no item of that name (compared without case).
  int FindItem(const std::string& name) const;
  const BarItem* Item(const std::string& name) const;
  void SetItemVisible(int index, bool visible);
  // The items whose tag is tag, in order.
  std::vector<int> ItemsWithTag(int tag) const;
  std::vector<int> ItemsOfCategory(int category) const;

  // Bars.
  int AddBar(Bar bar);
  int BarCount() const { return static_cast<int>(bars_.size()); }
  const Bar& BarAt(int index) const { return bars_.at(index); }
  // -1 when none (names and captions compared without case).
  int FindBar(const std::string& name) const;
  int FindBarByCaption(const std::string& caption) const;
  void SetBarHidden(int index, bool hidden);
  void SetBarVisible(int index, bool visible);
  void SetBarName(int index, const std::string& name);
  void SetBarPlace(int index, DockArea dock, int row, int place);
  void SetBarItems(int index, std::vector<std::string> items);
  // A bar of the user's: its name is the first free "Custom <n>". Returns
  // its index.
  int AddUserBar(const std::string& caption);
  // Only bars the user made can go.
  bool RemoveUserBar(int index);

  // The designed bars, for a layout that cannot be read.
  void MarkDesigned();
  bool HasDesigned() const { return !designed_.empty(); }
  void RestoreDesigned();

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }
  std::function<void()> OnChanged;

 private:
  void Changed();

  std::vector<BarCategory> categories_;
  std::vector<BarItem> items_;
  std::vector<Bar> bars_;
  std::vector<Bar> designed_;
  int updateDepth_ = 0;
  bool pending_ = false;
};

}  // namespace lumora::ui
