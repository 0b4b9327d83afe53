/*
 * Tests the connection-settings controller against scripted file dialogs and a help service that
 * records its topics. Each test builds a TForm_configAliasController over services_, whose Dialogs
 * and Help point at the fixture's recorders, and queues the answers it expects with Expect. It
 * then drives the Open, New, Save, Help and Cancel handlers and checks four things: the fields,
 * the lines held, the file on disk with its permission bits, and what ReadRemoteDescription reads
 * back. Any prompt the script did not expect fails the test through OnUnexpected, and Pending
 * shows whether every queued answer was used.
 */
#include "app/core/form_config_alias_controller.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/remote_description.h"
#include "platform/sys/help.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Reads the file as raw bytes, so CR LF endings and non-ASCII password bytes compare exactly; a
// missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps only the permission bits (mask 0777) and returns 0 when stat fails, so a missing file
// never equals 0600.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Scripted answers, and the file dialogs' requests as the controller made them.
class RecordingDialogs : public ui::ScriptedDialogs {
 public:
  // The request is recorded before delegating, so the test sees the filter and index the
  // controller set even when the scripted answer is Cancel.
  bool OpenFile(ui::TFileDialogRequest& request) override {
    Requests.push_back(request);
    return ScriptedDialogs::OpenFile(request);
  }
  bool SaveFile(ui::TFileDialogRequest& request) override {
    Requests.push_back(request);
    return ScriptedDialogs::SaveFile(request);
  }
  // Copies of the requests in call order; index 0 is the first dialog shown.
  std::vector<ui::TFileDialogRequest> Requests;
};

class RecordingHelp : public sys::IHelp {
 public:
  void showTopic(const std::string& topic) override { Topics.push_back(topic); }
  std::vector<std::string> Topics;
};

class ConfigAliasTest : public ::testing::Test {
 protected:
  ConfigAliasTest() {
    // Any prompt without a matching Expect becomes a test failure that names the reason and the
    // prompt text.
    dialogs_.OnUnexpected = [](const ui::TPrompt& p, const std::string& why) { ADD_FAILURE() << why << ": " << p.Text; };
    // services_ holds only pointers, so dialogs_ and help_ must outlive every controller built
    // from it; as members declared before services_, they do.
    services_.Dialogs = &dialogs_;
    services_.Help = &help_;
  }

  testing::TempDir dir_;
  RecordingDialogs dialogs_;
  RecordingHelp help_;
  ui::Services services_;
};

TEST_F(ConfigAliasTest, OpenThenSaveRewritesTheSevenLinesPrivately) {
  const std::string path = dir_.file("server.lsr");
  // Three lines of another writer, a name in another case, the password as
  // scrambled on the other platform, and a file readable by everybody.
  std::ofstream(path, std::ios::binary) << "[RemoteDB]\r\nremoteip=10.1.2.3\r\nRemotePassword=\x9E\x9D\x9C\r\n";
  ::chmod(path.c_str(), 0644);
  dialogs_.Expect(TPromptKind::kOpenFile, "", TScriptAnswer::Value(path));
  TForm_configAliasController form(services_);
  // The lower-case key still fills RemoteIP, the absent port key leaves Port empty, and only the
  // three lines in the file are held.
  form.OpenClick();
  ASSERT_EQ(dialogs_.Requests.size(), 1u);
  EXPECT_EQ(dialogs_.Requests[0].Filter, kConfigAliasOpenFilter);
  EXPECT_EQ(dialogs_.Requests[0].FilterIndex, 1);
  EXPECT_EQ(form.ConfigFile, path);
  EXPECT_EQ(form.RemoteIP, "10.1.2.3");
  EXPECT_EQ(form.Password, "abc");
  EXPECT_EQ(form.Port, "");
  EXPECT_EQ(form.Lines().size(), 3u);

  form.UserName = "ann";
  form.RemoteType = "LAN";
  form.SaveClick();
  EXPECT_EQ(form.ModalResult(), ui::mrOk);
  // Save writes the seven keys in a fixed order with their own spelling, empty values for
  // untouched fields, and the password bytes exactly as they were in the file.
  EXPECT_EQ(ReadAll(path),
            "[RemoteDB]\r\nRemoteIP=10.1.2.3\r\nRemotePort=\r\nRemoteUser=ann\r\nRemotePassword=\x9E\x9D\x9C\r\n"
            "RemoteDatabase=\r\nRemoteType=LAN\r\n");
  // A file that was readable by everybody (0644) ends up owner-only.
  EXPECT_EQ(ModeOf(path), 0600u);
  // What the program reads back: the empty port is the default one.
  const RemoteDescription d = ReadRemoteDescription(path);
  EXPECT_EQ(d.Password, "abc");
  // An empty RemotePort line reads back as 12001.
  EXPECT_EQ(d.RemotePort, "12001");
  EXPECT_EQ(d.RemoteUser, "ann");
  // No prompt shown during the test may contain the plain password.
  for (const ui::TPrompt& p : dialogs_.Prompts()) EXPECT_EQ(p.Text.find("abc"), std::string::npos);
}

TEST_F(ConfigAliasTest, NewGivesSevenEmptyLinesAndLaterLinesSurviveSave) {
  const std::string path = dir_.file("new.lsr");
  dialogs_.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Value(path));
  TForm_configAliasController form(services_);
  form.Port = "12005";  // typed before New: New keeps the fields
  form.NewClick();
  ASSERT_EQ(dialogs_.Requests.size(), 1u);
  EXPECT_EQ(dialogs_.Requests[0].Filter, kConfigAliasNewFilter);
  EXPECT_EQ(dialogs_.Requests[0].DefaultExt, "lsr");
  // New holds seven empty lines and puts focus on the RemoteIP box, without touching Port.
  EXPECT_EQ(form.Lines(), std::vector<std::string>(7));
  EXPECT_EQ(form.Focused(), TForm_configAliasController::TControl::RemoteIP);
  EXPECT_FALSE(fs::exists(path));  // nothing is written before Save
  // The embedded CR LF must not add a key of its own: RemoteUser below reads back empty and the
  // file keeps seven lines.
  form.RemoteIP = "db.example\r\nRemoteUser=mallory";  // pasted with a line break
  // A password with UTF-8 bytes must round-trip unchanged.
  form.Password = "s\xC3\xA9" "cret";
  form.SaveClick();
  EXPECT_EQ(ModeOf(path), 0600u);
  const RemoteDescription d = ReadRemoteDescription(path);
  EXPECT_EQ(d.RemotePort, "12005");
  EXPECT_EQ(d.RemoteUser, "");
  EXPECT_EQ(d.Password, "s\xC3\xA9" "cret");
  EXPECT_EQ(LoadRawLines(path).size(), 7u);

  // A file with lines after the seventh keeps them.
  std::ofstream(path, std::ios::binary) << "[RemoteDB]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n; note\r\n[Other]\r\nx=1\r\n";
  dialogs_.Expect(TPromptKind::kOpenFile, "", TScriptAnswer::Value(path));
  TForm_configAliasController again(services_);
  again.OpenClick();
  again.SaveClick();
  const std::vector<std::string> lines = LoadRawLines(path);
  // Ten lines: the seven rewritten ones followed by the three after the seventh, in their original
  // order.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "RemoteIP=");
  EXPECT_EQ(lines[6], "RemoteType=");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
            (std::vector<std::string>{"; note", "[Other]", "x=1"}));
}

TEST_F(ConfigAliasTest, CancelledDialogsEmptyBoxHelpAndUnwritableFile) {
  TForm_configAliasController form(services_);
  dialogs_.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Cancel());
  dialogs_.Expect(TPromptKind::kOpenFile, "", TScriptAnswer::Cancel());
  form.NewClick();
  form.OpenClick();
  // Cancelled dialogs change nothing: no file name, no lines, no focus.
  EXPECT_EQ(form.ConfigFile, "");
  EXPECT_TRUE(form.Lines().empty());
  EXPECT_EQ(form.Focused(), TForm_configAliasController::TControl::None);

  form.HelpClick();
  EXPECT_EQ(help_.Topics, (std::vector<std::string>{"Lumora.chm::/Setting_up_Lumolink_server.htm"}));
  // The help page the topic names ships with the program.
  EXPECT_TRUE(fs::exists(std::string(LUMORA_GLOBAL_DB_DIR) + "/../help/" +
                         sys::HelpPageName(kConfigAliasHelpTopic)));

  // A file that cannot be written: the error is shown, the dialog stays.
  form.ConfigFile = dir_.file("no/such/folder/x.lsr");
  form.Password = "secret";
  // The expected message is matched by the file name it contains.
  dialogs_.Expect(TPromptKind::kMessage, "x.lsr", TScriptAnswer::Button(ui::mrOk));
  form.SaveClick();
  EXPECT_FALSE(form.Closed());
  EXPECT_EQ(dialogs_.Prompts().back().Text.find("secret"), std::string::npos);
  // The failed save leaves no file or folder behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  // An empty box writes nothing and still closes; Cancel closes too.
  form.ConfigFile.clear();
  // With an empty ConfigFile, Save writes nothing but still closes with mrOk.
  form.SaveClick();
  EXPECT_EQ(form.ModalResult(), ui::mrOk);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  TForm_configAliasController other(services_);
  other.CancelClick();
  EXPECT_EQ(other.ModalResult(), ui::mrCancel);
  // Every queued answer was consumed.
  EXPECT_EQ(dialogs_.Pending(), 0u);
}

}  // namespace
}  // namespace lumora::core
