// lumora-impexp export --format rtf|html|bibtex on databases made by mkdb,
// the files read by the programs people open them with: unrtf and pandoc
// (RTF), xmllint (HTML), bibtexparser and bibtool (BibTeX).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {
namespace {

struct Result {
  int code;
  std::string out, err;
};

Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, out.str(), err.str()};
}

nlohmann::json Json(const std::vector<std::string>& args) {
  const Result r = Tool(args);
  EXPECT_EQ(r.code, 0) << r.err;
  return r.code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(sys::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

// A program's exit code and what it printed (standard error included).
Result RunProgram(const std::string& command) {
  Result r{-1, {}, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // pclose returns a wait status, and the WIFEXITED/WEXITSTATUS macros pull the exit code out of
  // it.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The macros hold each checker's path. An empty one counts as a test failure, not a skip. Anything
// non-empty is accepted without checking that the program exists.
bool Have(const char* program) {
  if (std::string(program).empty()) {
    ADD_FAILURE() << "a program of the check is missing (scripts/deps.sh installs it)";
    return false;
  }
  return true;
}

// The titles in insertion order. The fourth leaves out its first letter É, so a search still
// matches however a reader renders that letter.
const std::vector<std::string> kTitles = {"Growth of cells", "Cells & tissues", "The \"quiet\" cell",
                                          "lan in membranes", "Bats at night"};

// Five references: two journal articles, a book with "&" and "ü", a book
// section with "É", a journal article with a quote.
const char* kReferencesSql =
    "INSERT INTO bib (Ref_type, Authors, Title, Sec_title, Year_pub, Volume, Number, Page_start, Page_end, "
    "Publisher, Place_pub, Sec_authors) VALUES ('Journal Article', 'Smith, John; Doe, Jane', 'Growth of cells', "
    "'Journal of Cell Biology', 1998, '12', '3', '1356', '1378', '', '', '');\n"
    "INSERT INTO bib (Ref_type, Authors, Title, Year_pub, Publisher, Place_pub) VALUES ('Book', "
    "'M\xC3\xBCller, J\xC3\xB6rg', 'Cells & tissues', 2005, 'Springer', 'Berlin');\n"
    "INSERT INTO bib (Ref_type, Authors, Title, Sec_title, Year_pub, Volume, Page_start, Page_end) VALUES "
    "('Journal Article', 'Roe, Ann', 'The \"quiet\" cell', 'Cell', 2005, '7', '10', '19');\n"
    "INSERT INTO bib (Ref_type, Authors, Title, Sec_title, Year_pub, Page_start, Page_end, Publisher, Place_pub, "
    "Sec_authors) VALUES ('Book Section', 'Lee, Anna; Brown, Carl', '\xC3\x89lan in membranes', 'Handbook of "
    "tissue', 2001, '125', '140', 'Wiley', 'New York', 'Wu, Li');\n"
    "INSERT INTO bib (Ref_type, Authors, Title, Sec_title, Year_pub, Volume, Number, Page_start, Page_end) VALUES "
    "('Journal Article', 'O''Hara, Kim', 'Bats at night', 'Nature', 2010, '4', '2', '5', '9')\n";

struct Databases {
  lumora::testing::TempDir dir;
  std::string global = dir.file("db");
  std::string user;
  // mkdb makes both databases, then the five rows go into the user database.
  Databases() {
    setenv("LUMORA_DB_PASSWORD", "impexp-test-pw", 0);
    user = Json({"mkdb", "--out", global}).value("db", std::string());
    Sql(user, kReferencesSql);
  }
  // Every call writes the same script.sql and overwrites the previous script, then runs it with
  // -f.
  void Sql(const std::string& db, const std::string& script) {
    const std::string file = dir.file("script.sql");
    std::ofstream(file, std::ios::binary) << script;
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql({"--db", db, "-f", file}, out, err), 0) << err.str();
  }
  // Returns only the base arguments; tests append --style and the other options they need.
  std::vector<std::string> Export(const std::string& format, const std::string& out) {
    return {"export", "--db", user, "--global", global, "--format", format, "-o", out};
  }
};

TEST(FormattedExportCommands, RtfReadByUnrtfAndPandoc) {
  Databases d;
  const std::string out = d.dir.file("o.rtf");
  std::vector<std::string> args = d.Export("rtf", out);
  args.insert(args.end(), {"--style", "APA"});
  const nlohmann::json j = Json(args);
  EXPECT_EQ(j["records"], 5);
  const std::string rtf = Read(out);
  // The file must end with exactly these nine characters: the last paragraph mark, two closing
  // braces and CRLF.
  EXPECT_EQ(rtf.substr(rtf.size() - 9), "\\par }}\r\n");
  // The header file of the global database was missing: written now.
  EXPECT_TRUE(std::filesystem::is_regular_file(d.global + "/preview_rtf_header.txt"));
  if (Have(LUMORA_UNRTF_PROGRAM)) {
    // unrtf --text must succeed, and its output must contain every title.
    const Result text = RunProgram(std::string(LUMORA_UNRTF_PROGRAM) + " --text '" + out + "'");
    EXPECT_EQ(text.code, 0) << text.out;
    for (const std::string& title : kTitles) EXPECT_NE(text.out.find(title), std::string::npos) << title << text.out;
  }
  // pandoc reads the letters past ASCII too (and the one after each).
  if (Have(LUMORA_PANDOC_PROGRAM)) {
    const Result text = RunProgram(std::string(LUMORA_PANDOC_PROGRAM) + " -f rtf -t plain --wrap=none '" + out + "'");
    EXPECT_EQ(text.code, 0) << text.out;
    // at moves to each title found, so the titles must appear in insertion order, and a missing
    // one leaves at unchanged for the next search.
    std::size_t at = 0;
    for (const std::string& title : kTitles) {
      const std::size_t found = text.out.find(title, at);
      EXPECT_NE(found, std::string::npos) << title << " after " << at << " in " << text.out;
      if (found != std::string::npos) at = found;
    }
    EXPECT_NE(text.out.find("M\xC3\xBCller"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\xC3\x89lan in membranes"), std::string::npos) << text.out;
  }
}

TEST(FormattedExportCommands, HtmlWithSummaryIsValidAndLinked) {
  Databases d;
  const std::string out = d.dir.file("o.htm");
  std::vector<std::string> args = d.Export("html", out);
  args.insert(args.end(), {"--style", "Harvard", "--summary"});
  EXPECT_EQ(Json(args)["records"], 5);
  const std::string page = Read(out);
  std::istringstream lines(page);
  int anchors = 0;
  // Counts lines that contain an anchor, one per record, so five.
  for (std::string line; std::getline(lines, line);) anchors += line.find("<a name=\"") != std::string::npos;
  EXPECT_EQ(anchors, 5);
  int links = 0;
  // Each HREF="# is seven characters, so at skips to the id, which runs to the next quote. Every
  // link must have a matching <a name> anchor, and the loop counts the links.
  for (std::size_t at = 0; (at = page.find("HREF=\"#", at)) != std::string::npos; ++links) {
    at += 7;
    const std::string id = page.substr(at, page.find('"', at) - at);
    EXPECT_NE(page.find("<a name=\"" + id + "\">"), std::string::npos) << id;
  }
  EXPECT_EQ(links, 5);
  if (Have(LUMORA_XMLLINT_PROGRAM)) {
    // With --noout, xmllint prints only problems, so the output must be empty.
    const Result check = RunProgram(std::string(LUMORA_XMLLINT_PROGRAM) + " --html --noout '" + out + "'");
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out, "") << page;
  }
}

TEST(FormattedExportCommands, BibTeXReadByBibtexparserAndBibtool) {
  Databases d;
  const std::string out = d.dir.file("o.bib");
  EXPECT_EQ(Json(d.Export("bibtex", out))["records"], 5);
  const std::string bib = Read(out);
  if (Have(LUMORA_SYSTEM_PYTHON3_PROGRAM)) {
    const std::string script = d.dir.file("read.py");
    // The script prints the entry count on its first line, then one author field per entry.
    std::ofstream(script) << "import sys, bibtexparser\n"
                             "entries = bibtexparser.load(open(sys.argv[1], encoding='utf-8')).entries\n"
                             "print(len(entries))\n"
                             "for e in entries: print(e.get('author', ''))\n";
    const Result read = RunProgram(std::string(LUMORA_SYSTEM_PYTHON3_PROGRAM) + " '" + script + "' '" + out + "'");
    EXPECT_EQ(read.code, 0) << read.out;
    // rfind at position 0 tests a prefix: the output must begin with "5\n".
    EXPECT_EQ(read.out.rfind("5\n", 0), 0u) << read.out << bib;
    // The database stores "Smith, John; Doe, Jane", and bibtexparser must read the author field
    // with the names joined by "and".
    EXPECT_NE(read.out.find("\nSmith, John and Doe, Jane\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("\nLee, Anna and Brown, Carl\n"), std::string::npos) << read.out;
  }
  if (Have(LUMORA_BIBTOOL_PROGRAM)) {
    // bibtool writes its result to /dev/null, so anything captured is its warnings and errors,
    // which must be empty.
    const Result check = RunProgram(std::string(LUMORA_BIBTOOL_PROGRAM) + " '" + out + "' -o /dev/null");
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out, "") << bib;
  }
  // "BibTeX -- LaTeX", the tagged page's name, is the same export.
  EXPECT_EQ(Json(d.Export("BibTeX -- LaTeX", out))["records"], 5);
  // The long format name must yield byte-for-byte the same file as "bibtex".
  EXPECT_EQ(Read(out), bib);
}

TEST(FormattedExportCommands, FaultsWriteNothing) {
  Databases d;
  const std::string out = d.dir.file("o.x");
  // Bad arguments: exit 2.
  const std::vector<std::vector<std::string>> bad = {
      d.Export("rtf", out),                                                             // no --style
      {"export", "--db", d.user, "--format", "html", "--style", "APA", "-o", out},  // no --global
  };
  // args[4] is the format, so the failure message shows which case did not exit 2.
  for (const auto& args : bad) EXPECT_EQ(Tool(args).code, 2) << args[4];
  std::vector<std::string> summary = d.Export("rtf", out);
  summary.insert(summary.end(), {"--style", "APA", "--summary"});
  // --summary with rtf is refused with exit 2, and so is --style with bibtex.
  EXPECT_EQ(Tool(summary).code, 2);
  std::vector<std::string> styled = d.Export("bibtex", out);
  styled.insert(styled.end(), {"--style", "APA"});
  EXPECT_EQ(Tool(styled).code, 2);
  // A style that does not exist: exit 1 with the message.
  std::vector<std::string> unknown = d.Export("rtf", out);
  unknown.insert(unknown.end(), {"--style", "No Such Style"});
  const Result r = Tool(unknown);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No Such Style"), std::string::npos) << r.err;
  // Without "BibTeX for HTML": its message, no file.
  d.Sql(d.global, "DELETE FROM journal WHERE Journal_abbr = 'BibTeX for HTML'");
  const Result missing = Tool(d.Export("bibtex", out));
  EXPECT_EQ(missing.code, 1);
  // The message is JSON-escaped on standard error, hence \\\" around the style name.
  EXPECT_NE(missing.err.find("Output style \\\"BibTeX for HTML\\\" does not exist. Lumora needs that style to export "
                             "in BibTeX format."),
            std::string::npos)
      << missing.err;
  // The bibtex failure must leave no file at the -o path.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace lumora::tools
