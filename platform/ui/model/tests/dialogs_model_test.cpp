/*
 * Tests the dialog model pieces. It covers pipe-separated file filters turned into toolkit
 * entries, filter index clamping and default extensions, and ScriptedDialogs answering from a
 * queue of expectations while recording each prompt. It also covers AutoAnswerDialogs answering by
 * one rule and logging, and command-line flag parsing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/model/file_filter.h"
#include "platform/ui/model/program_options.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::ui {
namespace {

using Strings = std::vector<std::string>;

// Descriptions and patterns alternate between pipes, and an odd number of parts throws. '*.*'
// becomes '*'. A description without patterns gets its ';'-separated list appended in parentheses,
// and an entry with an empty pattern is dropped.
TEST(DialogFilter, TheWindowsFormBecomesTheToolkitForm) {
  const struct {
    const char* filter;
    Strings toolkit;
  } cases[] = {
      {"Rich Text Format (*.rtf)|*.rtf|HTML (*.htm)|*.htm|All (*.*)|*.*",
       {"Rich Text Format (*.rtf)", "HTML (*.htm)", "All (*)"}},
      {"Text File (*.txt)|*.txt|All (*.*)|*.*", {"Text File (*.txt)", "All (*)"}},
      {"Lumora local database (*.lsl)|*.lsl", {"Lumora local database (*.lsl)"}},
      {"Import files|*.ris;*.txt; *.enw", {"Import files (*.ris *.txt *.enw)"}},
      {"Empty entry|| Text|*.txt", {"Text (*.txt)"}},  // no pattern: dropped
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolkitFilters(ParseDialogFilter(c.filter)), c.toolkit) << c.filter;
  for (const char* unbalanced : {"Text (*.txt)", "Text|*.txt|All"})
    EXPECT_THROW(ParseDialogFilter(unbalanced), EDialogFilterError) << unbalanced;
}

TEST(DialogFilter, IndexAndDefaultExtension) {
  // The index is 1-based and clamped to 1..count; a count of 0 still gives 1.
  EXPECT_EQ(ClampFilterIndex(2, 3), 2);
  EXPECT_EQ(ClampFilterIndex(0, 3), 1);
  EXPECT_EQ(ClampFilterIndex(9, 3), 3);
  EXPECT_EQ(ClampFilterIndex(1, 0), 1);
  const struct {
    const char* name;
    const char* ext;
    const char* result;
  } cases[] = {
      {"name", "lsl", "name.lsl"},       {"name", ".lsl", "name.lsl"},      {"name.txt", "lsl", "name.txt"},
      {"/a.b/name", "lsl", "/a.b/name.lsl"}, {".hidden", "lsl", ".hidden.lsl"}, {"name", "", "name"},
      {"", "lsl", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyDefaultExtension(c.name, c.ext), c.result) << c.name;
}

// Expectations are used in queue order. 'Delete', 'Move' and 'Export' match longer prompt texts or
// a title, and the empty text matches the query. Cancel makes InputBox return its default. Prompts
// record the caption shown for the dialog type and the button captions with their & accelerators.
TEST(ScriptedDialogs, AnswersFromTheQueueAndRecordsEveryPrompt) {
  ScriptedDialogs dialogs;
  dialogs.Expect(TPromptKind::kMessage, "Delete", TScriptAnswer::Button(mrYesToAll));
  dialogs.Expect(TPromptKind::kInput, "Move", TScriptAnswer::Cancel());
  dialogs.Expect(TPromptKind::kInput, "", TScriptAnswer::Value("7"));
  dialogs.Expect(TPromptKind::kSaveFile, "Export", TScriptAnswer::Choose({"/tmp/out.ris"}, 2));

  EXPECT_EQ(dialogs.MessageDlg("Delete 3 references?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbYesToAll),
            mrYesToAll);
  EXPECT_EQ(dialogs.InputBox("Input Box", "Move By...", "1"), "1");  // Cancel gives the default
  std::string value = "x";
  EXPECT_TRUE(dialogs.InputQuery("Input Box", "Name:", value));
  EXPECT_EQ(value, "7");
  TFileDialogRequest save;
  save.Title = "Export References";
  EXPECT_TRUE(dialogs.SaveFile(save));
  EXPECT_EQ(save.FileName, "/tmp/out.ris");
  EXPECT_EQ(save.FilterIndex, 2);
  EXPECT_EQ(dialogs.Pending(), 0u);

  ASSERT_EQ(dialogs.Prompts().size(), 4u);
  EXPECT_EQ(dialogs.Prompts()[0].Caption, "Confirm");
  EXPECT_EQ(dialogs.Prompts()[0].Buttons, (Strings{"&Yes", "&No", "Yes to &All"}));
  EXPECT_EQ(dialogs.Prompts()[1].Text, "Move By...");
}

// Without OnUnexpected, a surprise prompt throws. With it, each prompt is reported and answered as
// cancelled. The mismatched message leaves its expectation queued, so the input query is reported
// as not the message expected.
TEST(ScriptedDialogs, UnexpectedPromptsAreReported) {
  ScriptedDialogs dialogs;
  EXPECT_THROW(dialogs.MessageDlg("Surprise", TMsgDlgType::mtError, mbOK), std::logic_error);
  std::vector<std::string> reported;
  dialogs.OnUnexpected = [&](const TPrompt& prompt, const std::string& why) { reported.push_back(prompt.Text + ": " + why); };
  dialogs.Expect(TPromptKind::kMessage, "Delete", TScriptAnswer::Button(mrYes));
  EXPECT_EQ(dialogs.MessageDlg("Save changes?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrCancel);
  std::string v;
  EXPECT_FALSE(dialogs.InputQuery("c", "p", v));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[0].find("Save changes?"), std::string::npos);
  EXPECT_NE(reported[1].find("a message prompt was expected"), std::string::npos);
}

// When the rule's button is not offered, another offered button answers: kOk on Yes/No gives Yes,
// and kCancel on OK gives OK. The log line is tab-separated, with the newline in the text written
// as \n.
TEST(AutoAnswerDialogs, AnswersByTheRuleAndLogsEachPrompt) {
  const struct {
    TAutoAnswer rule;
    TMsgDlgButtons buttons;
    TModalResult result;
  } cases[] = {
      {TAutoAnswer::kOk, mbOK, mrOk},           {TAutoAnswer::kOk, mbYesNo, mrYes},
      {TAutoAnswer::kYes, mbYesNoCancel, mrYes}, {TAutoAnswer::kNo, mbYesNoCancel, mrNo},
      {TAutoAnswer::kNo, mbOKCancel, mrCancel},  {TAutoAnswer::kCancel, mbYesNo, mrNo},
      {TAutoAnswer::kCancel, mbOK, mrOk},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    AutoAnswerDialogs dialogs(c.rule, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(dialogs.MessageDlg("Line one\nline two", TMsgDlgType::mtConfirmation, c.buttons), c.result);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("message\tConfirm\tLine one\\nline two\t", 0), 0u) << log[0];
  }
  AutoAnswerDialogs no(TAutoAnswer::kNo, {});
  EXPECT_EQ(no.InputBox("Input Box", "Move By...", "1"), "1");
  TFileDialogRequest open;
  EXPECT_FALSE(no.OpenFile(open));
}

// Flags take their value either as the next argument or after '='. Everything else stays in
// Arguments in order, and a bad or missing value sets Error.
TEST(ProgramOptions, FlagsAreTakenTheRestKept) {
  const TProgramOptions o = ParseProgramOptions({"--install-dir", "/opt/l", "a.lsl", "--dialog-log=/tmp/d.log",
                                                 "--auto-answer", "Yes", "--screenshot", "s.png",
                                                 "--quit-after-show", "lumora://refid=1"});
  EXPECT_EQ(o.InstallDir, "/opt/l");
  EXPECT_EQ(o.DialogLog, "/tmp/d.log");
  ASSERT_TRUE(o.AutoAnswer.has_value());
  EXPECT_EQ(*o.AutoAnswer, TAutoAnswer::kYes);
  EXPECT_EQ(o.Screenshot, "s.png");
  EXPECT_TRUE(o.QuitAfterShow);
  EXPECT_EQ(o.Arguments, (Strings{"a.lsl", "lumora://refid=1"}));
  EXPECT_TRUE(o.Error.empty());
  EXPECT_FALSE(ParseProgramOptions({"--auto-answer", "maybe"}).Error.empty());
  EXPECT_FALSE(ParseProgramOptions({"--screenshot"}).Error.empty());
}

}  // namespace
}  // namespace lumora::ui
