/*
 * Provides the compile tests' fake citation engine and fixture setup. FakeCitations records every
 * entries() and formatManuscript() call and imitates a manuscript pass on the file text.
 * CompileTest::SetUp first runs the composition fixture's setup, then executes compile.sql one
 * line per statement. Job and Compile build a CompileJob over the fixture's stores, with the fake
 * as its citation engine.
 */
#include "app/notes/compile/tests/compile_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_writer.h"

namespace lumora::notes::testing {

std::vector<std::string> FakeCitations::entries(const std::string& style, const std::vector<int>& refIds) {
  entryCalls.emplace_back(style, refIds);
  std::vector<std::string> out;
  for (int id : refIds) out.push_back("{\\b Entry " + std::to_string(id) + "}");
  return out;
}

void FakeCitations::formatManuscript(const std::string& inPath, const std::string& outPath, const std::string& style,
                                     bool html) {
  // The pass is recorded before the fail check, so a failing run is still recorded together with
  // its input bytes.
  Pass pass{inPath, outPath, style, html, ReadFile(inPath)};
  passes.push_back(pass);
  if (fail) throw CompileError("the run failed");
  std::string text = pass.input;
  const std::string cite = "[Brown, 2005 #1]";
  // Replaces every occurrence of the citation, not only the first.
  for (std::size_t at; (at = text.find(cite)) != std::string::npos;) text.replace(at, cite.size(), "(Brown 2005)");
  const std::size_t end = text.rfind(html ? "</BODY>" : "}");
  text.insert(end, html ? "<P CLASS=\"rt\">References</P>\r\n" : "\\pard References\\par\r\n");
  std::ofstream(outPath, std::ios::binary) << text;
}

void CompileTest::SetUp() {
  CompositionTest::SetUp();
  // The base setup may have failed fatally; going on would run SQL against a database that is not
  // ready.
  if (HasFatalFailure()) return;
  std::ifstream in(std::string(LUMORA_TEST_DATA_DIR) + "/compositions/compile.sql");
  ASSERT_TRUE(in) << "compile.sql not found";
  bool comment = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("/*", 0) == 0) comment = true;
    if (comment) {
      if (line.find("*/") != std::string::npos) comment = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.back() == ';') line.pop_back();
    Exec(line);
  }
}

CompileSettings CompileTest::Everything() {
  CompileSettings s;
  for (auto& row : s.fields) row.fill(true);
  s.includeOutline = s.includeIndex = s.includeGlossary = true;
  s.notesToCompile = 0;
  return s;
}

CompileJob CompileTest::Job(const CompileSettings& settings, const Composition& composition) {
  return CompileJob(composition, settings, *NoteRows, *Reader, &Citations);
}

CompiledDocument CompileTest::Compile(const CompileSettings& settings, bool rtf, const std::vector<int>& selection) {
  return Job(settings, Guide()).compileWp(rtf, selection);
}

std::string RtfOf(const rtf::Document& doc) { return rtf::RtfWriter().Write(doc); }
std::string TextOf(const rtf::Document& doc) { return rtf::PlainText(doc); }

// A missing file gives an empty string rather than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace lumora::notes::testing
