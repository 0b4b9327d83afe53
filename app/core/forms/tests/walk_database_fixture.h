#pragma once
// The offscreen walks' fixture: a data module test whose user database is
// walk/walk.lsl (the creation script's tables, then the walk's own SQL),
// recorded as the database opened last, and the services a frame needs,
// each one recording what it is asked.

#include <string>
#include <vector>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "platform/sys/help.h"
#include "platform/sys/shell.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/services.h"

namespace lumora::core::testing {

class RecordingHelp : public sys::IHelp {
 public:
  void showTopic(const std::string& topic) override { Topics.push_back(topic); }
  std::vector<std::string> Topics;
};

class WalkDatabaseTest : public DataModuleTest {
 protected:
  // Makes the walk database with sql run on it (nothing when empty), writes
  // its marker and the last-database record, and binds the services. With
  // creationScript the installation's Global/ gets the creation script too.
  void SetUpWalk(const std::string& sql = "", bool creationScript = true);

  std::string walk_;
  ui::Services Services;
  RecordingHelp Help;
  sys::RecordingShell Shell;
  ui::RecordingBusyUi Busy;
};

}  // namespace lumora::core::testing
