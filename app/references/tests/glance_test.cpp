// The glance tree: node statements, header labels, the tree file and its
// edit rules.

#include "app/references/statements/glance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/references/tests/search_fixture_lists.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

using testing::FixtureToday;

// Binary mode keeps CR/LF pairs as they are, which the byte-for-byte comparison of the saved tree
// depends on.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Every statement is computed against FixtureToday, so date windows in the expected text follow
// from that one fixed day. Quotes in child text are doubled. Parents compared without case, such
// as Journal and Priority, use upper-cased text. An unknown child under Miscellaneous, or an
// unknown parent, gives an empty statement.
TEST(GlanceTest, ChildStatements) {
  struct {
    const char* Parent;
    const char* Child;
    const char* Statement;
  } const cases[] = {
      {"Date Modified", "Within a Week",
       "select bib.* from bib where bib.date_modified between '2024-03-08' and '2024-03-15'"},
      {"Date Created", "Within a Year",
       "select bib.* from bib where bib.date_created between '2023-03-16' and '2024-03-15'"},
      {"Date Created", "Yesterday", "select bib.* from bib where bib.date_created = '2024-03-14'"},
      {"Date Created", "is null", "select bib.* from bib where bib.date_created is null"},
      {"Year Published", "> 1990", "select bib.* from bib where bib.year_pub > 1990"},
      {"Author", "O'Brien, J.",
       "select bib.*, au_x.* from bib, au_x where au_x.author='O''Brien, J.' and bib.ref_ID=au_x.ref_ID"},
      {"Journal", "Child's world",
       "select bib.*, jn_x.* from bib, jn_x where upper(jn_x.journal)='CHILD''S WORLD' and bib.ref_ID=jn_x.ref_ID"},
      {"Subject", "cell's", "select bib.* from bib where upper(bib.subject) like '%CELL''S%'"},
      {"Place Published", "st. john's", "select bib.* from bib where upper(bib.place_pub) like '%ST. JOHN''S%'"},
      {"Reference Type", "Book", "select bib.* from bib where bib.ref_type = 'Book'"},
      {"Edition", "2'", "select bib.* from bib where bib.edition = '2'''"},
      {"Priority", "high", "select bib.* from bib where upper(bib.priority) = 'HIGH'"},
      {"Miscellaneous", "Marked Records", "select bib.* from bib where bib.ref_mark = 'X'"},
      {"Miscellaneous", "Something else", ""},
      {"Unknown parent", "x", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glanceStatement(c.Parent, c.Child, FixtureToday()), c.Statement) << c.Parent << "/" << c.Child;
  }
}

// Deleted and Recycle Bin are two names for the same statement and header. Author has children, so
// it has no top statement of its own, does not clear the filter and gets the Quick Search header.
TEST(GlanceTest, TopLevelNodesAndHeaders) {
  EXPECT_EQ(glanceTopStatement("All"), "select bib.* from bib where Deleted=''");
  EXPECT_EQ(glanceTopStatement("Unread"), "select bib.* from bib where bib.ref_read='F'");
  EXPECT_EQ(glanceTopStatement("Deleted"), glanceTopStatement("Recycle Bin"));
  EXPECT_EQ(glanceTopStatement("Author"), "");
  EXPECT_TRUE(glanceTopClearsFilter("Unread"));
  EXPECT_FALSE(glanceTopClearsFilter("Author"));
  EXPECT_EQ(glanceHeader("All"), "All References");
  EXPECT_EQ(glanceHeader("Deleted"), "Recycle Bin");
  EXPECT_EQ(glanceHeader("Recycle Bin"), "Recycle Bin");
  EXPECT_EQ(glanceHeader("Author"), "Quick Search");
}

// Three top nodes load from tab-indented CRLF lines, with 'deeper' two levels down under Author's
// second child. Saving to a new path must give back exactly the bytes that were read.
TEST(GlanceTest, TreeFileReadsAndWritesBackByteForByte) {
  lumora::testing::TempDir dir;
  const std::string path = (dir.path() / "glance_bib.txt").string();
  const std::string bytes = "All\r\nAuthor\r\n\tSmith, J.\r\n\tO'Brien\r\n\t\tdeeper\r\nYear Published\r\n\t> 1990\r\n";
  std::ofstream(path, std::ios::binary) << bytes;
  const TGlanceTree tree = TGlanceTree::Load(path);
  ASSERT_EQ(tree.Nodes().size(), 3u);
  EXPECT_EQ(tree.Nodes()[1].Text, "Author");
  ASSERT_EQ(tree.Nodes()[1].Children.size(), 2u);
  EXPECT_EQ(tree.Nodes()[1].Children[1].Children.at(0).Text, "deeper");
  const std::string copy = (dir.path() / "copy.txt").string();
  tree.Save(copy);
  EXPECT_EQ(ReadBytes(copy), bytes);
  // A line indented past its place hangs under the line before.
  EXPECT_EQ(TGlanceTree::FromLines({"\t\tstray", "Top", "\t\t\tchild"}).Lines(),
            (std::vector<std::string>{"stray", "Top", "\tchild"}));
}

// A place is {top, child}, and child -1 selects the top node itself. Top nodes cannot be edited,
// renamed or deleted. Trace: Add({0,0}) puts the placeholder after Smith at child 1. Add({1,-1})
// gives Journal its first child, which is then renamed Nature. Delete({0,0}) removes Smith, so
// Author keeps only the placeholder.
TEST(GlanceTest, EditRules) {
  TGlanceTree tree = TGlanceTree::FromLines({"Author", "\tSmith", "Journal"});
  EXPECT_EQ(TGlanceTree::EditRefusal({0, -1}), "The root node can not be edited, you can only edit its child node.");
  EXPECT_EQ(TGlanceTree::EditRefusal({0, 0}), "");
  EXPECT_EQ(tree.Delete({1, -1}), "The root node can not be deleted, you can only edit its child node.");
  EXPECT_FALSE(tree.Rename({1, -1}, "x"));

  EXPECT_EQ(tree.Add({0, 0}).Child, 1);  // a sibling after the selected child
  const TGlancePlace added = tree.Add({1, -1});
  EXPECT_EQ(added.Top, 1);
  EXPECT_EQ(added.Child, 0);
  EXPECT_TRUE(tree.Rename(added, "Nature"));
  EXPECT_EQ(tree.Delete({0, 0}), "");
  EXPECT_EQ(tree.Lines(), (std::vector<std::string>{"Author", "\tPlease type your Glance here", "Journal", "\tNature"}));
  // Top index 7 is past the two top nodes, and the returned place has Top -1.
  EXPECT_EQ(tree.Add({7, -1}).Top, -1);
}

// The shipped tree: every parent the statements know, and each of its
// children gives a statement.
TEST(GlanceTest, ShippedTreeHasEveryViewAndEachChildRuns) {
  // The shipped tree file is read from the folder that the LUMORA_REFERENCES_DATA macro names.
  const TGlanceTree tree = TGlanceTree::Load(std::string(LUMORA_REFERENCES_DATA) + "/glance_bib.txt");
  std::vector<std::string> tops;
  for (const TGlanceNode& top : tree.Nodes()) {
    tops.push_back(top.Text);
    for (const TGlanceNode& child : top.Children) {
      EXPECT_NE(glanceStatement(top.Text, child.Text, FixtureToday()), "") << top.Text << "/" << child.Text;
    }
    // A top node without children must give a top statement of its own, so every leaf of the
    // shipped tree yields a query.
    if (top.Children.empty()) EXPECT_NE(glanceTopStatement(top.Text), "") << top.Text;
  }
  EXPECT_EQ(tops.at(1), "Recycle Bin");  // "Go to Recycle Bin" selects the second node
  for (const char* parent : {"All", "Unread", "Author", "Journal", "Keyword", "Subject", "Country", "Created By",
                             "Date Created", "Date Modified", "Edition", "Language", "Place Published", "Publisher",
                             "Reference Type", "Year Published", "Priority", "Miscellaneous"}) {
    EXPECT_NE(std::find(tops.begin(), tops.end(), parent), tops.end()) << parent;
  }
  // The index of Miscellaneous in tops is also its index in Nodes(), because tops was filled from
  // Nodes() in order.
  const auto misc = std::find(tops.begin(), tops.end(), "Miscellaneous") - tops.begin();
  EXPECT_EQ(tree.Nodes()[static_cast<std::size_t>(misc)].Children.size(), 12u);
}

}  // namespace
}  // namespace lumora::references
