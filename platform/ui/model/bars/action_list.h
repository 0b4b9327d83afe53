#pragma once
// Actions: the commands of a window, each shown by any number of menu
// items and toolbar buttons. An action has its name (the window's, e.g.
// `Action_navBib`), a caption with "&" before the access key, a hint, a
// shortcut written as the platform writes it ("Ctrl+F", "Shift+Ctrl+B"),
// a category, the states enabled, checked and visible, a group (a checked
// action of a group releases the others of that group; a toolbar button
// shows checked as down), a tag and the callback that runs it.
//
// The shortcut belongs to the action, not to the places that show it, so a
// menu and a toolbar never disagree on it, nor on the states. Changing a
// property tells every listener (OnChanged of the list), which the views
// use to follow.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::ui {

class ActionList;

class Action {
 public:
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  const std::string& Hint() const { return hint_; }
  const std::string& Shortcut() const { return shortcut_; }
  const std::string& Category() const { return category_; }
  bool Enabled() const { return enabled_; }
  bool Checked() const { return checked_; }
  bool Visible() const { return visible_; }
  // Checked on every execution (a toggle), or only through SetChecked.
  bool AutoCheck() const { return autoCheck_; }
  // 0: alone; otherwise the actions of one group are checked one at a time.
  int GroupIndex() const { return groupIndex_; }
  int Tag() const { return tag_; }

  Action& SetCaption(std::string value);
  Action& SetHint(std::string value);
  Action& SetShortcut(std::string value);
  Action& SetCategory(std::string value);
  Action& SetEnabled(bool value);
  Action& SetChecked(bool value);
  Action& SetVisible(bool value);
  Action& SetAutoCheck(bool value);
  Action& SetGroupIndex(int value);
  Action& SetTag(int value);

  // Runs the action: nothing when disabled or hidden (false); a toggle
  // changes its checked state first; then the callback runs once.
  bool Execute();
  std::function<void(Action&)> OnExecute;

 private:
  friend class ActionList;
  Action(ActionList& list, std::string name) : list_(list), name_(std::move(name)) {}
  void Changed();

  ActionList& list_;
  std::string name_, caption_, hint_, shortcut_, category_;
  bool enabled_ = true, checked_ = false, visible_ = true, autoCheck_ = false;
  int groupIndex_ = 0;
  int tag_ = 0;
};

class ActionList {
 public:
  ActionList();
  ~ActionList();
  ActionList(const ActionList&) = delete;
  ActionList& operator=(const ActionList&) = delete;

  // A new action; its name must be new (std::invalid_argument otherwise).
  Action& Add(const std::string& name);
  // nullptr when there is none of that name (names compare with case, as
  // the window's member names do).
  Action* Find(const std::string& name);
  int Count() const { return static_cast<int>(actions_.size()); }
  Action& At(int index) { return *actions_.at(index); }
  // Runs the action of that name; false when there is none or it did not run.
  bool Execute(const std::string& name);

  // Listeners of every change of an action; the id removes one.
  int Listen(std::function<void(Action&)> listener);
  void Unlisten(int id);

 private:
  friend class Action;
  void Notify(Action& action);

  std::vector<std::unique_ptr<Action>> actions_;
  std::vector<std::pair<int, std::function<void(Action&)>>> listeners_;
  int nextListener_ = 1;
};

}  // namespace lumora::ui
