/*
 * Tests how a TMolvexSession supplies passwords for an encrypted table and credentials for a
 * remote login. EncryptedTable creates a table with a password and opens a cursor whose password
 * callback asks the session. The session runs OnPassword when it is set, and otherwise shows the
 * registered prompt, here ScriptedPasswordPrompt, which drives a TMolvexPasswordDialogController
 * by script. The controller tests check which buttons the edit text enables and what Add, Remove,
 * RemoveAll and OK do to the session's password list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/password_dialog_controller.h"
#include "engine/components/session_prompts.h"
#include "engine/components/tests/components_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"

namespace molvex {
namespace {

using lumora::testing::RaisedCode;
using testing::ComponentsTest;
using Result = TMolvexPasswordDialogController::TResult;

using PasswordTest = ComponentsTest;

constexpr const char* kSecret = "s3cret";

// The password dialog answered by a script of its own over the controller.
class ScriptedPasswordPrompt : public TMolvexPasswordPrompt {
 public:
  explicit ScriptedPasswordPrompt(std::function<void(TMolvexPasswordDialogController&)> script)
      : script_(std::move(script)) {}
  // Each showing is counted, the script runs on a fresh controller for the session, and the result
  // is true only if the script ended in OK.
  bool Execute(TMolvexSession& session) override {
    ++Shown;
    TMolvexPasswordDialogController dialog(session);
    script_(dialog);
    return dialog.Result() == Result::OK;
  }
  int Shown = 0;

 private:
  std::function<void(TMolvexPasswordDialogController&)> script_;
};

class ScriptedLoginPrompt : public TMolvexLoginPrompt {
 public:
  // Answers with a 300-character password, more than RemoteLogin passes back.
  bool Execute(std::string& userName, std::string& password) override {
    userName = "ada";
    password = std::string(300, 'p');
    return true;
  }
};

// An encrypted table "vault" in a directory, and a cursor on it through a
// database of the session that asks the session for missing passwords.
struct EncryptedTable {
  EncryptedTable() {
    molvex::TTableCreateParams params = lumora::testing::CursorTableParams();
    params.Encrypted = true;
    params.Password = kSecret;
    Bench.CreateTable("vault", params, 3);
  }
  // Opens the table through session; the cursor stays open on success.
  void Open(TMolvexSession& session) {
    // Drops any cursor left from an earlier call before the database is opened again.
    Cursor.reset();
    Database = session.OpenDatabase(Bench.Dir.path().string());
    Cursor = std::make_unique<TDataCursor>(Database->EngineDatabase());
    Cursor->SetTableName("vault");
    Cursor->SetPasswordCallback([&session](TDataCursor*) { return session.GetPassword(); });
    Cursor->Open();
  }
  lumora::testing::TCursorBench Bench;
  TMolvexDatabase* Database = nullptr;
  std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(PasswordTest, WithoutHandlerOrAnswerTheOpenFailsWithThePasswordError) {
  // The session outlives the cursor on its database.
  TMolvexSession session;
  session.SetSessionName("NoAnswer");
  EncryptedTable table;
  EXPECT_FALSE(session.GetPassword());
  // With neither a handler nor a prompt, GetPassword returns false and Open fails with code 10498.
  EXPECT_EQ(RaisedCode([&] { table.Open(session); }), 10498);

  // The dialog cancelled, even after an Add of a wrong password.
  ScriptedPasswordPrompt cancel([](TMolvexPasswordDialogController& dialog) {
    dialog.SetEditText("wrong");
    dialog.AddButtonClick();
    dialog.CancelButtonClick();
  });
  SetPasswordPrompt(&cancel);
  EXPECT_EQ(RaisedCode([&] { table.Open(session); }), 10498);
  EXPECT_EQ(cancel.Shown, 1);
  // The wrong password added before Cancel stays in the engine session's list.
  EXPECT_TRUE(session.EngineSession()->HasPassword("wrong"));
}

TEST_F(PasswordTest, ThePromptAddingTheRightPasswordOpensTheTable) {
  // The session outlives the cursor on its database.
  TMolvexSession session;
  session.SetSessionName("Prompted");
  EncryptedTable table;
  ScriptedPasswordPrompt prompt([](TMolvexPasswordDialogController& dialog) {
    dialog.SetEditText(kSecret);
    dialog.AddButtonClick();
    dialog.OKButtonClick();
  });
  SetPasswordPrompt(&prompt);
  table.Open(session);
  EXPECT_TRUE(table.Cursor->Active);
  EXPECT_EQ(prompt.Shown, 1);
}

TEST_F(PasswordTest, OnPasswordDecidesBeforeTheDialog) {
  // The session outlives the cursor on its database.
  TMolvexSession session;
  session.SetSessionName("Handler");
  EncryptedTable table;
  ScriptedPasswordPrompt prompt([](TMolvexPasswordDialogController& dialog) { dialog.OKButtonClick(); });
  SetPasswordPrompt(&prompt);
  bool started = true;
  // The handler receives go as false. It adds the right password and sets go to true, so the
  // prompt is never shown.
  session.OnPassword = [&](lumora::TObject* sender, bool& go) {
    started = go;
    EXPECT_EQ(sender, &session);
    session.AddPassword(kSecret);
    go = true;
  };
  table.Open(session);
  EXPECT_FALSE(started);
  EXPECT_EQ(prompt.Shown, 0);
  table.Cursor.reset();
  // RemoveAllPasswords clears the engine session's list as well.
  session.RemoveAllPasswords();
  EXPECT_FALSE(session.EngineSession()->HasPassword(kSecret));
}

TEST_F(PasswordTest, ControllerEnablesButtonsByTextAndAdds) {
  TMolvexSession session;
  session.SetSessionName("Dialog");
  TMolvexPasswordDialogController dialog(session);
  // With empty text, OK, Add and Remove are all disabled, and any text enables all three.
  EXPECT_FALSE(dialog.OKEnabled());
  EXPECT_FALSE(dialog.AddEnabled());
  EXPECT_FALSE(dialog.RemoveEnabled());
  dialog.SetEditText("one");
  EXPECT_TRUE(dialog.OKEnabled());
  EXPECT_TRUE(dialog.AddEnabled());
  EXPECT_TRUE(dialog.RemoveEnabled());
  dialog.SetEditText("");
  EXPECT_FALSE(dialog.OKEnabled());
  dialog.SetEditText("one");
  dialog.AddButtonClick();
  EXPECT_TRUE(dialog.Added());
  EXPECT_EQ(dialog.EditText(), "");
  // After an Add, OK stays enabled over an empty box, and adds nothing.
  EXPECT_TRUE(dialog.OKEnabled());
  EXPECT_FALSE(dialog.AddEnabled());
  dialog.SetEditText("two");
  dialog.SetEditText("");
  EXPECT_TRUE(dialog.OKEnabled());
  ASSERT_EQ(session.EngineSession()->PasswordCount(), 1u);
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Result(), Result::OK);
  EXPECT_EQ(session.EngineSession()->PasswordCount(), 1u);

  TMolvexPasswordDialogController second(session);
  second.SetEditText("one");
  // Remove deletes the password typed in the box.
  second.RemoveButtonClick();
  EXPECT_FALSE(session.EngineSession()->HasPassword("one"));
  second.SetEditText("three");
  second.AddButtonClick();
  second.SetEditText("four");
  // OK with text in the box adds that text, and the box is empty afterwards.
  second.OKButtonClick();
  EXPECT_TRUE(session.EngineSession()->HasPassword("four"));
  EXPECT_EQ(second.EditText(), "");  // nothing kept after closing
  TMolvexPasswordDialogController third(session);
  third.RemoveAllButtonClick();
  EXPECT_EQ(session.EngineSession()->PasswordCount(), 0u);
}

TEST_F(PasswordTest, RemoteLoginAsksTheHandlerThenThePrompt) {
  TMolvexSession session;
  std::string user = "u";
  std::string password;
  // With no handler and no prompt, RemoteLogin returns false.
  EXPECT_FALSE(session.RemoteLogin(user, password));

  ScriptedLoginPrompt prompt;
  SetLoginPrompt(&prompt);
  EXPECT_TRUE(session.RemoteLogin(user, password));
  EXPECT_EQ(user, "ada");
  // The prompt's 300-character password arrives cut to 255 characters.
  EXPECT_EQ(password.size(), 255u);

  bool started = false;
  session.OnRemoteLogin = [&](lumora::TObject*, std::string& name, std::string&, bool& go) {
    started = go;
    name = "grace";
  };
  // The handler gets go as true and sets only the name. The user ends as "grace", so the prompt's
  // "ada" did not replace the handler's answer.
  EXPECT_TRUE(session.RemoteLogin(user, password));
  EXPECT_TRUE(started);
  EXPECT_EQ(user, "grace");
}

}  // namespace
}  // namespace molvex
