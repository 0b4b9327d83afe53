/*
 * Checks how ModListStatusTexts turns a list word, the list's SQL, an item count, a folder-path
 * callback and an optional text-search description into the module window's top label and the
 * frame's status text, and how CutStatusText shortens long status text. Each table row is one
 * statement traced to its two expected texts.
 */
#include "app/core/mainframe/list_status.h"

#include <gtest/gtest.h>

namespace lumora::core {
namespace {

struct StatusCase {
  const char* Name;
  const char* Word;
  const char* Sql;
  const char* Description;
  bool Collection;
  const char* Top;
  const char* Status;
};

TEST(ModListStatus, TextsByTheStatement) {
  // A where with :Folder_ID gives the folder path; otherwise the where's rest after Deleted='' is
  // shown up to order by, a single category test shows just the name, a description wins and is
  // cleared, the collection flag or the composition word gives the collection path, and no where
  // or an unknown word gives All.
  const StatusCase cases[] = {
      {"folder list with a where", "reference", "select * from bib where Folder_ID=:Folder_ID and Deleted=''", "",
       false, "Folder:  4", "Items: 4  |  Folder: Projects > Thesis"},
      {"all", "reference", "select * from bib order by Title", "", false, "All: 4", "Items: 4  |  All"},
      {"line breaks count as blanks", "note", "select * from note\r\nwhere Deleted='' and Title='x'\r\norder by Title",
       "", false, "Search:  4", "Items: 4  |  Search: Title='x' "},
      {"category search", "reference",
       "select * from bib where ('Genes' in Categories) and Deleted='' order by Title", "", false, "Search:  4",
       "Items: 4  |  Search: Genes"},
      {"category search, nested", "note",
       "select * from note where (('A' in Categories) or ('B' in Categories)) and Deleted='' order by Title", "", false,
       "Search:  4", "Items: 4  |  Search: ('A' in Categories) or ('B' in Categories)"},
      {"text-search description", "reference", "select * from bib where Ref_ID in (1,2) and Deleted=''",
       "Words: glacier", false, "Search:  4", "Items: 4  |  Search: Words: glacier"},
      {"collection", "reference", "select * from bib where Ref_ID in (1,2)", "", true, "Collection:  4",
       "Items: 4  |  Collection: Projects > Thesis"},
      {"plain search", "task", "select * from task where Deleted='' and Done='T' order by Task", "", false,
       "Search:  4", "Items: 4  |  Search: Done='T' "},
      {"compositions fall back to the collection", "composition", "select * from note where Parent=3", "", false,
       "Collection:  4", "Items: 4  |  Collection: Projects > Thesis"},
      {"unknown list word", "other", "", "", false, "All: 4", "Items: 4  |  All"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string description = c.Description;
    ListStatusInput in;
    in.ListWord = c.Word;
    in.Sql = c.Sql;
    in.Count = 4;
    // Passed by pointer so the function can clear the description it used.
    in.TextSearchDescription = &description;
    in.FolderIsCollection = c.Collection;
    in.FolderPath = [] { return std::string("Projects > Thesis"); };
    const ListStatusTexts texts = ModListStatusTexts(in);
    EXPECT_EQ(texts.Top, c.Top);
    EXPECT_EQ(texts.Status, c.Status);
    if (*c.Description) {
      EXPECT_EQ(description, "") << "a used description is cleared";
    }
  }
}

TEST(ModListStatus, StatusTextCutAtTheLimit) {
  EXPECT_EQ(CutStatusText(std::string(150, 'a')), std::string(150, 'a'));
  EXPECT_EQ(CutStatusText(std::string(151, 'a')), std::string(150, 'a') + "...");
  // A cut never splits a UTF-8 sequence.
  const std::string accented = std::string(149, 'a') + "\xC3\xA9" + "b";
  // The string is 152 bytes; a cut at 150 would keep only the first byte of é, so it falls back to
  // 149 before the ellipsis.
  EXPECT_EQ(CutStatusText(accented), std::string(149, 'a') + "...");
}

}  // namespace
}  // namespace lumora::core
