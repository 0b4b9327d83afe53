// Label files, the label mapping and the template editor's list commands.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/styles/template_editor.h"
#include "app/styles/template_labels.h"
#include "platform/sys/sys_error.h"

namespace lumora::styles {
namespace {

const std::string kDir = LUMORA_STYLES_FIXTURES;

TemplateLabels JournalArticle() {
  TemplateLabels labels(kDir);
  labels.loadAvlFld("Journal Article");
  return labels;
}

TEST(TemplateLabels, TypeFileLinesStandForGenericLines) {
  const TemplateLabels labels = JournalArticle();
  struct Case {
    const char *shown, *stored;
  } toGeneric[] = {
      {"Author", "Authors"},
      {"journal", "Secondary Title"},  // look-up ignores case
      {"Pages", "Start Page"},         // on two lines: the first wins
      {"New Paragraph", "CR"},
      {"Carriage Return", "CR"},
      {"New Line", "NL"},
      {"Citation Number", "Citation Number"},
      {"Folder", "Folder"},
      {"Volume", "Volume"},            // an empty type line is the generic label
      {"Date", "Date"},                // a line the type file lacks reads as empty
      {"Unknown Field", "Unknown Field"},
  };
  for (const auto& c : toGeneric) EXPECT_EQ(labels.selToGenericField(c.shown), c.stored) << c.shown;
  struct Case2 {
    const char *stored, *shown;
  } toShown[] = {{"Authors", "Author"}, {"End Page", "Pages"}, {"CR", "New Paragraph"},
                 {"NL", "New Line"},     {"Volume", "Volume"},  {"Odd", "Odd"}};
  for (const auto& c : toShown) EXPECT_EQ(labels.genericToSelField(c.stored), c.shown) << c.stored;
  EXPECT_EQ(labels.AvailableFields(),
            (std::vector<std::string>{"Citation Number", "Reference ID", "Author", "Year", "Title", "Journal", "Pages",
                                      "Pages", "New Line", "New Paragraph", "Tab", "Static Text", "Cited Pages",
                                      "Reference Type", "Folder"}));
}

TEST(TemplateLabels, MissingFilesAreErrorsWithTheirPath) {
  TemplateLabels labels(kDir);
  try {
    labels.loadAvlFld("No Such Type");
    FAIL() << "no error";
  } catch (const sys::ESysFileError& e) {
    EXPECT_NE(std::string(e.what()).find("No Such Type.txt"), std::string::npos) << e.what();
  }
  EXPECT_THROW(TemplateLabels(kDir + "/missing"), sys::ESysFileError);
  // Windows separators are accepted.
  std::string windows = kDir + "\\";
  EXPECT_NO_THROW(TemplateLabels(windows).loadAvlFld("Journal Article"));
}

// An editor on Journal Article with a bibliography template of the labels.
struct Editor {
  TemplateLabels labels = JournalArticle();
  TemplateEditor ed{labels};
  explicit Editor(const std::vector<std::string>& bib, const std::vector<std::string>& cit = {}) {
    std::string detail;
    for (const std::string& l : bib) detail += EntryText(l, "c(" + l + ")c");
    ed.Load(TemplateKind::Bib, Template::Read(detail));
    detail.clear();
    for (const std::string& l : cit) detail += EntryText(l, "c(" + l + ")c");
    ed.Load(TemplateKind::Cit, Template::Read(detail));
  }
  TemplatePane& bib() { return ed.Pane(TemplateKind::Bib); }
  TemplatePane& cit() { return ed.Pane(TemplateKind::Cit); }
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ed.Available().items.size(); ++i)
      if (ed.Available().selected[i]) out.push_back(ed.Available().items[i]);
    return out;
  }
};

// The pane's items, labels and codes all tell the same order.
void ExpectParallel(TemplatePane& p, const std::vector<std::string>& stored) {
  EXPECT_EQ(p.tmpl.Labels(), stored);
  EXPECT_EQ(formDefSeperateSequence(p.tmpl.Sequence()), stored);
  ASSERT_EQ(p.items.size(), stored.size());
}

TEST(TemplateCommands, InsertCases) {
  {  // after the selected entry, several fields in their order
    Editor e({"Authors", "Title", "Year"});
    e.bib().selected = 0;
    e.ed.SelectAvailable({"Journal", "Tab"});
    e.ed.Insert(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Secondary Title", "Tab", "Title", "Year"});
    EXPECT_EQ(e.bib().items[1], "Journal");
    EXPECT_EQ(e.bib().selected, 2);
    EXPECT_TRUE(e.Selected().empty());
    EXPECT_EQ(e.bib().tmpl.entryCodes(1), fieldDefault("Secondary Title"));
    EXPECT_EQ(e.bib().tmpl.entryCodes(3), "c(Title)c");
  }
  {  // the last entry selected: at the end
    Editor e({"Authors", "Title"});
    e.bib().selected = 1;
    e.ed.SelectAvailable({"New Paragraph"});
    e.ed.Insert(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Title", "CR"});
    EXPECT_EQ(e.bib().tmpl.Detail().substr(e.bib().tmpl.Detail().size() - 12), "CR{ cr }CR; ");
  }
  {  // entries but none selected: the first is selected, nothing inserted
    Editor e({"Authors", "Title"});
    e.ed.SelectAvailable({"Year"});
    e.ed.Insert(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Title"});
    EXPECT_EQ(e.bib().selected, 0);
    EXPECT_EQ(e.Selected(), std::vector<std::string>{"Year"});
  }
  {  // an entry selected and no field: the first field is selected
    Editor e({"Authors", "Title"});
    e.bib().selected = 1;
    e.ed.Insert(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Title"});
    EXPECT_EQ(e.Selected(), std::vector<std::string>{"Citation Number"});
  }
  {  // neither: both first ones are selected
    Editor e({"Authors", "Title"});
    e.ed.Insert(TemplateKind::Bib);
    EXPECT_EQ(e.bib().selected, 0);
    EXPECT_EQ(e.Selected(), std::vector<std::string>{"Citation Number"});
  }
  {  // an empty list: the fields are appended
    Editor e({});
    e.ed.SelectAvailable({"Author", "Title"});
    e.ed.Insert(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Title"});
    EXPECT_EQ(e.bib().selected, 1);
  }
}

TEST(TemplateCommands, EditAndDoubleClickOpenTheChosenEntry) {
  Editor e({"Title", "Static Text", "Year", "Title", "Static Text", "Year"});
  EXPECT_EQ(e.ed.Edit(TemplateKind::Bib), std::nullopt);
  EXPECT_EQ(e.ed.DoubleClick(TemplateKind::Bib), std::nullopt);  // two or more, none selected
  e.bib().selected = 4;
  const auto a = e.ed.Edit(TemplateKind::Bib);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (EntryAddress{TemplateKind::Bib, 4, "Title", "Static Text", "Year"}));
  // The dialog's OK writes the second "Static Text", not the first one a
  // search for its neighbours would find.
  e.ed.SetEntryCodes(*a, "st(: )st");
  EXPECT_EQ(e.bib().tmpl.entryCodes(1), "c(Static Text)c");
  EXPECT_EQ(e.bib().tmpl.entryCodes(4), "st(: )st");

  Editor one({"Title"});
  EXPECT_EQ(one.ed.Edit(TemplateKind::Bib), std::nullopt);
  EXPECT_EQ(one.ed.DoubleClick(TemplateKind::Bib), (EntryAddress{TemplateKind::Bib, 0, "", "Title", ""}));
}

TEST(TemplateCommands, DeleteUpDown) {
  {  // up on the second of two and down on the first of two swap them
    for (bool up : {true, false}) {
      Editor e({"Authors", "Title"});
      e.bib().selected = up ? 1 : 0;
      up ? e.ed.Up(TemplateKind::Bib) : e.ed.Down(TemplateKind::Bib);
      ExpectParallel(e.bib(), {"Title", "Authors"});
      EXPECT_EQ(e.bib().items, (std::vector<std::string>{"Title", "Author"}));
      EXPECT_EQ(e.bib().selected, up ? 0 : 1);
      EXPECT_EQ(e.bib().tmpl.Detail(), EntryText("Title", "c(Title)c") + EntryText("Authors", "c(Authors)c"));
    }
  }
  {  // up with the first or none selected selects the last; down the first
    Editor e({"Authors", "Title", "Year"});
    e.ed.Up(TemplateKind::Bib);
    EXPECT_EQ(e.bib().selected, 2);
    e.ed.Down(TemplateKind::Bib);
    EXPECT_EQ(e.bib().selected, 0);
    ExpectParallel(e.bib(), {"Authors", "Title", "Year"});
  }
  {  // delete: none selected of several selects the first; then the one before becomes selected
    Editor e({"Authors", "Title", "Year"});
    e.ed.Delete(TemplateKind::Bib);
    EXPECT_EQ(e.bib().selected, 0);
    ExpectParallel(e.bib(), {"Authors", "Title", "Year"});
    e.bib().selected = 2;
    e.ed.Delete(TemplateKind::Bib);
    ExpectParallel(e.bib(), {"Authors", "Title"});
    EXPECT_EQ(e.bib().selected, 1);
    e.bib().selected = 0;
    e.ed.Delete(TemplateKind::Bib);
    EXPECT_EQ(e.bib().selected, -1);
    e.ed.Delete(TemplateKind::Bib);  // the only entry goes even unselected
    ExpectParallel(e.bib(), {});
    EXPECT_EQ(e.bib().tmpl.Detail(), "");
  }
  {  // an empty list: nothing moves
    Editor e({});
    e.ed.Delete(TemplateKind::Bib);
    e.ed.Up(TemplateKind::Bib);
    e.ed.Down(TemplateKind::Bib);
    ExpectParallel(e.bib(), {});
    EXPECT_EQ(e.bib().selected, -1);
  }
}

TEST(TemplateCommands, DropsBetweenLists) {
  {  // "Authors" from the citation list: default codes, citation list keeps its entries
    Editor e({"Title", "Year"}, {"Authors"});
    e.cit().selected = 0;
    e.ed.DropFromTemplate(TemplateKind::Cit, TemplateKind::Bib, 0);
    ExpectParallel(e.bib(), {"Title", "Authors", "Year"});
    EXPECT_EQ(e.bib().tmpl.entryCodes(1), fieldDefault("Authors"));
    EXPECT_EQ(e.bib().selected, 1);
    ExpectParallel(e.cit(), {"Authors"});
    EXPECT_EQ(e.cit().tmpl.entryCodes(0), "c(Authors)c");
    EXPECT_EQ(e.cit().selected, -1);
  }
  {  // available fields below the items, in their order
    Editor e({"Title"});
    e.ed.SelectAvailable({"Tab", "Author"});
    e.ed.DropFromAvailable(TemplateKind::Bib, -1);
    ExpectParallel(e.bib(), {"Title", "Authors", "Tab"});
    EXPECT_EQ(e.bib().selected, 1);
    EXPECT_TRUE(e.Selected().empty());
  }
}

TEST(TemplateCommands, DropWithinAList) {
  struct Case {
    const char* name;
    int selected, dropOn;
    std::vector<std::string> order;
    int after;
  } cases[] = {
      {"up lands before the target", 3, 1, {"A", "D", "B", "C"}, 1},
      {"down lands after the target", 0, 2, {"B", "C", "A", "D"}, 2},
      {"below the last", 1, -1, {"A", "C", "D", "B"}, 3},
      {"on its own place", 2, 2, {"A", "B", "C", "D"}, 2},
  };
  for (const Case& c : cases) {
    Editor e({"A", "B", "C", "D"});
    e.bib().selected = c.selected;
    e.ed.DropWithin(TemplateKind::Bib, c.dropOn);
    ExpectParallel(e.bib(), c.order);
    EXPECT_EQ(e.bib().selected, c.after) << c.name;
    for (std::size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(e.bib().tmpl.entryCodes(i), "c(" + c.order[i] + ")c") << c.name;
  }
  Editor one({"A"});
  one.bib().selected = 0;
  one.ed.DropWithin(TemplateKind::Bib, -1);
  ExpectParallel(one.bib(), {"A"});
}

}  // namespace
}  // namespace lumora::styles
