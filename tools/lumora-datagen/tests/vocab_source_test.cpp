// An inconsistent source is refused with its file and line, and nothing is
// generated from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "testing/temp_dir.h"
#include "tools/lumora-datagen/tests/vocab_test_support.h"
#include "tools/lumora-datagen/vocab_error.h"
#include "tools/lumora-datagen/vocab_files.h"
#include "tools/lumora-datagen/vocab_source.h"

namespace lumora::vocab {
namespace {

using namespace test;

// One case of the parameterized test: which file of the copied source to damage, how to damage it,
// and a text the resulting error must contain.
struct Spoiled {
  // Becomes the name of the test instance, so each entry needs a distinct name made of identifier
  // characters.
  const char* name;
  const char* file;  // relative to the source folder
  // Spoils the copy; returns the line the error must name (0: the file alone).
  std::function<int(const std::string& path)> spoil;
  // Searched for anywhere in the error text, so a short distinctive part of the message is enough.
  const char* message;
};

// The line number is looked up before the replacement because afterwards `from` may no longer
// match. LineOf gives 0 when the prefix is absent, and ReplaceIn then fails the test.
int ReplaceLine(const std::string& path, const std::string& from, const std::string& to) {
  const int line = LineOf(path, from);
  ReplaceIn(path, from, to);
  return line;
}

// LineCount counts '\n' characters, and AppendLine ends the row with one. If the file already
// ended in a newline, the count is the 1-based number of the appended row.
int Append(const std::string& path, const std::string& row) {
  AppendLine(path, row);
  return LineCount(path);
}

// Each entry breaks exactly one rule of the loader. The expected line is computed from the spoiled
// copy, so edits elsewhere in the shipped source do not shift it.
const Spoiled kSpoiled[] = {
    {"MissingColumn", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tCHAR(30)\t9\tVolume\tVolume\tVL\t", "Volume\tCHAR(30)\t9\tVolume\tVolume\tVL"); },
     "expected 7 columns, found 6"},
    {"DuplicateField", "bib_fields.tsv",
     [](const std::string& p) { return Append(p, "TITLE\tCHAR(10)\t\t\t\t\t"); }, "duplicate field \"TITLE\""},
    {"UnknownSqlType", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tCHAR(30)", "Volume\tVARCHAR2(30)"); },
     "unknown SQL type \"VARCHAR2(30)\""},
    {"CharWiderThanTheEngineTakes", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tCHAR(30)", "Volume\tCHAR(251)"); },
     "unknown SQL type \"CHAR(251)\""},
    {"DuplicateGenericLabel", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Number\tCHAR(30)\t10\tNumber", "Number\tCHAR(30)\t10\tvolume"); },
     "duplicate generic label \"volume\""},
    {"GenericLabelOfTheImportsTypeRow", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Number\tCHAR(30)\t10\tNumber", "Number\tCHAR(30)\t10\tReference Type"); },
     "reserved for the import's reference type"},
    {"DuplicateDisplayLabel", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Number\tCHAR(30)\t10\tNumber\tNumber", "Number\tCHAR(30)\t10\tNumber\tYear"); },
     "duplicate display label \"Year\""},
    {"DuplicateTag", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Number\tCHAR(30)\t10\tNumber\tNumber\tNB", "Number\tCHAR(30)\t10\tNumber\tNumber\tVL"); },
     "duplicate tag \"VL\""},
    {"GridFieldAmongTheKeyColumns", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Priority\tCHAR(10)\t27\tPriority\tPriority\tPR\t", "Priority\tCHAR(10)\t27\tPriority\tPriority\tPR\tgrid:5"); },
     "Priority is a key column of the reference list"},
    {"UnknownFlag", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tCHAR(30)\t9\tVolume\tVolume\tVL\t", "Volume\tCHAR(30)\t9\tVolume\tVolume\tVL\tbold"); },
     "unknown flag \"bold\""},
    {"TextIndexOnANumber", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Year_pub\tINTEGER\t8\tYear\tYear\tYP\tgrid:2,dup", "Year_pub\tINTEGER\t8\tYear\tYear\tYP\tgrid:2,dup,text"); },
     "the text index takes text fields"},
    {"MoreThan69SchemeFields", "bib_fields.tsv",
     [](const std::string& p) {
       // The shipped scheme runs to position 67 (see LabelFileOneLineShort). Positions 68 and 69
       // therefore stay within kMaxSchemeFields, and the third row, at position 70, is the one
       // LoadFields names.
       Append(p, "Extra_1\tCHAR(10)\t68\tExtra 1\t\t\t");
       Append(p, "Extra_2\tCHAR(10)\t69\tExtra 2\t\t\t");
       return Append(p, "Extra_3\tCHAR(10)\t70\tExtra 3\t\t\t");
     },
     "more than 69 fields in the label scheme"},
    {"SchemePositionTwice", "bib_fields.tsv",
     [](const std::string& p) { return Append(p, "Extra_1\tCHAR(10)\t9\tExtra 1\t\t\t"); },
     "duplicate scheme position \"9\""},
    {"InvalidUtf8", "bib_fields.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tCHAR(30)\t9\tVolume", "Volume\tCHAR(30)\t9\tVol\xC3\x28me"); },
     "not valid UTF-8"},
    {"DuplicateTypeId", "reftypes.tsv",
     [](const std::string& p) {
       // Renumbering Book to 3 collides with Edited Book. UniqueTexts reports the later of the two
       // rows, so Edited Book's row must come after Book's in the file.
       ReplaceIn(p, "Book\t2", "Book\t3");
       return LineOf(p, "Edited Book\t3");
     }, "duplicate type ID \"3\""},
    {"DuplicateTypeWithoutRegardToCase", "reftypes.tsv",
     [](const std::string& p) { return Append(p, "journal ARTICLE\t99"); }, "duplicate type \"journal ARTICLE\""},
    {"TypeNameNoFileCanHave", "reftypes.tsv",
     [](const std::string& p) { return Append(p, "Letter/Memo\t99"); }, "a character a file name cannot hold"},
    {"TypeNameWithOuterBlank", "reftypes.tsv",
     [](const std::string& p) { return Append(p, "Letter \t99"); }, "has outer blanks"},
    {"TypeNameOfTheFieldNameFile", "reftypes.tsv",
     [](const std::string& p) { return Append(p, "GenFldName\t99"); }, "taken by a file of the reference-type folder"},
    {"MoreThan58TypesBesidesGeneric", "reftypes.tsv",
     [](const std::string& p) {
       // Only the last appended row's line is kept. The 29 rows must take the type count exactly
       // one past the limit of 58 types plus Generic, because LoadTypes raises at the first row
       // beyond it.
       int line = 0;
       for (int i = 0; i < 29; ++i) line = Append(p, "Extra type " + std::to_string(i) + "\t" + std::to_string(100 + i));
       return line;
     },
     "more than 58 types besides Generic"},
    {"GenericMissing", "reftypes.tsv",
     [](const std::string& p) {
       // Pattern includes the newline so the whole row is removed. The error has no line, so the
       // expected prefix is "path: ".
       ReplaceIn(p, "Generic\t9\n", "");
       return 0;
     },
     "the type \"Generic\" is missing"},
    {"LabelFileOneLineShort", "labels/Book.tsv",
     [](const std::string& p) {
       // After the last row is dropped, LineCount is the number of the new last row. LoadLabels
       // reports the count mismatch at rows.back().line, which is that row.
       DropLastLine(p);
       return LineCount(p);
     },
     "66 label rows, the label scheme has 67 fields"},
    {"LabelFileOneLineLong", "labels/Book.tsv",
     [](const std::string& p) { return Append(p, "Ref_doc\tDocument"); },
     "more rows than the 67 fields of the label scheme"},
    {"LabelRowOfAnotherField", "labels/Book.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tVolume", "Number\tVolume"); },
     "row for \"Number\" where the label scheme has Volume"},
    {"LabelMissingItsColumn", "labels/Book.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tVolume", "Volume"); }, "expected 2 columns, found 1"},
    {"LabelWithALineBreak", "labels/Book.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tVolume", "Volume\tVol\rume"); }, "a line break inside a line"},
    {"LabelTwiceInOneType", "labels/Book.tsv",
     [](const std::string& p) { return ReplaceLine(p, "Volume\tVolume", "Volume\tTITLE"); }, "duplicate label \"TITLE\""},
    {"LinksRowInTheNoteList", "lists/note/noteFldName.txt",
     [](const std::string& p) { return Append(p, "Links"); }, "only the preview lists of tasks, charts and categories"},
    {"FieldTwiceInAList", "lists/task/taskFldName.txt",
     [](const std::string& p) { return Append(p, "task"); }, "duplicate entry \"task\""},
};

// Holds no state; every difference between cases comes from the Spoiled parameter.
class SpoiledSource : public ::testing::TestWithParam<Spoiled> {};

TEST_P(SpoiledSource, IsRefusedWithItsFileAndLine) {
  const Spoiled& c = GetParam();
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  const std::string file = dir + "/" + c.file;
  const int line = c.spoil(file);
  // A fatal ASSERT inside ReplaceIn only returns from that helper. This stops the test before it
  // loads a source that was not spoiled as intended.
  ASSERT_FALSE(HasFatalFailure());
  const std::string where = line > 0 ? file + ":" + std::to_string(line) + ": " : file + ": ";
  try {
    LoadVocab(dir);
    // Reached only when LoadVocab did not throw.
    FAIL() << "accepted";
  } catch (const VocabError& e) {
    // rfind with position 0 only matches at the start, so this checks that the error text begins
    // with the file and line prefix.
    EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// Names each instance after Spoiled::name, for example Cases/SpoiledSource.DuplicateTag/0 becomes
// …/DuplicateTag.
INSTANTIATE_TEST_SUITE_P(Cases, SpoiledSource, ::testing::ValuesIn(kSpoiled),
                         [](const auto& info) { return std::string(info.param.name); });

// 69 scheme fields and 58 types besides Generic are the most the options
// dialog's grid holds; one more of either is refused above.
TEST(SourceLimits, AreAcceptedAtTheLimit) {
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  // Adds scheme positions 68 and 69 to the shipped 67, which reaches kMaxSchemeFields exactly.
  AppendLine(dir + "/bib_fields.tsv", "Extra_1\tCHAR(10)\t68\tExtra 1\t\t\t");
  AppendLine(dir + "/bib_fields.tsv", "Extra_2\tCHAR(10)\t69\tExtra 2\t\t\t");
  // The unspoiled shipped source is loaded only to list its types.
  const Vocab shipped = LoadVocab(LUMORA_VOCAB_DIR);
  for (const RefType& t : shipped.types) {
    if (t.name == kGenericType) continue;
    // Label files must follow the scheme row for row, so every non-Generic type gets rows for the
    // two new fields. An empty label marks an unused field and skips the duplicate check.
    AppendLine(dir + "/labels/" + t.name + ".tsv", "Extra_1\t");
    AppendLine(dir + "/labels/" + t.name + ".tsv", "Extra_2\tSecond extra");
  }
  // Starts at the shipped count of types besides Generic and adds types up to
  // kMaxTypesBesidesGeneric. This runs after the label files were extended, so each copy of
  // Book.tsv already holds the two extra rows. IDs from 100 are meant to stay clear of the shipped
  // ones.
  for (size_t n = shipped.types.size() - 1; n < kMaxTypesBesidesGeneric; ++n) {
    const std::string name = "Extra type " + std::to_string(n);
    AppendLine(dir + "/reftypes.tsv", name + "\t" + std::to_string(100 + n));
    std::filesystem::copy_file(dir + "/labels/Book.tsv", dir + "/labels/" + name + ".tsv");
  }
  const Vocab vocab = LoadVocab(dir);
  // The scheme holds one index per scheme field, so its size is the field count.
  EXPECT_EQ(vocab.scheme.size(), kMaxSchemeFields);
  EXPECT_EQ(vocab.types.size(), kMaxTypesBesidesGeneric + 1);
}

TEST(SpoiledSource, MissingLabelFileAndStrayLabelFileAreNamed) {
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  // LoadLabels checks each type's file before it scans for strays, so the missing Map.tsv is
  // reported rather than the stray Maps.tsv.
  std::filesystem::rename(dir + "/labels/Map.tsv", dir + "/labels/Maps.tsv");
  EXPECT_THROW(
      {
        try {
          LoadVocab(dir);
        } catch (const VocabError& e) {
          EXPECT_STREQ(e.what(), (dir + "/labels/Map.tsv: missing: every type but Generic needs its labels").c_str());
          // Rethrown so that EXPECT_THROW still sees a VocabError after the text was checked.
          throw;
        }
      },
      VocabError);
  std::filesystem::rename(dir + "/labels/Maps.tsv", dir + "/labels/Map.tsv");
  // Generic has no label file of its own, so Generic.tsv is a stray file and must be refused.
  WriteText(dir + "/labels/Generic.tsv", "field\tlabel\n");
  EXPECT_THROW(LoadVocab(dir), VocabError);
}

// The rewrite gives Book.tsv a third column. Rows starting with # are kept as they are, the header
// gains "import label", and Sec_title gets the distinct import label "Series". Every other row
// repeats its label.
TEST(SpoiledSource, ImportLabelColumnIsOptionalAndOverridesTheLabel) {
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  const std::string book = dir + "/labels/Book.tsv";
  std::string text = ReadText(book);
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      out += line + "\n";
    } else if (line == "field\tlabel") {
      out += "field\tlabel\timport label\n";
    } else if (line == "Sec_title\tSeries Title") {
      out += "Sec_title\tSeries Title\tSeries\n";
    } else {
      // Takes the text after the first tab, so "Volume\tVolume" yields "Volume" and an unused
      // field "X\t" yields an empty import label.
      const std::string label = line.substr(line.find('\t') + 1);
      out += line + "\t" + label + "\n";
    }
  }
  WriteText(book, out);
  const Vocab vocab = LoadVocab(dir);
  for (const OutputFile& f : BuildOutputFiles(vocab)) {
    if (f.path == "import/Book.txt") {
      const std::vector<std::string> lines = OutputLines(f.text);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Series"), lines.end());
      EXPECT_EQ(std::find(lines.begin(), lines.end(), "Series Title"), lines.end());
    }
    if (f.path == "refTypes/Book.txt") {
      const std::vector<std::string> lines = OutputLines(f.text);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Series Title"), lines.end());
    }
  }
}

// The program: a spoiled source gives a non-zero exit and its file:line,
// and an earlier output stays as it was, with no temporary file left.
TEST(DatagenProgram, RefusesASpoiledSourceWithoutTouchingTheOutput) {
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  const std::string out = tmp.file("out");
  // A first run on the intact source produces the output that the spoiled runs must leave
  // unchanged.
  ToolRun run = RunDatagen(tmp.path(), {"generate", "--source", dir, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string generic_before = ReadText(out + "/refTypes/generic.txt");

  // Dropping the trailing tab leaves 6 of the 7 columns. The column check comes first, so the
  // error is about columns even though the generic label also changed.
  ReplaceIn(dir + "/bib_fields.tsv", "Volume\tCHAR(30)\t9\tVolume\tVolume\tVL\t", "Volume\tCHAR(30)\t9\tVolumes\tVolume\tVL");
  // Looked up after the edit, as the first row starting with "Volume\t".
  const int line = LineOf(dir + "/bib_fields.tsv", "Volume\t");
  run = RunDatagen(tmp.path(), {"generate", "--source", dir, "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir + "/bib_fields.tsv:" + std::to_string(line) + ": expected 7 columns"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadText(out + "/refTypes/generic.txt"), generic_before);
  // No ".datagen-tmp" file may remain anywhere below the output folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
    EXPECT_EQ(e.path().filename().string().find("datagen-tmp"), std::string::npos) << e.path();
  }

  const std::string fresh = tmp.file("fresh");
  // A refused source must not create an output folder that did not exist before.
  run = RunDatagen(tmp.path(), {"generate", "--source", dir, "--out", fresh});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Usage errors are expected to give status 2 and a failed run 1. With --skip-missing, a missing
// script is expected to give 0 and report "skipped" on stdout.
TEST(DatagenProgram, UsageAndMissingScript) {
  lumora::testing::TempDir tmp;
  EXPECT_EQ(RunDatagen(tmp.path(), {}).status, 2);
  EXPECT_EQ(RunDatagen(tmp.path(), {"generate"}).status, 2);
  EXPECT_EQ(RunDatagen(tmp.path(), {"frobnicate", "--out", "x"}).status, 2);
  const std::string missing = tmp.file("none.sql");
  ToolRun run = RunDatagen(tmp.path(), {"check-sql", missing});
  EXPECT_EQ(run.status, 1);
  run = RunDatagen(tmp.path(), {"check-sql", "--skip-missing", missing});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("skipped"), std::string::npos);
}

}  // namespace
}  // namespace lumora::vocab
