#include "engine/components/molvex_session_list.h"

#include <cstdlib>
#include <mutex>

#include "engine/components/component_texts.h"
#include "engine/components/molvex_session.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"

namespace molvex {

TMolvexSessionList::TMolvexSessionList() = default;

// Only the default session is the list's own; the others belong to their
// owners and stay usable as inactive objects.
TMolvexSessionList::~TMolvexSessionList() {
  DeactivateAll();
  TMolvexSession* own = default_;
  default_ = nullptr;
  delete own;
}

TMolvexSession* TMolvexSessionList::FindSession(std::string_view name) {
  TEngineLockGuard guard(listLock_);
  if (name.empty()) return default_;
  for (TMolvexSession* session : list_) {
    if (SameNameText(session->SessionName(), name)) return session;
  }
  return nullptr;
}

TMolvexSession& TMolvexSessionList::GetSession(std::string_view name) {
  TMolvexSession* session = FindSession(name);
  if (!session) lumora::DatabaseErrorFmt(SInvalidSessionName, {name});
  return *session;
}

int TMolvexSessionList::Count() {
  TEngineLockGuard guard(listLock_);
  return static_cast<int>(list_.size());
}

TMolvexSession* TMolvexSessionList::Item(int index) {
  TEngineLockGuard guard(listLock_);
  return list_.at(index);
}

std::vector<TMolvexSession*> TMolvexSessionList::Snapshot() {
  TEngineLockGuard guard(listLock_);
  return list_;
}

int TMolvexSessionList::TakeAutoSessionNumber() {
  std::size_t n = 0;
  while (n < autoNumbers_.size() && autoNumbers_[n]) ++n;
  if (n == autoNumbers_.size()) autoNumbers_.push_back(false);
  autoNumbers_[n] = true;
  return static_cast<int>(n);
}

void TMolvexSessionList::ReleaseAutoSessionNumber(int number) {
  if (number >= 0 && static_cast<std::size_t>(number) < autoNumbers_.size()) autoNumbers_[number] = false;
}

void TMolvexSessionList::DeactivateAll() {
  if (default_) default_->SetActive(false);
}

bool TMolvexSessionList::Add(TMolvexSession* session) {
  TEngineLockGuard guard(listLock_);
  bool first = list_.empty() && default_ == nullptr;
  list_.push_back(session);
  if (first) default_ = session;
  return first;
}

void TMolvexSessionList::Remove(TMolvexSession* session) {
  TEngineLockGuard guard(listLock_);
  std::erase(list_, session);
  if (default_ == session) default_ = nullptr;
}

namespace {

// Made on first use and never destroyed by the static destructors: the
// sessions are deactivated by an exit handler registered when the engine
// first starts (EnsureSessionExitHandler), which runs before the statics
// that the engine made up to then go.
TMolvexSessionList& SessionListInstance() {
  static TMolvexSessionList* list = new TMolvexSessionList;
  return *list;
}

}  // namespace

TMolvexSessionList& Sessions() {
  TMolvexSessionList& list = SessionListInstance();
  // The session "Default" is made with the list, before any other session
  // can be added, so that it is the first one and the default.
  static const bool made = [&list] {
    list.Add(new TMolvexSession(TMolvexSession::TDefaultSessionTag{}));
    return true;
  }();
  (void)made;
  return list;
}

TMolvexSession& DefaultSession() {
  TMolvexSession* session = Sessions().FindSession("");
  if (!session) lumora::DatabaseErrorFmt(SInvalidSessionName, {"Default"});
  return *session;
}

// Registered once, when the default session first starts the engine: at
// exit every session is deactivated (tables closed, buffers written) while
// the engine's state still exists.
void EnsureSessionExitHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] { SessionListInstance().DeactivateAll(); });
  });
}

}  // namespace molvex
