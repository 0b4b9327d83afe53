#pragma once
// TMolvexDBDataSet: a TMolvexDataSet bound to a database component by
// DatabaseName and SessionName.
//
// Database-use flags: 0 dataset open, 1 query prepared, 3 table operation,
// 4 reading field definitions, 5 index operation. The first flag set
// settles the session, opens the database through the session
// (OpenDatabase with the dataset's owner) and registers the dataset with
// it; clearing the last one unregisters and hands the database back
// (CloseDatabase). Every operation that needs the database holds its flag
// through a TDBFlagGuard, so a failing operation never leaves the
// database open. A database that closes disconnects (closes) its
// registered datasets.
//
// DatabaseName takes "\" as "/".

#include <bitset>
#include <string>

#include "engine/components/dataset_binding.h"
#include "engine/components/molvex_dataset.h"

namespace molvex {

class TMolvexDatabase;
class TMolvexSession;

enum TDBFlag : int { dbfOpened = 0, dbfPrepared = 1, dbfExecute = 3, dbfFieldList = 4, dbfIndexList = 5 };

class TMolvexDBDataSet : public TMolvexDataSet, public TMolvexDataSetBinding {
 public:
  // A dataset made on the owner of an auto-session takes its name.
  explicit TMolvexDBDataSet(lumora::TComponent* AOwner = nullptr);
  ~TMolvexDBDataSet() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }

  // The registered database's session, else the session named by
  // SessionName, else the default session.
  TMolvexSession& GetDBSession() const;
  // The database the dataset is registered with (none while no flag is
  // set).
  TMolvexDatabase* Database() const { return database_; }
  bool DBFlag(int flag) const { return flags_.test(static_cast<std::size_t>(flag)); }
  bool AnyDBFlag() const { return flags_.any(); }
  virtual void SetDBFlag(int flag, bool on);

  // --- TMolvexDataSetBinding ---------------------------------------------------
  void Disconnect() override;
  const std::string& GetSessionName() const override { return sessionName_; }
  // The dataset must be inactive.
  void SetSessionName(const std::string& name) override;
  void AssignSessionName(const std::string& name) override { sessionName_ = name; }

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  // The name is about to change on an inactive dataset (a query lets go
  // of its statement).
  virtual void DatabaseNameChanging() {}
  // The name was set (tables keep their in-memory mark from it).
  virtual void DatabaseNameChanged() {}

 private:
  void SettleSession();

  std::bitset<16> flags_;
  TMolvexDatabase* database_ = nullptr;
  std::string databaseName_;
  std::string sessionName_;
};

// Holds a database-use flag for a scope.
class TDBFlagGuard {
 public:
  TDBFlagGuard(TMolvexDBDataSet& dataset, int flag) : dataset_(dataset), flag_(flag) { dataset_.SetDBFlag(flag_, true); }
  ~TDBFlagGuard();
  TDBFlagGuard(const TDBFlagGuard&) = delete;
  TDBFlagGuard& operator=(const TDBFlagGuard&) = delete;

 private:
  TMolvexDBDataSet& dataset_;
  int flag_;
};

}  // namespace molvex
