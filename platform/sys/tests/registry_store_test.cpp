/*
 * Tests RegistryStore, which opens keys by backslash paths in a hive and reads and writes typed
 * values through a RegistryBackend. The parameterized tests run each body against
 * FileRegistryBackend, which keeps keys in ini files under a folder, and against
 * MemoryRegistryBackend, so both must agree: names match in any case, values keep their type, and
 * a key opened read-only refuses writes. Further tests cover the memory back end's refusals and
 * write log, the file layout per product key, rereading files changed by another back end and
 * reading damaged files as far as they parse.
 */
#include "platform/sys/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_file_backend.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/sys_error.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace registry_store_test {

constexpr const char* kProductKey = "\\SOFTWARE\\Harnwick Software\\Lumora 8";

// Reads the file as raw bytes so "\r\n" endings are compared exactly.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One test body for every back end.
struct BackendMaker {
  // Also names each test instance.
  const char* name;
  // Builds a new back end for a test's temp folder; the memory maker ignores the folder.
  std::function<std::unique_ptr<RegistryBackend>(const std::string& folder)> make;
};

class RegistryStoreTest : public ::testing::TestWithParam<BackendMaker> {
 protected:
  // Each test gets a new back end over an empty temp folder, so no state carries over between
  // tests.
  void SetUp() override { backend_ = GetParam().make(dir_.path().string()); }
  testing::TempDir dir_;
  std::unique_ptr<RegistryBackend> backend_;
};

TEST_P(RegistryStoreTest, OpensAndCreatesKeysWithoutRegardToCase) {
  RegistryStore reg(*backend_);
  // OpenKey with false does not create the key, and the failed open leaves no current key.
  EXPECT_FALSE(reg.OpenKey(kProductKey, false)) << "a missing key is not made without leave";
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_TRUE(reg.OpenKey(std::string(kProductKey) + "\\MenuBars80", true));
  // The current path drops the leading "\" and keeps the spelling the key was created with.
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Harnwick Software\\Lumora 8\\MenuBars80");
  EXPECT_TRUE(reg.KeyExists("\\Software\\harnwick software\\LUMORA 8"));
  EXPECT_TRUE(reg.KeyExists("\\software\\Harnwick Software\\Lumora 8\\menubars80"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Harnwick Software\\Lumora 8\\Other"));
  // A path without a leading "\" is taken below the open key.
  EXPECT_TRUE(reg.OpenKey("Sub", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Harnwick Software\\Lumora 8\\MenuBars80\\Sub");
  reg.CloseKey();
  // With no key open after CloseKey, a path without a leading "\" starts at the root.
  EXPECT_TRUE(reg.OpenKeyReadOnly("Software\\Harnwick Software\\Lumora 8"));
  // Subkeys are listed by the spelling they were created with.
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"MenuBars80"});
}

TEST_P(RegistryStoreTest, ValuesKeepTheirTypeAndText) {
  RegistryStore reg(*backend_);
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  // Texts that an ini line could bend: blanks at the ends, line breaks,
  // a prefix of a typed value, escapes, quotes, UTF-8.
  const std::string texts[] = {"", "C:\\Data\\refs.lsl", "  padded  ", "two\r\nlines", "dword:1",
                               "hex:00", "sz:x", "100%", "%41", "\"quoted\"", "a=b", "Caf\xC3\xA9", "[x]"};
  // The texts go under s0, s1, ...; reading "S0" below checks that value names ignore case.
  for (std::size_t i = 0; i < std::size(texts); ++i) reg.WriteString("s" + std::to_string(i), texts[i]);
  reg.WriteInteger("Top", -160);
  reg.WriteBool("OnTop", true);
  // The explicit length 4 keeps the zero bytes that a plain literal would cut at the first.
  reg.WriteBinary("EditFlags", std::string("\x00\x00\x01\x00", 4));
  // An empty name is the key's default value.
  reg.WriteString("", "default value");
  // Value names an ini line could bend too.
  reg.WriteString("application/x-lumora-refer", "lrf");
  reg.WriteString("a=b", "1");
  reg.WriteString("@", "at");
  reg.WriteString(" ;edge ", "2");

  // A second store on the same back end reads what the first wrote.
  RegistryStore again(*backend_);
  ASSERT_TRUE(again.OpenKeyReadOnly(kProductKey));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(again.ReadString("S" + std::to_string(i)), texts[i]) << texts[i];
  }
  EXPECT_EQ(again.ReadInteger("top"), -160);
  EXPECT_TRUE(again.ReadBool("OnTop"));
  EXPECT_EQ(again.ReadBinary("EditFlags"), std::string("\x00\x00\x01\x00", 4));
  EXPECT_EQ(again.ReadString(""), "default value");
  EXPECT_EQ(again.ReadString("application/x-lumora-refer"), "lrf");
  EXPECT_EQ(again.ReadString("a=b"), "1");
  EXPECT_EQ(again.ReadString("@"), "at");
  EXPECT_EQ(again.ReadString(" ;edge "), "2");

  // A missing string or binary reads empty, while a missing integer throws.
  EXPECT_EQ(again.ReadString("missing"), "") << "a missing string reads empty";
  EXPECT_EQ(again.ReadBinary("missing"), "");
  EXPECT_THROW(again.ReadInteger("missing"), ERegistryException);
  // Types are checked both ways: a string read of an integer throws, and so does an integer read
  // of a string.
  EXPECT_THROW(again.ReadString("Top"), ERegistryException) << "an integer is no string";
  EXPECT_THROW(again.ReadInteger("s1"), ERegistryException);
  try {
    // The key was opened read-only, so the write throws with the value name in the message.
    again.WriteString("dbReOpen", "x");
    ADD_FAILURE() << "a key opened read-only took a write";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'dbReOpen'");
  }

  EXPECT_TRUE(again.ValueExists("ONTOP"));
  const auto names = again.GetValueNames();
  // The 13 texts plus Top, OnTop, EditFlags, the default value and the four odd names, 8 more,
  // give 21.
  EXPECT_EQ(names.size(), std::size(texts) + 8);
  // Names come back in write order, so s0 is first.
  EXPECT_EQ(names.front(), "s0");
  // DeleteValue returns true only while the value exists, and the other store sees the deletion.
  EXPECT_TRUE(reg.DeleteValue("ontop"));
  EXPECT_FALSE(reg.DeleteValue("ontop"));
  EXPECT_FALSE(again.ValueExists("OnTop"));
}

TEST_P(RegistryStoreTest, DeleteKeyTakesEverythingBelow) {
  RegistryStore reg(*backend_);
  // Creating A\B creates A as well.
  ASSERT_TRUE(reg.OpenKey(std::string(kProductKey) + "\\A\\B", true));
  reg.WriteString("x", "1");
  ASSERT_TRUE(reg.OpenKey(std::string(kProductKey) + "\\AB", true));
  reg.WriteString("y", "2");
  reg.CloseKey();
  // "a" in another case removes A together with B and its value.
  EXPECT_TRUE(reg.DeleteKey(std::string(kProductKey) + "\\a"));
  EXPECT_FALSE(reg.KeyExists(std::string(kProductKey) + "\\A\\B"));
  EXPECT_TRUE(reg.KeyExists(std::string(kProductKey) + "\\AB")) << "a sibling with the same start stays";
  // A second delete of the same key returns false.
  EXPECT_FALSE(reg.DeleteKey(std::string(kProductKey) + "\\A")) << "gone already";
}

TEST_P(RegistryStoreTest, HivesAndTheReadOnlyLocalMachine) {
  // A store in the classes hive; paths here start at that hive.
  RegistryStore classes(*backend_, RegistryRoot::kClassesRoot);
  ASSERT_TRUE(classes.OpenKey("\\.lrf", true));
  classes.WriteString("", "Lumora.LRF");
  ASSERT_TRUE(classes.OpenKey("\\MIME\\Database\\Content Type\\application/x-lumora-refer", true));
  classes.WriteString("Extension", ".lrf");
  RegistryStore user(*backend_);
  EXPECT_FALSE(user.KeyExists("\\.lrf")) << "hives are apart";

  // The local-machine hive takes no writes and has no such key, so every way of opening fails.
  RegistryStore machine(*backend_, RegistryRoot::kLocalMachine);
  const std::string appPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lumora.exe";
  EXPECT_FALSE(machine.OpenKey(appPaths, true)) << "no rights to write";
  EXPECT_FALSE(machine.OpenKey(appPaths, false));
  EXPECT_FALSE(machine.CreateKey(appPaths));
  EXPECT_FALSE(machine.OpenKeyReadOnly(appPaths)) << "nothing there to read";
  // With no key open, a write throws.
  EXPECT_THROW(machine.WriteString("Path", "x"), ERegistryException) << "no key is open";
}

TEST_P(RegistryStoreTest, PartsHelpersOverTheDefaultBackend) {
  // The helpers use a process-wide default back end; the previous one is restored at the end so
  // other tests are not affected.
  RegistryBackend* previous = SetDefaultRegistryBackend(backend_.get());
  EXPECT_TRUE(WriteRegistryString(kProductKey, "dbReOpen", "/data/refs.lsl"));
  std::string value = "unchanged";
  EXPECT_TRUE(ReadRegistryString(kProductKey, "dbReOpen", value));
  EXPECT_EQ(value, "/data/refs.lsl");
  // A missing value in an existing key succeeds and sets an empty string.
  EXPECT_TRUE(ReadRegistryString(kProductKey, "nothing", value));
  EXPECT_EQ(value, "") << "a missing value reads empty";
  value = "unchanged";
  // This key does not exist, so the call fails.
  EXPECT_FALSE(ReadRegistryString("\\SOFTWARE\\Harnwick Software\\Lumoaide 5", "Top", value, false));
  EXPECT_EQ(value, "unchanged") << "a key that cannot be opened leaves the result";
  SetDefaultRegistryBackend(previous);
}

// Runs every TEST_P body once per back end and names each instance after its maker.
INSTANTIATE_TEST_SUITE_P(
    Backends, RegistryStoreTest,
    ::testing::Values(
        BackendMaker{"IniFiles",
                     [](const std::string& folder) -> std::unique_ptr<RegistryBackend> {
                       return std::make_unique<FileRegistryBackend>(folder + "/Harnwick Software");
                     }},
        BackendMaker{"Memory",
                     [](const std::string&) -> std::unique_ptr<RegistryBackend> {
                       return std::make_unique<MemoryRegistryBackend>();
                     }}),
    [](const ::testing::TestParamInfo<BackendMaker>& info) { return std::string(info.param.name); });

TEST(MemoryRegistryTest, RefusedKeysFailLikeKeysWithoutRights) {
  MemoryRegistryBackend memory;
  // Refusing "\" on the classes hive makes every open in it fail, for reading and writing.
  memory.Refuse(RegistryRoot::kClassesRoot, "\\");
  RegistryStore classes(memory, RegistryRoot::kClassesRoot);
  EXPECT_FALSE(classes.OpenKey("\\.lrf", true));
  EXPECT_FALSE(classes.OpenKeyReadOnly("\\.lrf"));

  // kWriting refuses only writes to this key, given here without the leading "\".
  memory.Refuse(RegistryRoot::kCurrentUser, "Software\\Harnwick Software\\Lumora 8",
                MemoryRegistryBackend::Refusal::kWriting);
  // Put stores the value even though writing the key is refused.
  memory.Put(RegistryRoot::kCurrentUser, kProductKey, "dbReOpen", RegistryValue::String("/old.lsl"));
  RegistryBackend* previous = SetDefaultRegistryBackend(&memory);
  EXPECT_FALSE(WriteRegistryString(kProductKey, "dbReOpen", "/new.lsl"));
  std::string value = "kept";
  // The failed read leaves the variable as it was.
  EXPECT_FALSE(ReadRegistryString(kProductKey, "dbReOpen", value)) << "opening needs the right to write";
  EXPECT_EQ(value, "kept");
  SetDefaultRegistryBackend(previous);
  RegistryStore reader(memory);
  // A trailing "\" is accepted, and opening read-only works despite the write refusal.
  ASSERT_TRUE(reader.OpenKeyReadOnly(kProductKey + std::string("\\")));
  EXPECT_EQ(reader.ReadString("dbReOpen"), "/old.lsl");

  // AllowAll lifts the refusals, so the writes below succeed and are logged.
  memory.AllowAll();
  RegistryStore writer(memory, RegistryRoot::kClassesRoot);
  ASSERT_TRUE(writer.OpenKey("\\Lumora.LRF", true));
  writer.WriteString("", "Lumora Refer File");
  writer.WriteBinary("EditFlags", std::string("\x00\x00\x01\x00", 4));
  writer.WriteInteger("Count", 3);
  // Each write is logged as hive\key\name=value in export form: the default value as "@", bytes as
  // "hex:" and an integer as "dword:".
  EXPECT_EQ(memory.WriteLog(),
            (std::vector<std::string>{"HKEY_CLASSES_ROOT\\Lumora.LRF\\@=Lumora Refer File",
                                      "HKEY_CLASSES_ROOT\\Lumora.LRF\\EditFlags=hex:00,00,01,00",
                                      "HKEY_CLASSES_ROOT\\Lumora.LRF\\Count=dword:3"}));
}

TEST(FileRegistryTest, OneIniFilePerProductKey) {
  testing::TempDir dir;
  const std::string folder = dir.file("Harnwick Software");
  FileRegistryBackend files(folder);
  RegistryStore reg(files);
  // Keys at or below the product key go to "Lumora 8.ini".
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.WriteString("dbReOpen", "/data/refs.lsl");
  // "lumora 8" in another case maps to the same file, which keeps its first spelling.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Harnwick Software\\lumora 8\\MenuBars80", true));
  reg.WriteInteger("Count", 30);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Harnwick Software\\Lumora 7\\FolderTree", true));
  reg.WriteString("Width", "120");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Netscape\\Netscape Navigator\\Suffixes", true));
  reg.WriteString("application/x-lumora-refer", "lrf");
  RegistryStore classes(files, RegistryRoot::kClassesRoot);
  ASSERT_TRUE(classes.OpenKey("\\Lumora.LRF", true));
  classes.WriteBinary("EditFlags", std::string("\x00\x00\x01\x00", 4));

  // The product key itself is the section "[\]" and a subkey its relative path; 30 is written as
  // eight hex digits, 0000001e, and sections are separated by a blank line.
  EXPECT_EQ(Slurp(folder + "/Lumora 8.ini"), "[\\]\r\ndbReOpen=/data/refs.lsl\r\n\r\n[MenuBars80]\r\nCount=dword:0000001e\r\n");
  // Another product key gets its own file.
  EXPECT_EQ(Slurp(folder + "/Lumora 7.ini"), "[FolderTree]\r\nWidth=120\r\n");
  // Keys below no product key go to "Other keys.ini", with their full path as the section.
  EXPECT_EQ(Slurp(folder + "/Other keys.ini"),
            "[Software\\Netscape\\Netscape Navigator\\Suffixes]\r\napplication/x-lumora-refer=lrf\r\n");
  // The classes hive has a file of its own.
  EXPECT_EQ(Slurp(folder + "/Classes.ini"), "[Lumora.LRF]\r\nEditFlags=hex:00,00,01,00\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/lumora 8.ini"));

  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Harnwick Software"));
  // Key names come sorted, though Lumora 8 was written first.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Lumora 7", "Lumora 8"}));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software"));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Harnwick Software", "Netscape"}));
  // Deleting a product key removes its file.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Harnwick Software\\Lumora 7"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/Lumora 7.ini"));
}

TEST(FileRegistryTest, ReadersSeeOtherWritersAndDamageIsReadAsFarAsItGoes) {
  testing::TempDir dir;
  const std::string folder = dir.file("store");
  FileRegistryBackend desktop(folder);
  // Two back ends on one folder stand for two programs.
  FileRegistryBackend companion(folder);  // another program's copy
  RegistryStore writer(desktop);
  ASSERT_TRUE(writer.OpenKey(kProductKey, true));
  writer.WriteString("dbReOpen", "/a.lsl");
  RegistryStore reader(companion);
  ASSERT_TRUE(reader.OpenKeyReadOnly(kProductKey));
  EXPECT_EQ(reader.ReadString("dbReOpen"), "/a.lsl");
  // This write changes the file that the reader has already read.
  writer.WriteString("dbReOpen", "/b.lsl");
  EXPECT_EQ(reader.ReadString("dbReOpen"), "/b.lsl") << "the changed file is read again";

  // Static, so the lambda below can reach it without capturing anything.
  static std::vector<std::string> logged;
  logged.clear();
  // The previous sink is kept and put back after the damaged-file reads.
  const SysLogSink old = SetSysLogSink([](const std::string& line) { logged.push_back(line); });
  {
    std::ofstream out(folder + "/Lumoaide 5.ini", std::ios::binary);
    // Good lines around a line without "=", a dword with non-hex digits and a line of control
    // bytes.
    out << "[\\]\r\nTop=dword:000000a0\r\ngarbage line\r\nLeft=dword:zz\r\n\x01\x02\r\nHeight=dword:00000064\r\n";
  }
  RegistryStore aide(companion);
  ASSERT_TRUE(aide.OpenKeyReadOnly("\\SOFTWARE\\Harnwick Software\\Lumoaide 5"));
  // 0xa0 = 160 and 0x64 = 100: the good lines around the damage are read.
  EXPECT_EQ(aide.ReadInteger("Top"), 160);
  EXPECT_EQ(aide.ReadInteger("Height"), 100);
  EXPECT_FALSE(aide.ValueExists("Left")) << "a damaged value is missing";
  EXPECT_THROW(aide.ReadInteger("Left"), ERegistryException);
  SetSysLogSink(old);
  // Exactly one log line for a file with three damaged lines.
  EXPECT_EQ(logged.size(), 1u) << "damage is logged once";
}

}  // namespace registry_store_test
}  // namespace lumora::sys
