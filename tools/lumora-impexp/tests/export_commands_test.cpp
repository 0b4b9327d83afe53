// The export commands of lumora-impexp on user databases made by mkdb:
// the tagged export of chosen references, the excluded fields that leave
// the stored records alone, and the handheld file out and back in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"

namespace lumora::tools {
namespace {

const std::string kFixtures = LUMORA_IMPEXP_FIXTURES;

struct Result {
  int code;
  std::string out, err;
};

Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, out.str(), err.str()};
}

// Includes the subcommand name in the failure message, so a failing call inside a long test is
// easy to identify.
nlohmann::json Json(const std::vector<std::string>& args) {
  const Result r = Tool(args);
  EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
  return r.code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(sys::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

// Counts lines equal to line and ended by CRLF: a match counts only at the start of the text or
// right after '\n'. For example, in "ER  - \r\nXER  - \r\n", CountLines(..., "ER  - ") is 1.
int CountLines(const std::string& bytes, const std::string& line) {
  int n = 0;
  for (std::size_t at = 0; (at = bytes.find(line + "\r\n", at)) != std::string::npos; at += line.size())
    n += at == 0 || bytes[at - 1] == '\n';
  return n;
}

// Three journal articles; the first with a note of three lines.
const char* kReferences =
    "TY  - JOUR\nAU  - Smith, John\nAU  - Doe, A.\nTI  - Mice \"in\" barns\nPY  - 1998\nN1  - first line\n"
    "second line\nthird line\nKW  - rodents\nER  - \n"
    "TY  - JOUR\nAU  - O'Hara, K.\nTI  - Voles\nPY  - 2001\nSP  - 12\nN1  - private remark\nER  - \n"
    "TY  - JOUR\nAU  - Roe, A.\nTI  - Bats\nPY  - 2003\nER  - \n";

// A global and a user database from mkdb with the three references.
struct Database {
  lumora::testing::TempDir dir;
  std::string global = dir.file("db");
  std::string user;
  // Passing false leaves the user database empty, as the handheld test needs for its import
  // target.
  Database(bool withReferences = true) {
    setenv("LUMORA_DB_PASSWORD", "impexp-test-pw", 0);
    user = Json({"mkdb", "--out", global}).value("db", std::string());
    if (!withReferences) return;
    const std::string file = dir.file("refs.ris");
    std::ofstream(file, std::ios::binary) << kReferences;
    // The RIS filter from the fixtures parses the file; all three references must import.
    const nlohmann::json imported = Json({"import", "--global", global, "--db", user, "--filter-file",
                                          kFixtures + "/filters/ris.filter", file});
    EXPECT_EQ(imported["imported"], 3);
  }
};

TEST(ExportCommands, TaggedExportOfChosenReferences) {
  Database d;
  const std::string out = d.dir.file("o.ris");
  // --ids limits the export to references 1 and 2, so exactly two ER lines end records.
  nlohmann::json j = Json({"export", "--db", d.user, "--format", "RIS -- Reference Manager", "--ids", "1,2", "-o", out});
  EXPECT_EQ(j["records"], 2);
  EXPECT_EQ(j["file"], out);
  const std::string ris = Read(out);
  EXPECT_EQ(CountLines(ris, "ER  - "), 2);
  EXPECT_EQ(CountLines(ris, "A1  - Smith, John"), 1);
  // In this format, the year is written as Y1 followed by "///".
  EXPECT_EQ(CountLines(ris, "Y1  - 1998///"), 1);

  // Through the data module as well; the whole list without --ids; Stop.
  j = Json({"export", "--global", d.global, "--db", d.user, "--format", "Refer -- Unix", "--keywords", "extra",
            "-o", out});
  EXPECT_EQ(j["records"], 3);
  EXPECT_EQ(CountLines(Read(out), "%A John Smith"), 1);
  EXPECT_EQ(CountLines(Read(out), "%K extra"), 2);
  // --stop-after 2 ends the export after two records and sets "stopped".
  j = Json({"export", "--db", d.user, "--format", "Lumora Tag File", "--stop-after", "2", "-o", out});
  EXPECT_EQ(j["records"], 2);
  EXPECT_EQ(j["stopped"], true);
  EXPECT_EQ(CountLines(Read(out), "------"), 2);
  // The query picks the two references after 2000, newest first. The export follows its order,
  // which is why Bats (2003) precedes Voles (2001).
  j = Json({"export", "--db", d.user, "--format", "RIS -- Reference Manager", "--sql",
            "select Ref_ID, Year_pub from bib where Year_pub > 2000 order by Year_pub desc", "--encoding", "windows-1252",
            "-o", out});
  EXPECT_EQ(j["records"], 2);
  EXPECT_EQ(j["unencodable"], 0);
  EXPECT_LT(Read(out).find("T1  - Bats"), Read(out).find("T1  - Voles"));

  // Faults: bad arguments exit 2, nothing runs.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"export", "--db", d.user, "--format", "RIS", "-o", out},
           {"export", "--db", d.user, "--format", "BibTeX -- LaTeX", "-o", out},
           {"export", "--db", d.user, "--format", "Refer -- Unix", "--ids", "1,x", "-o", out},
           {"export", "--db", d.user, "--format", "Refer -- Unix", "--encoding", "latin-9", "-o", out},
           {"export", "--db", d.user, "--format", "Refer -- Unix", "--exclude", "Colour", "-o", out},
           {"export", "--db", d.user, "--format", "Refer -- Unix", "--sql", "delete from bib", "-o", out},
           {"export", "--db", d.user, "--format", "Refer -- Unix"}})
    EXPECT_EQ(Tool(bad).code, 2) << bad[4];
  // A database path that does not exist is a runtime failure, exit 1.
  EXPECT_EQ(Tool({"export", "--db", d.dir.file("none"), "--format", "Refer -- Unix", "-o", out}).code, 1);
}

TEST(ExportCommands, ExcludedNotesLeaveTheStoredRecords) {
  Database d;
  const nlohmann::json before = Json({"dump", "--db", d.user});
  const std::string out = d.dir.file("o.txt");
  // The same exclusion is checked for three formats. All four note texts must be absent while the
  // titles remain.
  for (const char* format : {"Lumora Tag File", "Refer -- EndNote", "RIS -- Reference Manager"}) {
    EXPECT_EQ(Json({"export", "--global", d.global, "--db", d.user, "--format", format, "--exclude", "Notes", "-o",
                    out})["records"],
              3);
    const std::string text = Read(out);
    for (const char* note : {"first line", "second line", "third line", "private remark"})
      EXPECT_EQ(text.find(note), std::string::npos) << format << ": " << note;
    EXPECT_NE(text.find("Voles"), std::string::npos);
  }
  // The full dump after the exports must equal the one taken before.
  EXPECT_EQ(Json({"dump", "--db", d.user}), before);
}

TEST(ExportCommands, HandheldFileOutAndBackIn) {
  Database d;
  // A .csv name is replaced by Lumopad.txt in the same directory, and the reply carries a message
  // saying so.
  const nlohmann::json j = Json({"handheld-export", "--db", d.user, "-o", d.dir.file("refs.csv")});
  const std::string path = d.dir.file("Lumopad.txt");
  EXPECT_EQ(j["file"], path);
  EXPECT_EQ(j["records"], 3);
  EXPECT_EQ(j["message"], "The export file name is changed to \"Lumopad.txt\".");
  const std::string file = Read(path);
  const std::string header = file.substr(0, file.find("\r\n"));
  // The header line lists 34 comma-separated fields.
  EXPECT_EQ(std::count(header.begin(), header.end(), ',') + 1, 34);
  // The double quotes inside this title are written as single quotes in the quoted field.
  EXPECT_NE(file.find("\"Mice 'in' barns\""), std::string::npos);
  // When -o already names Lumopad.txt, the reply has no "message" key.
  EXPECT_FALSE(Json({"handheld-export", "--db", d.user, "-o", path}).contains("message"));

  Database fresh(false);
  nlohmann::json imported = Json({"handheld-import", "--global", fresh.global, "--db", fresh.user, path});
  EXPECT_EQ(imported["imported"], 3);
  EXPECT_EQ(imported["duplicates"], 0);
  const nlohmann::json rows = Json({"dump", "--db", fresh.user, "--fields", "Authors,Title,Year_pub,Notes"});
  ASSERT_EQ(rows.size(), 3u);
  // The three-line note from the RIS source comes back as one value with CRLF between its lines.
  EXPECT_EQ(rows[0]["Notes"], "first line\r\nsecond line\r\nthird line");
  EXPECT_EQ(rows[1]["Authors"], "O'Hara, K.");
  EXPECT_EQ(rows[1]["Year_pub"], "2001");

  imported = Json({"handheld-import", "--global", fresh.global, "--db", fresh.user, path});
  // A second import of the same file stores nothing: all three rows count as duplicates, and the
  // log has six entries.
  EXPECT_EQ(imported["imported"], 0);
  EXPECT_EQ(imported["duplicates"], 3);
  EXPECT_EQ(imported["log"].size(), 6u);
  EXPECT_EQ(Json({"dump", "--db", fresh.user}).size(), 3u);

  // A header name that bib does not have: nothing stored, exit 1.
  const std::string bad = d.dir.file("bad.txt");
  std::ofstream(bad, std::ios::binary) << "Title,Colour\r\n\"T\",\"red\"\r\n";
  const Result refused = Tool({"handheld-import", "--global", fresh.global, "--db", fresh.user, bad});
  EXPECT_EQ(refused.code, 1);
  // The error text contains \\\" because the message is JSON on standard error, where the quotes
  // around Colour are escaped.
  EXPECT_NE(refused.err.find("Unknown field \\\"Colour\\\" in the header of " + bad + "."), std::string::npos)
      << refused.err;
  EXPECT_EQ(Json({"dump", "--db", fresh.user}).size(), 3u);
}

}  // namespace
}  // namespace lumora::tools
