/*
 * Wraps an engine session in a named component. StartSession makes the engine session: the default
 * session starts the engine itself, while any other session first starts the default, then applies
 * its settings and optionally connects to a remote server. StopSession reverses this and closes or
 * frees the session's databases; stopping the default session first stops every other session and
 * finalizes the engine. The session keeps a list of database components. OpenDatabase finds or
 * creates a temporary database and counts each use, and CloseDatabase takes a use back, then
 * closes or deletes the database. An auto-session derives its name from its component name and a
 * number and passes it to the databases and datasets of its owner. The global session list and its
 * lock serialize start, stop and setting changes.
 */
#include "engine/components/molvex_session.h"

#include <algorithm>
#include <exception>

#include "engine/components/component_texts.h"
#include "engine/components/dataset_binding.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/session_prompts.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_startup.h"
#include "engine/storage/remote_session.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"
#include "platform/data/strings.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TComponent;

// --- Construction -------------------------------------------------------------

TComponent* TMolvexSession::CheckOwner(TComponent* owner) {
  // The default session comes first, so that it is the list's first one.
  Sessions();
  // An owner can hold only one auto-session.
  if (AutoSessionOf(owner)) DatabaseError(SAutoSessionExists);
  return owner;
}

TMolvexSession::TMolvexSession(TComponent* AOwner) : TComponent(CheckOwner(AOwner)) {
  // isDefault_ takes what the list's Add returns for this session.
  isDefault_ = Sessions().Add(this);
}

// The default session has no owner and starts named "Default".
TMolvexSession::TMolvexSession(TDefaultSessionTag) : TComponent(nullptr) {
  isDefault_ = true;
  sessionName_ = "Default";
}

TMolvexSession::~TMolvexSession() {
  try {
    // The engine session is stopped before the databases are moved.
    StopSession();
  } catch (...) {
    // A destructor cannot pass the error on; the engine session is gone.
  }
  if (autoSessionNumber_ >= 0) {
    // The auto number goes back to the list under its lock so another session can take it.
    TEngineLockGuard guard(Sessions().SessionLock());
    Sessions().ReleaseAutoSessionNumber(autoSessionNumber_);
    autoSessionNumber_ = -1;
  }
  // Owned databases go with the owned components; the others move to the
  // default session, closed and with an empty SessionName.
  BeginDestroy();
  // The loop works on a copy, since closing and moving databases can change databases_.
  std::vector<TMolvexDatabase*> left = databases_;
  // The default session has no fallback; its databases are only cut loose.
  TMolvexSession* fallback = isDefault_ ? nullptr : Sessions().FindSession("");
  for (TMolvexDatabase* database : left) {
    try {
      database->DoClose();
    } catch (...) {
    }
    database->sessionName_.clear();
    database->session_ = nullptr;
    // The check keeps a database from being moved back into the session being destroyed.
    if (fallback && fallback != this) {
      database->session_ = fallback;
      fallback->AddDatabase(database);
    }
  }
  databases_.clear();
  Sessions().Remove(this);
  // The password bytes are overwritten before the string is freed.
  std::fill(remotePassword_.begin(), remotePassword_.end(), '\0');
}

TMolvexSession* TMolvexSession::AutoSessionOf(const TComponent* owner) {
  if (!owner) return nullptr;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* session = dynamic_cast<TMolvexSession*>(owner->Components(i));
    // The first component flagged as auto-named is the answer.
    if (session && session->autoSessionName_) return session;
  }
  return nullptr;
}

std::string TMolvexSession::EngineVersion() const { return kComponentEngineVersion; }

// --- Activation -----------------------------------------------------------------

void TMolvexSession::SetActive(bool value) {
  if (Loading()) {
    // The value is applied in Loaded, after all properties have been read.
    streamedActive_ = value;
    return;
  }
  if (value) {
    StartSession();
  } else {
    StopSession();
  }
}

void TMolvexSession::StartSession() {
  TEngineLockGuard guard(Sessions().SessionLock());
  // Starting an active session does nothing.
  if (engineSession_) return;
  // The handler runs before the name check, so it can still set the name.
  if (OnStartup) OnStartup(this);
  if (sessionName_.empty()) DatabaseError(SSessionNameMissing);
  TDataSession* made = nullptr;
  if (isDefault_) {
    InitializeEngine();
    made = DefaultEngineSession();
    EnsureSessionExitHandler();
  } else {
    // Starting the default first also starts the engine; if it is already active, it returns at
    // once.
    DefaultSession().StartSession();
    CreateEngineSession(made, 0);
  }
  engineSession_ = made;
  try {
    ApplySettings();
    if (sessionType_ == stRemote) {
      StartRemote();
    } else {
      engineSession_->SetRemote(false);
    }
  } catch (...) {
    // A failed setup stops the session again, so no engine session stays half-started; StopSession
    // takes the same lock again while it is held here.
    StopSession();
    throw;
  }
}

// Every setting is pushed in one pass, both at start and after each change to an active session.
void TMolvexSession::ApplySettings() {
  TDataSession& session = *engineSession_;
  session.SetPrivateDirectory(privateDir_);
  session.SetStrictChangeDetection(strictChangeDetection_);
  session.SetForceBufferFlush(forceBufferFlush_);
  session.SetLockRetryCount(lockRetryCount_);
  session.SetLockWaitTime(lockWaitTime_);
  session.SetLockProtocol(lockProtocol_);
  session.SetProgressSteps(progressSteps_);
  session.SetRecordBufferMemory(recordBufferMemory_);
  session.SetMaxRecordBuffers(maxRecordBuffers_);
  session.SetIndexBufferMemory(indexBufferMemory_);
  session.SetBlobBufferMemory(blobBufferMemory_);
  session.SetMaxBlobBuffers(maxBlobBuffers_);
}

void TMolvexSession::StartRemote() {
  TDataSession& session = *engineSession_;
  // Compression is turned off for a LAN connection.
  session.SetCompressionOff(remoteType_ == rtLAN);
  session.SetRemoteHost(remoteHost_);
  session.SetRemoteAddress(remoteAddress_);
  session.SetRemotePort(static_cast<std::uint32_t>(remotePort_));
  session.SetRemoteService(remoteService_);
  session.SetRemoteTrace(remoteTrace_);
  session.SetRemoteUser(remoteUser_);
  session.SetRemotePassword(remotePassword_);
  session.SetRemote(true);
  auto link = std::make_unique<TRemoteSession>(session);
  TRemoteSession& remote = *link;
  // The engine session takes ownership of the link; remote keeps a reference for the calls below.
  session.SetRemoteLink(std::move(link));
  remote.Connect();
  remote.SetTraceCallback([this](std::string_view text) {
    if (OnRemoteTrace) OnRemoteTrace(this, std::string(text));
  });
  remote.SetLoginCallback([this](std::string& user, std::string& password) { return RemoteLogin(user, password); });
  try {
    remote.Login();
    remote.SendSessionParams();
  } catch (...) {
    remote.SetLoginCallback({});
    throw;
  }
  // The login callback lives only through login on both paths, while the trace callback stays
  // until StopSession clears it.
  remote.SetLoginCallback({});
}

void TMolvexSession::StopSession() {
  TEngineLockGuard guard(Sessions().SessionLock());
  if (!engineSession_) return;
  // The first error is kept while the rest of the shutdown goes on, and it is rethrown at the end.
  std::exception_ptr failure;
  if (isDefault_) {
    // The engine stops with the default session: every other active
    // session goes first, the last created first.
    std::vector<TMolvexSession*> all = Sessions().Snapshot();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (*it == this) continue;
      try {
        (*it)->StopSession();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
  }
  // This session's engine session becomes the default one while its databases close.
  SetDefaultEngineSession(engineSession_);
  // Temporary databases are freed, the others closed, last first.
  for (std::size_t i = databases_.size(); i-- > 0;) {
    // The index is checked again because closing or deleting a database can shrink the list.
    if (i >= databases_.size()) continue;
    TMolvexDatabase* database = databases_[i];
    try {
      if (database->temporary_) {
        delete database;
      } else {
        database->DoClose();
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (engineSession_->Remote()) {
    if (auto* remote = dynamic_cast<TRemoteSession*>(engineSession_->RemoteLink())) {
      try {
        remote->Logout();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      remote->SetTraceCallback({});
    }
  }
  if (isDefault_) {
    engineSession_ = nullptr;
    FinalizeEngine();
  } else {
    FreeEngineSession(engineSession_);
    engineSession_ = nullptr;
    TMolvexSession* fallback = Sessions().FindSession("");
    // After a non-default session stops, the default engine session is pointed back at the
    // fallback's, when that one is active.
    if (fallback && fallback->engineSession_) SetDefaultEngineSession(fallback->engineSession_);
  }
  if (failure) std::rethrow_exception(failure);
}

void TMolvexSession::Loaded() {
  TComponent::Loaded();
  // The auto-name is derived only after the component name has been read.
  if (autoSessionName_) RenameAuto();
  if (streamedActive_) SetActive(true);
}

void TMolvexSession::Notification(TComponent* AComponent, lumora::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only insertions of other components with the same owner into an auto-session's owner are
  // handled.
  if (Operation != lumora::TOperation::opInsert || !autoSessionName_ || AComponent == this) return;
  if (AComponent->Owner() != Owner()) return;
  if (auto* database = dynamic_cast<TMolvexDatabase*>(AComponent)) {
    if (database->session_ != this) database->MoveToSession(this);
    database->sessionName_ = sessionName_;
  } else if (auto* dataset = dynamic_cast<TMolvexDataSetBinding*>(AComponent)) {
    // AssignSessionName sets the name without the inactive check that SetSessionName makes.
    dataset->AssignSessionName(sessionName_);
  }
}

// --- Lock -------------------------------------------------------------------------

void TMolvexSession::LockSession() {
  TEngineLock& lock = Sessions().SessionLock();
  lock.Enter();
  // The first lock starts the session if needed and makes its engine session the default. Each
  // LockSession enters the lock once, so each one needs a matching UnlockSession.
  if (lockCount_ == 0) {
    try {
      if (!engineSession_) StartSession();
      SetDefaultEngineSession(engineSession_);
    } catch (...) {
      // On failure the lock is left, so a failed first lock holds nothing.
      lock.Leave();
      throw;
    }
  }
  ++lockCount_;
}

void TMolvexSession::UnlockSession() {
  // An unlock without a lock is ignored.
  if (lockCount_ <= 0) return;
  --lockCount_;
  Sessions().SessionLock().Leave();
}

// --- Property writers ---------------------------------------------------------------

void TMolvexSession::CheckInactive() const {
  if (Active()) DatabaseError(SSessionActive);
}

void TMolvexSession::ChangeSetting(const std::function<void()>& change) {
  // For an inactive session the value is only stored, and it is applied at the next start.
  if (!Active()) {
    change();
    return;
  }
  TEngineLockGuard guard(Sessions().SessionLock());
  change();
  if (engineSession_) ApplySettings();
}

void TMolvexSession::SetForceBufferFlush(bool value) {
  ChangeSetting([&] { forceBufferFlush_ = value; });
}

void TMolvexSession::SetLockRetryCount(std::uint8_t value) {
  ChangeSetting([&] { lockRetryCount_ = value; });
}

void TMolvexSession::SetLockWaitTime(std::uint16_t value) {
  ChangeSetting([&] { lockWaitTime_ = value; });
}

void TMolvexSession::SetLockProtocol(TLockProtocol value) {
  ChangeSetting([&] { lockProtocol_ = value; });
}

void TMolvexSession::SetPrivateDir(const std::string& value) {
  ChangeSetting([&] { privateDir_ = ShortString(value); });
}

void TMolvexSession::SetProgressSteps(std::uint16_t value) {
  // Values above 100 are dropped without an error.
  if (value > 100) return;
  ChangeSetting([&] { progressSteps_ = value; });
}

void TMolvexSession::SetStrictChangeDetection(bool value) {
  ChangeSetting([&] { strictChangeDetection_ = value; });
}

void TMolvexSession::SetRemoteTrace(bool value) {
  ChangeSetting([&] {
    remoteTrace_ = value;
    // The trace setting is not part of ApplySettings, so it is pushed here directly.
    if (engineSession_) engineSession_->SetRemoteTrace(value);
  });
}

void TMolvexSession::SetSessionType(TSessionType value) {
  // The remote settings below also need an inactive session and are read at the next StartRemote.
  CheckInactive();
  sessionType_ = value;
}

void TMolvexSession::SetRemoteType(TRemoteType value) {
  CheckInactive();
  remoteType_ = value;
}

void TMolvexSession::SetRemoteHost(const std::string& value) {
  CheckInactive();
  remoteHost_ = ShortString(value);
}

void TMolvexSession::SetRemoteAddress(const std::string& value) {
  CheckInactive();
  remoteAddress_ = ShortString(value);
}

void TMolvexSession::SetRemotePort(std::int32_t value) {
  CheckInactive();
  remotePort_ = value;
}

void TMolvexSession::SetRemoteService(const std::string& value) {
  CheckInactive();
  remoteService_ = ShortString(value);
}

void TMolvexSession::SetRemoteUser(const std::string& value) {
  CheckInactive();
  remoteUser_ = ShortString(value);
}

void TMolvexSession::SetRemotePassword(const std::string& value) {
  CheckInactive();
  // The old password is overwritten before being replaced.
  std::fill(remotePassword_.begin(), remotePassword_.end(), '\0');
  remotePassword_ = ShortString(value);
}

void TMolvexSession::SetSessionName(const std::string& value) {
  // An auto-session's name changes only through RenameAuto, which sets autoRenaming_.
  if (autoSessionName_ && !autoRenaming_) DatabaseError(SAutoSessionActive);
  CheckInactive();
  std::string name = ShortString(value);
  // An empty name skips the duplicate check, but StartSession refuses it.
  if (!name.empty()) {
    TMolvexSession* other = Sessions().FindSession(name);
    if (other && other != this) DatabaseErrorFmt(SDuplicateSessionName, {name});
  }
  sessionName_ = name;
}

void TMolvexSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  TMolvexSessionList& list = Sessions();
  if (!value) {
    // Turning auto-naming off frees the number and keeps the current name.
    TEngineLockGuard guard(list.SessionLock());
    list.ReleaseAutoSessionNumber(autoSessionNumber_);
    autoSessionNumber_ = -1;
    autoSessionName_ = false;
    return;
  }
  CheckInactive();
  if (const TComponent* owner = Owner()) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* other = owner->Components(i);
      // Refused when the owner holds any other session.
      if (other != this && dynamic_cast<TMolvexSession*>(other)) DatabaseError(SAutoSessionExclusive);
    }
  }
  {
    TEngineLockGuard guard(list.SessionLock());
    autoSessionNumber_ = list.TakeAutoSessionNumber();
  }
  autoSessionName_ = true;
  try {
    RenameAuto();
  } catch (...) {
    // A name that another session holds: no auto-session after all.
    TEngineLockGuard guard(list.SessionLock());
    list.ReleaseAutoSessionNumber(autoSessionNumber_);
    autoSessionNumber_ = -1;
    autoSessionName_ = false;
    throw;
  }
}

void TMolvexSession::SetName(const std::string& name) {
  TComponent::SetName(name);
  if (autoSessionName_) RenameAuto();
}

void TMolvexSession::RenameAuto() {
  autoRenaming_ = true;
  try {
    // Example: a component named "Sess" with number 0 becomes "Sess_1".
    SetSessionName(Name() + "_" + std::to_string(autoSessionNumber_ + 1));
  } catch (...) {
    autoRenaming_ = false;
    throw;
  }
  autoRenaming_ = false;
  const TComponent* owner = Owner();
  if (!owner) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Components(i);
    if (auto* database = dynamic_cast<TMolvexDatabase*>(component)) {
      // Only names that differ are reset; a dataset's SetSessionName needs that dataset to be
      // inactive.
      if (!SameNameText(database->SessionName(), sessionName_)) database->SetSessionName(sessionName_);
    } else if (auto* dataset = dynamic_cast<TMolvexDataSetBinding*>(component)) {
      if (!SameNameText(dataset->GetSessionName(), sessionName_)) dataset->SetSessionName(sessionName_);
    }
  }
}

// --- Databases ----------------------------------------------------------------------

void TMolvexSession::AddDatabase(TMolvexDatabase* database) {
  // Adding a database already in the list does nothing.
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) databases_.push_back(database);
}

void TMolvexSession::RemoveDatabase(TMolvexDatabase* database) { std::erase(databases_, database); }

TMolvexDatabase* TMolvexSession::FindDatabase(std::string_view name) const {
  std::string wanted = NormalizePathDelimiters(name);
  for (TMolvexDatabase* database : databases_) {
    // A database with an empty name is skipped unless it is temporary.
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (SameNameText(database->DatabaseName(), wanted)) return database;
  }
  return nullptr;
}

TMolvexDatabase* TMolvexSession::FindDatabase(std::string_view name, TComponent* owner) const {
  if (owner) {
    std::string wanted = NormalizePathDelimiters(name);
    for (TMolvexDatabase* database : databases_) {
      // A shared-handle database of the same owner wins; otherwise the search falls back to a
      // match by name alone.
      if (database->Owner() == owner && database->HandleShared() &&
          SameNameText(database->DatabaseName(), wanted)) {
        return database;
      }
    }
  }
  return FindDatabase(name);
}

TMolvexDatabase* TMolvexSession::OpenDatabase(const std::string& name, TComponent* owner) {
  TSessionLockGuard guard(*this);
  TMolvexDatabase* database = FindDatabase(name, owner);
  if (database) {
    database->Open();
  } else {
    database = new TMolvexDatabase(this);
    try {
      // Temporary databases are deleted when their last use goes and when the session stops.
      database->temporary_ = true;
      database->SetDatabaseName(name);
      bool remote = engineSession_ && engineSession_->Remote();
      // The memory database name gets no directory, while a remote session gets a remote database
      // name in either case.
      if (!SameNameText(name, kMemoryDatabaseName)) {
        if (remote) {
          database->SetRemoteDatabase(name);
        } else {
          database->SetDirectory(name);
        }
      } else if (remote) {
        database->SetRemoteDatabase(name);
      }
      database->SetKeepConnection(keepConnections_);
      database->Open();
    } catch (...) {
      // A database that fails to open is deleted, and nothing is counted.
      delete database;
      throw;
    }
  }
  // Each OpenDatabase adds one use, which CloseDatabase takes back.
  ++database->useCount_;
  return database;
}

void TMolvexSession::CloseDatabase(TMolvexDatabase* database) {
  if (!database) return;
  if (database->useCount_ > 0) --database->useCount_;
  // The database stays open while it still has uses, keeps its connection, or is already closing.
  if (database->useCount_ > 0 || database->KeepConnection() || database->Closing()) return;
  if (database->Temporary()) {
    // A database already being destroyed is not deleted a second time.
    if (!database->Destroying()) delete database;
  } else {
    database->Close();
  }
}

void TMolvexSession::GetDatabaseNames(lumora::TStrings& list) const {
  std::vector<std::string> names;
  for (TMolvexDatabase* database : databases_) {
    // Path names are left out, so only named databases are listed.
    if (!IsPathName(database->DatabaseName())) names.push_back(database->DatabaseName());
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNameText(a, b) < 0; });
  list.BeginUpdate();
  list.Clear();
  for (const std::string& name : names) list.Add(name);
  list.EndUpdate();
}

void TMolvexSession::GetTableNames(const std::string& databaseName, lumora::TStrings& list) {
  list.BeginUpdate();
  try {
    list.Clear();
    TMolvexDatabase* database = OpenDatabase(databaseName);
    try {
      std::vector<std::string> names;
      database->EngineDatabase()->GetTableNames(names);
      for (const std::string& name : names) list.Add(name);
    } catch (...) {
      CloseDatabase(database);
      throw;
    }
    // The database is closed again on both paths, and EndUpdate runs on both paths.
    CloseDatabase(database);
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

// --- Passwords and logins -------------------------------------------------------------

void TMolvexSession::AddPassword(const std::string& password) {
  TSessionLockGuard guard(*this);
  engineSession_->AddPassword(ShortString(password));
}

void TMolvexSession::RemovePassword(const std::string& password) {
  TSessionLockGuard guard(*this);
  engineSession_->RemovePassword(ShortString(password));
}

void TMolvexSession::RemoveAllPasswords() {
  TSessionLockGuard guard(*this);
  engineSession_->RemoveAllPasswords();
}

bool TMolvexSession::GetPassword() {
  if (OnPassword) {
    bool go = false;
    // The handler decides alone; go starts as false.
    OnPassword(this, go);
    return go;
  }
  TMolvexPasswordPrompt* prompt = PasswordPrompt();
  // With no handler and no prompt, the answer is false.
  return prompt && prompt->Execute(*this);
}

bool TMolvexSession::RemoteLogin(std::string& userName, std::string& password) {
  bool go = false;
  if (OnRemoteLogin) {
    // A handler's answer starts as true.
    go = true;
    OnRemoteLogin(this, userName, password, go);
  } else if (TMolvexLoginPrompt* prompt = LoginPrompt()) {
    go = prompt->Execute(userName, password);
  }
  // Both values are cut to kShortStringMax in every case, even when the login is refused.
  Utf8Truncate(userName, kShortStringMax);
  Utf8Truncate(password, kShortStringMax);
  return go;
}

}  // namespace molvex
