// The field formatter's branches, one template item at a time, and the
// sample citation of the style previews.

#include <gtest/gtest.h>

#include "app/citation/fields/page_numbers.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The label map turns display labels into record field names, for example "Year" into "Year_pub"
// and "Document" into "Ref_doc". The engine is built after the stores it points at, in member
// order.
class FieldFormatter : public ::testing::Test {
 protected:
  FieldFormatter()
      : labels_({"Authors", "Title", "Year", "Date", "Secondary Title", "Notes", "Document", "Attachment", "Volume"},
                {"Authors", "Title", "Year_pub", "Date", "Sec_title", "Notes", "Ref_doc", "Attachment", "Volume"}),
        engine_({&styles_, &refs_, &journals_, &settings_, &labels_}, prompter_, {}) {
    // Record 12, holding only its year, is current before any test runs.
    SetReference({});
  }

  // Replaces record 12 with the given fields plus Year_pub 1999 and makes it current. Tests that
  // set their own year call Put directly so that no second Year_pub is added.
  void SetReference(Fields fields) {
    fields.emplace_back("Year_pub", "1999");
    refs_.Put({12, std::move(fields)});
    ASSERT_TRUE(refs_.Locate(12));
  }
  // One item of a one-item template.
  std::string Item(const std::string& label, const std::string& codes, bool html = false) {
    // The RTF path writes three groups, "{before}{value}{after}". The HTML path writes plain text
    // with tags.
    const std::string detail = DetailOfItems({{label, codes}});
    return html ? engine_.addEachFieldHTML(detail, "", label, "") : engine_.addEachField(detail, "", label, "");
  }

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
  FormattingEngine engine_;
};

struct Case {
  Fields fields;
  std::string label;
  std::string codes;
  std::string text;
};

// By the cases: "ep(0)" keeps the whole end page, "ep(1)" keeps the digits from the first one that
// differs ("1378" gives "78", "1358" gives "8"), and "ep(2)" keeps at least two digits ("58").
// "ep(3)" shortens like "ep(1)" for a book but writes nothing for a journal article. No code
// writes nothing.
TEST_F(FieldFormatter, EndPagesByTheirCodes) {
  const Fields pages = {{"page_start", "1356"}, {"page_end", "1378"}};
  const Fields near = {{"page_start", "1356"}, {"page_end", "1358"}, {"Ref_type", "Book"}};
  const Fields article = {{"page_start", "1356"}, {"page_end", "1358"}, {"Ref_type", "Journal Article"}};
  const Fields same = {{"page_start", "125"}, {"page_end", "125"}};
  const Case cases[] = {
      {pages, "End Page", "ep(0)ep", "{}{1378}{}"},
      {pages, "End Page", "ep(1)ep", "{}{78}{}"},
      {pages, "End Page", "ep(2)ep", "{}{78}{}"},
      {pages, "End Page", "", ""},
      {near, "End Page", "ep(1)ep", "{}{8}{}"},
      {near, "End Page", "ep(2)ep", "{}{58}{}"},
      {near, "End Page", "ep(3)ep", "{}{8}{}"},
      {article, "End Page", "ep(3)ep", ""},
      {same, "End Page", "se(yes)se bp(-)bp", "{-}{125}{}"},
      {same, "End Page", "se(no)se bf(\\b )bf bp(-)bp ff(\\i )ff ap(.)ap", "{\\b }{\\i }{.}"},
      {same, "End Page", "ep(0)ep", ""},
  };
  for (const Case& c : cases) {
    SetReference(c.fields);
    EXPECT_EQ(Item(c.label, c.codes), c.text) << c.codes;
  }
  const struct {
    const char* start;
    const char* end;
    const char* shortened;
  } shortening[] = {{"99", "101", "101"}, {"5", "7", "7"}, {"1356", "8", "8"}, {"1356", "1378", "78"},
                    {"", "5", "5"},       {"1", "", ""},   {"1356", "1356", "6"}};
  // Keeps the end page from the first digit where it differs from the start. For 1356 and 1378,
  // "13" is shared, giving "78". Equal pages keep the last digit, and an empty end gives nothing.
  for (const auto& s : shortening) EXPECT_EQ(returnRightEndPage(s.start, s.end), s.shortened) << s.start << "-" << s.end;
}

TEST_F(FieldFormatter, StartAndCitedPages) {
  SetReference({{"page_start", "125"}, {"page_end", "130"}});
  // With an end page, the plural form after "^" is chosen, and the trailing blank becomes a
  // non-breaking space ("\~" in RTF, "&nbsp;" in HTML).
  EXPECT_EQ(Item("Start Page", "bp(pp. )bp"), "{pp.\\~}{125}{}");
  EXPECT_EQ(Item("Start Page", "bp(pp. )bp", true), "pp.&nbsp;125");
  EXPECT_EQ(Item("Start Page", "bp(P. ^Pp )bp"), "{Pp\\~}{125}{}");
  SetReference({{"page_start", "125"}});
  // Without an end page, "x1" and "y1" replace the before and after texts, and here the blank
  // stays a plain space.
  EXPECT_EQ(Item("Start Page", "bp(pp. )bp x1(p. )x1 y1(.)y1"), "{p. }{125}{.}");
  EXPECT_EQ(Item("Start Page", "bp(P. ^Pp. )bp x1(p. )x1"), "{p. }{125}{}");

  const struct {
    const char* pages;
    const char* type;
    const char* codes;
    const char* text;
  } cases[] = {
      {"12-15", "Book", "cp(3)cp", "{}{12-5}{}"},
      {"12-15", "Book", "cp(0)cp", "{}{12-15}{}"},
      {"12-15", "Book", "cp(1)cp bp(p. ^pp. )bp", "{p. }{12}{}"},
      {"12-15", "Book", "cp(2)cp bp(p. ^pp. )bp", "{pp. }{12-15}{}"},
      {"1356-1358", "Book", "cp(4)cp", "{}{1356-58}{}"},
      {"12-15", "Journal Article", "cp(5)cp", "{}{12}{}"},
      {"12-15", "Book", "cp(5)cp", "{}{12-5}{}"},
      {"12-15", "Book", "", ""},
      {"12-15", "Book", "cp(9)cp", ""},
  };
  for (const auto& c : cases) {
    SetReference({{"Ref_type", c.type}});
    engine_.citPages = c.pages;
    EXPECT_EQ(Item("Cited Pages", c.codes), c.text) << c.pages << " " << c.codes;
  }
  // Lists, roman numerals, mixed ranges and single pages are written unchanged whatever the code.
  for (const char* pages : {"12, 15", "iv-vi", "12-15, 18", "7"}) {
    engine_.citPages = pages;
    for (const char* codes : {"", "cp(0)cp", "cp(1)cp", "cp(2)cp", "cp(3)cp", "cp(4)cp", "cp(5)cp"}) {
      EXPECT_EQ(Item("Cited Pages", codes), std::string("{}{") + pages + "}{}") << pages << " " << codes;
    }
  }
  engine_.citPages.clear();
  EXPECT_EQ(Item("Cited Pages", "cp(0)cp"), "");
}

// By the cases: "yt(yes)" writes an apostrophe and the last two digits of a four-digit year.
// "df(yes)" falls back to the freeform date when the year is empty, and "uf(yes)" prefers it even
// when there is a year. Without "df", an empty year still leaves three empty groups. For a Date
// item, "df" picks the short (0) or long (1) form, and without it nothing is written.
TEST_F(FieldFormatter, YearsAndDates) {
  const Case cases[] = {
      {{{"Year_pub", "1998"}}, "Year", "yt(yes)yt", "{}{'98}{}"},
      {{{"Year_pub", "98"}}, "Year", "yt(yes)yt", "{}{'}{}"},
      {{{"Year_pub", ""}, {"Date_freeform", "Spring 2001"}}, "Year", "df(yes)df", "{}{Spring 2001}{}"},
      {{{"Year_pub", ""}, {"Date_freeform", "Spring 2001"}}, "Year", "", "{}{}{}"},
      {{{"Year_pub", "1998"}, {"Date_freeform", "Spring 2001"}}, "Year", "uf(yes)uf yt(yes)yt", "{}{Spring 2001}{}"},
      {{{"Date", "8/6/1994"}}, "Date", "df(0)df so(2)so s1(-)s1 dz(0)dz mz(0)mz cn(0)cn", "{}{1994-08-06}{}"},
      {{{"Date", "8/6/1994"}}, "Date", "df(1)df lo(1)lo cm(0)cm cy(1)cy l1( )l1 l2( )l2", "{}{6 August 1994}{}"},
      {{{"Date", "8/6/1994"}}, "Date", "so(2)so", ""},
      {{{"Date", ""}}, "Date", "df(0)df so(2)so bp(on )bp", "{on }{}{}"},
  };
  for (const Case& c : cases) {
    Fields fields = c.fields;
    // Put directly, so the case's own Year_pub is not joined by the 1999 one.
    refs_.Put({12, fields});
    EXPECT_EQ(Item(c.label, c.codes), c.text) << c.label << " " << c.codes;
  }
  // An empty date is not an error; only text that cannot be read as a date is reported.
  EXPECT_TRUE(engine_.scanErrorList.empty());
  SetReference({{"Date", "someday {x}"}});
  EXPECT_EQ(Item("Date", "df(0)df so(0)so"), "{}{someday \\{x\\}}{}");
  // The unreadable date is written as it stands, with its braces escaped. The error line names the
  // text, the year and the record number.
  EXPECT_EQ(engine_.scanErrorList, std::vector<std::string>{"date is not valid for record: someday {x} 1999 #12"});
}

TEST_F(FieldFormatter, JournalNamesTitlesAndTheRest) {
  journals_.Put("J. Biol. Chem.", {"Journal of Biological Chemistry", ""});
  const Fields journal = {{"Ref_type", "Journal Article"}, {"Sec_title", "J. Biol. Chem."}};
  const Case cases[] = {
      {journal, "Secondary Title", "rp(yes)rp", "{}{J Biol Chem}{}"},
      {journal, "Secondary Title", "pn(1)pn", "{}{Journal of Biological Chemistry}{}"},
      {journal, "Secondary Title", "pn(2)pn ap(. )ap", "{}{J. Biol. Chem.}{ }"},
      {journal, "Secondary Title", "tc(yes)tc", "{}{J. Biol. Chem.}{}"},
      {{{"Ref_type", "Book"}, {"Sec_title", "the book {x}"}}, "Secondary Title", "tc(yes)tc", "{}{The Book \\{x\\}}{}"},
      {{{"Title", "Why?"}}, "Title", "ap(. )ap", "{}{Why?}{ }"},
      {{{"Title", "C:\\temp caf\xC3\xA9"}}, "Title", "", "{}{C:\\\\temp caf\\u233?}{}"},
      {{{"Notes", "a\r\nb\rc\nd {x}"}}, "Notes", "", "{}{a\\par b\\par c\\par d \\{x\\}}{}"},
      {{{"Ref_doc", "x\ny"}}, "Document", "", "{}{x\\par y}{}"},
      {{{"Ref_doc", "x\ny"}}, "Ref_doc", "", "{}{x\\par y}{}"},
      {{{"Attachment", "C:\\docs\\a.pdf"}}, "Attachment", "", "{}{C:\\\\docs\\\\a.pdf}{}"},
      {{{"Volume", "12{"}}, "Volume", "bp(vol. )bp", "{vol. }{12\\{}{}"},
      {{}, "Static Text", "st(\xC2\xA7 1)st", "{}{\\u167? 1}{}"},
      {{}, "Tab", "bp(x)bp", "\\tab "},
      {{}, "CR", "", "\\par "},
      {{}, "Carriage Return", "", "\\par "},
      {{}, "NL", "", "\\line "},
  };
  for (const Case& c : cases) {
    SetReference(c.fields);
    EXPECT_EQ(Item(c.label, c.codes), c.text) << c.label << " " << c.codes;
  }
  // In HTML, line endings become "<br>" and "&", "<", ">" in plain fields are escaped, but the
  // tags already in a title are kept. Font codes become tags, and backslashes are not doubled.
  const Case htmlCases[] = {
      {{{"Notes", "a\r\nb & <c>"}}, "Notes", "", "a<br>b &amp; &lt;c&gt;"},
      {{{"Title", "<i>In vivo</i> & more"}}, "Title", "ff(\\b )ff", "<b><i>In vivo</i> &amp; more</b>"},
      {{{"Attachment", "C:\\a.pdf"}}, "Attachment", "", "C:\\a.pdf"},
      {{}, "Tab", "", "<tab></tab>"},
      {{}, "CR", "", "<p></p>"},
      {{}, "NL", "", "<br>"},
  };
  for (const Case& c : htmlCases) {
    SetReference(c.fields);
    EXPECT_EQ(Item(c.label, c.codes, true), c.text) << c.label << " " << c.codes;
  }

  // A title already written in the author position is not written again.
  SetReference({{"Title", "Anonymous work"}});
  // The flag is used up by the first Title item, which writes nothing, so the next Title item is
  // written as usual.
  engine_.titleForAuthor = true;
  EXPECT_EQ(Item("Title", ""), "");
  EXPECT_FALSE(engine_.titleForAuthor);
  EXPECT_EQ(Item("Title", ""), "{}{Anonymous work}{}");
}

TEST_F(FieldFormatter, CitationNumbers) {
  // A negative number writes nothing, not even the brackets. When the number is deferred, the
  // placeholder "citNumber" stands in the value group, to be filled in later.
  engine_.currentCitNumber = -1;
  EXPECT_EQ(Item("Citation Number", "bp([)bp ap(])ap"), "");
  engine_.currentCitNumber = 3;
  EXPECT_EQ(Item("Citation Number", "bp([)bp ap(])ap"), "{[}{3}{]}");
  engine_.citNumberDeferred = true;
  EXPECT_EQ(Item("Citation Number", "bp([)bp ap(])ap"), "{[}{citNumber}{]}");
}

class PreviewCitation : public FieldFormatter {
 protected:
  // Stores a one-style row whose citation sequence and detail come from the items, and makes it
  // the current style. It also clears earlier citations, marks the format available and sets
  // citation number 1, so each call of addCitation starts alike.
  void SetStyle(const std::string& citNumber, const std::string& citMisc,
                const std::vector<std::pair<std::string, std::string>>& items) {
    FormatRow row;
    row.Field(FormatField::Journal_abbr) = "Style";
    row.Field(FormatField::Ref_type) = "Generic";
    row.Field(FormatField::Cit_number) = citNumber;
    row.Field(FormatField::Cit_misc) = citMisc;
    row.Field(FormatField::Cit_sequence) = SequenceOfItems(items);
    row.Field(FormatField::Cit_detail) = DetailOfItems(items);
    styles_.Put(row);
    ASSERT_TRUE(engine_.findSubStyle("Style"));
    engine_.citSeqList.clear();
    engine_.formatAvailable = true;
    engine_.currentCitNumber = 1;
  }
};

TEST_F(PreviewCitation, NumberedStyleAndMissingFormat) {
  SetStyle("yes", "bp([)bp ap(])ap", {});
  // Cit_number "yes" writes the number inside the Cit_misc before and after texts.
  EXPECT_EQ(engine_.addCitation(), "{[}{1}{]}");
  engine_.formatAvailable = false;
  // A missing format gives the fixed message once and resets the flag, so the next call formats
  // normally.
  EXPECT_EQ(engine_.addCitation(), FormattingEngine::kNoFormatDefinition);
  EXPECT_TRUE(engine_.formatAvailable);
  EXPECT_EQ(engine_.addCitation(), "{[}{1}{]}");
}

TEST_F(PreviewCitation, TemplateItemsWithAnonymousWorksAndSkippedFields) {
  SetReference({{"Title", "Anonymous work"}});
  SetStyle("no", "bp(()bp ap())ap aw(2)aw it(Anon.)it", {{"Authors", "nf(11)nf"}, {"Year", "bp(, )bp"}});
  // With no authors, "aw(2)" and "it(Anon.)" put "Anon." in the author's place, with empty groups
  // around it.
  EXPECT_EQ(engine_.addCitation(), "{(}{}{Anon.}{}{, }{1999}{}{)}");

  SetReference({{"Authors", "Smith, John"}});
  SetStyle("no", "bp(()bp ap())ap",
           {{"Authors", "nf(11)nf"}, {"Volume", "bp(vol. )bp"}, {"Year", "bp(, )bp"}});
  // "nf(11)" writes only the surname, and the empty Volume field leaves no groups at all between
  // the author and the year.
  EXPECT_EQ(engine_.addCitation(), "{(}{}{Smith}{}{, }{1999}{}{)}");
}

}  // namespace
}  // namespace lumora::citation
