/*
 * Checks desktop registration in three parts: DesktopExecValue's quoting of the program path,
 * MergeMimeAppsList's merge of the default-handler list, and a full Register run against a
 * temporary data and config home. The fixture sends every side effect somewhere the test can
 * inspect. Tool runs are recorded in run_ instead of executed, and registry writes go to an
 * in-memory backend whose write log is searched line by line. Register is expected to write the
 * desktop entry, the MIME package and mimeapps.list, then run the two database tools in a fixed
 * order. Bad program paths must fail with a message and create nothing.
 */
#include "platform/sys/desktop_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/registry_memory_backend.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace desktop_registration_test {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so the
// Contains checks fail instead of throwing.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row pairs a program path with the expected Exec value. The path is always double-quoted and
// followed by %u, and a percent sign is doubled. A quote, dollar sign, backquote or backslash is
// escaped with a backslash, and that backslash is itself doubled in the value. So a\"b is written
// with two backslashes before the quote, and a single backslash becomes four. A path holding a
// newline gives the empty string.
TEST(DesktopExecValue, QuotedByTheDesktopEntryRules) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/lumora/lumora", R"("/opt/lumora/lumora" %u)"},
      {"/opt/my apps/lumora", R"("/opt/my apps/lumora" %u)"},
      {"/opt/100%/lumora", R"("/opt/100%%/lumora" %u)"},
      {"/opt/a\"b/lumora", R"("/opt/a\\"b/lumora" %u)"},
      {"/opt/$HOME`x`/lumora", R"("/opt/\\$HOME\\`x\\`/lumora" %u)"},
      {"/opt/back\\slash/lumora", R"("/opt/back\\\\slash/lumora" %u)"},
      {"/opt/new\nline/lumora", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path;
}

TEST(MergeMimeAppsList, OursAddedOrReplacedEverythingElseKept) {
  // The merge owns only lines for these types in the default section. Every other line must
  // survive untouched, including these types under other sections.
  const std::vector<std::string> ours = {"application/x-lumora-tag", "x-scheme-handler/lumora"};
  // The rows show the placement rules. An empty text gets a new default section. A text without
  // that section gets it appended after a blank line. An existing line of ours is replaced where
  // it stands, and a missing one is added at the end of the section, before its trailing blank
  // line. Repeated lines of ours collapse to one.
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty", "", "[Default Applications]\napplication/x-lumora-tag=lumora.desktop;\n"
                    "x-scheme-handler/lumora=lumora.desktop;\n"},
      {"foreign section only", "[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "application/x-lumora-tag=lumora.desktop;\nx-scheme-handler/lumora=lumora.desktop;\n"},
      {"replaced in place, added before the blank and the next section",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/lumora=old.desktop;\n\n"
       "[Added Associations]\nx-scheme-handler/lumora=other.desktop;\n",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/lumora=lumora.desktop;\n"
       "application/x-lumora-tag=lumora.desktop;\n\n"
       "[Added Associations]\nx-scheme-handler/lumora=other.desktop;\n"},
      {"a repeated line of ours goes",
       "[Default Applications]\napplication/x-lumora-tag=a.desktop;\napplication/x-lumora-tag=b.desktop;\r\n",
       "[Default Applications]\napplication/x-lumora-tag=lumora.desktop;\n"
       "x-scheme-handler/lumora=lumora.desktop;\n"},
  };
  for (const auto& c : cases) {
    // Merging an already merged text must return it unchanged.
    EXPECT_EQ(MergeMimeAppsList(c.before, ours, "lumora.desktop"), c.after) << c.name;
    // Merging again changes nothing.
    EXPECT_EQ(MergeMimeAppsList(c.after, ours, "lumora.desktop"), c.after) << c.name;
  }
}

// Builds options that point every output into the temporary directory, so one Register call can be
// inspected through the files, run_ and registry_.
class DesktopRegistrationTest : public ::testing::Test {
 protected:
  DesktopRegistrationOptions Options(const std::string& program) {
    DesktopRegistrationOptions options;
    options.ProgramPath = program;
    options.DataHome = dir_.file("data");
    options.ConfigHome = dir_.file("config");
    // Every tool is reported present, so Register attempts both update tools.
    options.HasTool = [](const std::string&) { return true; };
    // Recording the argument vector instead of executing leaves the host's databases alone.
    // Reporting failure checks that Register still succeeds.
    options.Run = [this](const std::vector<std::string>& argv, const std::string&) {
      run_.push_back(argv);
      return false;  // failures of the update tools are ignored
    };
    // registry_ belongs to the fixture and outlives every DesktopRegistration built from these
    // options.
    options.Registry = &registry_;
    return options;
  }

  lumora::testing::TempDir dir_;
  MemoryRegistryBackend registry_;
  std::vector<std::vector<std::string>> run_;
};

TEST_F(DesktopRegistrationTest, WritesEntryPackageDefaultsAndRegistry) {
  // A pre-existing list with a foreign default checks that Register merges into the file rather
  // than replacing it.
  fs::create_directories(dir_.file("config"));
  std::ofstream(dir_.file("config/mimeapps.list"))
      << "[Default Applications]\ntext/html=firefox-esr.desktop\n";
  // The program folder name contains a space, so the Exec check below also proves that the path is
  // quoted.
  const std::string program = dir_.file("Lumora 8/lumora");
  DesktopRegistration registration(Options(program));
  ASSERT_TRUE(registration.Register()) << registration.Error();

  const std::string entry = Slurp(dir_.file("data/applications/lumora.desktop"));
  EXPECT_TRUE(Contains(entry, "Exec=\"" + program + "\" %u\n")) << entry;
  EXPECT_TRUE(Contains(entry, "x-scheme-handler/lumora;")) << entry;
  const std::string package = Slurp(dir_.file("data/mime/packages/lumora.xml"));
  // Each extension must appear as its own glob line in the MIME package.
  for (const char* ext : {".lsl", ".lsr", ".lrf", ".ltf", ".ris", ".enw", ".ciw", ".ovd"})
    EXPECT_TRUE(Contains(package, std::string("<glob pattern=\"*") + ext + "\"/>")) << ext;
  EXPECT_TRUE(Contains(package, "type=\"application/x-lumora-refer\""));
  EXPECT_TRUE(Contains(package, "type=\"application/x-lumora-tag\""));

  const std::string list = Slurp(dir_.file("config/mimeapps.list"));
  EXPECT_TRUE(Contains(list, "text/html=firefox-esr.desktop\n")) << list;
  for (const std::string& type : DesktopRegistration::MimeTypes())
    EXPECT_TRUE(Contains(list, type + "=lumora.desktop;\n")) << type;

  // The MIME database is updated before the desktop database, and each tool gets its directory as
  // the only argument.
  const std::vector<std::vector<std::string>> tools = {
      {"update-mime-database", dir_.file("data/mime")},
      {"update-desktop-database", dir_.file("data/applications")}};
  EXPECT_EQ(run_, tools);

  const std::vector<std::string> log = registry_.WriteLog();
  ASSERT_FALSE(log.empty());
  // Only the first write has a fixed position; the lines checked below may appear anywhere in the
  // log.
  EXPECT_EQ(log.front(), "HKEY_CLASSES_ROOT\\.lrf\\@=Lumora.LRF");
  // The registry command quotes both the program and the %1 placeholder, whereas the desktop Exec
  // value uses an unquoted %u.
  const std::string command = "\"" + program + "\" \"%1\"";
  for (const std::string& line :
       {std::string("HKEY_CLASSES_ROOT\\Lumora.LRF\\EditFlags=hex:00,00,01,00"),
        "HKEY_CLASSES_ROOT\\Lumora.LocalDB\\shell\\open\\command\\@=" + command,
        std::string("HKEY_CLASSES_ROOT\\lumora\\URL Protocol="),
        "HKEY_CLASSES_ROOT\\lumora\\shell\\open\\command\\@=" + command,
        std::string("HKEY_CLASSES_ROOT\\PROTOCOLS\\Handler\\lumora\\@=lumora: Lumora Protocol")})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;

  // desktop-file-validate, when the machine has it, accepts the entry.
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
    // Single quotes keep the shell from splitting the temporary path.
    const std::string check = "desktop-file-validate '" + dir_.file("data/applications/lumora.desktop") + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
}

// A refused key under the classes root makes Register skip the registry entirely, yet it still
// succeeds and writes the desktop entry.
TEST_F(DesktopRegistrationTest, NoRightsToTheClassesRootWritesNoKey) {
  // Refusing only the .lrf key, which the full run writes first, is enough to leave the write log
  // empty.
  registry_.Refuse(RegistryRoot::kClassesRoot, ".lrf");
  DesktopRegistration registration(Options("/opt/lumora/lumora"));
  ASSERT_TRUE(registration.Register());
  EXPECT_TRUE(registry_.WriteLog().empty());
  EXPECT_TRUE(fs::exists(dir_.file("data/applications/lumora.desktop")));
}

TEST_F(DesktopRegistrationTest, UnusablePathsFailClearly) {
  // An empty, relative or newline-containing path must fail with a message before any folder is
  // made, which the check on the data folder afterwards confirms.
  for (const char* bad : {"", "relative/lumora", "/opt/new\nline/lumora"}) {
    DesktopRegistration registration(Options(bad));
    EXPECT_FALSE(registration.Register()) << bad;
    EXPECT_FALSE(registration.Error().empty());
  }
  EXPECT_FALSE(fs::exists(dir_.file("data")));
  // A data folder that is a file cannot take the entry.
  std::ofstream(dir_.file("data")) << "x";
  DesktopRegistration registration(Options("/opt/lumora/lumora"));
  EXPECT_FALSE(registration.Register());
  // The message must name the entry file that could not be written.
  EXPECT_TRUE(Contains(registration.Error(), "lumora.desktop")) << registration.Error();
}

}  // namespace desktop_registration_test
}  // namespace lumora::sys
