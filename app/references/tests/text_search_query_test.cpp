// Text-search statements: the pure form, quoting, and the adapter over a
// real table with a text index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/references/references_state.h"
#include "app/references/tests/fixture_database_helpers.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_table.h"

namespace lumora::references {
namespace {

// These are the text index fields of the fixture's bib table, which the adapter test compares
// against.
const std::vector<std::string> kFields = {"Title", "Abstract"};

// Each word becomes one parenthesized group over the fields, and the groups are joined by AND. A
// phrase holding " or " between blanks, in any case, joins the groups by OR and drops the "or"
// words, unless "or" is the only word. "or dogs" has no blank before "or", so it stays AND. Quotes
// are doubled inside literals, so the hostile phrase stays three search words. Unlisted tables
// select "*", and no fields means no WHERE.
TEST(TextSearchQueryTest, Statements) {
  struct {
    const char* Name;
    std::string Phrase;
    std::string Table;
    std::vector<std::string> Fields;
    bool AndAcross;
    std::string Statement;
  } const cases[] = {
      {"two words", "memory model", "bib", kFields, false,
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('memory' IN 'Title') OR TEXTSEARCH('memory' IN 'Abstract')) AND "
       "(TEXTSEARCH('model' IN 'Title') OR TEXTSEARCH('model' IN 'Abstract'))"},
      {"apostrophe", "O'Neil", "bib", {"Title"}, false, "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('O''Neil' IN 'Title'))"},
      {"hostile", "x') OR 1=1 --", "bib", {"Title"}, false,
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('x'')' IN 'Title')) OR (TEXTSEARCH('1=1' IN 'Title')) OR "
       "(TEXTSEARCH('--' IN 'Title'))"},
      {"no text fields", "memory", "note", {}, false, "SELECT note.* FROM 'note'"},
      {"or joins words", "cats Or dogs", "bib", {"Title"}, false,
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('cats' IN 'Title')) OR (TEXTSEARCH('dogs' IN 'Title'))"},
      {"or alone", " or ", "bib", {"Title"}, false, "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('or' IN 'Title'))"},
      {"or without blanks on both sides", "or dogs", "bib", {"Title"}, false,
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('or' IN 'Title')) AND (TEXTSEARCH('dogs' IN 'Title'))"},
      {"and across fields", "memory", "bib", kFields, true,
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('memory' IN 'Title') AND TEXTSEARCH('memory' IN 'Abstract'))"},
      {"separators", "\tmemory,model.;\r\nsleep ", "link_rec", {"Note"}, false,
       "SELECT link_rec.* FROM 'link_rec' WHERE (TEXTSEARCH('memory' IN 'Note')) AND (TEXTSEARCH('model' IN 'Note')) "
       "AND (TEXTSEARCH('sleep' IN 'Note'))"},
      {"other table", "x", "words", {"W"}, false, "SELECT * FROM 'words' WHERE (TEXTSEARCH('x' IN 'W'))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildTextSearchQuery(c.Phrase, c.Table, c.Fields, c.AndAcross), c.Statement) << c.Name;
  }
}

TEST(TextSearchQueryTest, AdapterReadsTheTableAndRuns) {
  testing::TFixtureDatabase db;
  TReferencesState state;
  molvex::TMolvexTable table;
  table.SetDatabaseName(db.Name());
  TTableTextSearchQueryBuilder builder(table, state);

  // The adapter opens the table component only to read its text index fields, then closes it
  // again.
  const std::string statement = builder.BuildTextSearchQuery("memory model", "bib", false);
  EXPECT_EQ(statement, BuildTextSearchQuery("memory model", "bib", kFields, false));
  EXPECT_EQ(state.LastTextSearchPhrase, "memory model");
  EXPECT_FALSE(table.Active());
  using Titles = std::vector<std::string>;
  // Both words, each in Title or Abstract.
  EXPECT_EQ(db.Titles(statement), (Titles{"A memory model", "Memory of crowds", "Sleep and the model brain"}));
  // With AND across fields, each word must occur in both Title and Abstract, which leaves one
  // title.
  EXPECT_EQ(db.Titles(builder.BuildTextSearchQuery("memory model", "bib", true)), Titles{"A memory model"});
  EXPECT_EQ(db.Titles(builder.BuildTextSearchQuery("Cats dogs", "bib", false)), Titles{"Dogs"});
  // Either word; "or" would match every row.
  EXPECT_EQ(db.Titles(builder.BuildTextSearchQuery("cats or sleep", "bib", false)),
            (Titles{"Sleep and the model brain", "Dogs"}));
  // The apostrophe keeps "o'brien" one search word, and no fixture row matches it.
  EXPECT_EQ(db.Titles(builder.BuildTextSearchQuery("o'brien", "bib", false)), Titles{});

  // A table that cannot be opened leaves the component closed.
  EXPECT_ANY_THROW(builder.BuildTextSearchQuery("x", "nosuch", false));
  EXPECT_FALSE(table.Active());
  // The phrase is recorded before the table opens, so it stays even though the open failed.
  EXPECT_EQ(state.LastTextSearchPhrase, "x");
}

}  // namespace
}  // namespace lumora::references
