// The files generated from the shipped source: present, parallel, CR LF
// ended, and holding every name the programs look up in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "testing/temp_dir.h"
#include "tools/lumora-datagen/source_text.h"
#include "tools/lumora-datagen/tests/vocab_test_support.h"
#include "tools/lumora-datagen/vocab_files.h"
#include "tools/lumora-datagen/vocab_source.h"

namespace lumora::vocab {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

// Builds the output files once per suite, from the shipped source, into a temporary directory.
// Each test reads those files, and vocab_ is the loaded source they were built from.
class ShippedVocab : public ::testing::Test {
 protected:
  // Statics, so loading and writing happen once for all tests. Both objects are created here and
  // deleted in TearDownTestSuite, so no test may keep them past the suite.
  static void SetUpTestSuite() {
    tmp_ = new lumora::testing::TempDir();
    vocab_ = new Vocab(LoadVocab(LUMORA_VOCAB_DIR));
    WriteOutputFiles(tmp_->file("out"), BuildOutputFiles(*vocab_));
  }
  static void TearDownTestSuite() {
    delete vocab_;
    delete tmp_;
  }

  // Every output file lies under the "out" directory of the temporary directory, addressed by its
  // path relative to it.
  static std::string Path(const std::string& relative) { return tmp_->file("out") + "/" + relative; }
  static Lines Read(const std::string& relative) {
    // EXPECT rather than ASSERT: a missing file is reported, and ReadText is still called on its
    // path.
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(relative))) << relative;
    return OutputLines(ReadText(Path(relative)));
  }
  static bool HasLine(const Lines& lines, const std::string& name) {
    // Compares with SameText, not ==. The checks below pass names in more than one capitalisation.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return SameText(l, name); });
  }
  // Returns the index of the first matching line, or lines.size() when none matches. A caller must
  // check that before indexing, unless the name was already found.
  static size_t LineIndex(const Lines& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (SameText(lines[i], name)) return i;
    }
    return lines.size();
  }

  static lumora::testing::TempDir* tmp_;
  static Vocab* vocab_;
};

// Both stay null until SetUpTestSuite runs.
lumora::testing::TempDir* ShippedVocab::tmp_ = nullptr;
Vocab* ShippedVocab::vocab_ = nullptr;

TEST_F(ShippedVocab, EveryFileIsThereParallelAndEndsItsLinesInCrLf) {
  // Parallel files: each per-type label file has one line per scheme field, each per-type import
  // file as many lines as import/Generic.txt, and fields.txt pairs line for line with
  // fldFldName.txt.
  const Lines scheme = Read("refTypes/genFldName.txt");
  // The scheme's size must stay between kMinSchemeFields and kMaxSchemeFields.
  EXPECT_GE(scheme.size(), kMinSchemeFields);
  EXPECT_LE(scheme.size(), kMaxSchemeFields);
  EXPECT_EQ(Read("refTypes/generic.txt").size(), scheme.size());
  const Lines import_generic = Read("import/Generic.txt");
  // The import file's first line is the Reference Type label.
  EXPECT_EQ(import_generic.front(), "Reference Type");
  EXPECT_EQ(Read("Global/fields.txt").size(), Read("Global/fldFldName.txt").size());

  const Lines types = Read("refTypes/refTypes.txt");
  for (const std::string& type : types) {
    // No refTypes/Generic.txt may be written; the other listed types are checked against the
    // scheme's length.
    if (type == "Generic") {
      EXPECT_FALSE(std::filesystem::exists(Path("refTypes/Generic.txt")));
      continue;
    }
    EXPECT_EQ(Read("refTypes/" + type + ".txt").size(), scheme.size()) << type;
    EXPECT_EQ(Read("import/" + type + ".txt").size(), import_generic.size()) << type;
  }
  for (const char* name : {"ref_type", "fields", "fldFldName", "n_fldFldName", "noteFldName", "taskFldName",
                           "chartFldName", "catFldName", "linkFldName", "deletedFldName", "bibGridFlds",
                           "spell_fields", "dupCheckFields"}) {
    // Each of these global lists must exist and hold at least one line.
    EXPECT_FALSE(Read(std::string("Global/") + name + ".txt").empty()) << name;
  }
  EXPECT_FALSE(Read("Global/bib_type.sql").empty());

  // Walks every written file. Each must end in CR LF, must not start with a UTF-8 byte order mark,
  // and must have no CR or LF outside a CR LF pair. ASSERT stops at the first bad file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_->file("out"))) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ReadText(entry.path().string());
    ASSERT_TRUE(text.ends_with("\r\n")) << entry.path();
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << entry.path();
    for (size_t i = 0; i < text.size(); ++i) {
      // A '\n' at byte 0 or after anything but '\r' is bare. In "a\r\nb\n" the last '\n' follows
      // 'b' and fails. A '\r' that is the last byte, or is not followed by '\n', is also bare.
      const bool bare_lf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
      const bool bare_cr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
      ASSERT_FALSE(bare_lf || bare_cr) << entry.path() << " at byte " << i;
    }
  }
  // A type whose last fields are unused keeps its empty last lines.
  EXPECT_EQ(Read("refTypes/Note.txt").size(), scheme.size());
}

TEST_F(ShippedVocab, BibHoldsEveryFieldTheProgramsName) {
  // Every name one of the programs looks up must be a field of the loaded table. Keys are the
  // FoldCase forms, so the spelling here need not match the table's capitalisation.
  const Lines names = {
      // the exchange fields of the own tag file
      "Authors", "Title", "Sec_title", "Year_pub", "Volume", "Number", "Page_start", "Page_end", "Keywords",
      "Ref_mark", "Created_by", "Ref_type", "Subject", "Sec_authors", "Notes", "Place_pub", "Publisher",
      "Tert_authors", "Tert_title", "Edition", "Date_pub", "Type_work", "Quat_authors", "Quat_title", "Isbn_issn",
      "Label", "Abstract", "Date_created", "Date_modified", "Availability", "Priority", "Location", "Address",
      "Language", "Country", "Url", "Custom_1", "Custom_2", "Custom_3", "Custom_4", "Custom_5", "Custom_6",
      "Custom_7", "Custom_8", "Ref_doc", "Modified_by", "Custom_date", "Custom_number", "Attachment", "File_as",
      "Call_number", "Description", "Reprint", "Date_freeform", "Ref_misc", "Categories", "Web_post_hide",
      "Title_short", "Work_reviewed", "Extent_work", "Section", "Accession_num", "Last_post", "DOI", "Original_pub",
      "DB_name", "DB_provider",
      // schema, tree and handheld fields
      "Ref_ID", "Folder_ID", "Folder", "Deleted", "Ref_order", "Parent", "Parent_order", "LUPalmId", "LUPrivate",
      "LUModified", "LUDeleted", "LUArchived", "LUCategory", "LUSyncAction",
      // record rules and the list
      "Ref_type_ID", "Ref_read",
      // scholar look-ups
      "gRelatedID", "gCitedID", "gCitedCnt"};
  std::map<std::string, const BibField*> fields;
  for (const BibField& f : vocab_->fields) fields[FoldCase(f.name)] = &f;
  for (const std::string& name : names) EXPECT_TRUE(fields.contains(FoldCase(name))) << name;
  // These two names are looked up in their folded form and must not be fields.
  EXPECT_FALSE(fields.contains("ref_user"));
  EXPECT_FALSE(fields.contains("date_input"));

  // Types the programs depend on, compared as SqlTypeText writes them. fields.at throws when a
  // name is absent, which fails the test as an error.
  const std::map<std::string, std::string> sized = {
      {"File_as", "CHAR(40)"},   {"Last_post", "CHAR(22)"}, {"gRelatedID", "CHAR(12)"}, {"gCitedID", "CHAR(20)"},
      {"gCitedCnt", "INTEGER"},  {"Ref_ID", "AUTOINC"},     {"Folder", "CHAR(50)"},     {"Deleted", "CHAR(1)"},
      {"Categories", "MEMO"},    {"DOI", "CHAR(50)"},       {"Original_pub", "CHAR(100)"},
      {"Custom_date", "DATE"},   {"Custom_number", "FLOAT"}, {"LUArchived", "BOOLEAN"}, {"Created_by", "CHAR(20)"}};
  for (const auto& [name, type] : sized) EXPECT_EQ(SqlTypeText(fields.at(FoldCase(name))->type), type) << name;

  // The ladder appends its fields: a new and an upgraded table have one order.
  const Lines added = {"LUPalmId", "LUPrivate", "LUModified", "LUDeleted", "LUArchived", "LUCategory", "LUSyncAction",
                       "Folder_ID", "Folder", "Deleted", "DOI", "Original_pub", "DB_name", "DB_provider", "Custom_7",
                       "Custom_8", "Custom_date", "Custom_number", "Ref_order", "Parent", "Parent_order",
                       "gRelatedID", "gCitedID", "gCitedCnt"};
  const size_t first = vocab_->fields.size() - added.size();
  for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(vocab_->fields[first + i].name, added[i]);
}

TEST_F(ShippedVocab, QuotedNamesResolve) {
  // fields.txt must be in SortsBefore order and must hold each display label. fldFldName.txt
  // gives, on the same line, the field a label stands for: the index of "Year" in fields.txt must
  // hold Year_pub in fldFldName.txt.
  const Lines fields = Read("Global/fields.txt"), fld_names = Read("Global/fldFldName.txt");
  EXPECT_TRUE(std::is_sorted(fields.begin(), fields.end(), SortsBefore));
  for (const char* label : {"Authors", "Editor", "Series Editor", "Translator", "Journal, Book etc.", "Year", "Date",
                            "Date Created", "Date Modified", "Custom Date", "Custom Number", "Reference ID",
                            "Reference Type", "Reference Type ID", "Keywords", "Notes", "Abstract", "Document",
                            "Miscellaneous", "Categories", "Title"}) {
    EXPECT_TRUE(HasLine(fields, label)) << label;
  }
  const std::map<std::string, std::string> display = {
      {"Editor", "Sec_authors"},  {"Series Editor", "Tert_authors"}, {"Translator", "Quat_authors"},
      {"Journal, Book etc.", "Sec_title"}, {"Year", "Year_pub"}, {"Document", "Ref_doc"},
      {"Miscellaneous", "Ref_misc"}, {"Reference Type ID", "Ref_type_ID"}, {"Custom Number", "Custom_number"}};
  for (const auto& [label, field] : display) EXPECT_EQ(fld_names[LineIndex(fields, label)], field) << label;

  // Rows the previews and editors caption through the label scheme.
  const Lines scheme = Read("refTypes/genFldName.txt");
  // The scheme starts with Ref_ID, ends with Ref_doc and does not hold Ref_type.
  EXPECT_EQ(scheme.front(), "Ref_ID");
  EXPECT_EQ(scheme.back(), "Ref_doc");
  EXPECT_FALSE(HasLine(scheme, "Ref_type"));
  const Lines preview_rows = {
      "Authors", "Title", "Sec_authors", "Sec_title", "Publisher", "Place_pub", "Year_pub", "Volume", "Number",
      "Page_start", "Page_end", "Tert_authors", "Tert_title", "Edition", "Date_pub", "Type_work", "Subject",
      "Date_created", "Quat_authors", "Quat_title", "Isbn_issn", "Label", "Keywords", "Notes", "Abstract",
      "Priority", "Availability", "Location", "Address", "Language", "Country", "Url", "Custom_1", "Custom_2",
      "Custom_3", "Custom_4", "Custom_5", "Custom_6", "Attachment", "File_as", "Call_number", "Description",
      "Reprint", "Date_freeform", "Ref_misc", "Categories", "Web_post_hide", "Title_short", "Work_reviewed",
      "Extent_work", "Section", "Accession_num", "Ref_read", "Created_by", "Date_modified", "Modified_by",
      "Ref_mark", "Custom_7", "Custom_8", "Custom_date", "Custom_number", "DOI", "Original_pub", "DB_name",
      "DB_provider"};
  // Guards the list itself, so an edit that drops a row shows here.
  ASSERT_EQ(preview_rows.size(), 65u);
  for (const std::string& row : preview_rows) EXPECT_TRUE(HasLine(scheme, row)) << row;
  // The same scheme names in the capitalisation some lookups use; HasLine's SameText comparison
  // must accept them.
  for (const char* name : {"Sec_Authors", "Sec_Title", "Place_Pub", "Year_Pub", "Page_Start", "Page_End",
                           "Tert_Authors", "Tert_Title", "Date_Pub", "Type_Work", "Date_Created", "Quat_Authors",
                           "Quat_Title", "Isbn_Issn", "File_As", "Call_Number", "Date_Freeform", "Ref_Misc",
                           "Web_Post_Hide", "Title_Short", "Work_Reviewed", "Extent_Work", "Accession_Num",
                           "Ref_Read", "Created_By", "Date_Modified", "Modified_By", "Ref_Mark"}) {
    EXPECT_TRUE(HasLine(scheme, name)) << name;
  }

  // The import's fixed names: each generic label on the line of its field.
  const Lines generic = Read("refTypes/generic.txt");
  const std::map<std::string, std::string> import_names = {
      {"Authors", "authors"}, {"Title", "title"}, {"Secondary Authors", "sec_authors"},
      {"Secondary Title", "sec_title"}, {"Publisher", "publisher"}, {"Place Published", "place_pub"},
      {"Year", "year_pub"}, {"Volume", "volume"}, {"Number", "number"}, {"Start Page", "page_start"},
      {"End Page", "page_end"}, {"Tertiary Authors", "tert_authors"}, {"Tertiary Title", "tert_title"},
      {"Edition", "edition"}, {"Date", "date_pub"}, {"Type of Work", "type_work"}, {"Subject", "subject"},
      {"Date Created", "date_created"}, {"Quaternary Authors", "quat_authors"}, {"Quaternary Title", "quat_title"},
      {"Isbn", "isbn_issn"}, {"Label", "label"}, {"Keywords", "keywords"}, {"Notes", "notes"},
      {"Availability", "availability"}, {"Location", "location"}, {"Address", "address"},
      {"Language", "language"}, {"Country", "country"}, {"URL", "url"}, {"Custom 1", "custom_1"},
      {"Custom 2", "custom_2"}, {"Custom 3", "custom_3"}, {"Custom 4", "custom_4"}, {"Abstract", "abstract"},
      {"Document", "ref_doc"}, {"Date Modified", "date_modified"}, {"Priority", "priority"},
      {"Short Title", "title_short"}, {"Miscellaneous", "ref_misc"}};
  for (const auto& [label, field] : import_names) {
    const size_t at = LineIndex(generic, label);
    // ASSERT, because the next line indexes scheme with at.
    ASSERT_LT(at, generic.size()) << label;
    EXPECT_TRUE(SameText(scheme[at], field)) << label;
  }

  // Labels the citation templates format in their own way.
  for (const char* label : {"Secondary Authors", "Tertiary Authors", "Quaternary Authors", "Short Title",
                            "Custom Date", "Attachment", "Date Created", "Date Modified"}) {
    EXPECT_TRUE(HasLine(generic, label)) << label;
  }

  // Names the options dialog leaves out of its lists.
  for (const char* name : {"Ref_doc", "Ref_ID", "Priority", "Ref_Type", "Ref_Mark", "Date_Created", "Ref_Read",
                           "Categories", "Abstract", "Ref_Doc", "Keywords", "Notes", "Ref_Misc"}) {
    EXPECT_TRUE(HasLine(fld_names, name)) << name;
  }

  const Lines grid = Read("Global/bibGridFlds.txt");
  // Every grid column must be a field name and must not be one of the list key columns.
  for (const std::string& name : grid) {
    EXPECT_TRUE(HasLine(fld_names, name)) << name;
    EXPECT_FALSE(HasLine(ListKeyColumns(), name)) << name;
  }
  // The duplicate check uses exactly these three labels, and each must be a label in fields.txt.
  EXPECT_EQ(Read("Global/dupCheckFields.txt"), (Lines{"Authors", "Title", "Year"}));
  for (const std::string& label : Read("Global/dupCheckFields.txt")) EXPECT_TRUE(HasLine(fields, label)) << label;
  // Every spell-checked label must be a generic label.
  for (const std::string& label : Read("Global/spell_fields.txt")) EXPECT_TRUE(HasLine(generic, label)) << label;
  // The Links entry appears in the task list but not in the note list.
  EXPECT_FALSE(HasLine(Read("Global/noteFldName.txt"), "Links"));
  EXPECT_TRUE(HasLine(Read("Global/taskFldName.txt"), "Links"));
}

TEST_F(ShippedVocab, TypeNumbersAndTypeList) {
  // bib_type.sql and ref_type.txt number the types by position. The first 27 lines pair each name
  // with its index, so Artwork is 0, Generic 9 and Serial 26.
  const Lines numbered = {"Artwork", "Audiovisual Material", "Book", "Edited Book", "Book Section",
                          "Computer Program", "Conference Proceedings", "Document", "Electronic Source", "Generic",
                          "Journal Article", "Magazine Article", "Map", "Newspaper Article", "Note", "Patent",
                          "Personal Communication", "Report", "Thesis", "Manuscript", "Film or Broadcast",
                          "Hearing", "Bill", "Statute", "Case", "Music Score", "Serial"};
  const Lines seed = Read("Global/bib_type.sql");
  const Lines ref_type = Read("Global/ref_type.txt");
  ASSERT_GE(seed.size(), numbered.size());
  for (size_t id = 0; id < numbered.size(); ++id) {
    // For index 2: INSERT INTO "bib_type" VALUES ('Book', '2'); in the seed and Book=2 in
    // ref_type.txt.
    EXPECT_EQ(seed[id], "INSERT INTO \"bib_type\" VALUES ('" + numbered[id] + "', '" + std::to_string(id) + "');");
    EXPECT_EQ(ref_type[id], numbered[id] + "=" + std::to_string(id));
  }

  const Lines types = Read("refTypes/refTypes.txt");
  // refTypes.txt must be in SortsBefore order and must contain each of these types.
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end(), SortsBefore));
  for (const char* type : {"Generic", "Journal Article", "Book", "Book Section", "Edited Book", "Magazine Article",
                           "Newspaper Article", "Conference Proceedings", "Thesis", "Personal Communication",
                           "Computer Program", "Report", "Map", "Audiovisual Material", "Artwork", "Patent", "Note",
                           "Document", "Electronic Source"}) {
    EXPECT_TRUE(std::find(types.begin(), types.end(), type) != types.end()) << type;
  }
}

TEST(VocabSeed, QuotesInATypeNameAreDoubled) {
  // Adds a type with an apostrophe, and its number, to a copy of the source. It also needs a label
  // file, copied here from Book's. The seed must double the quote inside its SQL string.
  lumora::testing::TempDir tmp;
  const std::string dir = CopyShippedSource(tmp.path());
  AppendLine(dir + "/reftypes.tsv", "Author's Draft\t40");
  std::filesystem::copy_file(dir + "/labels/Book.tsv", dir + "/labels/Author's Draft.tsv");
  for (const OutputFile& f : BuildOutputFiles(LoadVocab(dir))) {
    // Only bib_type.sql is inspected, for the statement with the doubled quote and the id 40 from
    // the added line.
    if (f.path == "Global/bib_type.sql") {
      EXPECT_NE(f.text.find("INSERT INTO \"bib_type\" VALUES ('Author''s Draft', '40');\r\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lumora::vocab
