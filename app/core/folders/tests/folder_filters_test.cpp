// The folder filters on a user database made by the shipped creation
// script and the test installation's global database: the picker's
// statements, texts that must not run, and the filter dialog's logic over
// a condition builder model, dates included.
#include <gtest/gtest.h>

#include "app/core/folders/tests/folder_commands_fixture.h"
#include "app/core/records/record_rules.h"

namespace lumora::core::testing {
namespace {

using ui::TConditionField;
using ui::TConditionOperator;
using ui::TConditionRow;
using ui::TFieldKind;
using ui::TPromptKind;
using ui::TScriptAnswer;

// A non-empty condition is wrapped in parentheses before "and Deleted<>'T'", so an OR inside it
// cannot reach deleted folders.
TEST(FolderFilterTexts, StatementsAndWhatMayRun) {
  EXPECT_EQ(FolderFilterStatement(""), "select * from folder where Deleted<>'T' order by Parent_order");
  EXPECT_EQ(FolderFilterStatement("Fld_type = 'Notes'"),
            "select * from folder where (Fld_type = 'Notes') and Deleted<>'T' order by Parent_order");
  // Semicolons and parentheses inside a quoted literal and doubled quotes are allowed; a semicolon
  // or union outside a literal, or an unclosed quote, is refused.
  struct Case {
    const char* Text;
    bool Runs;
  } cases[] = {
      {"", true},
      {"(Fld_type = 'Notes') OR (Fld_type = 'Tasks')", true},
      {"Folder = 'a;b) or (1=1'", true},
      {"Folder = 'it''s'", true},
      {"x=1) ; drop table folder; (", false},
      {"1=1) union select * from bib where (1=1", false},
      {"Folder = 'open", false},
      {"Fld_type = 'Notes'; delete from folder", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRunnableFilterText(c.Text), c.Runs) << c.Text;
}

struct FolderFiltersTest : FolderCommandsTest {
  void SetUp() override {
    FolderCommandsTest::SetUp();
    if (HasFatalFailure()) return;
    Filters = std::make_unique<FolderFilters>(Services);
    // The dialog's condition model offers two string fields and one date field.
    View_ = std::make_unique<RecordingFilterView>(
        *Filters, std::vector<TConditionField>{{"Folder", "Folder", TFieldKind::fkString},
                                               {"Fld_type", "Fld_type", TFieldKind::fkString},
                                               {"Date_created", "Date_created", TFieldKind::fkDate}});
    Filters->SetView(View_.get());
    alpha_ = Folder("Alpha", -1, "Notes");
    Folder("Beta", -1, "Tasks");
    gamma_ = Folder("Gamma", -1, "Notes");
    // Gamma is a Notes folder like Alpha, but marked deleted, so a filter naming it must still
    // hide it.
    Exec("update folder set Deleted = 'T' where Folder_ID = " + std::to_string(gamma_));
    OpenTree();
  }
  void TearDown() override {
    View_.reset();
    Filters.reset();
    FolderCommandsTest::TearDown();
  }
  void AddFilter(const std::string& name, const std::string& text) {
    molvex::TMolvexQuery& q = *Module().Query_fldFilters;
    // Opens the filters query if needed, then appends and posts one named filter.
    if (!q.Active()) q.Open();
    q.Append();
    q.FieldByName("Filter_name")->SetAsString(name);
    q.FieldByName("Filter_text")->SetAsString(text);
    q.Post();
  }
  std::string StoredText(const std::string& name) {
    molvex::TMolvexQuery& q = *Module().Query_fldFilters;
    q.Close();
    q.Open();
    return q.Locate("Filter_name", Variant(name), 0) ? q.FieldByName("Filter_text")->AsString() : "<none>";
  }
  // The tree's rows are the Folder column of the folder query.
  std::vector<std::string> TreeNames() { return Column(Module().Query_folder, "Folder"); }
  int TreeRows() { return static_cast<int>(TreeNames().size()); }
  bool Shows(const std::string& name) {
    const std::vector<std::string> names = TreeNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  std::unique_ptr<FolderFilters> Filters;
  std::unique_ptr<RecordingFilterView> View_;
  int alpha_ = -1;
  int gamma_ = -1;
};

TEST_F(FolderFiltersTest, ThePickerListsLiveFoldersAndAnOrStillHidesDeletedOnes) {
  AddFilter("All", "");
  AddFilter("Two", "(Folder = 'Alpha') OR (Folder = 'Gamma')");
  Filters->dxLookupEdit_fldFilterSelectionChange("All");
  // The empty filter shows every live folder and no more.
  EXPECT_EQ(TreeRows(), Count("select Folder_ID from folder where Deleted <> 'T'"));
  EXPECT_FALSE(Shows("Gamma"));

  Filters->dxLookupEdit_fldFilterSelectionChange("Two");
  // Gamma matches the OR but is deleted, leaving Alpha alone.
  EXPECT_EQ(TreeNames(), std::vector<std::string>{"Alpha"});
  // The folder click opened the folder the filter left current.
  ASSERT_FALSE(Frame->FolderHistory().empty());
  // The filter's change also opened the folder left current, which now heads the history.
  EXPECT_EQ(FolderHistoryID(Frame->FolderHistory().front()), std::to_string(alpha_));

  AddFilter("Nothing", "Folder = 'Nowhere'");
  Dialogs.Expect(TPromptKind::kMessage, "Please create a folder for this module first.", TScriptAnswer{});
  // A filter matching no folder asks for a folder to be created.
  Filters->dxLookupEdit_fldFilterSelectionChange("Nothing");
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

TEST_F(FolderFiltersTest, AFilterTextThatIsNoConditionIsRefusedAndTheTreeStays) {
  AddFilter("Evil", "x=1) ; drop table folder; (");
  const std::string statement = Module().Query_folder->Text();
  const int rows = TreeRows();
  // The refused text is never run: the statement, the rows and the folder table stay as they were.
  Dialogs.Expect(TPromptKind::kMessage, FilterRefusedMessage("Evil"), TScriptAnswer{});
  Filters->dxLookupEdit_fldFilterSelectionChange("Evil");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(Module().Query_folder->Active());
  EXPECT_EQ(Module().Query_folder->Text(), statement);
  EXPECT_EQ(TreeRows(), rows);
  EXPECT_EQ(Count("select Folder_ID from folder where Folder = 'Alpha'"), 1);

  // A condition the engine refuses raises its error; the tree shows what it
  // showed before.
  AddFilter("Unknown field", "Nosuchfield = 1");
  // The engine's error reaches the caller, and the folder query stays open on the old statement.
  EXPECT_ANY_THROW(Filters->dxLookupEdit_fldFilterSelectionChange("Unknown field"));
  EXPECT_TRUE(Module().Query_folder->Active());
  EXPECT_EQ(Module().Query_folder->Text(), statement);
  EXPECT_EQ(TreeRows(), rows);
}

TEST_F(FolderFiltersTest, TheDialogStoresAppliesAndReloadsConditions) {
  AddFilter("Notes only", "");
  // The current filter's text is empty, so the condition box starts with no rows.
  Filters->FormCreate();
  EXPECT_EQ(View_->ConditionCount(), 0);

  // Deleting with no condition selected only shows a message.
  Dialogs.Expect(TPromptKind::kMessage, kSelectConditionFirstMessage, TScriptAnswer{});
  Filters->SpeedButton_condDelClick();
  EXPECT_EQ(Dialogs.Pending(), 0u);

  // Apply with an empty box stores the empty text and leaves the tree.
  const int rows = TreeRows();
  Filters->SpeedButton_condApplyClick();
  EXPECT_EQ(StoredText("Notes only"), "");
  EXPECT_EQ(TreeRows(), rows);

  Filters->SpeedButton_condAddClick();
  TConditionRow row;
  row.Field = "Fld_type";
  row.Value = "Notes";
  // The row is written at the dialog's selected index; leaving the box stores the condition and
  // applies it.
  View_->Model().SetRow(View_->Selected, row);
  Filters->PSCFltBox1Exit();
  EXPECT_EQ(StoredText("Notes only"), "(Fld_type = 'Notes')");
  EXPECT_TRUE(Shows("Alpha"));
  EXPECT_FALSE(Shows("Beta"));
  EXPECT_FALSE(Shows("Gamma"));

  // A new filter: the box empties; the name is typed into the grid.
  Filters->SpeedButton_filtAddClick();
  EXPECT_EQ(View_->ConditionCount(), 0);
  // The new filter's name is set on the grid's row; closing then stores its condition, applies it
  // and names it in the view.
  Module().Query_fldFilters->FieldByName("Filter_name")->SetAsString("Tasks only");
  Filters->SpeedButton_condAddClick();
  // The row is reused with only its value changed to Tasks.
  row.Value = "Tasks";
  View_->Model().SetRow(View_->Selected, row);
  Filters->Button_closeClick();
  EXPECT_TRUE(View_->IsClosed);
  EXPECT_EQ(StoredText("Tasks only"), "(Fld_type = 'Tasks')");
  EXPECT_EQ(View_->Model().RowCount(), 1);
  EXPECT_EQ(View.FolderFilterText, "Tasks only");
  EXPECT_TRUE(Shows("Beta"));

  // The grid's row change loads the row and shows its effect.
  ASSERT_TRUE(Module().Query_fldFilters->Locate("Filter_name", Variant(std::string("Notes only")), 0));
  Filters->dxDBGrid1ChangeNode();
  EXPECT_EQ(View_->Model().Row(0).Value, "Notes");
  EXPECT_TRUE(Shows("Alpha"));
  EXPECT_FALSE(Shows("Beta"));

  // Deletes the filter the grid stands on, which is Notes only.
  Filters->SpeedButton_filtDelClick();
  EXPECT_EQ(StoredText("Notes only"), "<none>");
}

TEST_F(FolderFiltersTest, ADateConditionComesBackAsTheSameDateAndTheProgramsFormatStays) {
  // The program's date format and separator are kept so the checks below can show they are
  // unchanged.
  const std::string programFormat = Rules->Format.ShortDateFormat();
  const char programSeparator = Rules->Format.DateSeparator();
  Exec("update folder set Date_created = '2024-03-05' where Folder_ID = " + std::to_string(alpha_));
  AddFilter("March", "");
  Filters->FormCreate();
  Filters->SpeedButton_condAddClick();
  TConditionRow row;
  row.Field = "Date_created";
  row.Operator = TConditionOperator::coEqual;
  row.Value = "2024-03-05";
  View_->Model().SetRow(View_->Selected, row);
  Filters->SpeedButton_condApplyClick();
  // The date is stored as a quoted ISO text and matches Alpha only.
  EXPECT_EQ(StoredText("March"), "(Date_created = '2024-03-05')");
  EXPECT_EQ(TreeNames(), std::vector<std::string>{"Alpha"});

  // The box is emptied so the reload must come from the stored text.
  View_->SetConditionText("");
  ASSERT_TRUE(Module().Query_fldFilters->Locate("Filter_name", Variant(std::string("March")), 0));
  Filters->dxDBGrid1ChangeNode();
  ASSERT_EQ(View_->Model().RowCount(), 1);
  // The stored date parses back as a date condition, not raw text, with the same value, and the
  // program's date format is left as it was.
  EXPECT_FALSE(View_->Model().Row(0).IsRaw());
  EXPECT_EQ(View_->Model().Row(0).Value, "2024-03-05");
  EXPECT_EQ(Rules->Format.ShortDateFormat(), programFormat);
  EXPECT_EQ(Rules->Format.DateSeparator(), programSeparator);
}

}  // namespace
}  // namespace lumora::core::testing
