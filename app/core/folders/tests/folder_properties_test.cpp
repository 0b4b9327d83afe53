// The properties dialog's logic on a user database made by the shipped
// creation script: what it shows by kind, the type-change rule, the
// collection box, Enter as OK, and the web-hide flag written into the
// folder's records at once.
#include <gtest/gtest.h>

#include "app/core/folders/tests/folder_commands_fixture.h"

namespace lumora::core::testing {
namespace {

// FolderTypeID maps type names to ids by exact, case-sensitive text, so "references" and Deleted
// both give -1. WebPostHideStatement builds an update only for References, Notes, Tasks, Charts
// and Categories, naming the matching table and folder id, and returns an empty string for every
// other type. Passing false writes '' in place of 'T'.
TEST(FolderPropertiesTexts, TypeIDsAndWebHideStatements) {
  struct Case {
    const char* Type;
    int ID;
    const char* Hide;
  } cases[] = {
      {"References", 0, "update bib set Web_post_hide = 'T' where Folder_ID = 7"},
      {"Notes", 1, "update note set Web_post_hide = 'T' where Folder_ID = 7"},
      {"Tasks", 2, "update task set Web_post_hide = 'T' where Folder_ID = 7"},
      {"Charts", 3, "update chart set Web_post_hide = 'T' where Folder_ID = 7"},
      {"Web Sites", 4, ""},
      {"Container", 5, ""},
      {"Library", 6, ""},
      {"Categories", 7, "update category set Web_post_hide = 'T' where Folder_ID = 7"},
      {"Composition", 12, ""},
      {"Deleted", -1, ""},
      {"references", -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderTypeID(c.Type), c.ID) << c.Type;
    EXPECT_EQ(WebPostHideStatement(c.Type, 7, true), c.Hide) << c.Type;
  }
  EXPECT_EQ(WebPostHideStatement("Notes", 7, false), "update note set Web_post_hide = '' where Folder_ID = 7");
}

// The kind follows Fld_search: "" is a Folder, "L" a Collection and "T" a Smart Collection, which
// alone shows the search page. The web-hide box appears only for a plain folder. For an existing
// folder the dialog is modal, the type is locked, the collection box is hidden and the path starts
// at the parent. Cancel leaves the one row in place.
TEST_F(FolderCommandsTest, PropertiesShowTheKindItsPageAndTheWebHideBoxByKind) {
  const int notes = RootID("Notes");
  struct Case {
    const char* Search;
    const char* Kind;
    bool SearchPage;
    bool WebHide;
  } cases[] = {
      {"", "Folder", false, true},
      {"L", "Collection", false, false},
      {"T", "Smart Collection", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Only the smart collection is given a stored statement.
    const int id = Folder(std::string("Kind ") + c.Kind, notes, "Notes", c.Search,
                          *c.Search == 'T' ? "select note.* from note where Title > 'A' order by Title" : "");
    OpenTree();
    Focus(id);
    Commands->Action_Fld_propExecute();
    RecordingPropertiesView& d = Dialog();
    EXPECT_TRUE(d.Modal);
    EXPECT_FALSE(d.TypeEnabled);
    EXPECT_FALSE(d.CollectionBox);
    EXPECT_EQ(d.Kind, c.Kind);
    EXPECT_EQ(d.SearchPage, c.SearchPage);
    EXPECT_EQ(d.WebHide, c.WebHide);
    EXPECT_EQ(d.Path, std::string("Notes > Kind ") + c.Kind);
    d.Logic().Button_cancelClick();
    EXPECT_EQ(FolderRows("Folder_ID = " + std::to_string(id)), 1);
  }
}

// Clicking the web-hide box updates the folder's notes at once, while a note in another folder,
// here the Notes root, keeps its empty flag. The folder's own field is written only on OK.
TEST_F(FolderCommandsTest, WebPostHideIsWrittenIntoTheFoldersNotesAtOnceAndClearedAgain) {
  const int notes = RootID("Notes");
  const int folder = Folder("Public", notes, "Notes");
  const std::string f = std::to_string(folder);
  Insert("note", "Title, Folder_ID", "'A', " + f);
  Insert("note", "Title, Folder_ID", "'B', " + f);
  const int outside = Insert("note", "Title, Folder_ID", "'C', " + std::to_string(notes));
  OpenTree();
  Focus(folder);
  Commands->Action_Fld_propExecute();
  FolderProperties& logic = Dialog().Logic();

  // The folder row is put in edit and its field set to the same state that the handler then
  // receives.
  Module().Query_folder->Edit();
  Module().Query_folder->FieldByName("Web_post_hide")->SetAsString("T");
  logic.dxDBCheckEdit_Web_post_hideClick(true);
  EXPECT_EQ(Count("select Note_ID from note where Folder_ID = " + f + " and Web_post_hide = 'T'"), 2);
  EXPECT_EQ(One("select Web_post_hide from note where Note_ID = " + std::to_string(outside)), "");
  // The folder's own flag waits for OK.
  EXPECT_EQ(FolderField(folder, "Web_post_hide"), "");

  Module().Query_folder->FieldByName("Web_post_hide")->SetAsString("");
  logic.dxDBCheckEdit_Web_post_hideClick(false);
  EXPECT_EQ(Count("select Note_ID from note where Folder_ID = " + f + " and Web_post_hide = 'T'"), 0);
  logic.Button_cancelClick();
}

// Changing a new folder's type sets Fld_type_ID and can set Fld_search. A Composition becomes a
// Collection with "L", a Container keeps the kind Container, Notes and Web Sites are plain
// Folders, and an unknown type gets id 0. The collection box stays hidden throughout.
TEST_F(FolderCommandsTest, TheTypeChangeRuleOfANewFolder) {
  struct Case {
    const char* Type;
    const char* TypeID;
    const char* Search;
    const char* Kind;
  } cases[] = {
      {"Container", "5", "", "Container"},
      {"Composition", "12", "L", "Collection"},
      {"Notes", "1", "", "Folder"},
      {"Web Sites", "4", "", "Folder"},
      {"Something else", "0", "", "Folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    Focus(RootID("References"));
    Commands->Action_Fld_newChildExecute();
    RecordingPropertiesView& d = Dialog();
    Module().Query_folder->Edit();
    Module().Query_folder->FieldByName("Fld_type")->SetAsString(c.Type);
    d.Logic().dxDBImageEdit_Fld_typeChange();
    EXPECT_EQ(Module().Query_folder->FieldByName("Fld_type_ID")->AsString(), c.TypeID);
    EXPECT_EQ(Module().Query_folder->FieldByName("Fld_search")->AsString(), c.Search);
    EXPECT_EQ(d.Kind, c.Kind);
    EXPECT_FALSE(d.CollectionBox);
    d.Logic().Button_cancelClick();
  }
}

// Setting Fld_search to "L" and clicking the collection box clears Web_post_hide and hides its
// box. Enter in the name field acts as OK: a letter is not consumed, while "\r" is, the dialog
// closes and the row is saved with the typed name and "L".
TEST_F(FolderCommandsTest, TickingTheCollectionBoxClearsAndHidesWebHideAndEnterActsAsOk) {
  Focus(RootID("Notes"));
  Commands->Action_Fld_newChildExecute();
  RecordingPropertiesView& d = Dialog();
  const int id = d.Logic().FolderID();
  molvex::TMolvexQuery& q = *Module().Query_folder;
  q.Edit();
  q.FieldByName("Web_post_hide")->SetAsString("T");
  q.FieldByName("Fld_search")->SetAsString("L");
  d.Logic().dxDBCheckEdit_Fld_searchClick();
  EXPECT_FALSE(d.WebHide);
  EXPECT_EQ(q.FieldByName("Web_post_hide")->AsString(), "");
  TypeName("Entered");
  EXPECT_FALSE(d.Logic().dxDBEdit_Fld_nameKeyPress("a"));
  EXPECT_TRUE(d.Logic().dxDBEdit_Fld_nameKeyPress("\r"));
  EXPECT_TRUE(d.IsClosed);
  EXPECT_EQ(FolderField(id, "Folder"), "Entered");
  EXPECT_EQ(FolderField(id, "Fld_search"), "L");
  // After the save, NewFolderMarker is back at 0.
  EXPECT_EQ(Commands->State().NewFolderMarker, 0);
  // Clicking the mark box moves the focus to the mark image edit.
  d.Logic().dxDBCheckEdit_Fld_markClick();
  EXPECT_EQ(d.Focus, "dxDBImageEdit_Fld_mark");
}

}  // namespace
}  // namespace lumora::core::testing
