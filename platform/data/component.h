#pragma once
// Components: named objects in an ownership tree with notification of
// insertion and removal, and a loading state in place of form streaming.
//
// Ownership: a component created with an owner is freed by it. The owner's
// destructor frees its components last first; a component freed on its own
// leaves its owner's list. Components are made with new when they have an
// owner; a component without owner may live anywhere.
//
// Notification: when a component is inserted into or removed from an
// owner, the owner and every component it owns get Notification(component,
// opInsert or opRemove). A component that holds a pointer to another which
// may be freed first calls FreeNotification on it; when that other one is
// destroyed it sends Notification(other, opRemove), and the holder clears
// its pointer there. Free notification works both ways, so each side hears
// of the other's end.
//
// Destruction: BeginDestroy sends the free notifications, frees the owned
// components and leaves the owner. ~TComponent calls it, but by then the
// derived parts of the object are gone, so a class whose neighbours call
// back into it while they let go (a dataset, a data source) calls
// BeginDestroy first thing in its own destructor; it runs once.
//
// Loading: BeginLoading sets Loading on a component and, recursively, on
// the components it owns; property writers that must not act yet (open a
// dataset, log into a session) only record their value while Loading is
// set. EndLoading clears the flag and calls Loaded on the component, then on
// each owned component in order, so a component's Loaded sees the
// components before it loaded and those after it still loading. Loaded may
// raise; the error propagates like any other.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/object.h"

namespace lumora {

enum class TOperation { opInsert, opRemove };

// Misuse of a component: a bad or duplicate name.
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // The owned component of that name (without regard to case), or none.
  TComponent* FindComponent(std::string_view name) const;

  // Moves a component into this owner (out of its old owner first).
  void InsertComponent(TComponent* component);
  // Takes a component out of this owner without freeing it.
  void RemoveComponent(TComponent* component);

  const std::string& Name() const { return name_; }
  // A name is empty or an identifier (letters, digits, '_', not starting
  // with a digit; bytes from 0x80 count as letters), unique among the
  // owner's components: else EComponentError "'%s' is not a valid
  // component name." or "A component named %s already exists.".
  virtual void SetName(const std::string& name);
  long long Tag = 0;

  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  bool Loading() const { return loading_; }
  bool Destroying() const { return destroying_; }
  void BeginLoading();
  void EndLoading();

 protected:
  // Base: forgets a free notification of a removed component and passes
  // the notification on to every owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Called when loading ends; the base does nothing.
  virtual void Loaded();
  void BeginDestroy();

 private:
  void NotifyOwned(TComponent* component, TOperation operation);
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void LoadedAll();

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  std::string name_;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace lumora
