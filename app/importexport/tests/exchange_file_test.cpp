/*
 * Tests the exchange files that carry import filters and styles between libraries.
 * ExchangePlainLines turns named row groups into marker-delimited plain lines, and
 * EncodeExchangeFile scrambles each line and uuencodes the result. ImportExchangeFile undoes both
 * layers and writes the groups into a row store, asking an OverwriteQuestion before it replaces a
 * name that exists. Each test builds its source and target directly in the in-memory filter or
 * style stores. Further tests cover damaged uuencode, values that cannot travel, BaseOn copies,
 * and what an engine error leaves behind.
 */
#include <gtest/gtest.h>

#include <deque>

#include "app/core/text_scramble.h"
#include "app/importexport/exchange_file.h"
#include "app/importexport/filter_def.h"
#include "app/importexport/memory_row_store.h"
#include "engine/support/engine_error.h"

namespace lumora::importexport {
namespace {

// Answers the overwrite question from a queue and records every question;
// a question with no answer left fails the test.
struct ScriptedAnswers {
  std::deque<bool> answers;
  std::vector<std::string> asked;
  // The lambda captures this, so the ScriptedAnswers must outlive every import that uses the
  // callback.
  OverwriteQuestion Callback() {
    return [this](const std::string& q) {
      asked.push_back(q);
      // Returning false after the recorded failure lets the import go on as if the answer were no.
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << q;
        return false;
      }
      const bool a = answers.front();
      answers.pop_front();
      return a;
    };
  }
};

// Builds an 11-column filter head with the name at index 0, a new filter's type codes at 1 and the
// note at 5. The last column, Based_on, is not set.
Row FilterHead(const std::string& name, const std::string& note = "") {
  Row row(11);
  row[0] = name;
  row[1] = WriteTypeDetail(NewFilterCodes());
  row[2] = "Journal Article";
  row[3] = "T";
  row[4] = "2024-01-02";
  row[5] = note;
  row[6] = "TY  - JOUR";
  row[7] = "Medicine";
  row[8] = "PubMed";
  row[9] = "Harnwick";
  return row;
}

// Builds a four-column sub-filter row. Its filterDetail is the given field map followed by empty
// ef, fs and comDetail parts, and its tag is built from the type.
Row FilterSub(const std::string& name, const std::string& type, const std::string& map = "mf(Title:TI/\\)mf") {
  return {name, type, map + " ef()ef fs()fs comDetail[ ]comDetail", "TY  - " + type};
}

// Alpha has a three-line note and two sub-filters and Beta has one, so the tests can check
// multi-line values and whole-group replacement.
std::unique_ptr<MemoryRowStore> TwoFilters() {
  auto store = MakeMemoryFilterStore();
  store->InsertHead(FilterHead("Alpha", "line one\r\nline two\r\nline three"));
  store->InsertSub(FilterSub("Alpha", "Book"));
  store->InsertSub(FilterSub("Alpha", "Journal Article"));
  store->InsertHead(FilterHead("Beta"));
  store->InsertSub(FilterSub("Beta", "Thesis"));
  return store;
}

// Builds a whole file from the store in two steps: plain lines first, then scrambling and
// uuencoding.
std::string Export(RowGroupStore& store, const std::vector<std::string>& names,
                   const ExchangeFormat& format = FilterExchangeFormat()) {
  return EncodeExchangeFile(format, ExchangePlainLines(format, store, names));
}

TEST(Uuencode, WritesTheLayoutAndDecodesItBack) {
  // Worked example: three bytes give one line whose first character "#" encodes the length 3,
  // followed by four data characters. The begin and end lines frame it, each ending in CRLF.
  EXPECT_EQ(UuEncode("Cat", "x.tmp"), "begin 644 x.tmp\r\n#0V%T\r\nend\r\n");
  // The zero sextet is "`"; a whole multiple of 45 bytes gets a zero-length line.
  EXPECT_EQ(UuEncode(std::string(3, '\0'), "x"), "begin 644 x\r\n#````\r\nend\r\n");
  // Empty input still writes the zero-length line before end.
  EXPECT_EQ(UuEncode("", "x"), "begin 644 x\r\n`\r\nend\r\n");
  const std::string data45(45, 'a');
  const std::string encoded = UuEncode(data45, "x");
  // 45 bytes fill exactly one full line, so the zero-length line follows as a line of its own.
  EXPECT_NE(encoded.find("\r\n`\r\nend\r\n"), std::string::npos);
  // Sizes around the 45-byte line length test the line and group edges; i*37 truncated to a char
  // gives varied byte values.
  for (std::size_t n : {0u, 1u, 2u, 44u, 45u, 46u, 90u, 200u}) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) data += static_cast<char>(i * 37);
    EXPECT_EQ(UuDecode(UuEncode(data, "x"), "f"), data) << n;
  }
  // Trailing blanks that an editor stripped are zero sextets.
  EXPECT_EQ(UuDecode("begin 644 x\n#````\nend\n", "f"), std::string(3, '\0'));
  // Even a length character with no data after it decodes to three zero bytes.
  EXPECT_EQ(UuDecode("begin 644 x\n#\nend\n", "f"), std::string(3, '\0'));
}

// Each message names the file and the line where the damage was found. Text that does not begin as
// a uuencoded file is refused as a whole.
TEST(Uuencode, RefusesDamagedFilesWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"TY  - JOUR\r\nER  -\r\n", "The file \"in.lif\" is not a Lumora exchange file."},
      {"begin 644 x\r\n#0V%T\r\n", "in.lif:2: the closing \"end\" line is missing"},
      {"begin 644 x\r\n#0V%T\r\n#0v%T\r\nend\r\n", "in.lif:3: a character outside the encoding's alphabet"},
      {"begin 644 x\r\n#0V%T0V\r\nend\r\n", "in.lif:2: more characters than the line length asks for"},
      {"begin 644 x\r\nz0V%T\r\nend\r\n", "in.lif:2: a character outside the encoding's alphabet"},
      {"begin 644 x\r\nN0V%T\r\nend\r\n", "in.lif:2: a line length over 45 bytes"},
      {"begin 644 x\r\n`\r\n#0V%T\r\nend\r\n", "in.lif:3: data after the closing zero-length line"},
  };
  for (const Case& c : cases) {
    try {
      UuDecode(c.text, "in.lif");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ExchangeFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The limit applies to the whole text size. Padding to exactly kMaxExchangeFileBytes is still
// read, and one byte more throws, even though the padding lies after end.
TEST(Uuencode, RefusesFilesOverTheLimit) {
  std::string text = UuEncode("Cat", "x");
  text.resize(kMaxExchangeFileBytes, '\n');  // blank lines after "end" are not read
  EXPECT_EQ(UuDecode(text, "f"), "Cat");
  text += '\n';
  EXPECT_THROW(UuDecode(text, "f"), ExchangeFileError);
}

// Two filters go into an empty store; both must be stored and no question asked.
TEST(ExchangeFile, RoundTripsFiltersIntoAnEmptyLibrary) {
  auto source = TwoFilters();
  const std::string file = Export(*source, {"Alpha", "Beta"});
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "begin 644 lmrlif.tmp");
  // Every line of the plain layer is scrambled: no value is readable in the data.
  EXPECT_EQ(UuDecode(file, "f").find("Alpha"), std::string::npos);
  // The marker "[ImpTypeBegin]" has 14 characters, so the first 16 decoded bytes are its scrambled
  // form plus CRLF. This holds only while the scramble keeps the length.
  EXPECT_EQ(UuDecode(file, "f").substr(0, 16), core::myEncrypt("[ImpTypeBegin]") + "\r\n");

  auto target = MakeMemoryFilterStore();
  ScriptedAnswers none;
  const ImportOutcome outcome = ImportExchangeFile(FilterExchangeFormat(), *target, file, "f", none.Callback());
  EXPECT_EQ(outcome.stored, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(target->Read("Alpha"), source->Read("Alpha"));  // the three-line comment included
  EXPECT_EQ(target->Read("Beta"), source->Read("Beta"));
  EXPECT_TRUE(none.asked.empty());
}

// Answers are consumed in file order: no for Alpha, then yes for Beta.
TEST(ExchangeFile, AnswerNoForTheFirstOfTwoStoresOnlyTheSecond) {
  auto source = TwoFilters();
  const std::string file = Export(*source, {"Alpha", "Beta"});
  auto target = MakeMemoryFilterStore();
  // The target's Alpha has an extra "Map" sub-filter that the source lacks, which shows whether a
  // no leaves the whole group alone.
  target->InsertHead(FilterHead("Alpha", "kept"));
  target->InsertSub(FilterSub("Alpha", "Map"));
  target->InsertHead(FilterHead("Beta", "replaced"));
  const auto before = target->Read("Alpha");
  ScriptedAnswers answers{{false, true}, {}};
  const ImportOutcome outcome = ImportExchangeFile(FilterExchangeFormat(), *target, file, "f", answers.Callback());
  EXPECT_EQ(answers.asked,
            (std::vector<std::string>{"Import filters for \"Alpha\" already exist, do you want to overwrite it?",
                                      "Import filters for \"Beta\" already exist, do you want to overwrite it?"}));
  EXPECT_EQ(outcome.skipped, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(target->Read("Alpha"), before);  // unchanged, sub-filters included
  // A yes replaces Beta as a whole, head and sub-filters alike.
  EXPECT_EQ(target->Read("Beta"), source->Read("Beta"));
}

// A group with a head but no sub-filters still gets the question. A no keeps the old head and its
// sub-filter; a yes leaves the group with the new head and no sub-filters.
TEST(ExchangeFile, FilterWithoutSubFiltersGetsTheQuestion) {
  auto source = MakeMemoryFilterStore();
  source->InsertHead(FilterHead("Lone", "new"));
  const std::string file = Export(*source, {"Lone"});
  auto target = MakeMemoryFilterStore();
  target->InsertHead(FilterHead("Lone", "old"));
  target->InsertSub(FilterSub("Lone", "Book"));
  ScriptedAnswers no{{false}, {}};
  ImportExchangeFile(FilterExchangeFormat(), *target, file, "f", no.Callback());
  ASSERT_EQ(no.asked.size(), 1u);
  EXPECT_EQ(target->Read("Lone")->head[5], "old");
  EXPECT_EQ(target->Read("Lone")->subs.size(), 1u);
  ScriptedAnswers yes{{true}, {}};
  ImportExchangeFile(FilterExchangeFormat(), *target, file, "f", yes.Callback());
  EXPECT_EQ(target->Read("Lone"), source->Read("Lone"));
}

TEST(ExchangeFile, ReaderTrimsConvertsAndMendsOldFieldMaps) {
  // Plain lines as another program may have written them: blanks around
  // values, a Windows-1252 comment and an old "/" field map.
  std::vector<std::string> plain = {"[ImpTypeBegin]", "  Old  ", "sr(0)sr", "", "", "", "caf\xE9", "RE(a/b)RE", "",
                                    "", "", "",     "[ImpFilterBegin]", "Old", "Book",
                                    "mf(Title:TI/Authors:AU/)mf ef()ef fs()fs comDetail[ ]comDetail", "a/b",
                                    "[ImpFilterEnd]", "[ImpTypeEnd]"};
  auto target = MakeMemoryFilterStore();
  // An empty callback is passed because the target starts empty, so no question arises.
  ImportExchangeFile(FilterExchangeFormat(), *target, EncodeExchangeFile(FilterExchangeFormat(), plain), "f", {});
  const auto group = target->Read("Old");
  ASSERT_TRUE(group);
  // The note arrives converted to UTF-8, and the name "  Old  " was trimmed, since the group is
  // found as "Old".
  EXPECT_EQ(group->head[5], "caf\xC3\xA9");
  EXPECT_EQ(group->head[6], "RE(a/b)RE");  // an example is never altered
  ASSERT_EQ(group->subs.size(), 1u);
  // Only the field map in filterDetail is mended: each "/" that ends a map entry becomes "/\",
  // while the tag column keeps "a/b".
  EXPECT_EQ(group->subs[0][2], "mf(Title:TI/\\Authors:AU/\\)mf ef()ef fs()fs comDetail[ ]comDetail");
  EXPECT_EQ(group->subs[0][3], "a/b");
  // A map that already holds "/\" is kept as it is.
  EXPECT_EQ(ParseFilterDetail(group->subs[0][2]).fieldMap.size(), 2u);
}

// ExchangePlainLines refuses each bad note before any file exists and names the filter and the
// field. The marker case shows that blanks around a marker do not hide it.
TEST(ExchangeFile, WriterRefusesValuesThatCannotTravel) {
  struct Case {
    std::string note;
    const char* fault;
  } cases[] = {
      {"\xF2\x80\x80\x80", "holds a character that the file's scramble turns into a line break"},
      {" [ImpFilterEnd] ", "reads as a marker line of the file"},
  };
  for (const Case& c : cases) {
    auto store = MakeMemoryFilterStore();
    store->InsertHead(FilterHead("Bad", c.note));
    try {
      ExchangePlainLines(FilterExchangeFormat(), *store, {"Bad"});
      ADD_FAILURE() << "accepted";
    } catch (const ExchangeFileError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("The import filter \"Bad\": the field \"Note\" ") + c.fault + "; it cannot be exported.");
    }
  }
  auto store = MakeMemoryFilterStore();
  // A name that is not in the store is refused too.
  EXPECT_THROW(ExchangePlainLines(FilterExchangeFormat(), *store, {"Missing"}), ExchangeFileError);
}

// A note style whose name starts with "*". Its sub row has list columns that end in "; " and a
// Bib_detail entry.
TEST(ExchangeFile, StylesKeepListBlanksAndNoteStyleNames) {
  auto source = MakeMemoryStyleRowStore();
  source->InsertHead({"*Footnotes", "", "T", "", "Footnote style", "", "", "", "", "", "T"});
  source->InsertSub({"*Footnotes", "Book", "1", "", "au; ti; ", "x; ", "ca", "au; yr; ", "au{ }au; "});
  const std::string file = Export(*source, {"*Footnotes"}, StyleExchangeFormat());
  // Style files use their own name on the begin line.
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "begin 644 lmrlsf.tmp");
  auto target = MakeMemoryStyleRowStore();
  ImportExchangeFile(StyleExchangeFormat(), *target, file, "f", {});
  const auto group = target->Read("*Footnotes");
  ASSERT_TRUE(group);
  ASSERT_EQ(group->subs.size(), 1u);
  const Row& sub = group->subs[0];
  EXPECT_EQ(sub[4], "au; ti;");    // Cit_sequence: before position 5, the blank stays lost
  EXPECT_EQ(sub[5], "x; ");        // Cit_detail
  EXPECT_EQ(sub[6], "ca");         // Bib_sort unchanged
  EXPECT_EQ(sub[8], "au{ }au; ");  // Bib_detail keeps its blank
  // The style overwrite question differs from the filter one only in the kind it names.
  ScriptedAnswers no{{false}, {}};
  ImportExchangeFile(StyleExchangeFormat(), *target, file, "f", no.Callback());
  EXPECT_EQ(no.asked, std::vector<std::string>{
                          "Styles (format filters) for \"*Footnotes\" already exist, do you want to overwrite it?"});
}

// BaseOn copies a group under a new name and records the source name in the Based_on column.
TEST(ExchangeFile, BaseOnCopiesFiltersAndStyles) {
  auto filters = MakeMemoryFilterStore();
  filters->InsertHead(FilterHead("Lone", "[ImpTypeEnd]"));  // a marker as a value is no marker in a copy
  ASSERT_TRUE(BaseOn(FilterExchangeFormat(), *filters, "Lone", "Lone copy"));
  const Row copy = filters->Read("Lone copy")->head;
  const Row original = FilterHead("Lone", "[ImpTypeEnd]");
  // Worked example of the filter head copy: Favorite, Last_update, Database_name and Provider are
  // cleared, Note, Example and Category are kept, and Based_on becomes "Lone". A marker text in
  // Note is copied like any other value, since no exchange file is involved.
  EXPECT_EQ(copy, (Row{"Lone copy", original[1], original[2], "", "", "[ImpTypeEnd]", original[6], original[7], "",
                       "", "Lone"}));
  EXPECT_TRUE(filters->Read("Lone copy")->subs.empty());

  auto twoFilters = TwoFilters();
  ASSERT_TRUE(BaseOn(FilterExchangeFormat(), *twoFilters, "Alpha", "Gamma"));
  const auto gamma = twoFilters->Read("Gamma");
  ASSERT_EQ(gamma->subs.size(), 2u);
  // Sub-filters are copied in source order, with the new name in their first column.
  EXPECT_EQ(gamma->subs[1], FilterSub("Gamma", "Journal Article"));

  auto styles = MakeMemoryStyleRowStore();
  styles->InsertHead({"APA", "", "T", "2020", "American", "Psych", "note", "Pub", "Contact", "QA1", "F"});
  ASSERT_TRUE(BaseOn(StyleExchangeFormat(), *styles, "APA", "*APA notes"));
  // For a style, column 1 takes the source name, columns 2, 3, 6 and 9 are cleared, and the last
  // column turns from F to T.
  EXPECT_EQ(styles->Read("*APA notes")->head,
            (Row{"*APA notes", "APA", "", "", "American", "Psych", "", "Pub", "Contact", "", "T"}));

  // An empty name does nothing; a taken name is refused before anything is written.
  EXPECT_FALSE(BaseOn(StyleExchangeFormat(), *styles, "APA", ""));
  try {
    BaseOn(FilterExchangeFormat(), *twoFilters, "Alpha", "Beta");
    ADD_FAILURE() << "accepted";
  } catch (const ExchangeFileError& e) {
    EXPECT_STREQ(e.what(), "An import filter named \"Beta\" already exists.");
  }
  EXPECT_EQ(twoFilters->Read("Beta")->subs.size(), 1u);
  // Copying a style onto its own name is refused as a taken name.
  EXPECT_THROW(BaseOn(StyleExchangeFormat(), *styles, "APA", "APA"), ExchangeFileError);
}

// ImportExchangeLines takes plain lines directly and skips the encoding layers.
TEST(ExchangeFile, EngineErrorsEndTheImportKeepingWhatWasStored) {
  // Two sub-filters of one type in one filter: the second violates the key.
  std::vector<std::string> plain = {"[ImpTypeBegin]", "A", "", "", "", "", "", "", "", "", "", "", "[ImpTypeEnd]",
                                    "[ImpTypeBegin]", "B", "", "", "", "", "", "", "", "", "", "",
                                    "[ImpFilterBegin]", "B", "Book", "", "", "[ImpFilterEnd]",
                                    "[ImpFilterBegin]", "B", "Book", "", "", "[ImpFilterEnd]", "[ImpTypeEnd]"};
  auto target = MakeMemoryFilterStore();
  // The engine's key error reaches the caller as it is, not as an ExchangeFileError. What was
  // stored before it stays: A in full, and B's head with its first sub-filter.
  EXPECT_THROW(ImportExchangeLines(FilterExchangeFormat(), *target, plain, {}), molvex::EMolvexEngineError);
  EXPECT_TRUE(target->Exists("A"));
  EXPECT_EQ(target->Read("B")->subs.size(), 1u);
}

// Target B starts with a head and a "Map" sub-filter, and after the failed replacement the group
// must equal that starting copy.
TEST(ExchangeFile, AFailedReplacementPutsTheOldRowsBack) {
  auto target = MakeMemoryFilterStore();
  target->InsertHead(FilterHead("B", "old"));
  target->InsertSub({"B", "Map", "mf()mf", ""});
  const RowGroup old = *target->Read("B");
  // "Yes" deletes the old B; the new one fails on its second sub-filter.
  const std::vector<std::string> plain = {"[ImpTypeBegin]", "B", "", "", "", "", "", "", "", "", "", "",
                                          "[ImpFilterBegin]", "B", "Book", "", "", "[ImpFilterEnd]",
                                          "[ImpFilterBegin]", "B", "Book", "", "", "[ImpFilterEnd]", "[ImpTypeEnd]"};
  EXPECT_THROW(ImportExchangeLines(FilterExchangeFormat(), *target, plain, [](const std::string&) { return true; }),
               molvex::EMolvexEngineError);
  EXPECT_EQ(target->Read("B"), old);
}

}  // namespace
}  // namespace lumora::importexport
