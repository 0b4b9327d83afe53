// Other readers of RTF on the writer's canonical form: unrtf and pandoc
// read every written fixture, and on the fixtures without hidden text
// their words agree with PlainText. Skipped when a tool is not installed,
// except under CI (CI set), where a missing tool is a failure.
//
// Words are compared as runs of ASCII letters and digits: unrtf --text
// prints "?" for every character past ASCII. pandoc 2.17 leaves out the
// results of fields and may drop the character after a \uN? escape, so
// its words must appear in PlainText's words in order rather than match
// them one for one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/sys/shell.h"
#include "testing/temp_dir.h"

namespace lumora::rtf {
namespace {

using Words = std::vector<std::string>;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv in dir; its standard output, exit status in status.
std::string RunTool(const std::vector<std::string>& argv, const std::string& dir, int& status) {
  const std::string out = dir + "/tool.out";
  status = sys::RunProgram(argv, out, {}, dir);
  return ReadFile(out);
}

Words AsciiWords(const std::string& text) {
  Words words;
  std::string word;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool InOrder(const Words& part, const Words& whole) {
  std::size_t at = 0;
  for (const std::string& w : part) {
    while (at < whole.size() && whole[at] != w) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

struct Fixture {
  std::string name;
  std::string canonicalPath;  // written by this test
  std::string plainText;
  bool hidden = false;
};

std::vector<Fixture> WriteFixtures(const testing::TempDir& dir) {
  std::vector<Fixture> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(LUMORA_RTF_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".rtf" || name.find(".canonical.") != std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const Document doc = RtfReader().Read(s.str());
    Fixture f;
    f.name = name;
    f.canonicalPath = dir.file(name);
    std::ofstream(f.canonicalPath, std::ios::binary) << RtfWriter().Write(doc);
    f.plainText = PlainText(doc);
    PlainTextOptions hidden;
    hidden.includeHidden = true;
    f.hidden = PlainText(doc, hidden) != f.plainText;
    fixtures.push_back(f);
  }
  return fixtures;
}

TEST(RtfConformance, UnrtfReadsTheCanonicalForm) {
  if (sys::FindProgram("unrtf").empty()) {
    if (InCi()) FAIL() << "unrtf is not installed (scripts/deps.sh installs it)";
    GTEST_SKIP() << "unrtf is not installed";
  }
  testing::TempDir dir;
  int compared = 0;
  for (const Fixture& f : WriteFixtures(dir)) {
    int status = 0;
    const std::string out = RunTool({"unrtf", "--nopict", "--text", f.canonicalPath}, dir.path().string(), status);
    EXPECT_EQ(status, 0) << f.name;
    if (f.hidden) continue;
    // unrtf's own lines: comments, the rule under them, picture files.
    std::string text;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("###", 0) == 0 || line.rfind("-----", 0) == 0 || line.find(".png") != std::string::npos) continue;
      text += line + "\n";
    }
    EXPECT_EQ(AsciiWords(text), AsciiWords(f.plainText)) << f.name << "\n" << out;
    ++compared;
  }
  EXPECT_GE(compared, 1);
}

TEST(RtfConformance, PandocReadsTheCanonicalForm) {
  if (sys::FindProgram("pandoc").empty()) {
    if (InCi()) FAIL() << "pandoc is not installed (scripts/deps.sh installs it)";
    GTEST_SKIP() << "pandoc is not installed";
  }
  testing::TempDir dir;
  int compared = 0;
  for (const Fixture& f : WriteFixtures(dir)) {
    int status = 0;
    std::string out = RunTool({"pandoc", "-f", "rtf", "-t", "plain", f.canonicalPath}, dir.path().string(), status);
    EXPECT_EQ(status, 0) << f.name;
    if (f.hidden) continue;
    for (std::size_t at = out.find("[image]"); at != std::string::npos; at = out.find("[image]")) out.erase(at, 7);
    const Words theirs = AsciiWords(out);
    EXPECT_TRUE(InOrder(theirs, AsciiWords(f.plainText))) << f.name << "\n" << out;
    EXPECT_GE(theirs.size() * 10, AsciiWords(f.plainText).size() * 8) << f.name << ": most words\n" << out;
    ++compared;
  }
  EXPECT_GE(compared, 1);
}

}  // namespace
}  // namespace lumora::rtf
