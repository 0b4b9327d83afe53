/*
 * Tests IniFile against one sample text that mixes comments, an entry before any section,
 * duplicate keys in different case, a line without "=", malformed numbers and a second section
 * whose name differs only in case. FromText parses text in memory, while the path constructor
 * reads a file that UpdateFile writes back, and Modified reports whether writes are pending
 * between the two. Slurp and Spit move raw bytes, so line endings are compared exactly. The
 * rewrite test checks that edits touch only the lines they must and that new keys and sections
 * land in fixed places.
 */
#include "platform/sys/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace ini_file_test {

// Reads the whole file as bytes with no line-ending translation, so "\r\n" stays visible to the
// comparisons.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Overwrites any existing file; the temporary stream is flushed and closed at the end of the
// statement.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every line ends in "\r\n", which the rewrite test expects to survive. "[defaults]" repeats
// "[Defaults]" in another case, and Big holds a value wider than 32 bits.
constexpr std::string_view kSample =
    "; shipped settings\r\n"
    "orphan=before any section\r\n"
    "[Defaults]\r\n"
    "Port = 80\r\n"
    "port=8080\r\n"
    "WWWRoot=C:\\web\r\n"
    "no equals sign here\r\n"
    "Empty=\r\n"
    "\r\n"
    "; the second one\r\n"
    "[Other]\r\n"
    "Hex=$1F\r\n"
    "Neg=-12\r\n"
    "Junk=12abc\r\n"
    "Big=99999999999\r\n"
    "[defaults]\r\n"
    "Late=never seen\r\n";

// Each case reads with the default "dflt", so "dflt" shows the key was not found, while "" for
// Empty shows it was found with an empty value.
TEST(IniFileTest, ReadsByTheReaderRules) {
  const IniFile ini = IniFile::FromText(kSample);
  struct Case {
    const char* section;
    const char* name;
    const char* expected;
  } cases[] = {
      {"Defaults", "Port", "80"},            // trimmed around "="
      {"DEFAULTS", "PORT", "80"},            // any case; the first duplicate wins
      {" defaults ", "wwwroot", "C:\\web"},  // names are trimmed
      {"Defaults", "Empty", ""},             // present but empty: not the default
      {"Defaults", "Late", "dflt"},          // a second section of the name is hidden
      {"Defaults", "no equals sign here", "dflt"},
      {"", "orphan", "dflt"},                // before any section: no section
      {"Missing", "Port", "dflt"},
      {"Other", "Hex", "$1F"},
  };
  for (const Case& c : cases) {
    // The streamed section and name label a failure with the case it came from.
    EXPECT_EQ(ini.ReadString(c.section, c.name, "dflt"), c.expected) << c.section << "/" << c.name;
  }
  // "$1F" is read as hex, 1*16 + 15 = 31, while ReadString above returned the text unchanged.
  EXPECT_EQ(ini.ReadInteger("Other", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Other", "Neg", 0), -12);
  EXPECT_EQ(ini.ReadInteger("Other", "Junk", 7), 7) << "not a number reads the default";
  // 99999999999 is larger than 2147483647, so the default 7 comes back rather than a wrapped
  // value.
  EXPECT_EQ(ini.ReadInteger("Other", "Big", 7), 7) << "past 32 bits reads the default";
  EXPECT_EQ(ini.ReadInteger("Other", "Missing", 7), 7);
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_FALSE(ini.SectionExists("Third"));
  // ValueExists finds a key with an empty value, but Late in the second section of the name stays
  // hidden, as in ReadString.
  EXPECT_TRUE(ini.ValueExists("defaults", "empty"));
  EXPECT_FALSE(ini.ValueExists("defaults", "late"));
  // Each section name is listed once, in file order and with its first spelling; the orphan line
  // gives no unnamed section.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Defaults", "Other"}));
  // Keys keep their first spelling; the duplicate "port" and the line without "=" are not listed.
  EXPECT_EQ(ini.ReadSection("defaults"), (std::vector<std::string>{"Port", "WWWRoot", "Empty"}));
  EXPECT_EQ(ini.ReadSectionValues("Defaults"),
            (std::vector<std::string>{"Port=80", "WWWRoot=C:\\web", "Empty="}));
}

TEST(IniFileTest, BooleansAreNumbers) {
  // Constructed with no path, so all edits stay in memory.
  IniFile ini;
  ini.WriteBool("S", "on", true);
  ini.WriteBool("S", "off", false);
  EXPECT_EQ(ini.ReadString("S", "on", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "off", ""), "0");
  ini.WriteString("S", "word", "true");
  ini.WriteString("S", "two", "2");
  // Any nonzero number reads true, so "2" gives true as well as "1".
  EXPECT_TRUE(ini.ReadBool("S", "on", false));
  EXPECT_FALSE(ini.ReadBool("S", "off", true));
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  // The text "true" is no number, so the default is returned whichever it is.
  EXPECT_FALSE(ini.ReadBool("S", "word", false)) << "a word is no number: the default";
  EXPECT_TRUE(ini.ReadBool("S", "word", true));
}

TEST(IniFileTest, RewriteKeepsCommentsOrderAndUntouchedLines) {
  testing::TempDir dir;
  const std::string path = dir.file("view_ref_Mine.ini");
  // The sample becomes the file, so the expected text below differs from it only where the writes
  // act.
  Spit(path, std::string(kSample));
  IniFile ini(path);
  // Blanks around "=" are dropped on rewrite, so "Port = 80" becomes "Port=81", and the second
  // "port" line is untouched.
  ini.WriteString("defaults", "PORT", "81");    // the first duplicate changes, its spelling kept
  // Big is the section's last entry once Junk is deleted, and the later "[defaults]" section is
  // not chosen.
  ini.WriteString("Other", "Added", "x");       // after the section's last entry
  // A blank line is put before the new section header.
  ini.WriteString("New Section", "k", "v");     // at the end
  ini.DeleteKey("Other", "Junk");
  EXPECT_TRUE(ini.Modified());
  // UpdateFile writes the text and clears Modified.
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  const std::string expected =
      "; shipped settings\r\n"
      "orphan=before any section\r\n"
      "[Defaults]\r\n"
      "Port=81\r\n"
      "port=8080\r\n"
      "WWWRoot=C:\\web\r\n"
      "no equals sign here\r\n"
      "Empty=\r\n"
      "\r\n"
      "; the second one\r\n"
      "[Other]\r\n"
      "Hex=$1F\r\n"
      "Neg=-12\r\n"
      "Big=99999999999\r\n"
      "Added=x\r\n"
      "[defaults]\r\n"
      "Late=never seen\r\n"
      "\r\n"
      "[New Section]\r\n"
      "k=v\r\n";
  EXPECT_EQ(Slurp(path), expected);
  // A new IniFile on the same path reads the new key back in any case.
  EXPECT_EQ(IniFile(path).ReadString("NEW SECTION", "K", ""), "v");

  // The object keeps taking edits after UpdateFile, and ReadSections then lists what is left in
  // file order.
  ini.EraseSection("DEFAULTS");  // both sections of the name
  EXPECT_FALSE(ini.SectionExists("Defaults"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Other", "New Section"}));
}

TEST(IniFileTest, LineFeedFilesStayLineFeedFiles) {
  // The added line takes the "\n" ending the parsed text already uses.
  IniFile ini = IniFile::FromText("[a]\nx=1\n");
  ini.WriteString("a", "y", "2");
  EXPECT_EQ(ini.Text(), "[a]\nx=1\ny=2\n");
  IniFile fresh;
  fresh.WriteString("a", "x", "1");
  // With no text to follow, a new file uses "\r\n".
  EXPECT_EQ(fresh.Text(), "[a]\r\nx=1\r\n");
}

TEST(IniFileTest, AValueCannotForgeALine) {
  IniFile ini;
  // The value holds line breaks and a section header, which would start new lines if written as
  // they are.
  ini.WriteString("Defaults", "Database", "x\r\n[Defaults]\nPort=1");
  EXPECT_EQ(ini.ReadSection("Defaults"), std::vector<std::string>{"Database"});
  const IniFile back = IniFile::FromText(ini.Text());
  EXPECT_EQ(back.ReadString("Defaults", "Port", "none"), "none");
  // Each "\r" and "\n" became one blank, so "\r\n" gives two blanks, and no Port key or second
  // section appears.
  EXPECT_EQ(back.ReadString("Defaults", "Database", ""), "x  [Defaults] Port=1");
}

TEST(IniFileTest, MissingFileReadsEmptyAndUnwrittenFileRaises) {
  testing::TempDir dir;
  // The file does not exist, and reads act on an empty file.
  IniFile missing(dir.file("nope.ini"));
  EXPECT_TRUE(missing.ReadSections().empty());
  EXPECT_EQ(missing.ReadString("a", "b", "d"), "d");
  // Nothing was written, so UpdateFile creates no file.
  missing.UpdateFile();  // nothing changed: nothing written
  EXPECT_FALSE(std::filesystem::exists(dir.file("nope.ini")));

  IniFile nowhere(dir.file("no/such/folder/x.ini"));
  nowhere.WriteString("a", "b", "c");
  // The folder does not exist, so the write fails with ESysFileError and Modified stays true,
  // leaving the change for a later UpdateFile.
  EXPECT_THROW(nowhere.UpdateFile(), ESysFileError);
  EXPECT_TRUE(nowhere.Modified()) << "the change is still pending";
}

TEST(IniFileTest, ToolbarLayoutReadsBackTrueAndFalseExactly) {
  testing::TempDir dir;
  const std::string path = dir.file("toolbars.ini");
  {
    IniFile ini(path);
    // "true" and "false" are stored as text, not turned into 1 and 0, which ReadSectionValues
    // shows below.
    ini.WriteString("References Hidden", "References Standard", "false");
    ini.WriteString("References Visible", "References Standard", "true");
    ini.WriteString("References Visible", "References Advanced", "false");
    // Written in an inner scope, so the IniFile below opens the file fresh.
    ini.UpdateFile();
  }
  IniFile ini(path);
  // The section is found in any case, and entries come back in write order as name=value.
  EXPECT_EQ(ini.ReadSectionValues("references visible"),
            (std::vector<std::string>{"References Standard=true", "References Advanced=false"}));
  EXPECT_EQ(ini.ReadSectionValues("References Hidden"),
            std::vector<std::string>{"References Standard=false"});
}

TEST(IniFileTest, EncodingsAndLongLines) {
  // A BOM, Windows-1252 bytes and a line past the limit.
  const IniFile bom = IniFile::FromText(DecodeTextBytes("\xEF\xBB\xBF[S]\r\nk=v\r\n"));
  // The BOM before "[S]" does not stop the section from being found.
  EXPECT_EQ(bom.ReadString("S", "k", ""), "v");
  const IniFile cp1252 = IniFile::FromText(DecodeTextBytes("[S]\r\nname=Caf\xE9 \x80\r\n"));
  EXPECT_EQ(cp1252.ReadString("S", "name", ""), "Caf\xC3\xA9 \xE2\x82\xAC");

  for (const std::size_t length : {kMaxTextLineBytes - 2, kMaxTextLineBytes - 1, kMaxTextLineBytes}) {
    // "k=" + value: the line is at the limit, one past it and two past it.
    const std::string value(length, 'x');
    const IniFile ini = IniFile::FromText("[S]\nk=" + value + "\nafter=1\n");
    // The value keeps at most kMaxTextLineBytes - 2 bytes, the limit less the two bytes of "k=";
    // at length kMaxTextLineBytes it loses two bytes.
    const std::size_t kept = std::min<std::size_t>(value.size(), kMaxTextLineBytes - 2);
    EXPECT_EQ(ini.ReadString("S", "k", "").size(), kept) << length;
    // The bytes past the limit do not swallow the next line: after is still found in [S].
    EXPECT_EQ(ini.ReadString("S", "after", ""), "1") << "the next line is read after a cut one";
  }
}

}  // namespace ini_file_test
}  // namespace lumora::sys
