/*
 * Keeps the ownership tree and the free-notification links as plain pointer lists: components_ for
 * owned children, owner_ back to the parent, and freeNotifies_, which FreeNotification and
 * RemoveFreeNotification keep symmetric. Insertion and removal go through the owner, which
 * notifies itself and each owned component. Destruction first cuts the links, then frees the
 * children last first, then leaves the owner.
 */
#include "platform/data/component.h"

#include <algorithm>

#include "platform/data/utf8_text.h"

namespace lumora {

namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

// An empty name is allowed and never clashes: FindComponent and the duplicate checks skip it.
bool IsValidComponentName(std::string_view name) {
  if (name.empty()) return true;
  if (!IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!IsNameStart(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void Erase(std::vector<TComponent*>& list, TComponent* component) {
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

// When a derived destructor has already called BeginDestroy, the destroying_ guard makes this call
// do nothing.
TComponent::~TComponent() { BeginDestroy(); }

void TComponent::BeginDestroy() {
  if (destroying_) return;
  destroying_ = true;
  // Each side of a free notification hears of the other's end: tell every
  // listener, and take this component out of their lists first so that a
  // listener freed meanwhile is not told twice.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    Erase(other->freeNotifies_, this);
    other->Notification(this, TOperation::opRemove);
  }
  while (!components_.empty()) {
    // Remove comes before delete, so the child's own BeginDestroy finds owner_ null and does not
    // call back into this half-destroyed owner.
    TComponent* last = components_.back();
    Remove(last);
    delete last;
  }
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameNameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // A name clash throws before the component leaves its old owner, so a failed move changes
  // nothing.
  if (component == nullptr || component->owner_ == this) return;
  if (!component->name_.empty() && FindComponent(component->name_) != nullptr)
    throw EComponentError("A component named " + component->name_ + " already exists.");
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->owner_ != this) return;
  // Notification comes before Remove, so the component is still in components_ and hears of its
  // own removal.
  Notification(component, TOperation::opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  Erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!IsValidComponentName(name))
    throw EComponentError("'" + name + "' is not a valid component name.");
  if (owner_ != nullptr && !name.empty()) {
    // The same != this test lets a component change only the case of its name, since FindComponent
    // ignores case.
    TComponent* same = owner_->FindComponent(name);
    if (same != nullptr && same != this)
      throw EComponentError("A component named " + name + " already exists.");
  }
  name_ = name;
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  Erase(freeNotifies_, component);
  Erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Forgetting the link here keeps either side from later telling a freed component.
  if (Operation == TOperation::opRemove && AComponent != nullptr) RemoveFreeNotification(AComponent);
  NotifyOwned(AComponent, Operation);
}

void TComponent::NotifyOwned(TComponent* component, TOperation operation) {
  // A handler may free components of this owner: walk a copy and skip the
  // ones that have left meanwhile.
  std::vector<TComponent*> owned = components_;
  for (TComponent* c : owned)
    if (std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(component, operation);
}

void TComponent::BeginLoading() {
  loading_ = true;
  for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() { LoadedAll(); }

void TComponent::LoadedAll() {
  // The flag check makes Loaded run once per loading; components never put into loading are
  // walked, but their Loaded is not called.
  if (loading_) {
    loading_ = false;
    Loaded();
  }
  std::vector<TComponent*> owned = components_;
  for (TComponent* c : owned)
    if (std::find(components_.begin(), components_.end(), c) != components_.end()) c->LoadedAll();
}

void TComponent::Loaded() {}

}  // namespace lumora
