/*
 * Checks the byte-wise password scramble, the swap between blanks and middle dots, and the parsing
 * of remote description files with their defaults. It also checks the raw-line file helpers: their
 * permissions, that no temporary file is left, and how they fail.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/remote_description.h"
#include "app/core/text_scramble.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

TEST(TextScrambleTest, ScrambleIsItsOwnInverse) {
  EXPECT_EQ(myEncrypt("abc"), "\x9E\x9D\x9C");
  EXPECT_EQ(myDecrypt("\x9E\x9D\x9C"), "abc");
  EXPECT_EQ(myEncrypt(""), "");
  const std::string all = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  // Every byte value from 0 to 255 survives the round trip, so no byte is lost or merged with
  // another.
  EXPECT_EQ(myDecrypt(myEncrypt(all)), all);
  // Applying myEncrypt twice restores the input, multi-byte UTF-8 included, since each byte is
  // flipped on its own.
  EXPECT_EQ(myEncrypt(myEncrypt("p\xC3\xA4ss")), "p\xC3\xA4ss");
}

TEST(TextScrambleTest, SpacesShownAsMiddleDots) {
  EXPECT_EQ(returnSpace("%A  x", false), "%A\xC2\xB7\xC2\xB7x");
  EXPECT_EQ(returnAnsi("%A\xC2\xB7\xC2\xB7x", false), "%A  x");
  // With the double-byte format on, both directions return the text unchanged, even a middle dot.
  EXPECT_EQ(returnSpace("a b", true), "a b");
  EXPECT_EQ(returnAnsi("a\xC2\xB7" "b", true), "a\xC2\xB7" "b");
  EXPECT_EQ(returnAnsi(returnSpace(" x ", false), false), " x ");
}

TEST(RemoteDescriptionTest, DefaultsAndScrambledPasswordByteForByte) {
  // Only RemoteIP is given, so RemotePort falls back to 12001 and the other fields stay empty; an
  // empty RemotePort also gets 12001.
  const RemoteDescription empty = ParseRemoteDescription("[RemoteDB]\r\nRemoteIP=10.0.0.1\r\n");
  EXPECT_EQ(empty.RemoteIP, "10.0.0.1");
  EXPECT_EQ(empty.RemotePort, "12001");
  EXPECT_EQ(ParseRemoteDescription("[RemoteDB]\r\nRemotePort=\r\n").RemotePort, "12001");
  EXPECT_EQ(empty.RemoteType, "");
  EXPECT_EQ(empty.Password, "");

  // As written on the other platform: the scrambled bytes are not UTF-8.
  const RemoteDescription d = ParseRemoteDescription(
      "\xEF\xBB\xBF[remotedb]\r\nRemoteHost=db.example\r\nRemotePort=12005\r\nRemoteUser=ann\r\n"
      "RemotePassword=\x9E\x9D\x9C\r\nRemoteDatabase=refs\r\nRemoteType=LAN\r\nRemoteService=svc\r\n");
  // The section is found despite its lower-case name, and the password is unscrambled from 9E 9D
  // 9C back to abc.
  EXPECT_EQ(d.RemoteHost, "db.example");
  EXPECT_EQ(d.RemotePort, "12005");
  EXPECT_EQ(d.RemoteUser, "ann");
  EXPECT_EQ(d.Password, "abc");
  EXPECT_EQ(d.RemoteDatabase, "refs");
  EXPECT_EQ(d.RemoteType, "LAN");
  EXPECT_EQ(d.RemoteService, "svc");
}

TEST(RemoteDescriptionTest, PrivateFilesKeepBytesAndMode) {
  testing::TempDir dir;
  const std::string path = dir.file("a.lsr");
  SaveRawLinesPrivate(path, {"[RemoteDB]", "RemotePassword=\x9E\x9D\x9C"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read and write the saved file: mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LoadRawLines(path), (std::vector<std::string>{"[RemoteDB]", "RemotePassword=\x9E\x9D\x9C"}));
  EXPECT_EQ(ReadRemoteDescription(path).Password, "abc");
  // A file that others could read is narrowed when rewritten.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  SaveRawLinesPrivate(path, {"[RemoteDB]"});
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
  // Saving into a missing folder throws rather than creating it; loading a missing file gives no
  // lines, while ReadRemoteDescription throws on it.
  EXPECT_THROW(SaveRawLinesPrivate(dir.file("no/folder/b.lsr"), {"x"}), std::exception);
  EXPECT_TRUE(LoadRawLines(dir.file("missing.lsr")).empty());
  EXPECT_THROW(ReadRemoteDescription(dir.file("missing.lsr")), std::exception);
}

}  // namespace
}  // namespace lumora::core
