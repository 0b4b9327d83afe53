// kx-tool's commands through the library function.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"
#include "tools/kx-tool/kx_tool.h"

namespace lumora::tools {
namespace {

// The exit status of one run and everything it wrote to standard output and standard error.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the tool in the test process with input as standard input (empty when not given) and keeps
// both output streams as strings, so each test can compare them exactly.
ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = KxTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Joins n copies of s, for texts whose byte length differs from their letter count: 30 copies of é
// are 30 letters but 60 bytes in UTF-8.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(KxToolWords, CutsTextsAsAnIndexStoresThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  // The word size counts bytes, not letters: 45 ASCII letters keep 40 or 20, but 30 é (two bytes
  // each) keep 20 É in a 40-byte field and 10 in the default 20-byte one. A vertical tab splits a
  // word under the references delimiters but stays inside it under the notes delimiters. In caret
  // notation ':^I' makes colon and tab the only delimiters, so the blank stays inside 'A B'. The
  // omit list matches without regard to case, so 'Art' drops ART.
  const Case cases[] = {
      {"default delimiters", {"words", "Hello, world!"}, "HELLO\nWORLD\n"},
      {"references, Latin", {"words", "--delims", "refs", "Müller-Lüdenscheid"}, "MÜLLER\nLÜDENSCHEID\n"},
      {"references, Greek", {"words", "--delims", "refs", "Ελληνικά κείμενα"}, "ΕΛΛΗΝΙΚΆ\nΚΕΊΜΕΝΑ\n"},
      {"notes, Latin", {"words", "--delims", "notes", "Müller-Lüdenscheid"}, "MÜLLER\nLÜDENSCHEID\n"},
      {"references split at control characters", {"words", "--delims", "refs", "alpha\vbeta"}, "ALPHA\nBETA\n"},
      {"notes keep them in the word", {"words", "--delims", "notes", "alpha\vbeta"}, "ALPHA\vBETA\n"},
      {"45 letters, field 40", {"words", "--word-size", "40", std::string(45, 'a')}, std::string(40, 'A') + "\n"},
      {"45 letters, field 20", {"words", std::string(45, 'a')}, std::string(20, 'A') + "\n"},
      {"30 é, field 40", {"words", "--word-size", "40", Repeat("é", 30)}, Repeat("É", 20) + "\n"},
      {"30 é, field 20", {"words", Repeat("é", 30)}, Repeat("É", 10) + "\n"},
      {"minimum length", {"words", "--min-len", "3", "state of the art"}, "STATE\nTHE\nART\n"},
      {"omit list", {"words", "--omit", "the,Art", "state of the art"}, "STATE\nOF\n"},
      {"own delimiters", {"words", "--delims", ":^I", "a b:c\td"}, "A B\nC\nD\n"},
      {"several arguments", {"words", "one", "two"}, "ONE\nTWO\n"},
  };
  // Each case runs on its own, and its name tags any failure so a broken case can be told apart.
  for (const Case& c : cases) {
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  // With no text arguments the words come from standard input, where the newline separates words
  // as the blank does.
  EXPECT_EQ(Tool({"words"}, "from the\ninput").out, "FROM\nTHE\nINPUT\n");
}

TEST(KxToolWords, RefusesBadOptions) {
  // Each is an argument error and must give status 2, a message and no output. The cases are a
  // word size below 5 or above 40, a word size that is no number, a minimum length of 0, an option
  // with no value after it, an unknown option or command, and no command at all.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"words", "--word-size", "4", "x"},
           {"words", "--word-size", "41", "x"},
           {"words", "--word-size", "twenty", "x"},
           {"words", "--min-len", "0", "x"},
           {"words", "--min-len"},
           {"words", "--colour", "x"},
           {"frobnicate"},
           {}}) {
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
  // 5 is the smallest word size accepted, and a longer word is cut to it rather than refused.
  EXPECT_EQ(Tool({"words", "--word-size", "5", "abcdefg"}).out, "ABCDE\n");
  std::string many;
  // 501 omit words, each followed by a comma, are more than the tool takes, and it refuses them
  // with this exact message.
  for (int i = 0; i < 501; ++i) many += "w" + std::to_string(i) + ",";
  EXPECT_EQ(Tool({"words", "--omit", many, "x"}).err, "kx-tool: Too many omit words\n");
}

TEST(KxToolCompile, PrintsTheCodeOfAQuery) {
  // Words are uppercased, and operators follow their operands with 255 at the end; the next case,
  // which has only AND, compiles that AND to 2.
  EXPECT_EQ(Tool({"compile", "(cats OR dogs) AND mice"}).out, "1 CATS 0, 1 DOGS 0, 3, 8, 1 MICE 0, 2, 255\n");
  // --tokens gives the operator words in the order AND,OR,NOT,LIKE,NEAR, so UND acts as AND. The
  // list is lower case and the query upper case, so the operator words match without regard to
  // case.
  EXPECT_EQ(Tool({"compile", "--tokens", "und,oder,nicht,wie,nahe", "katze", "UND", "hund"}).out,
            "1 KATZE 0, 1 HUND 0, 2, 255\n");
  // Two NEARs in a row do not compile: status 1 and the compiler's message on standard error, not
  // the argument-error status.
  const ToolRun bad = Tool({"compile", "cats NEAR dogs NEAR mice"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Missing string"), std::string::npos) << bad.err;
  // A compile command with no query at all is an argument error.
  EXPECT_EQ(Tool({"compile"}).status, 2);
}

TEST(KxToolLike, SoundAlikeKeys) {
  // Each key is the word's first two letters with their accents dropped (MÜLLER gives MU, ÇELIK
  // gives CE) followed by three digits; a one-letter word gives 00000.
  EXPECT_EQ(Tool({"like", "ROBERT", "ASHCRAFT", "MÜLLER", "ÇELIK", "A"}).out, "RO163\nAS261\nMU460\nCE420\n00000\n");
  // Words from standard input may be lower case and padded with blanks and still give the same
  // keys as upper-case arguments.
  EXPECT_EQ(Tool({"like"}, "robert\n  müller ").out, "RO163\nMU460\n");
}


namespace lumora::tools {
namespace {

TEST(KxToolBits, EncodesAndDecodes) {
  struct Case {
    std::string max, bits, out;
  };
  // An empty set, a range and four spread-out bits are given encodings 1, 4 and 3, so the three
  // cases cover three different encodings.
  const Case cases[] = {
      {"99", "", "encoding 1\nlength 24\ndata\nrecord 0000000018000000000000000000000001000000\n"},
      {"999", "1-3", "encoding 4\nlength 25\ndata 0e\nrecord fdffffff19000000010000000300000004000000" "0e\n"},
      {"300", "0,100,200,300",
       "encoding 3\nlength 30\ndata 640064006400\nrecord fcffffff1e000000000000002c01000003000000640064006400\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"bits", "encode", "--max", c.max, c.bits});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.bits;
  }
  // Decoding the record encoded last gives back its count and its four bits, so encode and decode
  // agree.
  const ToolRun back =
      Tool({"bits", "decode", "--max", "300", "fcffffff1e000000000000002c01000003000000640064006400"});
  EXPECT_EQ(back.out, "count 4\nbits 0,100,200,300\n");
  // The same record read with a maximum of 299 cannot hold bit 300. It fails as a damaged record
  // (status 1) with the decoder's message, not as an argument error.
  const ToolRun tooSmall =
      Tool({"bits", "decode", "--max", "299", "fcffffff1e000000000000002c01000003000000640064006400"});
  EXPECT_EQ(tooSmall.status, 1);
  EXPECT_EQ(tooSmall.err, "kx-tool: Decompress buffer too small\n");
  // A bit above --max, a record that is not hexadecimal and a missing --max flag are all argument
  // errors.
  EXPECT_EQ(Tool({"bits", "encode", "--max", "10", "11"}).status, 2);
  EXPECT_EQ(Tool({"bits", "decode", "--max", "10", "zz"}).status, 2);
  EXPECT_EQ(Tool({"bits", "encode", "10", "1"}).status, 2);
}

}  // namespace
}  // namespace lumora::tools

// build and props over a database folder with a table "bib".
struct KxToolTables : ::testing::Test {
  // Makes table bib in a fresh folder, keyed by Ref_ID, with three records whose Notes stay empty.
  // It then deactivates every session before any test runs the tool.
  void SetUp() override {
    molvex::TMolvexTable table;
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("bib");
    table.FieldDefs().Add("Ref_ID", TFieldType::ftInteger, 0, true);
    table.FieldDefs().Add("Title", TFieldType::ftString, 60);
    table.FieldDefs().Add("Notes", TFieldType::ftMemo);
    table.IndexDefs().Add("", "Ref_ID", ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();
    // The titles share words across records: RIVERS is in the first and third, NORTH and NORTHERN
    // are in the first and second, LIGHTS and LIGHT are in the second and third. The search and
    // rank cases depend on this.
    const char* titles[] = {"Rivers of the north", "Northern lights", "Light and rivers"};
    for (int i = 0; i < 3; ++i) {
      table.Append();
      table.FieldByName("Ref_ID")->SetAsInteger(i + 1);
      table.FieldByName("Title")->SetAsString(titles[i]);
      table.Post();
    }
    table.Close();
    molvex::Sessions().DeactivateAll();
  }
  std::string Folder() const { return dir.path().string(); }
  // A file below the folder, written as given.
  std::string WriteFile(const std::string& name, const std::string& text) const {
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // An empty file, used as a field list that names no field.
  std::string EmptyFile() const { return WriteFile("empty.txt", ""); }
  testing::TempDir dir;
};

TEST_F(KxToolTables, BuildsAnIndexAndPrintsItsProperties) {
  const ToolRun built = Tool({"build", Folder(), "bib", "--fields", "Title,Notes", "--index-field", "Ref_ID"});
  EXPECT_EQ(built.status, 0) << built.err;
  // RIVERS OF THE NORTH NORTHERN LIGHTS LIGHT AND.
  EXPECT_EQ(built.out, "records: 3\nrows: 8\nwords table: wb_bib\n");
  const ToolRun props = Tool({"props", Folder(), "wb_bib"});
  EXPECT_EQ(props.status, 0) << props.err;
  // With no minimum-length option the build stores 1 as MinWordLen, and with no --segment-size the
  // table is not segmented.
  EXPECT_NE(props.out.find("Version: 2110\nFieldNames: Title,Notes\nIndexFieldName: Ref_ID\nMinWordLen: 1\n"),
            std::string::npos)
      << props.out;
  EXPECT_NE(props.out.find("SegmentSize: not segmented\n"), std::string::npos);
  EXPECT_NE(props.out.find("Complete: yes\n"), std::string::npos);

  // --counter-limit 1 reads one record only, 'Rivers of the north', whose four words give four
  // rows. The segment size of 100 that was asked for is stored as 112.
  const ToolRun limited = Tool({"build", Folder(), "bib", "--fields", "Title", "--index-field", "Ref_ID", "--words",
                                "wb_two", "--segment-size", "100", "--counter-limit", "1"});
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, "records: 1\nrows: 4\nwords table: wb_two\n");
  EXPECT_NE(Tool({"props", Folder(), "wb_two"}).out.find("SegmentSize: 112\n"), std::string::npos);
}

// The installation's layout: the field list in its own file (as the
// desktop program keeps it, UTF-8 with a byte-order mark and CR LF) and the
// words table in another folder than the database.
TEST_F(KxToolTables, BuildsFromAFieldListIntoAnotherFolder) {
  // The field list has a UTF-8 byte-order mark and CR LF line ends; the stored FieldNames show
  // that the build removes both to find Title and Notes.
  const std::string fields = WriteFile("fldFldName.txt", "\xEF\xBB\xBFTitle\r\nNotes\r\n");
  // The words folder does not exist yet, so the build has to make it.
  const std::string index = Folder() + "/index";
  const ToolRun built = Tool({"build", Folder(), "bib", "--fields-file", fields, "--index-field", "Ref_ID", "--words",
                              "wb_sample", "--words-folder", index, "--delims", "refs"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "records: 3\nrows: 8\nwords table: wb_sample\n");
  EXPECT_NE(Tool({"props", index, "wb_sample"}).out.find("FieldNames: Title,Notes\n"), std::string::npos);
  // The words table exists only in the words folder, so props on the database folder finds no
  // table and gives status 1.
  EXPECT_EQ(Tool({"props", Folder(), "wb_sample"}).status, 1);
  const ToolRun found = Tool({"search", Folder(), "bib", "rivers", "--words", "wb_sample", "--words-folder", index});
  EXPECT_EQ(found.out, "1\n3\nhits: 2\n") << found.err;
  // Without --words-folder the search looks in the database folder and fails there with status 1.
  const ToolRun elsewhere = Tool({"search", Folder(), "bib", "rivers", "--words", "wb_sample"});
  EXPECT_EQ(elsewhere.status, 1);
  EXPECT_NE(elsewhere.err.find("no table wb_sample in " + Folder()), std::string::npos) << elsewhere.err;
}

TEST_F(KxToolTables, SearchesAnIndexAndPrintsTheHitsInNavigationOrder) {
  ASSERT_EQ(Tool({"build", Folder(), "bib", "--fields", "Title,Notes", "--index-field", "Ref_ID"}).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::string f = Folder();
  // Plain hits come in bib's navigation order. With --rank the hits are ordered by score, ties
  // keeping navigation order: for 'rivers light*' with or, record 3 has both words (2, or 100
  // percent) and records 1 and 2 have one each (1, or 50). Narrowing 'north*' by 'light*' keeps
  // only record 2. Widening 'north' by 'lights' joins record 1 (NORTH) and record 2 (LIGHTS).
  // --sub-fields Notes searches only the empty Notes field, so it finds nothing.
  const Case cases[] = {
      {"and", {"search", f, "bib", "rivers"}, "1\n3\nhits: 2\n"},
      {"or with a missing word", {"search", f, "bib", "north lights moon", "--logic", "or"},
       "1\n2\nhits: 2\nnot found: MOON\n"},
      {"not", {"search", f, "bib", "rivers", "--logic", "not"}, "2\nhits: 1\n"},
      {"phrase", {"search", f, "bib", "light and rivers", "--logic", "phrase"}, "3\nhits: 1\n"},
      {"wildcard, narrowed", {"search", f, "bib", "north*", "light*"}, "2\nhits: 1\n"},
      {"widened", {"search", f, "bib", "north", "--mode", "widen", "lights"}, "1\n2\nhits: 2\n"},
      {"international", {"search", f, "bib", "RÏVERS", "--international"}, "1\n3\nhits: 2\n"},
      {"ranked", {"search", f, "bib", "rivers light*", "--logic", "or", "--rank", "count"},
       "3\t2\n1\t1\n2\t1\nhits: 3\n"},
      {"percent", {"search", f, "bib", "rivers light*", "--logic", "or", "--rank", "percent"},
       "3\t100\n1\t50\n2\t50\nhits: 3\n"},
      {"sub-fields", {"search", f, "bib", "rivers", "--sub-fields", "Notes"}, "hits: 0\n"},
      {"query", {"search", f, "bib", "(north OR lights) AND NOT rivers", "--logic", "expression"}, "2\nhits: 1\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
  // An unknown logic is an argument error, while a words table that does not exist is status 1.
  const ToolRun bad = Tool({"search", f, "bib", "x", "--logic", "maybe"});
  EXPECT_EQ(bad.status, 2);
  const ToolRun missing = Tool({"search", f, "bib", "x", "--words", "wb_none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no table wb_none"), std::string::npos);
}

TEST_F(KxToolTables, FillsAMatchTableAndPrintsItsRows) {
  ASSERT_EQ(Tool({"build", Folder(), "bib", "--fields", "Title,Notes", "--index-field", "Ref_ID"}).status, 0);
  // --fields chooses the columns, and a Rank column follows them when --rank is given; the rows
  // come in the same ranked order as in search.
  const ToolRun run =
      Tool({"match", Folder(), "bib", "rivers light*", "--logic", "or", "--rank", "count", "--fields", "Ref_ID,Title"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Ref_ID\tTitle\tRank\n3\tLight and rivers\t2\n1\tRivers of the north\t1\n2\tNorthern lights\t1\n"
            "rows: 3\nhits: 3\n");
  // --limit 1 keeps one row while hits still counts both matches; the empty Notes field leaves a
  // trailing tab on the row.
  const ToolRun limited = Tool({"match", Folder(), "bib", "rivers", "--limit", "1", "--into", "hits"});
  EXPECT_EQ(limited.out, "Ref_ID\tTitle\tNotes\n1\tRivers of the north\t\nrows: 1\nhits: 2\n");
  // Naming the text table itself as the match table is refused as an argument error.
  EXPECT_EQ(Tool({"match", Folder(), "bib", "rivers", "--into", "bib"}).status, 2);
}

TEST_F(KxToolTables, RefusesWhatItCannotBuildOrRead) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const std::string folder = Folder();
  // Each expected message only has to appear somewhere in standard error. An empty one matches any
  // message, as for props on bib, which has no properties row.
  const Case cases[] = {
      {"no fields", {"build", folder, "bib", "--index-field", "Ref_ID"}, 2, "--fields or --fields-file"},
      {"missing field list", {"build", folder, "bib", "--fields-file", folder + "/none.txt", "--index-field", "Ref_ID"},
       2, "no field list"},
      {"empty field list", {"build", folder, "bib", "--fields-file", EmptyFile(), "--index-field", "Ref_ID"}, 2,
       "names no field"},
      {"both field options", {"build", folder, "bib", "--fields", "Title", "--fields-file", EmptyFile(),
                              "--index-field", "Ref_ID"}, 2, "not both"},
      {"unknown field", {"build", folder, "bib", "--fields", "Nope", "--index-field", "Ref_ID"}, 2, "no field Nope"},
      {"unknown index field", {"build", folder, "bib", "--fields", "Title", "--index-field", "Nope"}, 2,
       "no field Nope"},
      {"bad segment size", {"build", folder, "bib", "--fields", "Title", "--index-field", "Ref_ID", "--segment-size",
                            "x"}, 2, "--segment-size"},
      {"words table is the text table", {"build", folder, "bib", "--fields", "Title", "--index-field", "Ref_ID",
                                         "--words", "bib"}, 2, "must not be the text table"},
      {"missing table", {"build", folder, "nope", "--fields", "Title", "--index-field", "Ref_ID"}, 1, "no table nope"},
      {"props of a missing table", {"props", folder, "wb_none"}, 1, "no table wb_none"},
      {"props of a table without properties", {"props", folder, "bib"}, 1, ""},
      {"props without a table name", {"props", folder}, 2, "usage"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
}  // namespace lumora::tools
