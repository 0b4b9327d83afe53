// The search box: modes, the run of a search and its history, with
// recording fakes for the full-text search, the text-search builder and
// the list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/references/references_state.h"
#include "app/references/search_box_controller.h"
#include "app/references/smart_translators.h"
#include "app/references/text_search_query.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/sys_error.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

// Records each text passed to the full-text search instead of searching.
struct TRecordingFullText : IFullTextSearch {
  std::vector<std::string> Calls;
  void KestrixSearch(const std::string& text) override { Calls.push_back(text); }
};

// Records the phrase, the table and whether terms are ANDed, and returns "fast:" plus the phrase
// so the test can tell its statement apart.
struct TRecordingBuilder : ITextSearchQueryBuilder {
  std::vector<std::string> Calls;
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& table, bool andAcross) override {
    Calls.push_back(std::string(phrase) + "|" + table + "|" + (andAcross ? "and" : "or"));
    return "fast:" + std::string(phrase);
  }
};

struct TRecordingList : IBibListRunner {
  std::vector<std::string> Statements;
  int Count = 1;
  bool Fail = false;
  // Records the statement before throwing when Fail is set, so a refused run still shows up;
  // otherwise reports Count rows found.
  int runBibSQL(const std::string& statement) override {
    Statements.push_back(statement);
    if (Fail) throw std::runtime_error("rejected");
    return Count;
  }
};

// Reads a file line by line, dropping the carriage return before each line feed so files written
// with CRLF compare as plain lines.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Collects everything the system log receives while a test runs.
std::vector<std::string> g_log;
void Record(const std::string& line) { g_log.push_back(line); }

class SearchBoxTest : public ::testing::Test {
 protected:
  // Both install paths point at the temporary directory, so the controller reads and writes its
  // Global files there; the log sink is swapped for the recorder and restored by the destructor.
  SearchBoxTest() : paths_(dir_.path().string(), dir_.path().string()) {
    std::filesystem::create_directories(dir_.path() / "Global");
    previousSink_ = sys::SetSysLogSink(Record);
    g_log.clear();
  }
  ~SearchBoxTest() override { sys::SetSysLogSink(previousSink_); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_.file("Global/" + name)) << text; }

  lumora::testing::TempDir dir_;
  sys::InstallPaths paths_;
  sys::SysLogSink previousSink_ = nullptr;
  TReferencesState state_;
  TRecordingFullText fullText_;
  TRecordingBuilder builder_;
  TRecordingList list_;
  // Declared last so that every member it takes is constructed before it.
  SearchBoxController box_{state_, paths_, fullText_, builder_, list_};
};

// Eleven successful smart searches leave only the ten newest, newest first, both in the file and
// in the box's list.
TEST_F(SearchBoxTest, HistoryKeepsTenAndOnlySuccesses) {
  box_.SpeedButton_smartFullClick(TSearchMode::Smart);
  for (int i = 1; i <= 11; ++i) {
    box_.SetText("AU=a" + std::to_string(i));
    box_.StartSearch();
  }
  const std::string file = dir_.file("Global/smartQuery.txt");
  std::vector<std::string> expected;
  for (int i = 11; i >= 2; --i) expected.push_back("AU=a" + std::to_string(i));
  EXPECT_EQ(FileLines(file), expected);
  EXPECT_EQ(Lines(box_.Items()), expected);
  // The smart text AU=a11 becomes an upper-cased like test on authors.
  EXPECT_EQ(list_.Statements.back(), "select bib.* from bib where UPPER(authors) like '%A11%'");
  EXPECT_EQ(state_.LastSearchText, "AU=a11");

  // Found again: it moves to the top, as first typed.
  box_.SetText("au=A5");
  list_.Count = 3;
  box_.StartSearch();
  // The entry is matched without regard to case and keeps its first spelling, and the list stays
  // at ten.
  EXPECT_EQ(Lines(box_.Items()).front(), "AU=a5");
  EXPECT_EQ(box_.Items().Count(), 10);

  // Nothing found, or the engine refused: history and LastSearchText stay.
  const std::vector<std::string> before = FileLines(file);
  box_.SetText("AU=nobody");
  list_.Count = 0;
  box_.StartSearch();
  list_.Fail = true;
  box_.SetText("where x");
  // The engine's exception passes out of StartSearch.
  EXPECT_THROW(box_.StartSearch(), std::runtime_error);
  EXPECT_EQ(FileLines(file), before);
  // LastSearchText keeps the last successful text as it was typed, not the stored spelling.
  EXPECT_EQ(state_.LastSearchText, "au=A5");
  // Smart mode does not fill the Fast Search tab's list.
  EXPECT_TRUE(box_.FastTabItems().Count() == 0);
}

// Indexed mode loads its history and examples from the Global files and clears the text.
TEST_F(SearchBoxTest, Modes) {
  Write("fullTextSearch.txt", "old query\r\n");
  Write("examples_fullTextSearch.txt", "memory AND model\r\n");
  box_.SpeedButton_smartFullClick(TSearchMode::Indexed);
  EXPECT_EQ(Lines(box_.Items()), std::vector<std::string>{"old query"});
  EXPECT_EQ(Lines(box_.Examples()), std::vector<std::string>{"memory AND model"});
  EXPECT_EQ(box_.Text(), "");
  box_.SetText("memory*");
  // Key 13 is Enter. It is handled and zeroed so nothing else acts on it, then the full-text
  // search runs, match_bib is listed, and the query goes to the front of the history.
  char key = 13;
  EXPECT_TRUE(box_.ComboBox_bib_queryKeyPress(key));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(fullText_.Calls, std::vector<std::string>{"memory*"});
  EXPECT_EQ(list_.Statements, std::vector<std::string>{"select match_bib.* from match_bib"});
  EXPECT_EQ(FileLines(dir_.file("Global/fullTextSearch.txt")), (std::vector<std::string>{"memory*", "old query"}));
  // Indexed searches leave HitWords unset.
  EXPECT_TRUE(state_.HitWords.empty());
  key = 'x';
  // Any other key is not handled and runs nothing.
  EXPECT_FALSE(box_.ComboBox_bib_queryKeyPress(key));
  EXPECT_EQ(list_.Statements.size(), 1u);

  // Fast: the statement of the text-search builder over bib, OR across
  // fields; HitWords set; the Fast Search tab's list copied.
  Write("fastSearch.txt", "f1\r\nf2\r\n");
  box_.SpeedButton_smartFullClick(TSearchMode::Fast);
  box_.SetText("memory model");
  box_.StartSearch();
  EXPECT_EQ(builder_.Calls, std::vector<std::string>{"memory model|bib|or"});
  EXPECT_EQ(list_.Statements.back(), "fast:memory model");
  EXPECT_EQ(state_.HitWords, "memory model");
  EXPECT_EQ(Lines(box_.FastTabItems()), (std::vector<std::string>{"memory model", "f1", "f2"}));
  // No file was missing, so nothing was logged.
  EXPECT_TRUE(g_log.empty());
}

TEST_F(SearchBoxTest, MissingFilesAndHint) {
  // A new box starts in Fast mode showing the hint; entering the box clears only the hint, and
  // text the user typed stays.
  EXPECT_EQ(box_.Mode(), TSearchMode::Fast);
  EXPECT_EQ(box_.Text(), SearchBoxController::kHint);
  box_.ComboBox_bib_queryEnter();
  EXPECT_EQ(box_.Text(), "");
  box_.SetText("typed");
  box_.ComboBox_bib_queryEnter();
  EXPECT_EQ(box_.Text(), "typed");

  Write("smartQuery.txt", "s1\r\n");
  box_.SpeedButton_smartFullClick(TSearchMode::Smart);
  // Smart mode found its history but not its examples file.
  EXPECT_EQ(g_log.size(), 1u);  // the smart examples are missing
  // The fast files are optional: missing, they leave empty lists, and the
  // smart history never reaches the fast file.
  box_.SpeedButton_smartFullClick(TSearchMode::Fast);
  EXPECT_EQ(box_.Items().Count(), 0);
  EXPECT_EQ(g_log.size(), 1u);
  box_.SetText("x");
  box_.StartSearch();
  // The first fast search creates fastSearch.txt holding just that text.
  EXPECT_EQ(FileLines(dir_.file("Global/fastSearch.txt")), std::vector<std::string>{"x"});
  // Indexed with neither file: empty lists and a line each.
  box_.SpeedButton_smartFullClick(TSearchMode::Indexed);
  EXPECT_EQ(box_.Items().Count(), 0);
  // Two more log lines, one for each missing file.
  EXPECT_EQ(g_log.size(), 3u);
}

// The shipped files load, and every smart example translates to a
// statement with a condition.
TEST(SearchBoxDataTest, ShippedExamples) {
  // Both paths point at the parent of the data directory, against which the Global file names
  // resolve.
  const sys::InstallPaths paths(std::string(LUMORA_REFERENCES_DATA) + "/..", std::string(LUMORA_REFERENCES_DATA) + "/..");
  for (TSearchMode mode : {TSearchMode::Smart, TSearchMode::Indexed, TSearchMode::Fast}) {
    EXPECT_FALSE(FileLines(paths.resolve(SearchBoxController::ExampleFile(mode), sys::InstallPaths::Read)).empty());
  }
  for (const std::string& example : FileLines(paths.resolve("Global\\examples_smartQuery.txt", sys::InstallPaths::Read))) {
    // A translation ending in "where " has an empty condition.
    EXPECT_FALSE(smartStatement(example).ends_with("where ")) << example;
  }
}

}  // namespace
}  // namespace lumora::references
