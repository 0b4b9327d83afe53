/*
 * Tests the command-line helpers: AnswerHelpOrVersion prints usage or version and returns exit
 * code 0, or returns nullopt when the program should go on, and RefuseUnknownOption writes the
 * option and usage to the error stream and returns kUsageExitCode.
 */
#include "platform/sys/program_usage.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/sys/install_paths.h"

namespace lumora::sys {
namespace {

constexpr ProgramUsage kProgram{"demo", "usage: demo FILE\n  --help  this text\n"};

TEST(ProgramUsage, HelpAndVersionAnswerBeforeADoubleDashOnly) {
  const struct {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string out;
  } cases[] = {
      {{"--help"}, 0, "usage: demo FILE\n  --help  this text\n"},
      {{"x", "--version"}, 0, "demo " + std::string(ProgramVersion()) + "\n"},
      {{"--", "--help"}, std::nullopt, ""},
      {{"x"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // After "--", "--help" is an argument, so nothing is printed; "--version" is still found after
    // a plain argument.
    EXPECT_EQ(AnswerHelpOrVersion(kProgram, c.args, out), c.code) << c.args.back();
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST(ProgramUsage, AnUnknownOptionIsNamedWithTheUsage) {
  std::ostringstream err;
  EXPECT_EQ(RefuseUnknownOption(kProgram, "--bogus", err), kUsageExitCode);
  EXPECT_EQ(err.str(), "demo: unknown option --bogus\nusage: demo FILE\n  --help  this text\n");
  // "-e" is an option, but a lone "-" and a plain word are not.
  EXPECT_TRUE(IsOption("-e"));
  EXPECT_FALSE(IsOption("-"));
  EXPECT_FALSE(IsOption("file"));
}

}  // namespace
}  // namespace lumora::sys
