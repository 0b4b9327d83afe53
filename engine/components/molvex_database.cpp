/*
 * Implements TMolvexDatabase, the component that opens an engine directory database under one
 * TMolvexSession and keeps the datasets using it. Its name must be unique in the session unless
 * both databases share a handle; an unused temporary namesake is deleted instead. Opening binds
 * the session by name, checks the name and either borrows another shared database's engine handle
 * or opens its own; closing disconnects every registered dataset and then closes the handle. The
 * name, directory, remote-name and session writers refuse an open database except while loading.
 */
#include "engine/components/molvex_database.h"

#include <algorithm>
#include <exception>

#include "engine/components/component_texts.h"
#include "engine/components/dataset_binding.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TComponent;

namespace {

// A name or directory as the components keep it: "\" as "/", at most 255
// bytes.
std::string PathText(const std::string& value) { return ShortString(NormalizePathDelimiters(value)); }

// A server's database name keeps the server's form: "/" as "\", trimmed,
// without trailing "\".
std::string RemoteDatabaseText(const std::string& value) {
  std::string text = value;
  std::replace(text.begin(), text.end(), '/', '\\');
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  while (end > begin && text[end - 1] == '\\') --end;
  // Spaces are trimmed before the trailing backslashes, so " data/main/ " becomes "data\main",
  // while a space between two trailing backslashes stays.
  return ShortString(std::string_view(text).substr(begin, end - begin));
}

}  // namespace

TMolvexDatabase::TMolvexDatabase(TComponent* AOwner) : TComponent(AOwner) {
  // The session is the owner's auto-session if AutoSessionOf finds one, else the owner itself when
  // it is a session, else the default session; the database joins its list at once.
  TMolvexSession* session = TMolvexSession::AutoSessionOf(AOwner);
  if (!session) session = dynamic_cast<TMolvexSession*>(AOwner);
  if (!session) session = &DefaultSession();
  session_ = session;
  sessionName_ = session->SessionName();
  session->AddDatabase(this);
}

TMolvexDatabase::~TMolvexDatabase() {
  // BeginDestroy comes first so Destroying() is true while closing, and CheckDatabaseName in
  // another database will not delete this one mid-destruction.
  BeginDestroy();
  try {
    DoClose();
  } catch (...) {
    // A destructor cannot pass the error on; the database is let go.
  }
  if (session_) session_->RemoveDatabase(this);
  session_ = nullptr;
}

std::string TMolvexDatabase::EngineVersion() const { return kComponentEngineVersion; }

void TMolvexDatabase::SetConnected(bool value) {
  // While loading, the value waits in streamedConnected_ for Loaded, so opening happens only once
  // the other properties are in place.
  if (Loading()) {
    streamedConnected_ = value;
    return;
  }
  if (value) {
    DoOpen();
  } else {
    DoClose();
  }
}

void TMolvexDatabase::Loaded() {
  TComponent::Loaded();
  if (streamedConnected_) {
    SetConnected(true);
  } else {
    // A database that is not opened still moves to the session its streamed SessionName names.
    BindSession();
  }
}

void TMolvexDatabase::CheckClosed() const {
  if (Connected()) DatabaseError(SDatabaseOpen);
}

void TMolvexDatabase::CheckOpen() const {
  if (!Connected()) DatabaseError(SDatabaseClosed);
}

void TMolvexDatabase::MoveToSession(TMolvexSession* session) {
  if (session == session_) return;
  if (session_) session_->RemoveDatabase(this);
  session_ = session;
  if (session_) session_->AddDatabase(this);
}

void TMolvexDatabase::BindSession() {
  TMolvexSession& session = Sessions().GetSession(sessionName_);
  MoveToSession(&session);
}

void TMolvexDatabase::CheckDatabaseName(const std::string& name) {
  if (name.empty() || !session_) return;
  bool again = true;
  while (again) {
    again = false;
    // A copy, since deleting a database removes it from the session's list; after a deletion the
    // scan starts again on a fresh copy.
    std::vector<TMolvexDatabase*> others = session_->databases_;
    for (TMolvexDatabase* other : others) {
      if (other == this || !SameNameText(other->databaseName_, name)) continue;
      if (handleShared_ && other->handleShared_) continue;
      if (other->temporary_ && other->useCount_ == 0 && !other->Destroying()) {
        // An unused database the session made for a dataset gives way.
        delete other;
        again = true;
        break;
      }
      DatabaseErrorFmt(SDuplicateDatabaseName, {name});
    }
  }
}

void TMolvexDatabase::DoOpen() {
  if (engineDatabase_) return;
  // BeforeConnect runs before the name check, so a handler may still set DatabaseName; a temporary
  // database may open with none.
  if (BeforeConnect) BeforeConnect(this);
  if (databaseName_.empty() && !temporary_) DatabaseError(SDatabaseNameMissing);
  try {
    BindSession();
    CheckDatabaseName(databaseName_);
  } catch (...) {
    // A failed bind or a duplicate name leaves the database without a name.
    databaseName_.clear();
    throw;
  }
  session_->SetActive(true);
  // A shared-handle database borrows the engine handle of another open shared-handle database of
  // the same name instead of opening a second one.
  if (handleShared_) {
    for (TMolvexDatabase* other : session_->databases_) {
      if (other == this || !other->handleShared_ || !other->engineDatabase_) continue;
      if (!SameNameText(other->databaseName_, databaseName_)) continue;
      // Borrowed with a reference of its own, released on close: the
      // lender may close first.
      engineDatabase_ = other->engineDatabase_;
      engineDatabase_->IncRef();
      borrowed_ = true;
      return;
    }
  }
  TSessionLockGuard guard(*session_);
  TDataSession& engine = *session_->EngineSession();
  // A remote engine session opens by remoteDatabase_; a local one passes databaseName_, or an
  // empty name when it is a path, together with directory_.
  if (engine.Remote()) {
    engineDatabase_ = engine.OpenDirectory(remoteDatabase_, "", false);
  } else {
    engineDatabase_ = engine.OpenDirectory(IsPathName(databaseName_) ? std::string() : databaseName_, directory_,
                                           false);
  }
}

void TMolvexDatabase::DoClose() {
  if (!engineDatabase_) return;
  std::exception_ptr failure;
  closing_ = true;
  while (!datasets_.empty()) {
    TMolvexDataSetBinding* dataset = datasets_.back();
    try {
      dataset->Disconnect();
    } catch (...) {
      // Only the first failure is kept; it is rethrown after the engine handle is closed, so a
      // failing dataset does not leave the database open.
      if (!failure) failure = std::current_exception();
    }
    // A dataset that did not unregister is let go here, so the loop ends.
    if (!datasets_.empty() && datasets_.back() == dataset) datasets_.pop_back();
  }
  closing_ = false;
  TDataDirectory* database = engineDatabase_;
  // Cleared before CloseDirectory, so the component reads as closed even if that call raises, and
  // a second DoClose returns at once.
  engineDatabase_ = nullptr;
  borrowed_ = false;
  useCount_ = 0;
  if (session_ && session_->EngineSession()) session_->EngineSession()->CloseDirectory(database, false);
  if (failure) std::rethrow_exception(failure);
}

// --- Property writers -----------------------------------------------------------------

void TMolvexDatabase::SetDatabaseName(const std::string& value) {
  std::string name = PathText(value);
  if (Loading()) {
    databaseName_ = name;
    return;
  }
  if (name == databaseName_) return;
  CheckClosed();
  // A path-like name is rejected unless the database is temporary; the duplicate check runs before
  // the name is stored.
  if (!name.empty() && IsPathName(name) && !temporary_) DatabaseErrorFmt(SInvalidDatabaseName, {name});
  CheckDatabaseName(name);
  databaseName_ = name;
}

void TMolvexDatabase::SetDirectory(const std::string& value) {
  std::string directory = PathText(value);
  // An unchanged value returns before CheckClosed, so writing the same directory on an open
  // database is allowed.
  if (directory == directory_) return;
  if (!Loading()) CheckClosed();
  directory_ = directory;
}

void TMolvexDatabase::SetRemoteDatabase(const std::string& value) {
  std::string name = RemoteDatabaseText(value);
  if (name == remoteDatabase_) return;
  if (!Loading()) CheckClosed();
  remoteDatabase_ = name;
}

void TMolvexDatabase::SetKeepConnection(bool value) {
  if (value == keepConnection_) return;
  keepConnection_ = value;
  // Turning KeepConnection off while the use count is zero closes the database at once.
  if (!value && useCount_ == 0 && !Loading()) Close();
}

void TMolvexDatabase::SetSessionName(const std::string& value) {
  if (Loading()) {
    sessionName_ = value;
    return;
  }
  // Unlike the directory writer, the closed check comes before the equality test, so even the same
  // name raises on an open database.
  CheckClosed();
  if (value == sessionName_) return;
  sessionName_ = value;
  // A name that no session holds leaves the database where it is; Open
  // then reports it.
  if (TMolvexSession* session = Sessions().FindSession(value)) MoveToSession(session);
}

// --- Transactions ----------------------------------------------------------------------

void TMolvexDatabase::StartTransaction() {
  CheckOpen();
  // Nested transactions are refused; Commit and Rollback likewise refuse when none is active.
  if (engineDatabase_->InTransaction()) DatabaseErrorFmt(SInTransaction, {databaseName_});
  engineDatabase_->StartTransaction(false);
}

void TMolvexDatabase::Commit(bool ForceFlush) {
  CheckOpen();
  if (!engineDatabase_->InTransaction()) DatabaseErrorFmt(SNotInTransaction, {databaseName_});
  engineDatabase_->Commit(true, ForceFlush, false);
}

void TMolvexDatabase::Rollback() {
  CheckOpen();
  if (!engineDatabase_->InTransaction()) DatabaseErrorFmt(SNotInTransaction, {databaseName_});
  engineDatabase_->Rollback(false);
}

bool TMolvexDatabase::InTransaction() const { return engineDatabase_ && engineDatabase_->InTransaction(); }

// --- Datasets ------------------------------------------------------------------------------

void TMolvexDatabase::RegisterDataSet(TMolvexDataSetBinding* dataset) {
  // Registering twice keeps one entry, so one unregister removes it.
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) datasets_.push_back(dataset);
}

void TMolvexDatabase::UnregisterDataSet(TMolvexDataSetBinding* dataset) { std::erase(datasets_, dataset); }

}  // namespace molvex
