/*
 * Routes the table's data events to an updater pointer that the table does not own. The pointer is
 * cleared through free notification when the updater is destroyed. LiveUpdater returns null while
 * the pointer is unset or UpdatesEnabled is false, and each hook then does only the inherited
 * work.
 */
#include "fulltext/update/kx_molvex_table.h"

#include <utility>

#include "fulltext/update/kx_update.h"

namespace lumora::fulltext {

TkxMolvexTable::TkxMolvexTable(lumora::TComponent* AOwner) : molvex::TMolvexTable(AOwner) {}

TkxMolvexTable::~TkxMolvexTable() { BeginDestroy(); }

int TkxMolvexTable::RequestUpdater(TkxBaseUpdate*& updater, lumora::TNotifyEvent refresh) {
  // A second request while AfterUpdate is already set is refused, so only one refresh handler is
  // installed at a time.
  if (AfterUpdate) return 0;
  updater = updater_;
  AfterUpdate = std::move(refresh);
  return 1;
}

void TkxMolvexTable::SetUpdater(TkxBaseUpdate* updater) {
  if (updater_ == updater) return;
  // The previous updater stops notifying this table; the new one reports its own destruction
  // through Notification.
  if (updater_) RemoveFreeNotification(updater_);
  updater_ = updater;
  if (updater_) updater_->FreeNotification(this);
}

void TkxMolvexTable::Notification(lumora::TComponent* AComponent, lumora::TOperation Operation) {
  molvex::TMolvexTable::Notification(AComponent, Operation);
  if (Operation == lumora::TOperation::opRemove && AComponent == updater_) updater_ = nullptr;
}

void TkxMolvexTable::DoBeforeInsert() {
  if (TkxBaseUpdate* u = LiveUpdater()) u->PrepareInsert();
  molvex::TMolvexTable::DoBeforeInsert();
}

void TkxMolvexTable::DoBeforeEdit() {
  if (TkxBaseUpdate* u = LiveUpdater()) u->PrepareEdit();
  molvex::TMolvexTable::DoBeforeEdit();
}

void TkxMolvexTable::DoBeforeDelete() {
  if (TkxBaseUpdate* u = LiveUpdater()) u->PrepareDelete();
  molvex::TMolvexTable::DoBeforeDelete();
}

void TkxMolvexTable::DoAfterPost() {
  molvex::TMolvexTable::DoAfterPost();
  if (TkxBaseUpdate* u = LiveUpdater()) {
    u->RecordPosted();
    if (AfterUpdate) AfterUpdate(this);
  }
}

void TkxMolvexTable::DoAfterDelete() {
  molvex::TMolvexTable::DoAfterDelete();
  if (TkxBaseUpdate* u = LiveUpdater()) {
    u->RecordDeleted();
    if (AfterUpdate) AfterUpdate(this);
  }
}

void TkxMolvexTable::DoAfterCancel() {
  molvex::TMolvexTable::DoAfterCancel();
  if (TkxBaseUpdate* u = LiveUpdater()) u->ChangeCancelled();
}

}  // namespace lumora::fulltext
