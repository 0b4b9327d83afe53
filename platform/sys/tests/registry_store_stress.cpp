// Several processes writing and reading the registry's ini files at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_file_backend.h"
#include "platform/sys/registry_store.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace {

// Every writer and reader opens this key, which the file back end keeps in "Lumora 8.ini".
constexpr const char* kProductKey = "\\SOFTWARE\\Harnwick Software\\Lumora 8";
// Two processes write 200 values each, 400 in all, and each is checked at the end.
constexpr int kWritesPerProcess = 200;

TEST(RegistryMultiProcessTest, ConcurrentWritersLoseNothing) {
  testing::TempDir dir;
  const std::string folder = dir.file("Harnwick Software");
  // Each writer names its values with its own prefix, a0..a199 or b0..b199, each holding i*7, so a
  // lost write shows as a missing name or a wrong value.
  auto writer = [&](char prefix) {
    return [&folder, prefix](const testing::TForkedChild::TReport&) -> std::int32_t {
      FileRegistryBackend files(folder);
      RegistryStore reg(files);
      if (!reg.OpenKey(kProductKey, true)) return -1;
      for (int i = 0; i < kWritesPerProcess; ++i) {
        reg.WriteString(std::string(1, prefix) + std::to_string(i), std::to_string(i * 7));
      }
      return 0;
    };
  };
  // Both children run at the same time; 120 is the limit given to TForkedChild.
  testing::TForkedChild a(writer('a'), 120);
  testing::TForkedChild b(writer('b'), 120);
  EXPECT_EQ(a.Wait().Describe(), "result 0");
  EXPECT_EQ(b.Wait().Describe(), "result 0");

  const IniFile ini(folder + "/Lumora 8.ini");
  // A count of 0 means neither writer left a broken or mixed line.
  EXPECT_EQ(ini.IgnoredLineCount(), 0u) << "the file parses";
  FileRegistryBackend files(folder);
  RegistryStore reg(files);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
  // 400 names: nothing was lost and nothing extra appeared.
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kWritesPerProcess);
  for (const char prefix : {'a', 'b'}) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      EXPECT_EQ(reg.ReadString(std::string(1, prefix) + std::to_string(i)), std::to_string(i * 7));
    }
  }
}

TEST(RegistryMultiProcessTest, AReaderSeesAnotherProcesssWrite) {
  testing::TempDir dir;
  const std::string folder = dir.file("Harnwick Software");
  {
    FileRegistryBackend files(folder);
    RegistryStore reg(files);
    ASSERT_TRUE(reg.OpenKey(kProductKey, true));
    // The value exists before the reader starts.
    reg.WriteString("dbReOpen", "/old.lsl");
  }
  // The pipe lets the test tell the reader when the writer is done.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // The reader has the old value in its parsed copy, then waits for the
  // other process to have written.
  testing::TForkedChild reader(
      [&](const testing::TForkedChild::TReport& report) -> std::int32_t {
        ::close(go[1]);
        FileRegistryBackend files(folder);
        RegistryStore reg(files);
        if (!reg.OpenKeyReadOnly(kProductKey)) return -1;
        // The first read comes before the write and reports 1 if the old value is seen.
        report(reg.ReadString("dbReOpen") == "/old.lsl" ? 1 : 0);
        char byte;
        // Blocks until the test writes a byte; fails with -2 if the pipe closes first.
        if (::read(go[0], &byte, 1) != 1) return -2;
        // The same RegistryStore reads again and must see the changed file, not its earlier parsed
        // copy.
        return reg.ReadString("dbReOpen") == "/new.lsl" ? 1 : 0;
      },
      60);
  ::close(go[0]);
  std::int32_t first = 0;
  // Waiting for this report makes sure the old value was read before the writer starts.
  ASSERT_TRUE(reader.Next(first));
  EXPECT_EQ(first, 1);
  testing::TForkedChild desktop(
      [&](const testing::TForkedChild::TReport&) -> std::int32_t {
        FileRegistryBackend files(folder);
        RegistryStore reg(files);
        // The key already exists, so false (no creation) is enough.
        if (!reg.OpenKey(kProductKey, false)) return -1;
        reg.WriteString("dbReOpen", "/new.lsl");
        return 0;
      },
      60);
  EXPECT_EQ(desktop.Wait().Describe(), "result 0");
  // The reader is signalled only after the writer has exited.
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  EXPECT_EQ(reader.Wait().Describe(), "result 1");
}

}  // namespace
}  // namespace lumora::sys
