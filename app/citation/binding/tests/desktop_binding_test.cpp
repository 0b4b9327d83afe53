// The desktop program's engine over the data module: the shared tables
// opened and let go by the working lists, questions through the dialog
// service, labels that follow the open database, the module's shared
// values, the shared cursor, the preview header, and references posted
// through the module's editable table.

#include <gtest/gtest.h>

#include "app/citation/binding/citation_binding.h"
#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/event_pump.h"

namespace lumora::citation::binding {
namespace {

// The fixture opens a user database made from the shipped script and writes the installation's
// label files. It creates the binding only on the first Binding() call, so a test can close or
// fill tables before the engine exists.
struct DesktopBinding : core::testing::DataModuleTest {
  void SetUp() override {
    DataModuleTest::SetUp();
    // The database the module opens: one made by the shipped creation script.
    Marker = UserDatabase("real", "Real.lsl");
    // Three CRLF lines: the marker path, its backup folder and 80. UserDatabase writes the same
    // layout into each marker file.
    WriteFile("Global/dbReOpen.txt", Marker + "\r\n" + Root() + "/real/backup\r\n80\r\n");
    // The installation's label files.
    WriteFile("refTypes/generic.txt", "Authors\r\nTitle\r\nYear\r\n");
    WriteFile("refTypes/genFldName.txt", "Authors\r\nTitle\r\nYear_pub\r\n");
    Module().openLmrDB(Marker);
    ASSERT_TRUE(Module().UserDatabaseOpen());
  }
  void TearDown() override {
    // The binding is destroyed before the module it was built over is torn down.
    binding.reset();
    DataModuleTest::TearDown();
  }

  std::string UserDatabase(const std::string& folder, const std::string& marker) {
    core::testing::CopyUserDatabase(Root() + "/" + folder);
    const std::string path = Root() + "/" + folder + "/" + marker;
    WriteFile(folder + "/" + marker, path + "\r\n" + Root() + "/" + folder + "/backup\r\n80\r\n");
    return path;
  }

  DesktopCitation& Binding() {
    // The binding is built only once per test, so repeated calls share one engine and one set of
    // stores.
    if (!binding) {
      DesktopServices services;
      services.dialogs = &Dialogs;
      services.busy = &Busy;
      services.pump = &Pump;
      binding = std::make_unique<DesktopCitation>(Module(), services);
    }
    return *binding;
  }

  // A style row written through the module's shared tables.
  void AddStyleRow(const std::string& style, const std::string& type, const std::string& bibItems) {
    core::TDataModule1& m = Module();
    if (!m.Table_journal->Active()) m.Table_journal->Open();
    // The journal row is added only when the style is missing, so several rows of one style make a
    // single style name.
    if (!m.Table_journal->FindKey({Variant(style)})) {
      m.Table_journal->Append();
      m.Table_journal->FieldByName("Journal_abbr")->SetAsString(style);
      m.Table_journal->Post();
    }
    molvex::TMolvexTable& f = *m.Table_format;
    if (!f.Active()) f.Open();
    f.Append();
    f.FieldByName("Journal_abbr")->SetAsString(style);
    f.FieldByName("Ref_type")->SetAsString(type);
    f.FieldByName("Cit_number")->SetAsString("no");
    f.FieldByName("Cit_misc")->SetAsString("bp(()bp ap())ap");
    f.FieldByName("Bib_sort")->SetAsString("ao");
    // Example: bibItems "Title" gives Bib_sequence "Title, ", which
    // CurrentRowFollowsTheSharedCursor expects.
    f.FieldByName("Bib_sequence")->SetAsString(bibItems + ", ");
    f.FieldByName("Bib_detail")->SetAsString(bibItems + "{  }" + bibItems + "; ");
    f.Post();
  }

  // A reference appended through Table_bib_main and PostBibOrNote; its Ref_ID.
  int AddReference(const std::string& type, const std::string& authors, const std::string& title) {
    core::TDataModule1& m = Module();
    if (!m.Table_bib_main->Active()) m.Table_bib_main->Open();
    m.Table_bib_main->Append();
    m.Table_bib_main->FieldByName("Ref_type")->SetAsString(type);
    m.Table_bib_main->FieldByName("Authors")->SetAsString(authors);
    m.Table_bib_main->FieldByName("Title")->SetAsString(title);
    m.PostBibOrNote(m.Table_bib_main);
    // Read after PostBibOrNote, which is where the new record gets its Ref_ID.
    return m.Table_bib_main->FieldByName("Ref_ID")->AsInteger();
  }

  std::string Marker;
  ui::BusyState Busy;
  ui::CountingPump Pump;
  std::unique_ptr<DesktopCitation> binding;
};

TEST_F(DesktopBinding, WorkingListsOpenTheSharedTablesAndLetThemGoByTheWindowRule) {
  core::TDataModule1& m = Module();
  FormattingEngine& engine = Binding().Engine();
  // Both tables are closed first, so createStringLists has to open them itself.
  m.Table_format->Close();
  m.Table_journal_name->Close();
  engine.createStringLists();
  EXPECT_TRUE(m.Table_format->Active());
  EXPECT_TRUE(m.Table_journal_name->Active());

  // The references window exists: both stay open, the lists stay.
  Forms.Add("form_main");
  Forms.Add("form_journal");
  engine.citRefIdList = {"12"};
  engine.freeStringLists();
  EXPECT_TRUE(m.Table_format->Active());
  EXPECT_TRUE(m.Table_journal_name->Active());
  EXPECT_EQ(engine.citRefIdList, TextList{"12"});

  // Neither window: nothing changes either.
  Forms.Remove("form_main");
  Forms.Remove("form_journal");
  engine.freeStringLists();
  EXPECT_TRUE(m.Table_format->Active());
  EXPECT_EQ(engine.citRefIdList, TextList{"12"});

  // Only the style manager: both tables close and the lists are emptied.
  Forms.Add("form_journal");
  engine.freeStringLists();
  EXPECT_FALSE(m.Table_format->Active());
  EXPECT_FALSE(m.Table_journal_name->Active());
  EXPECT_TRUE(engine.citRefIdList.empty());
  // The next use opens them again.
  engine.createStringLists();
  EXPECT_TRUE(m.Table_format->Active());
  EXPECT_TRUE(m.Table_journal_name->Active());
}

TEST_F(DesktopBinding, GivenTablesAreNeverOpenedNorClosedByTheStores) {
  core::TDataModule1& m = Module();
  m.Table_format->Close();
  m.Table_journal_name->Open();
  // With TableUse::Given, Open on a closed table and Close on an open one both leave the tables as
  // they are.
  TableStyleStore styles(*m.Table_format, m.Table_journal, TableUse::Given);
  TableJournalNameStore names(*m.Table_journal_name, TableUse::Given);
  styles.Open();
  names.Close();
  EXPECT_FALSE(m.Table_format->Active());
  EXPECT_TRUE(m.Table_journal_name->Active());
}

TEST_F(DesktopBinding, SubStyleQuestionIsAWarningOfTheDialogService) {
  // There are rows for Journal Article and Generic but none for Book. Formatting a Book therefore
  // asks the sub-style question, and the scripted Yes to All picks Generic and sets genericForAll.
  AddStyleRow("Author Date", "Journal Article", "Authors");
  AddStyleRow("Author Date", "Generic", "Title");
  const int book = AddReference("Book", "Smith, J.", "A book");
  FormattingEngine& engine = Binding().Engine();
  engine.createStringLists();
  engine.styleName = "Author Date";
  engine.formatAvailable = engine.scanProceed = true;
  ASSERT_TRUE(engine.LocateReference(book));
  Dialogs.Expect(ui::TPromptKind::kMessage, "\"Book\" style", ui::TScriptAnswer::Button(ui::mrYesToAll));
  engine.format_prep(FormatPass::First);
  ASSERT_EQ(Dialogs.Prompts().size(), 1u);
  EXPECT_EQ(Dialogs.Prompts()[0].Caption, "Warning");
  // Each button's accelerator is marked with '&', and Yes to All comes third.
  EXPECT_EQ(Dialogs.Prompts()[0].Buttons, (std::vector<std::string>{"&Yes", "&No", "Yes to &All"}));
  EXPECT_EQ(engine.CurrentRow().Ref_type(), "Generic");
  EXPECT_TRUE(engine.genericForAll);
}

TEST_F(DesktopBinding, FormatsReferencesPostedThroughTheModule) {
  // The apostrophe checks that styles are found by key search, not through query text.
  AddStyleRow("O'Neil Notes", "Generic", "Title");
  const int id = AddReference("Book", "Smith, J.", "Glaciers");
  SingleRecord& single = Binding().Single();
  ASSERT_TRUE(single.prepare("O'Neil Notes", id));
  EXPECT_EQ(SingleRecord::PlainText(single.entry()), "Glaciers\n");
  EXPECT_TRUE(Binding().Styles().StyleExists("O'Neil Notes"));
  // "O'Neil" is only a prefix of the existing style and is not found.
  EXPECT_FALSE(Binding().Styles().StyleExists("O'Neil"));
  EXPECT_EQ(Binding().Styles().StyleNames(), std::vector<std::string>{"O'Neil Notes"});
  // A reference marked deleted is still found.
  core::TDataModule1& m = Module();
  ASSERT_TRUE(m.Table_bib_main->FindKey({Variant(id)}));
  m.Table_bib_main->Edit();
  m.Table_bib_main->FieldByName("Deleted")->SetAsString("T");
  m.PostBibOrNote(m.Table_bib_main);
  // The scan table is refreshed so that it sees the Deleted flag posted through Table_bib_main.
  m.Table_bib_main_scan->Refresh();
  ASSERT_TRUE(single.prepare("O'Neil Notes", id));
  EXPECT_EQ(Binding().References().Field("deleted"), "T");
  // No reference has this Ref_ID, so prepare fails.
  EXPECT_FALSE(single.prepare("O'Neil Notes", id + 1000));
}

TEST_F(DesktopBinding, CurrentRowFollowsTheSharedCursor) {
  AddStyleRow("Author Date", "Book", "Title");
  AddStyleRow("Author Date", "Generic", "Authors");
  TableStyleStore& styles = Binding().Styles();
  ASSERT_TRUE(styles.FindRow("Author Date", "Book"));
  EXPECT_EQ(styles.Current()->Bib_sequence(), "Title, ");
  // The style editor moves the same cursor.
  molvex::TMolvexTable& f = *Module().Table_format;
  // Moves the module's cursor directly, as the style editor would, without going through the
  // store.
  ASSERT_TRUE(f.FindKey({Variant("Author Date"), Variant("Generic")}));
  ASSERT_NE(styles.Current(), nullptr);
  EXPECT_EQ(styles.Current()->Ref_type(), "Generic");
  EXPECT_EQ(styles.Current()->Bib_sequence(), "Authors, ");
}

TEST_F(DesktopBinding, LabelsFollowTheOpenDatabaseAndDoubleByteTheModule) {
  DesktopCitation& b = Binding();
  EXPECT_EQ(b.Engine().Labels().Find("Year"), "Year_pub");
  const int loads = b.Labels().Loads();
  // Another Engine() call with the folder unchanged must not read the lists again.
  b.Engine();
  EXPECT_EQ(b.Labels().Loads(), loads);

  // Another database with label files of its own.
  const std::string other = UserDatabase("other", "Other.lsl");
  // The second database brings its own label lists, with no line for Year.
  WriteFile("other/Reftypes/generic.txt", "Jahr\r\n");
  WriteFile("other/Reftypes/genFldName.txt", "Year_pub\r\n");
  Module().openLmrDB(other);
  EXPECT_EQ(b.Engine().Labels().Find("Jahr"), "Year_pub");
  EXPECT_EQ(b.Engine().Labels().Find("Year"), std::nullopt);
  // Exactly one reload happens for the change of folder.
  EXPECT_EQ(b.Labels().Loads(), loads + 1);

  // The engine's formatDoubleByte follows the module's value each time the engine is fetched.
  Module().FormatDoubleByte = true;
  EXPECT_TRUE(b.Engine().formatDoubleByte);
  Module().FormatDoubleByte = false;
  EXPECT_FALSE(b.Engine().formatDoubleByte);
}

TEST_F(DesktopBinding, PreviewHeaderOfTheInstallation) {
  // The file name's case differs from kPreviewHeaderFile, so the test checks that the installation
  // resolves the path regardless of case.
  WriteFile("Global/Preview_RTF_Header.txt", "{\\rtf1{\\fonttbl{\\f3\\fnil Gentium;}}\r\n\\pard\\plain\\f3\\fs22\r\n");
  AddStyleRow("Plain", "Generic", "Title");
  const int id = AddReference("Book", "Smith, J.", "Glaciers");
  SingleRecord& single = Binding().Single();
  ASSERT_TRUE(single.prepare("Plain", id));
  const std::vector<std::string> document = single.entryDocument();
  ASSERT_GE(document.size(), 2u);
  // The header file's first line becomes the first line of the entry document.
  EXPECT_EQ(document[0], "{\\rtf1{\\fonttbl{\\f3\\fnil Gentium;}}");
  EXPECT_EQ(Binding().RtfConfig().headerPath, Root() + "/Global/Preview_RTF_Header.txt");
  EXPECT_FALSE(Binding().RtfConfig().alwaysMark);
}

TEST_F(DesktopBinding, RunObserverUsesTheBusyStateAndThePump) {
  ui::RecordingBusyUi ui;
  BusyRunObserver observer(Busy, Pump, &ui);
  // The progress bar shows from Started until Ended.
  observer.Started();
  EXPECT_TRUE(ui.ProgressVisible);
  observer.SetMaximum(1, 40);
  observer.SetPosition(7);
  observer.Pump();
  observer.Pump();
  EXPECT_EQ(ui.ProgressMax, 40);
  EXPECT_EQ(ui.ProgressPosition, 7);
  // The count is two, one for each Pump call.
  EXPECT_EQ(Pump.Count, 2);
  EXPECT_FALSE(observer.StopRequested());
  Busy.requestStop();
  EXPECT_TRUE(observer.StopRequested());
  observer.Ended();
  EXPECT_FALSE(ui.ProgressVisible);
}

}  // namespace
}  // namespace lumora::citation::binding
