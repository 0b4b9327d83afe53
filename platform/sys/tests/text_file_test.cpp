/*
 * Checks the text file helpers. Bytes are kept when the whole input is well-formed UTF-8 and are
 * otherwise read as Windows-1252. Lines split at CR LF, LF or CR, and long lines are cut at a
 * character boundary. Files are replaced atomically while keeping their mode, and line reading
 * treats a missing file as empty.
 */
#include "platform/sys/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace lumora::sys {
namespace {

// Any invalid UTF-8, whether overlong, a surrogate or cut short, sends the whole input through the
// 1252 path, so each byte converts on its own.
TEST(TextFileTest, DecodesUtf8Cp1252AndBom) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain ASCII", "abc", "abc"},
      {"BOM skipped", "\xEF\xBB\xBF" "abc", "abc"},
      {"UTF-8 kept", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"Latin-1 range", "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"1252 specials", "\x80\x93\x94\x9F", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D\xC5\xB8"},
      {"1252 undefined byte", "\x81", "\xC2\x81"},
      {"overlong is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"truncated sequence", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTextBytes(c.bytes), c.text) << c.name;
}

TEST(TextFileTest, SplitsAtEveryLineBreak) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n"), std::vector<std::string>{"a"}) << "no empty last line";
  EXPECT_EQ(SplitTextLines("a\n\nb\r\r\n"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitTextLines("\n"), std::vector<std::string>{""});
  EXPECT_TRUE(SplitTextLines("").empty());
}

TEST(TextFileTest, LongLinesAreCutAtACharacter) {
  // "é" is two bytes; a line of them one byte past the limit is cut back to
  // a whole character below it.
  std::string line;
  while (line.size() < kMaxTextLineBytes + 1) line += "\xC3\xA9";
  // The leading 'x' shifts the two-byte characters by one, so the limit lands inside a character
  // rather than between two.
  const auto lines = SplitTextLines("x" + line + "\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxTextLineBytes - 1) << "cut before the split character";
  EXPECT_EQ(lines[1], "next");
  // A line exactly at the limit stays whole. One ASCII byte over is cut back to the limit, since
  // ASCII is never a continuation byte.
  const std::string atLimit(kMaxTextLineBytes, 'a');
  EXPECT_EQ(SplitTextLines(atLimit)[0].size(), kMaxTextLineBytes);
  EXPECT_EQ(SplitTextLines(atLimit + "a")[0].size(), kMaxTextLineBytes);
}

// The chmod between the two writes shows that the replacement takes the old file's mode.
TEST(TextFileTest, AtomicWriteReplacesAndKeepsTheMode) {
  testing::TempDir dir;
  const std::string path = dir.file("list.txt");
  ASSERT_TRUE(WriteFileAtomically(path, "one"));
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, "two"));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "two");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);

  // A missing folder makes creating the temporary file fail, and errno must still read ENOENT
  // after cleanup.
  EXPECT_FALSE(WriteFileAtomically(dir.file("missing/list.txt"), "x"));
  EXPECT_EQ(errno, ENOENT);
  // lines starts non-empty to show that the reader clears it on the missing-file path too.
  std::vector<std::string> lines{"stale"};
  EXPECT_TRUE(ReadTextFileLines(dir.file("absent.txt"), lines));
  EXPECT_TRUE(lines.empty()) << "a missing file has no lines";
  EXPECT_FALSE(ReadTextFileLines(dir.path().string(), lines)) << "a folder is no text file";
}

}  // namespace
}  // namespace lumora::sys
