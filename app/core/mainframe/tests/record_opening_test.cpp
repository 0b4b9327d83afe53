// Opening records and link targets over a recording editor factory and
// shell: every call a new editor with its hand-over values, links by kind,
// files against the database's folder, and the kinds that open nothing.
#include "app/core/mainframe/record_opening.h"

#include <gtest/gtest.h>

#include "platform/sys/shell.h"
#include "testing/temp_dir.h"

#include <filesystem>
#include <fstream>

namespace lumora::core {
namespace {

using Calls = std::vector<std::string>;

// Every test gets fresh recorders: the editor factory and the shell log what they are asked to
// open, and calls logs the folder steps that LocateFolder and FolderClick take.
class RecordOpeningTest : public ::testing::Test {
 protected:
  // The RecordOpening is built on the first call and kept in opening_, so all later calls in a
  // test share one object and the hand-over values it accumulates.
  RecordOpening& Opening() {
    if (!opening_) {
      TRecordOpeningServices s;
      s.Editors = &editors;
      s.Shell = &shell;
      // Each locate is logged, but only id 3 succeeds and becomes the current folder; any other id
      // leaves currentFolder unchanged, so the click that follows reports the old folder.
      s.LocateFolder = [this](int id) {
        calls.push_back("locate " + std::to_string(id));
        if (id != 3) return false;
        currentFolder = id;
        return true;
      };
      s.FolderClick = [this] { calls.push_back("click " + std::to_string(currentFolder)); };
      // A fixed database path, so relative "File" links resolve against /home/u/Thesis.
      s.DatabasePath = [] { return std::string("/home/u/Thesis/Thesis.lsl"); };
      opening_ = std::make_unique<RecordOpening>(std::move(s));
    }
    return *opening_;
  }

  RecordingRecordEditorFactory editors;
  sys::RecordingShell shell;
  Calls calls;
  // After a failed locate, the click reports this folder: 1 in every LinksByKind case.
  int currentFolder = 1;
  std::unique_ptr<RecordOpening> opening_;
};

// Five calls give three editors: the same Reference twice gives two editors, and "Web" and
// lower-case "reference" open none, so the kind is matched with regard to case.
TEST_F(RecordOpeningTest, EveryCallOpensANewEditorWithTheKindsHandOver) {
  Opening().openRecWin("Reference", 12);
  Opening().openRecWin("Reference", 12);
  Opening().openRecWin("Task", 7);
  Opening().openRecWin("Web", 1);
  Opening().openRecWin("reference", 1);
  const Calls expected = {"Reference 12 select bib.* from bib where Ref_ID=12",
                          "Reference 12 select bib.* from bib where Ref_ID=12",
                          "Task 7 select task.* from task where Task_ID=7"};
  EXPECT_EQ(editors.Opened, expected);
  // The hand-over values hold the last ID and SQL of each kind opened so far; noteRecSQL is still
  // empty because no Note has been opened yet.
  TRecordHandOvers& values = Opening().HandOvers();
  EXPECT_EQ(values.taskRecID, 7);
  EXPECT_EQ(values.taskRecSQL, "select task.* from task where Task_ID=7");
  EXPECT_EQ(values.refRecID, 12);
  EXPECT_EQ(values.noteRecSQL, "");
  // Each editor entry is "kind id sql", and the SQL is whatever RecordListSQL gives for that kind
  // and ID.
  for (const char* kind : {"Note", "Chart", "Category"}) {
    Opening().openRecWin(kind, 5);
    EXPECT_EQ(editors.Opened.back(), std::string(kind) + " 5 " + RecordListSQL(kind, 5));
  }
  EXPECT_EQ(RecordListSQL("Category", 5), "select category.* from category where Category_ID=5");
  EXPECT_STREQ(RecordEditorClass("Chart"), "TForm_chart_record");
  // "Folder" has no editor class, so the lookup gives an empty name.
  EXPECT_STREQ(RecordEditorClass("Folder"), "");
}

TEST_F(RecordOpeningTest, LinksByKind) {
  struct LinkCase {
    const char* Kind;
    int ID;
    const char* Target;
    Calls Editors;
    Calls Shell;
    Calls Folder;
  };
  const LinkCase cases[] = {
      {"Note", 12, "", {"Note 12 select note.* from note where Note_ID=12"}, {}, {}},
      {"Web", 0, "https://example.org/a", {}, {"url link https://example.org/a"}, {}},
      {"Web", 0, "example.org", {}, {"url link http://example.org"}, {}},
      {"File", 0, "attachments\\paper.pdf", {}, {"document link /home/u/Thesis/attachments/paper.pdf"}, {}},
      {"File", 0, "/srv/papers/p.pdf", {}, {"document link /srv/papers/p.pdf"}, {}},
      {"File", 0, "D:\\papers\\p.pdf", {}, {"document link D:/papers/p.pdf"}, {}},
      {"Folder", 3, "", {}, {}, {"locate 3", "click 3"}},
      {"Folder", 99, "", {}, {}, {"locate 99", "click 1"}},
      {"Text", 1, "some text", {}, {}, {}},
      {"Catalog", 1, "", {}, {}, {}},
      {"Whatever", 1, "https://example.org", {}, {}, {}},
  };
  // The recorders and the folder are reset before each case, but the RecordOpening is shared by
  // all cases.
  for (const LinkCase& c : cases) {
    editors.Opened.clear();
    shell.Calls.clear();
    calls.clear();
    currentFolder = 1;
    Opening().openLinkRec(c.Kind, c.ID, c.Target);
    EXPECT_EQ(editors.Opened, c.Editors) << c.Kind << " " << c.Target;
    EXPECT_EQ(shell.Calls, c.Shell) << c.Kind << " " << c.Target;
    EXPECT_EQ(calls, c.Folder) << c.Kind << " " << c.Target;
  }
}

// openModRec takes the ID as text: "x" and "" open nothing, so only Note 12 reaches the factory.
TEST_F(RecordOpeningTest, ModuleRecordsAndImageIndexes) {
  Opening().openModRec("Note", "12");
  Opening().openModRec("Note", "x");
  Opening().openModRec("Reference", "");
  EXPECT_EQ(editors.Opened, Calls{"Note 12 select note.* from note where Note_ID=12"});
  // An unknown kind and lower-case "note" both give index 0, the same as "Reference".
  const std::pair<const char*, int> indexes[] = {{"Reference", 0}, {"Note", 1},     {"Catalog", 2}, {"Chart", 3},
                                                 {"Task", 4},      {"Web", 5},      {"File", 6},    {"Category", 7},
                                                 {"Folder", 8},    {"Text", 9},     {"x", 0},       {"note", 0}};
  for (const auto& [kind, index] : indexes) EXPECT_EQ(getLinkToIdx(kind), index) << kind;
}

// A "File" link to a program runs only after Yes, through the system
// shell's data-link policy; a plain file opens without a question.
TEST_F(RecordOpeningTest, AFileLinkToAProgramRunsOnlyAfterYes) {
  // tool.sh gets owner execute permission, so it counts as a program; paper.pdf stays a plain
  // document.
  lumora::testing::TempDir dir;
  const std::string program = (dir.path() / "tool.sh").string();
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string paper = (dir.path() / "paper.pdf").string();
  std::ofstream(paper) << "%PDF";
  // The loop runs once answering No and once answering Yes. For the program the question is asked
  // once either time and a process starts only on Yes; the paper starts one process with no
  // question both times.
  for (const bool yes : {false, true}) {
    Calls started, asked;
    sys::SystemShellOptions options;
    // Spawn records only the last argv element and reports success without starting anything.
    options.Spawn = [&started](const std::vector<std::string>& argv, const std::string&) {
      started.push_back(argv.back());
      return true;
    };
    options.Ask = [&asked, yes](const std::string& question) {
      asked.push_back(question);
      return yes;
    };
    options.Log = [](const std::string&) {};
    sys::SystemShell system(options);
    TRecordOpeningServices s;
    s.Editors = &editors;
    s.Shell = &system;
    // Only "File" links are opened here, so no folder callbacks are set.
    s.DatabasePath = [] { return std::string("/home/u/Thesis/Thesis.lsl"); };
    RecordOpening opening(std::move(s));
    opening.openLinkRec("File", 0, program);
    EXPECT_EQ(asked.size(), 1u) << yes;
    EXPECT_EQ(started.size(), yes ? 1u : 0u) << yes;
    asked.clear();
    started.clear();
    opening.openLinkRec("File", 0, paper);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(started.size(), 1u) << "the opener is started for a document";
  }
}

}  // namespace
}  // namespace lumora::core
