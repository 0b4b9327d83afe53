/*
 * Prepares the walk database for a test: it optionally writes the creation script, copies the user
 * database into Root()/walk, runs the given SQL there, deactivates all sessions, writes the
 * walk.lsl and dbReOpen.txt files, and then points each Services slot at the fixture's own
 * members.
 */
#include "app/core/forms/tests/walk_database_fixture.h"

#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "platform/ui/model/busy_state.h"

namespace lumora::core::testing {

void WalkDatabaseTest::SetUpWalk(const std::string& sql, bool creationScript) {
  if (creationScript) WriteFile("Global/database_create.sql", ReadCreationScript());
  walk_ = Root() + "/walk/walk.lsl";
  CopyUserDatabase(Root() + "/walk", kModuleTestPassword);
  if (!sql.empty()) RunScript(Root() + "/walk", sql);
  molvex::Sessions().DeactivateAll();
  // Both files hold three CRLF-ended lines: the database path, its backup folder under
  // Root()/walk, and 80.
  WriteFile("walk/walk.lsl", walk_ + "\r\n" + Root() + "/walk/backup\r\n80\r\n");
  WriteFile("Global/dbReOpen.txt", walk_ + "\r\n" + Root() + "/walk/backup\r\n80\r\n");
  Services.Dialogs = &Dialogs;
  Services.Forms = &Forms;
  Services.Paths = Paths.get();
  Services.Help = &Help;
  Services.Shell = &Shell;
  Services.Busy = &Busy;
  Services.BusyRule = &ui::DefaultBusyState();
  Services.Registry = &Registry;
}

}  // namespace lumora::core::testing
