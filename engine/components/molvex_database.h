#pragma once
// TMolvexDatabase: one engine database (TDataDirectory) of a session
// component: a directory of table files, the in-memory store "Memory", or
// a database on a server. Datasets name it by DatabaseName, open it when
// they need it and register with it; it closes them when it closes.
//
// States:
//  1. closed: no engine database, use count 0;
//  2. open (Open, SetConnected(true), a dataset that needs it, the
//     session's OpenDatabase): the session bound and active, the engine
//     database held. With HandleShared, an open engine database of another
//     HandleShared component of that name is borrowed: this component takes
//     a reference of its own on it (the engine database's RefCount), so the
//     borrowed database outlives the lender's close;
//  3. closed again (Close, KeepConnection turned off while unused, the
//     session's CloseDatabase or deactivation, destruction): the registered
//     datasets disconnected last first, the engine database's reference
//     given back, the use count 0.
// A failed Open leaves the database closed.
//
// DatabaseName and Directory take "\" as "/"; a name holding "/", "\" or
// ":" is a path, which only a temporary database (made by OpenDatabase)
// may carry. Names compare without regard to case (simple case mapping).
//
// Opening runs under the session lock; Close and the transactions call the
// engine without it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/component.h"

namespace molvex {

class TDataDirectory;
class TMolvexDataSetBinding;
class TMolvexSession;

class TMolvexDatabase : public lumora::TComponent {
 public:
  // Its session: an auto-session of the owner, else the owner when it is a
  // session, else the default session.
  explicit TMolvexDatabase(lumora::TComponent* AOwner = nullptr);
  ~TMolvexDatabase() override;

  // --- Published properties, in their order -----------------------------------
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool Connected() const { return engineDatabase_ != nullptr; }
  void SetConnected(bool value);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& value);
  const std::string& RemoteDatabase() const { return remoteDatabase_; }
  void SetRemoteDatabase(const std::string& value);
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool value) { handleShared_ = value; }
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  lumora::TNotifyEvent BeforeConnect;

  // --- Operations ----------------------------------------------------------------
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  virtual void StartTransaction();
  virtual void Commit(bool ForceFlush);
  virtual void Rollback();
  bool InTransaction() const;

  TMolvexSession* Session() const { return session_; }
  TDataDirectory* EngineDatabase() const { return engineDatabase_; }
  bool Temporary() const { return temporary_; }
  bool Borrowed() const { return borrowed_; }
  int UseCount() const { return useCount_; }

  // The session named by SessionName (GetSession: "Session name %s is not
  // valid." when none), joined when it differs from the current one.
  void BindSession();
  // True while Close disconnects the datasets: a dataset handing the
  // database back meanwhile leaves closing and freeing to the close.
  bool Closing() const { return closing_; }

  // The dataset registry (database-use flags of the dataset base).
  void RegisterDataSet(TMolvexDataSetBinding* dataset);
  void UnregisterDataSet(TMolvexDataSetBinding* dataset);
  int DataSetCount() const { return static_cast<int>(datasets_.size()); }
  TMolvexDataSetBinding* DataSets(int index) const { return datasets_.at(index); }

 protected:
  void Loaded() override;

 private:
  friend class TMolvexSession;

  void DoOpen();
  void DoClose();
  void CheckClosed() const;
  void CheckOpen() const;
  // Another database of the session with that name: an error unless both
  // are HandleShared; an unused temporary one is freed instead.
  void CheckDatabaseName(const std::string& name);
  void MoveToSession(TMolvexSession* session);

  std::vector<TMolvexDataSetBinding*> datasets_;
  bool temporary_ = false;
  bool streamedConnected_ = false;
  bool borrowed_ = false;
  bool closing_ = false;
  int useCount_ = 0;
  TDataDirectory* engineDatabase_ = nullptr;
  TMolvexSession* session_ = nullptr;

  std::string databaseName_;
  std::string directory_;
  std::string remoteDatabase_;
  bool handleShared_ = false;
  bool keepConnection_ = true;
  std::string sessionName_;
};

}  // namespace molvex
