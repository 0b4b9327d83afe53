/*
 * Builds the compositions fixture for each test. SetUp runs the fixture's statements on top of the
 * links fixture, creates the data-module stores, runner and reader, and looks up the two
 * composition folders by name. The lookup helpers query the live database, or read the outline
 * again, on every call, so they see writes a test has already made. Ops hands its
 * OutlineOperations a tag picker that counts up from zero, starting again on each call.
 */
#include "app/notes/composition/tests/composition_fixture.h"

#include <fstream>
#include <sstream>

namespace lumora::notes::testing {

namespace {

// The fixture's statements: its leading comment skipped, one statement
// per line.
std::vector<std::string> FixtureStatements() {
  std::ifstream in(std::string(LUMORA_TEST_DATA_DIR) + "/compositions/fixture.sql");
  std::vector<std::string> statements;
  std::string line;
  bool comment = false;
  while (std::getline(in, line)) {
    if (line.rfind("/*", 0) == 0) comment = true;
    if (comment) {
      if (line.find("*/") != std::string::npos) comment = false;
      continue;
    }
    if (line.empty()) continue;
    // Each line becomes one statement for Exec, so its trailing semicolon is dropped and a
    // statement must fit on one line.
    if (line.back() == ';') line.pop_back();
    statements.push_back(line);
  }
  return statements;
}

}  // namespace

void CompositionTest::SetUp() {
  LinksTest::SetUp();
  if (HasFatalFailure()) return;
  const std::vector<std::string> statements = FixtureStatements();
  // A missing fixture file yields no statements, so the test stops here instead of running on an
  // empty database.
  ASSERT_FALSE(statements.empty()) << "compositions fixture not found";
  for (const std::string& sql : statements) Exec(sql);
  NoteRows = std::make_unique<DataModuleNoteStore>(Module(), *Recycle);
  LinkRows = std::make_unique<DataModuleLinkStore>(Module());
  Runner = std::make_unique<DataModuleStatementRunner>(Module());
  Reader = std::make_unique<DataModuleRowReader>(Module());
  guide_ = {std::stoi(One("select Folder_ID from folder where Folder='Field Guide'")), "Field Guide"};
  old_ = {std::stoi(One("select Folder_ID from folder where Folder='Old Draft'")), "Old Draft"};
}

void CompositionTest::TearDown() {
  // All four objects are built on Module(), so they are released in reverse order before the base
  // teardown runs.
  Reader.reset();
  Runner.reset();
  LinkRows.reset();
  NoteRows.reset();
  LinksTest::TearDown();
}

int CompositionTest::Row(const std::string& title) {
  const CompositionOutline outline = Outline();
  for (const OutlineRow& r : outline.queryRows())
    if (r.title == title) return r.linkId;
  // A missing title is a non-fatal failure, and the 0 returned lets the test go on to report
  // further mismatches.
  ADD_FAILURE() << "no outline row " << title;
  return 0;
}

int CompositionTest::NoteId(const std::string& title) {
  return std::stoi(One("select Note_ID from note where Title='" + SqlQuoted(title) + "'"));
}
int CompositionTest::RefId(const std::string& title) {
  return std::stoi(One("select Ref_ID from bib where Title='" + SqlQuoted(title) + "'"));
}
int CompositionTest::CategoryId(const std::string& name) {
  return std::stoi(One("select Category_ID from category where Category='" + SqlQuoted(name) + "'"));
}

std::vector<std::string> CompositionTest::Shown() {
  const CompositionOutline outline = Outline();
  std::vector<std::string> out;
  for (int id : outline.displayOrder())
    out.push_back(outline.row(id)->title + "(" + std::to_string(outline.level(id)) + ")");
  return out;
}

OutlineOperations CompositionTest::Ops() {
  int next = 0;
  // The tags handed out in turn: tests see which free number was taken.
  return OutlineOperations(guide_, *LinkRows, *NoteRows, *Runner, *Reader, Dialogs, [next](int n) mutable {
    // With n free numbers the picks go 0, 1, 2, ... modulo n; for example, n = 3 gives 0, 1, 2, 0.
    // Each Ops() call starts again at 0.
    return next++ % n;
  });
}

}  // namespace lumora::notes::testing
