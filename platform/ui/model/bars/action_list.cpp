/*
 * Keeps a window's actions, owned by ActionList, and reports each property change to the list's
 * listeners through Notify; setters skip equal values, so a real change notifies once and a
 * no-change stays silent.
 */
#include "platform/ui/model/bars/action_list.h"

#include <stdexcept>

namespace lumora::ui {

void Action::Changed() { list_.Notify(*this); }

#define LUMORA_ACTION_SETTER(Name, member, Type)  \
  Action& Action::Set##Name(Type value) {         \
    if (member == value) return *this;            \
    member = std::move(value);                    \
    Changed();                                    \
    return *this;                                 \
  }
LUMORA_ACTION_SETTER(Caption, caption_, std::string)
LUMORA_ACTION_SETTER(Hint, hint_, std::string)
LUMORA_ACTION_SETTER(Shortcut, shortcut_, std::string)
LUMORA_ACTION_SETTER(Category, category_, std::string)
LUMORA_ACTION_SETTER(Enabled, enabled_, bool)
LUMORA_ACTION_SETTER(Visible, visible_, bool)
LUMORA_ACTION_SETTER(AutoCheck, autoCheck_, bool)
LUMORA_ACTION_SETTER(GroupIndex, groupIndex_, int)
LUMORA_ACTION_SETTER(Tag, tag_, int)
#undef LUMORA_ACTION_SETTER

Action& Action::SetChecked(bool value) {
  if (checked_ == value) return *this;
  checked_ = value;
  Changed();
  // Checking one action of a group releases the others.
  if (value && groupIndex_ != 0) {
    for (int i = 0; i < list_.Count(); ++i) {
      Action& other = list_.At(i);
      if (&other != this && other.groupIndex_ == groupIndex_ && other.checked_) {
        other.checked_ = false;
        other.Changed();
      }
    }
  }
  return *this;
}

bool Action::Execute() {
  if (!enabled_ || !visible_) return false;
  if (autoCheck_) {
    // In a group a toggle only checks; the others release.
    SetChecked(groupIndex_ != 0 ? true : !checked_);
  }
  if (OnExecute) OnExecute(*this);
  return true;
}

ActionList::ActionList() = default;
ActionList::~ActionList() = default;

Action& ActionList::Add(const std::string& name) {
  // Names compare exactly, case included; the check runs before anything is stored.
  if (name.empty() || Find(name)) throw std::invalid_argument("duplicate or empty action name: " + name);
  // Actions are held by unique_ptr, so references returned here stay valid as more are added.
  actions_.push_back(std::unique_ptr<Action>(new Action(*this, name)));
  return *actions_.back();
}

Action* ActionList::Find(const std::string& name) {
  for (auto& a : actions_)
    if (a->Name() == name) return a.get();
  return nullptr;
}

bool ActionList::Execute(const std::string& name) {
  Action* action = Find(name);
  return action && action->Execute();
}

int ActionList::Listen(std::function<void(Action&)> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  // Ids count up from 1, so a removed id is not handed out again.
  return nextListener_++;
}

// An unknown id does nothing; only the first listener with the id is removed.
void ActionList::Unlisten(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
}

void ActionList::Notify(Action& action) {
  // A listener may add or remove listeners; walk a copy.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener(action);
}

}  // namespace lumora::ui
