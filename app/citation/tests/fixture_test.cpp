// Fixtures: what the loader builds, and the fixtures it refuses with the
// file and the JSON path of the fault.

#include "app/citation/fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/citation/option_codes.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

// sub_styles.json holds an Author Date style with a Journal Article row; FindRow makes the row it
// finds the current one, which Current then returns.
TEST(FixtureLoad, BuildsStylesReferencesAndStores) {
  const Fixture f = LoadFixture(LUMORA_CITATION_FIXTURES "/sub_styles.json");
  MemoryStyleStore styles = f.MakeStyleStore();
  ASSERT_TRUE(styles.FindRow("Author Date", "Journal Article"));
  const FormatRow& row = *styles.Current();
  EXPECT_EQ(row.Cit_sequence(), "Authors, Static Text, Year, ");
  EXPECT_EQ(row.Cit_detail(), "Authors{ nf(1)nf }Authors; Static Text{ st(, )st }Static Text; Year{  }Year; ");
  // For Static Text, which is listed between Authors and Year, itemCodes returns st(, )st, the
  // text inside its braces in Cit_detail.
  EXPECT_EQ(itemCodes(row.Cit_detail(), "Authors", "Static Text", "Year"), "st(, )st");
  EXPECT_EQ(codeValue(row.Cit_misc(), "cs"), "; ");
  EXPECT_EQ(row.Field(2), "no");

  // Locate makes a reference current; its fields then read as text, and a field the fixture does
  // not give reads as empty text.
  MemoryReferenceStore refs = f.MakeReferenceStore();
  ASSERT_TRUE(refs.Locate(12));
  EXPECT_EQ(refs.Field("year_pub"), "2000");
  EXPECT_EQ(refs.Field("Ref_ID"), "12");
  EXPECT_EQ(refs.Field("Keywords"), "");
  // A failed Locate leaves the current reference where it was, still 12.
  EXPECT_FALSE(refs.Locate(99));
  EXPECT_EQ(refs.CurrentRefId(), 12);
}

TEST(FixtureLoad, OptionalPartsAndLabelFiles) {
  lumora::testing::TempDir dir;
  // The label files are named relative to the fixture's folder, so they are written beside it.
  std::ofstream(dir.file("g.txt")) << "Authors\nYear\n";
  std::ofstream(dir.file("f.txt")) << "Authors\nYear_pub\n";
  std::ofstream(dir.file("fx.json")) << R"({
    "label_files": {"generic": "g.txt", "fields": "f.txt"},
    "journal_names": [{"Journal_original": "J Chem", "Journal_full": "Journal of Chemistry", "Journal_abbr": "J. Chem."}],
    "settings": {"startSymbol": "[", "endSymbol": ""},
    "case_words": ["DNA", "of"]})";
  const Fixture f = LoadFixture(dir.file("fx.json"));
  // Label lookup ignores case here, so year finds the Year line and gives its field name.
  EXPECT_EQ(f.labels.Find("year"), "Year_pub");
  EXPECT_EQ(f.MakeJournalNameStore().Find("J Chem"), (JournalName{"Journal of Chemistry", "J. Chem."}));
  // Journal names are matched with their case, so the lower-case form finds nothing.
  EXPECT_EQ(f.MakeJournalNameStore().Find("j chem"), std::nullopt);
  const MemorySettingsStore settings = f.MakeSettingsStore();
  // A setting given as empty text reads as empty, while a setting not given reads as nullopt.
  EXPECT_EQ(settings.Read("endSymbol"), "");
  EXPECT_EQ(settings.Read("numberSymbol"), std::nullopt);
  EXPECT_EQ(f.caseWords, (std::vector<std::string>{"DNA", "of"}));

  // A case word file in the form the installation ships (CR LF lines).
  std::ofstream(dir.file("words.txt"), std::ios::binary) << "a\r\nof\r\nDNA\r\n";
  std::ofstream(dir.file("fw.json")) << R"({"case_word_file": "words.txt"})";
  // Binary mode keeps the CR bytes as written; the loader drops them and leaves bare words.
  EXPECT_EQ(LoadFixture(dir.file("fw.json")).caseWords, (std::vector<std::string>{"a", "of", "DNA"}));
}

// One JSON text that must be refused, with the message expected after the display name.
struct RefusedCase {
  const char* name;
  const char* json;
  const char* message;  // after "<file>: "
};

TEST(FixtureLoad, RefusesWhatDoesNotFitNamingFileAndPath) {
  // Paths count array elements from 0, so the second row of the first style is /styles/0/rows/1.
  // Rows are keyed by style name and Ref_type, so the same pair in two styles is refused at the
  // second one.
  const RefusedCase cases[] = {
      {"misspelt_row_key", R"({"styles": [{"name": "S", "rows": [{"Ref_type": "Generic"}, {"Ref_type": "Book", "Cit_detial": ""}]}]})",
       "/styles/0/rows/1/Cit_detial: unknown key"},
      {"unknown_top_key", R"({"style": []})", "/style: unknown key"},
      {"row_without_type", R"({"styles": [{"name": "S", "rows": [{"Cit_number": "yes"}]}]})",
       "/styles/0/rows/0: a row needs \"Ref_type\""},
      {"duplicate_row", R"({"styles": [{"name": "S", "rows": [{"Ref_type": "Book"}]}, {"name": "S", "rows": [{"Ref_type": "Book"}]}]})",
       "/styles/1/rows/0: a second row for \"S\", \"Book\""},
      {"duplicate_ref_id", R"({"references": [{"Ref_ID": 3}, {"Ref_ID": 3}]})",
       "/references/1/Ref_ID: a second reference 3"},
      {"ref_id_zero", R"({"references": [{"Ref_ID": 0}]})", "/references/0/Ref_ID: a whole number from 1 up is expected"},
      {"ref_id_text", R"({"references": [{"Ref_ID": "3"}]})", "/references/0/Ref_ID: a whole number from 1 up is expected"},
      {"ref_without_id", R"({"references": [{"Title": "x"}]})", "/references/0: a reference needs \"Ref_ID\""},
      {"field_not_text", R"({"references": [{"Ref_ID": 1, "Title": [1]}]})",
       "/references/0/Title: a text or a whole number is expected"},
      {"items_and_raw", R"({"styles": [{"name": "S", "rows": [{"Ref_type": "Book", "Cit_sequence": "A, ", "Cit_items": []}]}]})",
       "/styles/0/rows/0/Cit_items: the citation template is given raw as well"},
      {"item_not_pair", R"({"styles": [{"name": "S", "rows": [{"Ref_type": "Book", "Bib_items": [["Authors"]]}]}]})",
       "/styles/0/rows/0/Bib_items/0: a pair [label, codes] is expected"},
      {"style_without_name", R"({"styles": [{"rows": []}]})", "/styles/0: a style needs a \"name\""},
      {"labels_unequal_keys", R"({"labels": {"generic": []}})", "/labels: \"generic\" and \"fields\" are both needed"},
      {"label_file_missing", R"({"label_files": {"generic": "nope.txt", "fields": "nope.txt"}})",
       "/label_files/generic: no file \"nope.txt\""},
      {"case_word_file_missing", R"({"case_word_file": "nope.txt"})", "/case_word_file: no file \"nope.txt\""},
      {"case_words_twice", R"({"case_words": [], "case_word_file": "nope.txt"})",
       "/case_word_file: \"case_words\" and \"case_word_file\" exclude each other"},
      {"setting_not_text", R"({"settings": {"startSymbol": 1}})", "/settings/startSymbol: a text is expected"},
      {"not_an_object", R"([1, 2])", "/: an object is expected"},
      {"not_json", R"({"styles": )", "not valid JSON at byte 12"},
  };
  for (const auto& c : cases) {
    try {
      // The folder given does not exist, so the cases that name a label or word file find none.
      ParseFixture(c.json, "case.json", "/nonexistent");
      // This line is reached only when nothing was thrown; an exception of another type fails the
      // test on its own.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EFixtureError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("case.json: ") + c.message) << c.name;
    }
  }
}

TEST(FixtureLoad, FileWithMisspeltKeyIsRefusedByNameAndPath) {
  const std::string path = LUMORA_CITATION_FIXTURES "/misspelt_key.json";
  try {
    LoadFixture(path);
    ADD_FAILURE() << "accepted";
  } catch (const EFixtureError& e) {
    // The message starts with the path exactly as it was passed to LoadFixture.
    EXPECT_EQ(std::string(e.what()), path + ": /styles/0/rows/0/Bib_sequense: unknown key");
  }
}

TEST(FormatSeed, ReadsEscapesAndRefusesBadRows) {
  lumora::testing::TempDir dir;
  // Each call rewrites the same file and returns its path.
  const auto seed = [&](const std::string& text) {
    std::ofstream(dir.file("format.tsv"), std::ios::binary) << text;
    return dir.file("format.tsv");
  };
  const std::vector<FormatRow> rows =
      ReadFormatSeed(seed("Ref_type\tJournal_abbr\tCit_misc\r\nGeneric\tA\tbp(\\\\i \\t)bp\n\nBook\tA\t\n"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Journal_abbr(), "A");
  EXPECT_EQ(rows[0].Cit_misc(), "bp(\\i \t)bp");
  EXPECT_EQ(rows[1].Ref_type(), "Book");

  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"Journal_abbr\tRef_tipe\nA\tB\n", "no field \"Ref_tipe\""},
      {"Journal_abbr\tRef_type\nA\tB\tC\n", ":2: 3 fields, the header has 2"},
      {"Journal_abbr\tRef_type\nA\t\n", ":2: a row needs Journal_abbr and Ref_type"},
      {"Journal_abbr\tRef_type\nA\tB\nA\tB\n", ":3: a second row for \"A\", \"B\""},
      {"", "no header line"},
  };
  // Messages are matched as substrings; the number after the colon counts lines from 1, header
  // included.
  for (const auto& c : bad) {
    try {
      ReadFormatSeed(seed(c.text));
      ADD_FAILURE() << c.text;
    } catch (const EFixtureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FixtureLoad, MissingFileIsRefusedByName) {
  EXPECT_THROW(
      {
        try {
          LoadFixture("/nonexistent/fixture.json");
        } catch (const EFixtureError& e) {
          EXPECT_STREQ(e.what(), "/nonexistent/fixture.json: cannot be read");
          throw;
        }
      },
      EFixtureError);
}

}  // namespace
}  // namespace lumora::citation
