/*
 * Checks the batch text commands through RunLumoraRefs with string streams. Each case must print
 * the expected output with exit code 0. Wrong argument counts give exit code 2, and an unreadable
 * word file or a bad regular expression gives exit code 1.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"
#include "tools/lumora-refs/lumora_refs.h"

namespace lumora::references::tools {
namespace {

struct TRun {
  int code = 0;
  std::string out;
  std::string err;
};

// input becomes standard input for commands that read their text from it.
TRun RunRefs(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  TRun run;
  run.code = RunLumoraRefs(args, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(LumoraRefsBatchTest, Commands) {
  lumora::testing::TempDir dir;
  const std::string words = dir.path().string() + "/words.txt";
  // The CRLF word list holds "of" and "the", which titlecase leaves lower-case unless a word is
  // first: "the state of the art" becomes "The State of the Art".
  std::ofstream(words) << "of\r\nthe\r\n";
  // replace-all reads standard input and prints the count after the text. "a" to "aa" in "banana"
  // gives 3 replacements. With --word --case only the whole, same-case "Cat" is replaced, so "cat"
  // and "concat" stay.
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {{"similarity", "WIKIMEDIA", "WIKIMANIA"}, "", "78\n"},
      {{"sentencecase", "the END. of it"}, "", "The end. Of it\n"},
      {{"titlecase", "--words", words, "the state of the art"}, "", "The State of the Art\n"},
      {{"replace-all", "a", "aa"}, "banana", "baanaanaa\n3 replacements were made.\n"},
      {{"replace-all", "--word", "--case", "Cat", "dog"}, "Cat cat concat\n", "dog cat concat\n1 replacements were made.\n"},
  };
  for (const auto& c : cases) {
    const TRun run = RunRefs(c.args, c.input);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
  }
}

TEST(LumoraRefsBatchTest, Errors) {
  EXPECT_EQ(RunRefs({"similarity", "a"}).code, 2);
  EXPECT_EQ(RunRefs({"titlecase", "text"}).code, 2);
  EXPECT_EQ(RunRefs({"titlecase", "--words", "/nonexistent/words.txt", "text"}).code, 1);
  // A bad pattern still prints the input unchanged with a zero count, but it exits with code 1 and
  // the engine's message.
  const TRun bad = RunRefs({"replace-all", "--regex", "a(", "x"}, "a(b");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "Regular Expressioin syntax error.\n");
  EXPECT_EQ(bad.out, "a(b\n0 replacements were made.\n");
}

}  // namespace
}  // namespace lumora::references::tools
