#pragma once
// TkxMolvexTable: the table on which the application edits indexed
// records; it tells its updater of every insert, edit and delete.
//
// | table event   | updater operation          | timing                          |
// |---------------|----------------------------|---------------------------------|
// | before insert | PrepareInsert              | before the inherited handling   |
// | before edit   | PrepareEdit                | before the inherited handling   |
// | before delete | PrepareDelete              | before the inherited handling   |
// | after post    | RecordPosted, AfterUpdate  | after the inherited handling    |
// | after delete  | RecordDeleted, AfterUpdate | after the inherited handling    |
// | after cancel  | ChangeCancelled            | after the inherited handling    |
//
// Each only while Updater is assigned and UpdatesEnabled is true.

#include "engine/components/molvex_table.h"
#include "platform/data/object.h"

namespace lumora::fulltext {

class TkxBaseUpdate;

class TkxMolvexTable : public molvex::TMolvexTable {
 public:
  explicit TkxMolvexTable(lumora::TComponent* AOwner = nullptr);
  ~TkxMolvexTable() override;

  TkxBaseUpdate* Updater() const { return updater_; }
  void SetUpdater(TkxBaseUpdate* updater);
  bool UpdatesEnabled = true;
  lumora::TNotifyEvent AfterUpdate;
  // The request of an update statistics window for the table's updater:
  // while AfterUpdate is free, hands over Updater, installs refresh as
  // AfterUpdate and answers 1; otherwise answers 0 and changes nothing.
  int RequestUpdater(TkxBaseUpdate*& updater, lumora::TNotifyEvent refresh);

 protected:
  void DoBeforeInsert() override;
  void DoBeforeEdit() override;
  void DoBeforeDelete() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void DoAfterCancel() override;
  void Notification(lumora::TComponent* AComponent, lumora::TOperation Operation) override;

 private:
  TkxBaseUpdate* LiveUpdater() const { return updater_ != nullptr && UpdatesEnabled ? updater_ : nullptr; }

  TkxBaseUpdate* updater_ = nullptr;
};

}  // namespace lumora::fulltext
