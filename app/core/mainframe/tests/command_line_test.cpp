// lumora's command line before any window: help and version, refusals with
// the usage, and the arguments that reach the program; the installation
// folder's faults.
#include "app/core/mainframe/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/install_paths.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

// Each case runs ReadLumoraCommandLine on fresh streams and options; a returned exit code means
// the program stops there, while std::nullopt means it goes on with options.Arguments filled.
TEST(LumoraCommandLine, HelpVersionRefusalsAndArguments) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> exit;
    std::string out, err;  // the start of each stream
    std::vector<std::string> arguments;
  };
  // Built from sys::ProgramVersion, so the version case expects exactly the line the reader
  // prints, trailing newline included.
  const std::string version = "lumora " + std::string(sys::ProgramVersion()) + "\n";
  // The second case shows --help still printing the usage and returning 0 when it comes after a
  // file and an option value; in the last case --install-dir takes "/i" as its value, so only the
  // four other words reach Arguments.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: lumora", "", {}},
      {{"a.lsl", "--auto-answer", "ok", "--help"}, 0, "usage: lumora", "", {}},
      {{"--version"}, 0, version, "", {}},
      {{"--frobnicate"}, 2, "", "lumora: unknown option --frobnicate\nusage: lumora", {}},
      {{"-x", "a.lsl"}, 2, "", "lumora: unknown option -x\n", {}},
      {{"--auto-answer", "maybe"}, 2, "", "lumora: The option --auto-answer takes", {}},
      {{"--screenshot"}, 2, "", "lumora: The option --screenshot needs a value.", {}},
      // After "--" nothing is an option; "-" alone is an argument.
      {{"--", "--help", "-odd.ris"}, std::nullopt, "", "", {"--help", "-odd.ris"}},
      {{"--install-dir", "/i", "a.lsl", "lumora://refid=1", "-", "--", "x.ris"},
       std::nullopt,
       "",
       "",
       {"a.lsl", "lumora://refid=1", "-", "x.ris"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    ui::TProgramOptions options;
    EXPECT_EQ(ReadLumoraCommandLine(c.args, options, out, err), c.exit);
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
    // An empty expected prefix would match any output, so here it means the stream must stay
    // wholly empty.
    if (c.out.empty()) {
      EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(err.str().substr(0, c.err.size()), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(err.str(), "");
    }
    // Arguments are compared only when no exit code came back; a command line that answered or was
    // refused leaves them unchecked.
    if (!c.exit) {
      EXPECT_EQ(options.Arguments, c.arguments);
    }
  }
}

TEST(LumoraCommandLine, InstallationFolderFaultsHaveTheirOwnMessages) {
  lumora::testing::TempDir dir;
  const std::string folder = dir.path().string();
  const std::string file = dir.file("plain");
  // A regular file gives a path that exists but is not a folder.
  std::ofstream(file) << "x";
  EXPECT_EQ(InstallFolderProblem(""), "");
  EXPECT_EQ(InstallFolderProblem(folder), "");
  EXPECT_EQ(InstallFolderProblem(folder + "/none"), "The installation folder \"" + folder + "/none\" does not exist.");
  EXPECT_EQ(InstallFolderProblem(file), "The installation folder \"" + file + "\" is not a folder.");
  const std::string closed = folder + "/closed";
  std::filesystem::create_directory(closed);
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  if (::access(closed.c_str(), R_OK) != 0) {  // root reads it anyway
    EXPECT_EQ(InstallFolderProblem(closed), "The installation folder \"" + closed + "\" cannot be read.");
  }
  // Gives the owner its rights back so the temporary folder is not left unreadable when dir is
  // destroyed.
  std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace lumora::core
