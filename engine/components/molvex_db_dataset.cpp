/*
 * Reference-counts a dataset's use of its database through a set of flag bits. The first bit set
 * settles the session, opens the database through it and registers the dataset. Clearing the last
 * bit unregisters the dataset and hands the database back through CloseDatabase. OpenCursor and
 * CloseCursor tie the open and field-list bits to the cursor's life, and TDBFlagGuard ties any bit
 * to a scope. The destructor closes the dataset, destroys the cursor and clears every bit left,
 * swallowing errors so teardown always finishes.
 */
#include "engine/components/molvex_db_dataset.h"

#include "engine/components/component_texts.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/support/path_utils.h"
#include "platform/data/app_exception.h"
#include "platform/data/db_consts.h"

namespace molvex {

TMolvexDBDataSet::TMolvexDBDataSet(lumora::TComponent* AOwner) : TMolvexDataSet(AOwner) {
  // Only an existing auto-session of the owner gives a name; otherwise the name stays empty until
  // set.
  if (TMolvexSession* session = TMolvexSession::AutoSessionOf(AOwner)) sessionName_ = session->SessionName();
}

TMolvexDBDataSet::~TMolvexDBDataSet() {
  BeginDestroy();
  try {
    Close();
  } catch (...) {
  }
  DestroyCursor();
  // Whatever flag is left goes, so the database is handed back.
  for (int flag = 0; flag < static_cast<int>(flags_.size()); ++flag) {
    try {
      SetDBFlag(flag, false);
    } catch (...) {
    }
  }
}

TDBFlagGuard::~TDBFlagGuard() {
  try {
    dataset_.SetDBFlag(flag_, false);
  } catch (...) {
    // The destructor must not let the error escape, so it goes to the application handler instead.
    lumora::HandleApplicationException(std::current_exception());
  }
}

void TMolvexDBDataSet::SetDatabaseName(const std::string& value) {
  std::string name = NormalizePathDelimiters(value);
  // While loading, the name is stored without the inactive and open-database checks and without a
  // property-change event.
  if (Loading()) {
    databaseName_ = name;
    DatabaseNameChanged();
    return;
  }
  // The comparison runs after normalizing, so "a\b" over "a/b" counts as no change.
  if (name == databaseName_) return;
  CheckInactive();
  DatabaseNameChanging();
  if (database_) lumora::DatabaseError(SDatabaseOpen);
  databaseName_ = name;
  DatabaseNameChanged();
  DataEvent(lumora::TDataEvent::dePropertyChange, 0);
}

void TMolvexDBDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  sessionName_ = name;
  DataEvent(lumora::TDataEvent::dePropertyChange, 0);
}

TMolvexSession& TMolvexDBDataSet::GetDBSession() const {
  if (database_ && database_->Session()) return *database_->Session();
  // With no registered database and no session of that name, the default session answers.
  if (TMolvexSession* session = Sessions().FindSession(sessionName_)) return *session;
  return DefaultSession();
}

void TMolvexDBDataSet::SettleSession() {
  // Runs only when both names are set and the named session exists but has no database of that
  // name for this owner. Example: database "x" owned by the form, created while its session did
  // not yet exist, sits in the default session; BindSession moves it to its named session, which
  // is then opened.
  if (sessionName_.empty() || databaseName_.empty()) return;
  TMolvexSession* named = Sessions().FindSession(sessionName_);
  if (!named || named->FindDatabase(databaseName_, Owner())) return;
  TMolvexSession& fallback = DefaultSession();
  if (&fallback == named) return;
  TMolvexDatabase* database = fallback.FindDatabase(databaseName_, Owner());
  if (!database || database->Owner() != Owner()) return;
  // A database of this owner that was bound before its own session
  // existed: it goes to the session its SessionName names.
  database->BindSession();
  if (database->Session() != &fallback) database->Session()->Open();
}

void TMolvexDBDataSet::SetDBFlag(int flag, bool on) {
  const auto bit = static_cast<std::size_t>(flag);
  if (on) {
    if (flags_.test(bit)) return;
    // The database is opened only for the first bit. If opening fails, no bit is set and database_
    // stays null.
    if (flags_.none()) {
      SettleSession();
      TMolvexSession& session = Sessions().GetSession(sessionName_);
      TMolvexDatabase* database = session.OpenDatabase(databaseName_, Owner());
      database->RegisterDataSet(this);
      database_ = database;
    }
    flags_.set(bit);
    return;
  }
  if (!flags_.test(bit)) return;
  flags_.reset(bit);
  // database_ is cleared before unregistering, so Database() already reports none while the
  // database is handed back.
  if (flags_.any() || !database_) return;
  TMolvexDatabase* database = database_;
  database_ = nullptr;
  database->UnregisterDataSet(this);
  if (TMolvexSession* session = database->Session()) session->CloseDatabase(database);
}

void TMolvexDBDataSet::Disconnect() { Close(); }

void TMolvexDBDataSet::OpenCursor(bool infoQuery) {
  // An info query holds the field-list bit instead of the open bit.
  const int flag = infoQuery ? dbfFieldList : dbfOpened;
  SetDBFlag(flag, true);
  try {
    TMolvexDataSet::OpenCursor(infoQuery);
  } catch (...) {
    TMolvexDataSet::CloseCursor();
    SetDBFlag(flag, false);
    throw;
  }
}

void TMolvexDBDataSet::CloseCursor() {
  TMolvexDataSet::CloseCursor();
  // Both bits are cleared, whichever was taken; clearing a bit that is not set does nothing.
  SetDBFlag(dbfOpened, false);
  SetDBFlag(dbfFieldList, false);
}

}  // namespace molvex
