/*
 * Exercises the ImpexpTool command-line entry point in-process: each test passes an argument
 * vector with string streams for standard output and standard error, then checks the exit status
 * and the JSON printed. Tool returns the status with both captured streams. Json additionally
 * expects status 0 and parses standard output. The exit statuses seen are 0 for success, 1 for a
 * failure on the input or database, 2 for a usage error and 3 for a file in which no record was
 * recognised. Global builds a database with mkdb in a temporary folder and puts --global after the
 * command name, so the filter, style and import commands run against it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"

namespace lumora::tools {
namespace {

// Prefix of every fixture path, supplied at build time through LUMORA_IMPEXP_FIXTURES.
const std::string kFixtures = LUMORA_IMPEXP_FIXTURES;

// Exit status of one run plus everything written to standard output and standard error.
struct Result {
  int code;
  std::string out, err;
};

// Each call gets fresh streams, so output from an earlier run never shows up in a later result.
Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, out.str(), err.str()};
}

// Encodes two filters into one exchange file, then requires lif-decode of that file to print the
// same JSON as filter-show of the source files.
TEST(ImpexpTool, EncodedFiltersDecodeAsTheirSources) {
  lumora::testing::TempDir dir;
  const std::string lif = dir.file("t.lif");
  const std::string plain = dir.file("t.txt");
  const std::vector<std::string> sources = {kFixtures + "/lif/two_filters/medline.filter",
                                            kFixtures + "/lif/two_filters/ris.filter"};
  std::vector<std::string> encode = {"lif-encode"};
  encode.insert(encode.end(), sources.begin(), sources.end());
  encode.insert(encode.end(), {"-o", lif, "--plain-out", plain});
  const Result encoded = Tool(encode);
  ASSERT_EQ(encoded.code, 0) << encoded.err;
  std::string bytes;
  ASSERT_TRUE(sys::ReadFileBytes(lif, bytes));
  // The uuencode header line "begin 644 lmrlif.tmp" plus CRLF is exactly 22 bytes, so this checks
  // the whole first line of the exchange file.
  EXPECT_EQ(bytes.substr(0, 22), "begin 644 lmrlif.tmp\r\n");
  ASSERT_TRUE(sys::ReadFileBytes(plain, bytes));
  // 14 bytes of "[ImpTypeBegin]", 16 of "Medline (PubMed)" and two CRLFs make 34, so the plain
  // copy starts with the first filter's section and name.
  EXPECT_EQ(bytes.substr(0, 34), "[ImpTypeBegin]\r\nMedline (PubMed)\r\n");

  std::vector<std::string> show = {"filter-show"};
  show.insert(show.end(), sources.begin(), sources.end());
  const Result shown = Tool(show);
  ASSERT_EQ(shown.code, 0) << shown.err;
  const Result decoded = Tool({"lif-decode", lif});
  ASSERT_EQ(decoded.code, 0) << decoded.err;
  const auto json = nlohmann::json::parse(decoded.out);
  // Parsed values are compared, so layout and key order in the two outputs do not matter; only
  // content counts.
  EXPECT_EQ(json, nlohmann::json::parse(shown.out));
  // The note's three lines stay joined by CRLF in the decoded JSON.
  EXPECT_EQ(json["filters"][1]["Note"],
            "Imports RIS files.\r\nTags are two letters, two blanks, a dash and a blank.\r\nRecords end at the ER tag.");
  // Sub-filters in key order (by Ref_type), not in the order of the file.
  ASSERT_EQ(json["filters"][1]["subFilters"].size(), 2u);
  EXPECT_EQ(json["filters"][1]["subFilters"][0]["Ref_type"], "Book");
  EXPECT_EQ(json["filters"][1]["subFilters"][1]["Ref_type"], "Journal Article");
}

// A failure on the input exits 1 with a JSON "error"; a command's usage error exits 2 with a JSON
// "usage" holding that command's usage line.
TEST(ImpexpTool, ErrorsAreJsonWithAStatus) {
  const Result notLif = Tool({"lif-decode", kFixtures + "/lif/not_uuencoded.txt"});
  EXPECT_EQ(notLif.code, 1);
  EXPECT_EQ(nlohmann::json::parse(notLif.err)["error"],
            "The file \"" + kFixtures + "/lif/not_uuencoded.txt\" is not a Lumora exchange file.");
  const Result noOut = Tool({"lif-encode", kFixtures + "/lif/two_filters/ris.filter"});
  EXPECT_EQ(noOut.code, 2);
  // A command's usage error names the command's usage.
  EXPECT_EQ(nlohmann::json::parse(noOut.err)["usage"],
            "lumora-impexp lif-encode F.filter... -o OUT [--plain-out P]    the filters as one exchange file\n");
  // Here -o is followed by an option instead of a path and no filter is named; that is still a
  // usage error, 2.
  EXPECT_EQ(Tool({"lif-encode", "-o", "--plain-out", "p.txt"}).code, 2);
  // No command, an unknown one or an option in its place: text and the usage.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"nothing"}, {"--bogus"}}) {
    const Result r = Tool(args);
    EXPECT_EQ(r.code, 2);
    // rfind with position 0 only matches at the start, so this is a prefix test on the plain-text
    // message.
    EXPECT_EQ(r.err.rfind("lumora-impexp: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: lumora-impexp COMMAND"), std::string::npos) << r.err;
  }
  // A filter file that does not exist is an input failure (1), not a usage error.
  EXPECT_EQ(Tool({"filter-show", kFixtures + "/lif/missing.filter"}).code, 1);
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

// Fails the test when the status is not 0 and shows standard error. Empty output then makes parse
// throw, which gtest also reports as a failure.
nlohmann::json Json(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  EXPECT_EQ(ImpexpTool(args, out, err), 0) << err.str();
  return nlohmann::json::parse(out.str());
}

TEST(ImpexpTool, NormalisersRulesAndPatterns) {
  // With "Smart Parsing", four spellings of the same person come out as one form each, "Surname,
  // initials".
  EXPECT_EQ(Json({"normalise", "authors", "--af", "Smart Parsing", "James Smith; Smith JP; J.P. Smith; Smith, J.-P."})
                ["value"],
            "Smith, James; Smith, J. P.; Smith, J. P.; Smith, J. P.");
  // With --year-flag, a date that holds only month and year gives an empty value, and the year
  // goes to Year_pub instead.
  const auto year = Json({"normalise", "date", "--df", "0", "--fd", "/", "--year-flag", "12/1993"});
  EXPECT_EQ(year["value"], "");
  EXPECT_EQ(year["Year_pub"], "1993");
  EXPECT_EQ(Json({"normalise", "date", "--df", "1", "--locale", "de_DE", "20050517"})["value"], "17.05.2005");
  // The short end page takes its missing leading digits from the start page: "12" from 1234 joined
  // to 56 gives 1256.
  EXPECT_EQ(Json({"normalise", "endpage", "1234", "56"})["Page_end"], "1256");
  // Every match of the find pattern is replaced, here both digit runs, "1" and "22".
  EXPECT_EQ(Json({"rule", "--fw", "RE([0-9]+)RE", "--rw", "#", "a 1 b 22"})["value"], "a # b #");
  // length reports the size of the first match, "123", which is 3.
  EXPECT_EQ(Json({"pattern", "length", "--pattern", "RE([0-9]+)RE", "Vol 123"})["value"], 3);
  // An input this normaliser cannot take gives an empty value and a warning in "log"; with no
  // record named, the record part reads " -- ".
  const auto warned = Json({"normalise", "integer", "12345"});
  EXPECT_EQ(warned["value"], "");
  EXPECT_EQ(warned["log"][0], "Warning: Record \" -- \" has invalid Year data.");
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

// collect prints each record found in the file as the importer would receive it: its starting
// line, its filter, its raw lines and the mapped fields.
TEST(ImpexpTool, CollectPrintsTheRecordsHandedOver) {
  const std::string ris = kFixtures + "/filters/ris.filter";
  const auto records = Json({"collect", "--filter-file", ris, "--web", kFixtures + "/import/engine/last_tag.ris"});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]["line"], 4);
  EXPECT_EQ(records[1]["filter"], "RIS -- Reference Manager");
  EXPECT_EQ(records[1]["raw_lines"][0], "TY  - BOOK");
  EXPECT_EQ(records[1]["fields"][1],
            nlohmann::json::parse(R"({"tag": "TI  -", "field": "Title", "value": "Two", "column": "title"})"));

  std::ostringstream out, err;
  // A filter name that is not in the filters folder is an input failure (1); leaving out every
  // filter option is a usage error (2).
  EXPECT_EQ(ImpexpTool({"collect", "--filters-dir", kFixtures + "/filters", "--filter", "No such filter",
                        kFixtures + "/import/engine/last_tag.ris"},
                       out, err),
            1);
  EXPECT_EQ(nlohmann::json::parse(err.str())["error"], "\"No such filter\" is not available.");
  EXPECT_EQ(Tool({"collect", kFixtures + "/import/engine/last_tag.ris"}).code, 2);  // no filter
}

TEST(ImpexpTool, StyleDefaultPrintsTheFirstSubStyle) {
  const Result r = Tool({"style-default", "--style", "APA", "--type", "Journal Article"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Journal_abbr"], "APA");
  EXPECT_EQ(j["Ref_type"], "Journal Article");
  EXPECT_EQ(j["Bib_sort"], "ca");
  EXPECT_EQ(j["Cit_number"], "yes");
  std::string expected;
  ASSERT_TRUE(sys::ReadFileBytes(kFixtures + "/styles/default_bib_detail.txt", expected));
  EXPECT_EQ(j["Bib_detail"], expected);
  // --type is required next to --style; leaving it out is a usage error.
  EXPECT_EQ(Tool({"style-default", "--style", "APA"}).code, 2);
}

TEST(ImpexpTool, TemplateCommands) {
  const std::string two = kFixtures + "/styles/two_entries.txt";
  const std::string authors = "Authors{ bf()bf bp()bp ff()ff af()af ap()ap }Authors; ";
  const std::string title = "Title{ bf()bf bp( )bp ff()ff af()af ap(.)ap tc(no)tc }Title; ";
  // --up counts from 1, so 2 moves the second entry, Title, to the front; "selected" is the place
  // it moved to.
  Result r = Tool({"template", "--detail-file", two, "--up", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["sequence"], "Title, Authors, ");
  EXPECT_EQ(j["detail"], title + authors);
  EXPECT_EQ(j["selected"], 1);

  // The new Year entry lands second, after Authors, and gets the default entry text for Year.
  r = Tool({"template", "--detail-file", two, "--sequence", "Authors, Title, ", "--insert", "1", "--field", "Year"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["sequence"], "Authors, Year, Title, ");
  EXPECT_EQ(j["detail"], authors + "Year{ bf()bf bp( )bp ff()ff af()af ap()ap }Year; " + title);

  // With the type's labels the list shows them.
  r = Tool({"template", "--detail-file", two, "--delete", "2", "--reftypes-dir", kFixtures + "/styles", "--type",
            "Journal Article"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["detail"], authors);
  EXPECT_EQ(j["items"], nlohmann::json::array({"Author"}));

  // Each case maps one label and checks "label": a label without a mapping passes through
  // unchanged, and the type's own label "Journal" maps to the generic "Secondary Title" only when
  // the label folder is given.
  struct Case {
    std::vector<std::string> args;
    const char* label;
  } maps[] = {
      {{"--to-generic", "New Paragraph"}, "CR"},
      {{"--to-generic", "Carriage Return"}, "CR"},
      {{"--to-generic", "Something Else"}, "Something Else"},
      {{"--to-type", "NL"}, "New Line"},
      {{"--reftypes-dir", kFixtures + "/styles", "--to-generic", "Journal"}, "Secondary Title"},
  };
  for (const Case& c : maps) {
    std::vector<std::string> args = {"template", "--type", "Journal Article"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = Tool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["label"], c.label);
  }

  // Errors: a sequence that does not match, an entry past the end, a
  // damaged detail file, a missing label file.
  EXPECT_EQ(Tool({"template", "--detail-file", two, "--sequence", "Title, ", "--up", "1"}).code, 1);
  EXPECT_EQ(Tool({"template", "--detail-file", two, "--up", "3"}).code, 2);
  EXPECT_EQ(Tool({"template", "--detail-file", two, "--up", "x"}).code, 2);
  EXPECT_EQ(Tool({"template", "--detail-file", kFixtures + "/styles/generic.txt", "--up", "1"}).code, 1);
  // When a type has no label file, the error names the file it looked for.
  r = Tool({"template", "--reftypes-dir", kFixtures + "/styles", "--type", "Nope", "--to-type", "X"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Nope.txt"), std::string::npos) << r.err;
}

// Each case runs fontstyle with the given options and compares "value". Unchecking every code in
// the input leaves an empty string, and checking scaps drops caps, so the two never appear
// together.
TEST(ImpexpTool, FontStyle) {
  struct Case {
    std::vector<std::string> args;
    const char* value;
  } cases[] = {
      {{"--in", "\\b \\i "}, "\\b \\i "},
      {{"--in", "\\b \\i ", "--uncheck", "bold,italic"}, ""},
      {{"--in", "\\caps ", "--check", "scaps"}, "\\scaps "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fontstyle"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Tool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["value"], c.value);
  }
  // A style name fontstyle does not know is a usage error.
  EXPECT_EQ(Tool({"fontstyle", "--in", "", "--check", "bolder"}).code, 2);
}

// The input file lacks some codes, yet the saved string must hold every code, including the one
// set with --set, in the table's order.
TEST(ImpexpTool, CitMiscSavesEveryCodeInTableOrder) {
  const Result r = Tool({"citmisc", "--set", "rt=ibid ", "--in", kFixtures + "/styles/citmisc_missing_codes.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  const std::string value = json["value"];
  EXPECT_NE(value.find(" rt(ibid )rt "), std::string::npos) << value;
  std::size_t at = 0;
  for (const char* code : {"bo", "oe", "aw", "us", "it", "sc", "co", "cr", "ts", "rr", "rt", "sr", "st", "os", "ai",
                           "nf", "ma", "at", "as", "al", "lf", "bt", "fl", "hg", "ls", "sa"}) {
    // Each search starts where the previous code was found, so a code that sits before its
    // predecessor fails here as well as a missing one.
    const std::size_t next = value.find(std::string(code) + "(", at);
    ASSERT_NE(next, std::string::npos) << code << " missing or out of order in " << value;
    at = next;
  }
  EXPECT_EQ(json["form"]["rr"], 2);
  EXPECT_EQ(json["form"]["rt"], "ibid\xC2\xB7");
  EXPECT_EQ(json["Cit_number"], "no");
}

// A value holding the closing tag of its own code would end that field early when read back, so
// the command refuses it.
TEST(ImpexpTool, CitMiscRefusesAValueThatWouldNotReadBack) {
  lumora::testing::TempDir dir;
  const std::string file = dir.file("cit_misc.txt");
  ASSERT_TRUE(sys::WriteFileAtomically(file, "bp(<)bp ap(>)ap\n"));
  const Result refused = Tool({"citmisc", "--set", "rt=x)rt", "--in", file});
  // The refusal exits 1 and prints nothing on standard output.
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  // The offending text is quoted inside the JSON error, so its quote marks appear escaped.
  EXPECT_NE(refused.err.find("holds \\\")rt\\\""), std::string::npos) << refused.err;
  // A string without bf and af gains them before bp and ap are placed.
  const Result mended = Tool({"citmisc", "--text", "--in", file});
  ASSERT_EQ(mended.code, 0) << mended.err;
  // bf and af are put in before bp and ap are placed, so the mended string starts with all four in
  // that order.
  EXPECT_EQ(mended.out.substr(0, 30), "bf()bf bp(<)bp af()af ap(>)ap ");
  // An unknown code and a non-numeric value for nf are both usage errors.
  EXPECT_EQ(Tool({"citmisc", "--set", "zz=1", "--in", file}).code, 2);
  EXPECT_EQ(Tool({"citmisc", "--set", "nf=two", "--in", file}).code, 2);
}

TEST(ImpexpTool, FieldAndAuthorFormats) {
  // With --text the mended string is printed as plain text; the End Page entry gains ep and se
  // with their defaults.
  const Result endPage = Tool({"fieldformat", "--member", "End Page", "--label", "End Page", "--text", "--in",
                               "bf()bf bp(-)bp ff()ff af()af ap()ap"});
  ASSERT_EQ(endPage.code, 0) << endPage.err;
  EXPECT_EQ(endPage.out, "bf()bf bp(-)bp ff()ff af()af ap()ap ep(0)ep se(no)se\n");
  // Setting df=1 also brings so(2) next to df, and ad is followed by dw and then l3 in the saved
  // string.
  const Result date = Tool({"fieldformat", "--member", "Date", "--label", "Date", "--in", "df(0)df", "--set",
                            "df=1", "--set", "ad=yes", "--set", "l3=, "});
  ASSERT_EQ(date.code, 0) << date.err;
  const std::string dateValue = nlohmann::json::parse(date.out)["value"];
  EXPECT_NE(dateValue.find("df(1)df so(2)so"), std::string::npos) << dateValue;
  EXPECT_NE(dateValue.find("ad(yes)ad dw(0)dw l3(, )l3 "), std::string::npos) << dateValue;
  // tc for a Generic member and the Authors member through fieldformat are both refused as usage
  // errors.
  EXPECT_EQ(Tool({"fieldformat", "--member", "Generic", "--label", "Tertiary Title", "--in", "", "--set", "tc=1"}).code, 2);
  EXPECT_EQ(Tool({"fieldformat", "--member", "Authors", "--label", "Authors", "--in", ""}).code, 2);

  // For citDetail with cite-note T, two pages and one control are reported hidden, and fa(1) in
  // the input is saved as fa(-1).
  const Result authors = Tool({"authorformat", "--label", "Authors", "--kind", "citDetail", "--cite-note", "T",
                               "--in", "nf(5)nf fd(no)fd fa(1)fa"});
  ASSERT_EQ(authors.code, 0) << authors.err;
  const auto json = nlohmann::json::parse(authors.out);
  EXPECT_EQ(json["hiddenPages"], nlohmann::json::array({"Consecutive Citations", "Subsequent Works"}));
  EXPECT_EQ(json["hiddenControls"], nlohmann::json::array({"Text if no name"}));
  const std::string value = json["value"];
  EXPECT_NE(value.find("fa(-1)fa"), std::string::npos) << value;
  // The kind "note" is a usage error for authorformat.
  EXPECT_EQ(Tool({"authorformat", "--label", "Authors", "--kind", "note", "--in", ""}).code, 2);
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

// A global database and a user database made by mkdb in a temporary
// folder (the user database's link table takes the configured password).
struct Global {
  // dir must be declared before db, since db's initializer calls dir.file and members are
  // initialized in declaration order.
  lumora::testing::TempDir dir;
  std::string db = dir.file("db");
  std::string user;
  Global() {
    // Overwrite flag 0 keeps a password already set in the environment; the link table of the user
    // database uses it.
    setenv("LUMORA_DB_PASSWORD", "impexp-test-pw", 0);
    const nlohmann::json made = Json({"mkdb", "--out", db});
    // mkdb reports the global folder and the user database below it, each ending in a slash.
    EXPECT_EQ(made["global"], db + "/");
    EXPECT_EQ(made["db"], db + "/User/");
    // value() with a default gives an empty path instead of throwing if "db" is missing.
    user = made.value("db", std::string());
  }
  // Inserts --global right after the command name, so args[0] must be the command and args must
  // not be empty.
  nlohmann::json Run(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--global", db});
    return Json(args);
  }
  // The filters or styles of a .lif or .lsf as lif-decode or lsf-decode show them.
  nlohmann::json Exported(const std::string& command, const std::string& option, const std::string& names) {
    const std::string file = dir.file("export");
    Run({command, option, names, "-o", file});
    return Json({command == "lif-export" ? "lif-decode" : "lsf-decode", file});
  }
};

TEST(ImpexpTool, FiltersInAGlobalDatabase) {
  Global g;
  const std::string medline = kFixtures + "/lif/two_filters/medline.filter";
  const std::string ris = kFixtures + "/lif/two_filters/ris.filter";
  const std::string both = "Medline (PubMed),RIS -- Reference Manager";
  // Both filters are reported loaded, and the export of both decodes to exactly what filter-show
  // prints for the source files.
  EXPECT_EQ(g.Run({"filter-load", medline, ris})["loaded"].size(), 2u);
  const auto before = g.Exported("lif-export", "--filters", both);
  EXPECT_EQ(before, Json({"filter-show", medline, ris}));

  // A file holding the Medline filter with another note.
  std::string text;
  ASSERT_TRUE(sys::ReadFileBytes(medline, text));
  const std::string note = "Note: Tags of six characters";
  ASSERT_NE(text.find(note), std::string::npos);
  text.replace(text.find(note), note.size(), "Note: Changed");
  const std::string changed = g.dir.file("changed.filter"), lif = g.dir.file("changed.lif");
  ASSERT_TRUE(sys::WriteFileAtomically(changed, text));
  Json({"lif-encode", changed, "-o", lif});

  // "No" leaves the stored filter and its sub-filters as they were.
  auto imported = g.Run({"lif-import", lif, "--answer", "no"});
  EXPECT_EQ(imported["skipped"], nlohmann::json::array({"Medline (PubMed)"}));
  EXPECT_EQ(imported["asked"][0],
            "Import filters for \"Medline (PubMed)\" already exist, do you want to overwrite it?");
  EXPECT_EQ(g.Exported("lif-export", "--filters", both), before);
  // "yes" overwrites it, and the export then shows the changed note.
  imported = g.Run({"lif-import", lif, "--answer", "yes"});
  EXPECT_EQ(imported["stored"], nlohmann::json::array({"Medline (PubMed)"}));
  EXPECT_EQ(g.Exported("lif-export", "--filters", "Medline (PubMed)")["filters"][0]["Note"], "Changed");

  // A filter loaded again replaces the stored one; one that cannot be
  // stored leaves the stored one in place.
  g.Run({"filter-load", medline});
  EXPECT_EQ(g.Exported("lif-export", "--filters", both), before);
  std::string tooLong = text;
  // "Category: Medicine" is 18 characters; replacing it with a 61-letter category makes the load
  // fail (1) and name Category, and the stored filter is kept.
  tooLong.replace(tooLong.find("Category: Medicine"), 18, "Category: " + std::string(61, 'M'));
  ASSERT_TRUE(sys::WriteFileAtomically(changed, tooLong));
  Result r = Tool({"filter-load", "--global", g.db, changed});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Category"), std::string::npos) << r.err;
  EXPECT_EQ(g.Exported("lif-export", "--filters", both), before);

  // A copy takes codes, type, note, example and category, and names its source.
  EXPECT_EQ(g.Run({"filter-copy", "--from", "RIS -- Reference Manager", "--to", "RIS copy"})["copied"], true);
  const auto copy = g.Exported("lif-export", "--filters", "RIS copy")["filters"][0];
  EXPECT_EQ(copy["Based_on"], "RIS -- Reference Manager");
  EXPECT_EQ(copy["typeDetail"], before["filters"][1]["typeDetail"]);
  EXPECT_EQ(copy["subFilters"], before["filters"][1]["subFilters"]);
  // Copying again to a name already taken fails with status 1.
  r = Tool({"filter-copy", "--global", g.db, "--from", "RIS -- Reference Manager", "--to", "RIS copy"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(nlohmann::json::parse(r.err)["error"], "An import filter named \"RIS copy\" already exists.");

  // An unknown filter name fails (1), a missing --answer is a usage error (2), mkdb into a folder
  // that is not empty fails (1), and a missing global folder fails (1).
  EXPECT_EQ(Tool({"lif-export", "--global", g.db, "--filters", "Nothing", "-o", g.dir.file("x")}).code, 1);
  EXPECT_EQ(Tool({"lif-import", "--global", g.db, lif}).code, 2);  // no answer
  EXPECT_EQ(Tool({"mkdb", "--out", g.db}).code, 1);                // not empty
  EXPECT_EQ(Tool({"lif-import", "--global", g.dir.file("none"), lif, "--answer", "no"}).code, 1);
}

TEST(ImpexpTool, StylesInAGlobalDatabase) {
  Global g;
  const auto apa = g.Exported("lsf-export", "--styles", "APA");
  ASSERT_EQ(apa["styles"].size(), 1u);
  // The database made by mkdb holds APA with five sub-styles.
  EXPECT_EQ(apa["styles"][0]["subStyles"].size(), 5u);
  const std::string file = g.dir.file("apa.lsf");
  g.Run({"lsf-export", "--styles", "APA", "-o", file});

  // The copy keeps APA's sub-styles, records APA as Based_on and has Cite_note "T".
  EXPECT_EQ(g.Run({"style-copy", "--from", "APA", "--to", "*APA Notes"})["copied"], true);
  const auto copy = g.Exported("lsf-export", "--styles", "*APA Notes")["styles"][0];
  EXPECT_EQ(copy["Based_on"], "APA");
  EXPECT_EQ(copy["Cite_note"], "T");
  EXPECT_EQ(copy["subStyles"], apa["styles"][0]["subStyles"]);
  // An empty target name gives "copied": false, not an error status.
  EXPECT_EQ(g.Run({"style-copy", "--from", "APA", "--to", ""})["copied"], false);

  // Importing APA again skips it on "no" and stores it on "yes"; either way the export stays equal
  // to the first one.
  EXPECT_EQ(g.Run({"lsf-import", file, "--answer", "no"})["skipped"], nlohmann::json::array({"APA"}));
  EXPECT_EQ(g.Run({"lsf-import", file, "--answer", "yes"})["stored"], nlohmann::json::array({"APA"}));
  EXPECT_EQ(g.Exported("lsf-export", "--styles", "APA"), apa);
}

// A publisher's RIS file imported into the user database through the
// program's handlers, again with the duplicate check, then dumped.
TEST(ImpexpTool, ReferencesImportedIntoAUserDatabase) {
  Global g;
  const std::string file = kFixtures + "/import/engine/publisher_jour.ris";
  const std::vector<std::string> import = {"import", "--global", g.db, "--db", g.user, "--filter-file",
                                           kFixtures + "/filters/ris.filter", "--folder", "Soil papers",
                                           "--categories", "Plant biology; Soil", "--user", "Ann Lee", file};
  // The first import stores all three records, with no errors or duplicates.
  const nlohmann::json first = Json(import);
  EXPECT_EQ(first["imported"], 3);
  EXPECT_EQ(first["errors"], 0);
  EXPECT_EQ(first["duplicates"], 0);

  std::vector<std::string> again = import;
  // The duplicate options go before the last element, so the file path stays the last argument.
  again.insert(again.end() - 1, {"--dup-check", "--dup-fields", "Authors,Title,Year", "--dup-option", "3"});
  // With the duplicate check on Authors, Title and Year, each of the three records is rejected,
  // counted both as an error and as a duplicate, and logged once.
  const nlohmann::json second = Json(again);
  EXPECT_EQ(second["imported"], 0);
  EXPECT_EQ(second["errors"], 3);
  EXPECT_EQ(second["duplicates"], 3);
  int lines = 0;
  // The comparison is a bool, so it adds 1 for each log line starting with "Duplicate Record: (".
  for (const auto& line : second["log"]) lines += line.get<std::string>().rfind("Duplicate Record: (", 0) == 0;
  EXPECT_EQ(lines, 3);

  std::string expected;
  ASSERT_TRUE(sys::ReadFileBytes(kFixtures + "/import/engine/publisher_jour.expected.json", expected));
  // The chosen columns of every stored row must equal the expected JSON fixture.
  const nlohmann::json rows =
      Json({"dump", "--db", g.user, "--fields", "Authors,Sec_title,Year_pub,Page_start,Page_end"});
  EXPECT_EQ(rows, nlohmann::json::parse(expected));
  // Each row carries the folder, the categories as stored (the blank in "Plant biology" becomes an
  // underscore) and the user given on the command line.
  for (const auto& row :
       Json({"dump", "--db", g.user, "--sql", "select Folder, Categories, Keywords, Created_by from bib"}))
    EXPECT_EQ(row["Folder"].get<std::string>() + "|" + row["Categories"].get<std::string>() + "|" +
                  row["Created_by"].get<std::string>(),
              "Soil papers|Plant_biology; Soil|Ann Lee");

  const nlohmann::json filters = Json({"filters", "--global", g.db});
  ASSERT_TRUE(filters.is_array());

  // Faults: a missing file stops the run with exit status 1; dump runs
  // nothing but a select.
  std::vector<std::string> missing = import;
  // Replacing only the file path keeps every other option; a missing file stops the run with
  // status 1 and names the file.
  missing.back() = g.dir.file("none.ris");
  const Result stopped = Tool(missing);
  EXPECT_EQ(stopped.code, 1);
  EXPECT_NE(stopped.err.find("none.ris"), std::string::npos) << stopped.err;
  // dump refuses a statement that is not a select as a usage error, and the three rows remain.
  EXPECT_EQ(Tool({"dump", "--db", g.user, "--sql", "delete from bib"}).code, 2);
  EXPECT_EQ(Json({"dump", "--db", g.user}).size(), 3u);

  // A file with something in it but no record the filter recognises: the
  // result says so, and so does standard error, with exit status 3. An
  // empty file is no fault.
  std::string noise(3000, '\0');
  // Fills the buffer with fixed bytes from a formula, so a failure repeats from run to run.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 256);
  const struct {
    const char* name;
    std::string bytes;
    int code;
  } files[] = {{"noise.ris", noise, 3}, {"prose.ris", "Dear reader,\nno references here.\n", 3}, {"empty.ris", "", 0}};
  for (const auto& f : files) {
    std::vector<std::string> args = import;
    args.back() = g.dir.file(f.name);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(args.back(), std::ios::binary) << f.bytes;
    const Result r = Tool(args);
    EXPECT_EQ(r.code, f.code) << f.name << ": " << r.err;
    // The empty file exits 0; for the other two, the same message must appear in the JSON on
    // standard output and in the error on standard error.
    if (f.code == 0) continue;
    const std::string message = "No record was recognised in " + args.back() + " with the filter RIS -- Reference Manager.";
    EXPECT_EQ(nlohmann::json::parse(r.out)["message"], message) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.err)["error"], message) << r.err;
  }
  // Files in which no record was recognised add no rows, so the database still holds the three
  // from the first import.
  EXPECT_EQ(Json({"dump", "--db", g.user}).size(), 3u);
}

}  // namespace
}  // namespace lumora::tools
