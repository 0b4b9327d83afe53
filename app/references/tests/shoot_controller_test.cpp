/*
 * Drives ShootController and the TempCitationCopier it uses through one Recorder fake. The
 * Recorder implements every client interface and appends each call to a single log. The tests
 * compare the whole log, so both the order and the number of opens, closes, macros, messages and
 * tag changes are part of what is checked. Recorder flags switch which word processor answers,
 * whether a reopen or a macro fails, and which style and references are current. The shared
 * clipboard field carries the copied citation into the logged Execute line.
 */
#include <gtest/gtest.h>

#include "app/citation/memory_stores.h"
#include "app/references/citetext/bridge_controller.h"
#include "app/references/citetext/shoot_controller.h"
#include "app/references/citetext/temp_citation_copier.h"

namespace lumora::references {
namespace {

// One log for every fake, in call order.
struct Recorder : IWordProcessorClient, IBridgeMessages, IShootFormatter, ISelectionRows, IReferenceRecords,
                  ICategoryTagger, IClipboard {
  std::vector<std::string> log;
  // When false, Open for the WinWord service fails, forcing the fallback to WordPerfect.
  bool word = true;
  bool wordPerfect = true;
  // When set, only the first Open succeeds. opens is counted only while this flag is on, because
  // && skips the increment otherwise.
  bool reopenFails = false;
  bool executeFails = false;
  int opens = 0;
  // The tests switch the second field to "yes" together with a note style name.
  ShootStyle style{"APA", "no"};
  // Set by the copy and SetText calls and shown in every exec log line, so the log records what
  // each macro would paste.
  std::string clipboard;
  // Read returns Smith 2000 for ID 12 and Jones 1999 for any other ID, so this default gives a
  // two-citation selection.
  std::vector<long long> selected = {12, 7};

  // Each attempt is logged before its outcome is decided, so failed probes still show in the log.
  bool Open(std::string_view service, std::string_view topic) override {
    log.push_back("open " + std::string(service) + "/" + std::string(topic));
    if (service == "WinWord" && !word) return false;
    if (service == "WPWin" && !wordPerfect) return false;
    // With reopenFails set, the first call makes opens 1 and succeeds; the second makes it 2, and
    // 2 > 1 makes it fail.
    return !(reopenFails && ++opens > 1);
  }
  bool Execute(const std::string& macro) override {
    log.push_back("exec " + macro + " <- " + clipboard);
    return !executeFails;
  }
  void Close() override { log.push_back("close"); }
  void BringToFront(std::string_view windowClass) override { log.push_back("front " + std::string(windowClass)); }
  void Show(const std::string& text) override { log.push_back("message " + text); }
  void BringProgramToFront() override { log.push_back("program front"); }
  ShootStyle CurrentStyle() override { return style; }
  void SetFootnoteTag(bool on) override { log.push_back(on ? "tag 1" : "tag 0"); }
  void CopyInTextCitation() override { clipboard = "(Smith, 2000)"; }
  void CopyFormatted() override { clipboard = "Smith, J. (2000). Growth."; }
  std::vector<long long> SelectedRefIds() override { return selected; }
  long long CurrentRefId() override { return 12; }
  std::optional<CitedReference> Read(long long refId) override {
    if (refId == 12) return CitedReference{12, "Smith", "2000", "", "", ""};
    return CitedReference{7, "Jones", "1999", "", "", ""};
  }
  void PostCategories(long long, const std::string&) override {}
  void SetText(const std::string& text) override { clipboard = text; }
  std::string Text() override { return clipboard; }
};

class ShootControllerTest : public ::testing::Test {
 protected:
  // These symbols frame and number the temporary citation, giving text like "[Smith 2000 #12]".
  ShootControllerTest() {
    settings.Put("startSymbol", "[");
    settings.Put("endSymbol", "]");
    settings.Put("numberSymbol", "#");
  }
  citation::MemorySettingsStore settings;
  Recorder r;
  // copier needs settings and r, and shoot needs copier, so these members must stay declared in
  // this order.
  TempCitationCopier copier{{r, r, settings, r, r}, {}, ""};
  ShootController shoot{{r, copier, r, settings, r, r}};
};

// The command first probes Word with an open and close, then reopens it to paste, closes it and
// raises the Word window. Both selected references are joined with " / ", and the ^na mark follows
// only the first.
TEST_F(ShootControllerTest, ShootTemporaryWithSuppressAuthorPastesInWord) {
  shoot.shootTemporary(kSuppressAuthorModifier);
  EXPECT_EQ(r.log, (std::vector<std::string>{"open WinWord/System", "close", "open WinWord/System",
                                             "exec [EditPaste] <- [Smith 2000 ^na #12 / Jones 1999 #7]", "close",
                                             "front OpusApp"}));
}

// With Word refusing, the probe falls through to WordPerfect, which pastes with its own macro and
// brings no window to front.
TEST_F(ShootControllerTest, ProbeFallsBackToWordPerfectAndReportsNeither) {
  r.word = false;
  r.selected = {12};
  shoot.shootTemporary(kSuppressYearModifier);
  EXPECT_EQ(r.log, (std::vector<std::string>{"open WinWord/System", "open WPWin/COMMANDS", "close",
                                             "open WPWin/COMMANDS", "exec EditPaste WPActivate() <- [Smith 2000 ^ny #12]",
                                             "close"}));
  // With neither program answering, probe reports None and shows the start-a-program message.
  r.log.clear();
  r.wordPerfect = false;
  EXPECT_EQ(shoot.probe(), WordProcessor::None);
  EXPECT_EQ(r.log.back(), "message Please have Word or WordPerfect running before using this command.");
  // Both programs answer, but reopenFails lets the probe's open succeed and makes the paste's
  // reopen fail, which ends in the Word message.
  r.log.clear();
  r.word = r.wordPerfect = true;
  r.reopenFails = true;
  shoot.shootTemporary();
  EXPECT_EQ(r.log.back(), "message Please start Microsoft Word first.");
}

// A note style wraps the command in footnote tag 1 and tag 0. The prefix "see" is inserted while
// the clipboard is still empty, and the footnote macro then pastes the in-text citation.
TEST_F(ShootControllerTest, ShootFormattedToFootnoteInANoteStyle) {
  r.style = {"*Chicago notes", "yes"};
  shoot.shootFormatted(ShootAction::BibToFootnote, "see");
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "tag 1", "open WinWord/System", "close", "open WinWord/System",
                       "exec [Insert \"see\"] <- ",
                       "exec [InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][DeleteBackWord]"
                       "[firstwin$ = WindowName$()][Activate firstwin$] <- (Smith, 2000)",
                       "close", "front OpusApp", "tag 0"}));
  // Another style pastes the entry; a failing macro is reported, and a
  // lost link ends the command with the tag reset.
  r.log.clear();
  // A non-note style sets no tag. Here Word is off and the macro fails, so the formatted entry is
  // sent to WordPerfect, the failure is reported, and the link is closed without raising a window.
  r.style = {"APA", "no"};
  r.word = false;
  r.executeFails = true;
  shoot.shootFormatted(ShootAction::ShootFormatted);
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "open WinWord/System", "open WPWin/COMMANDS", "close", "open WPWin/COMMANDS",
                       "exec EditPaste DeleteCharPrevious() DeleteCharPrevious() <- Smith, J. (2000). Growth.",
                       "message WordPerfect can not execute the command sent from Lumora correctly.", "close"}));
  r.log.clear();
  // The second open fails, so nothing is executed, yet the tag is still reset after the message.
  r.style = {"*Notes", "yes"};
  r.word = true;
  r.reopenFails = true;
  shoot.shootFormatted(ShootAction::TmpCitToEndnote);
  EXPECT_EQ(r.log, (std::vector<std::string>{"tag 1", "open WinWord/System", "close", "open WinWord/System",
                                             "message Microsoft Word is not running. Please run Word first.",
                                             "tag 0"}));
}

}  // namespace
}  // namespace lumora::references
