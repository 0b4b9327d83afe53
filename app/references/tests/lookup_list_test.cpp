// The lookup list: statements per field, the find box, retrieve, the word
// list, "Lookup Current List", Find All and the replace hand-over.

#include "app/references/statements/lookup_list.h"

#include <gtest/gtest.h>

#include "app/references/tests/search_fixture_lists.h"

namespace lumora::references {
namespace {

using testing::FixtureFieldMap;

// Each label maps to a distinct-count statement over its index table, au_x, jn_x or kw_x. Year
// counts over bib and skips deleted rows. Categories and the long text fields give no statement,
// only a message. Both the label and the field go in: Journal's label uses the field Sec_title.
TEST(LookupListTest, StatementsAndRefusals) {
  struct {
    const char* Label;
    const char* Field;
    const char* Statement;
    const char* Message;
  } const cases[] = {
      {"Authors", "Authors", "select distinct Author, count(*) from au_x group by author order by author NOCASE", ""},
      {"Journal, Book etc.", "Sec_title",
       "select distinct Journal, count(*) from jn_x group by journal order by journal NOCASE", ""},
      {"Keywords", "Keywords", "select distinct Keyword, count(*) from kw_x group by keyword order by keyword NOCASE",
       ""},
      {"Year", "Year_pub",
       "select distinct Year_pub, count(*) from bib where Deleted = '' group by Year_pub order by Year_pub NOCASE", ""},
      {"Categories", "Categories", "", "Please go to the \"Categories\" tab, and click the \"Count\" button."},
      {"Notes", "Notes", "", "\"Abstract\", \"Notes\", and \"Document\" fields can not be looked up."},
      {"Document", "Ref_doc", "", "\"Abstract\", \"Notes\", and \"Document\" fields can not be looked up."},
  };
  for (const auto& c : cases) {
    const TLookupStatement s = lookupStatement(c.Label, c.Field);
    EXPECT_EQ(s.Statement, c.Statement) << c.Label;
    EXPECT_EQ(s.Message, c.Message) << c.Label;
  }
}

// Text fields become a prefix match, with a trailing '*' and doubled quotes, on the list's column:
// Author for Authors, Journal for Sec_title. Year takes only a non-negative integer, and Ref_ID
// text with anything beyond digits gives no condition. Dates must be read whole by the given
// reader. When there is no condition, the list stays where it is.
TEST(LookupListTest, FindBoxConditions) {
  struct {
    const char* Label;
    const char* Field;
    const char* Text;
    const char* Condition;  // nullptr: the list does not move
  } const cases[] = {
      {"Title", "Title", "O'Br", "Title = 'O''Br*'"},
      {"Authors", "Authors", "Sm", "Author = 'Sm*'"},
      {"Journal, Book etc.", "Sec_title", "Na", "Journal = 'Na*'"},
      {"Year", "Year_pub", "19x", nullptr},
      {"Year", "Year_pub", "1999", "Year_pub = 1999"},
      {"Year", "Year_pub", "-999", nullptr},
      {"Reference ID", "Ref_ID", "1 or 1=1", nullptr},
      {"Date Created", "Date_created", "2024-03-15", "Date_created = '2024-03-15'"},
      {"Date Created", "Date_created", "2024-03-", nullptr},
      {"Date Freeform", "Date_freeform", "Spr", "Date_freeform = 'Spr*'"},
  };
  for (const auto& c : cases) {
    // ReadIsoDate is passed in as the date reader, so which dates count as valid is decided by
    // that function.
    const auto condition = lookupFindCondition(c.Label, c.Field, c.Text, ReadIsoDate);
    if (c.Condition == nullptr) {
      EXPECT_FALSE(condition) << c.Label << " " << c.Text;
    } else {
      EXPECT_EQ(condition.value_or("(none)"), c.Condition) << c.Label << " " << c.Text;
    }
  }
}

// An empty value becomes 'is null'. Numbers and dates must parse, or the statement is empty.
// Author, journal and keyword values join bib to their index table on Ref_ID, while other fields
// compare against bib directly with doubled quotes.
TEST(LookupListTest, Retrieve) {
  struct {
    const char* Field;
    const char* Value;
    const char* Statement;
  } const cases[] = {
      {"Year_pub", "", "select bib.* from bib where bib.Year_pub is null"},
      {"Year_pub", "1999", "select bib.* from bib where bib.Year_pub= 1999"},
      {"Year_pub", "1999 or 1=1", ""},
      {"Authors", "O'Brien, J.",
       "select bib.*, au_x.* from bib, au_x where au_x.author='O''Brien, J.' and bib.ref_ID=au_x.ref_ID"},
      {"Sec_title", "Child's", "select bib.*, jn_x.* from bib, jn_x where jn_x.journal='Child''s' and bib.ref_ID=jn_x.ref_ID"},
      {"Keywords", "sleep", "select bib.*, kw_x.* from bib, kw_x where kw_x.keyword='sleep' and bib.ref_ID=kw_x.ref_ID"},
      {"Date_created", "2024-03-15", "select bib.* from bib where bib.Date_created= '2024-03-15'"},
      {"Date_created", "soon", ""},
      {"Date_freeform", "Spring", "select bib.* from bib where bib.Date_freeform= 'Spring'"},
      {"Publisher", "O'Reilly", "select bib.* from bib where bib.Publisher= 'O''Reilly'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retrieveStatement(c.Field, c.Value, ReadIsoDate), c.Statement) << c.Field << " " << c.Value;
  }
}

// Text is split on spaces and punctuation. Quotes and one-letter words are dropped, and duplicates
// that differ only in case keep their first spelling. The result is sorted.
TEST(LookupListTest, WordList) {
  EXPECT_EQ(lookupWordList({"Memory model", "memory, MODEL."}), (std::vector<std::string>{"Memory", "model"}));
  EXPECT_EQ(lookupWordList({"\"Quoted\" a . zebra? Apple:"}), (std::vector<std::string>{"Apple", "Quoted", "zebra"}));
}

// The folder list's condition, with :Folder_ID replaced by 7 and its ORDER BY dropped, is spliced
// into the lookup. bib joins the from list, and a Ref_ID join to au_x follows the condition.
TEST(LookupListTest, CurrentList) {
  const char* folderList =
      "select bib.Ref_ID, Priority, Title from bib where Deleted='' AND (Folder_ID = :Folder_ID) ORDER BY Ref_ID DESC";
  EXPECT_EQ(lookupCurrentListStatement(lookupStatement("Authors", "Authors").Statement, folderList, 7),
            "select distinct Author, count(*) from bib, au_x where Deleted='' AND (Folder_ID = 7) and "
            "bib.Ref_ID=au_x.Ref_ID group by author order by author NOCASE");
  // Literal values keep their case; the generic form narrows with " and ".
  EXPECT_EQ(lookupCurrentListStatement(lookupStatement("Year", "Year_pub").Statement,
                                       "select bib.* from bib WHERE UPPER(authors) like '%SMITH%' order by Title", 1),
            "select distinct Year_pub, count(*) from bib where Deleted = '' and UPPER(authors) like '%SMITH%' group "
            "by Year_pub order by Year_pub NOCASE");
  // A plain bib list adds bib to the from list and places the kw_x Ref_ID join after its
  // condition.
  EXPECT_EQ(lookupCurrentListStatement(lookupStatement("Keywords", "Keywords").Statement,
                                       "select bib.* from bib where x=1", 1),
            "select distinct Keyword, count(*) from bib, kw_x where x=1 and bib.Ref_ID=kw_x.Ref_ID group by keyword "
            "order by keyword NOCASE");
  // A list statement with no WHERE clause gives an empty statement.
  EXPECT_EQ(lookupCurrentListStatement(lookupStatement("Authors", "Authors").Statement, "select bib.* from bib", 1), "");
}

// Authors separated by '; ' become equality tests joined by or, and an empty list gives no
// statement. Subject and publisher use textSearch, and journal joins jn_x. Cross-links follow
// link_rec from reference 3 to other references. The folder message joins the names with carriage
// returns.
TEST(LookupListTest, FindAll) {
  EXPECT_EQ(findAllAuthorsStatement("Smith, J.; O'Brien, P."),
            "select distinct Author, count(*) from au_x where au_x.author='Smith, J.' or au_x.author='O''Brien, P.' "
            "group by author order by author NOCASE");
  EXPECT_EQ(findAllKeywordsStatement("sleep"),
            "select distinct Keyword, count(*) from kw_x where kw_x.keyword='sleep' group by keyword order by "
            "keyword NOCASE");
  EXPECT_EQ(findAllAuthorsStatement(""), "");
  EXPECT_EQ(findAllSubjectStatement("Cell's growth"),
            "select bib.* from bib where textSearch('Cell''s growth' in bib.Subject)");
  EXPECT_EQ(findAllPublisherStatement("O'Reilly"), "select bib.* from bib where textSearch('O''Reilly' in bib.Publisher)");
  EXPECT_EQ(findAllJournalStatement("Child's"),
            "select bib.* from bib, jn_x where jn_x.Journal = 'Child''s' and bib.Ref_ID=jn_x.Ref_ID");
  EXPECT_EQ(findAllCrossLinkedStatement(3),
            "select bib.* from bib, link_rec where (link_rec.link_from='Reference' AND link_rec.link_from_ID=3 AND "
            "link_rec.link_to='Reference') AND bib.Ref_ID=link_rec.link_to_ID");
  EXPECT_EQ(folderListMessage({"Papers", "To read"}),
            "The current reference resides in the following folder(s):\rPapers\rTo read");
}

// The result is the field's position in the fixture field map. Author and Journal are found
// through the bib fields they index, Authors and Sec_title.
TEST(LookupListTest, ReplaceFieldIndex) {
  const FieldMap fields = FixtureFieldMap();
  EXPECT_EQ(replaceFieldIndex("Author", fields), 0);
  EXPECT_EQ(replaceFieldIndex("Keyword", fields), 6);   // "Keywords" on line 5
  EXPECT_EQ(replaceFieldIndex("Journal", fields), 5);   // "Sec_title" on line 4
  EXPECT_EQ(replaceFieldIndex("Year_pub", fields), 11);
}

}  // namespace
}  // namespace lumora::references
