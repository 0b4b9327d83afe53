// The data-aware inspector offscreen: its model under Qt's tester, check
// rows with exact value maps, refusals through the dialog service, row
// heights, drag zones and cursors, pick and lookup editors, Tab and
// Escape, and its layout in the registry.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/dbcontrols/db_check_box.h"
#include "platform/ui/inspector/db_inspector.h"
#include "platform/ui/inspector/inspector_model.h"
#include "platform/ui/model/inspector/inspector_layout.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// A row without a source is a category (group) row with no field name. A row with a source edits
// the field of the same name, and its caption starts out as the name.
InspectorRow Row(const std::string& name, TDataSource* source = nullptr, EditorKind kind = EditorKind::Text) {
  InspectorRow row;
  row.name = name;
  row.caption = name;
  row.source = source;
  row.fieldName = source ? name : std::string();
  row.category = source == nullptr;
  row.kind = kind;
  return row;
}

// refs (Title, Url, Mark, Read, Type, Abstract) and notes (Text); the
// inspector: group "General" (Title, Type, Abstract), Url, Mark, Read,
// Text (of notes).
struct Fixture {
  // refs gets two records: "First" with Mark "X" and "Second" with Mark "maybe", both with Read
  // "T" and Type "Book". notes gets a single record.
  Fixture() {
    for (const char* f : {"Title", "Url", "Mark", "Read", "Type"}) refs.FieldDefs().Add(f, TFieldType::ftString, 20);
    refs.FieldDefs().Add("Abstract", TFieldType::ftString, 2000);
    refs.Open();
    for (int i = 0; i < 2; ++i) {
      refs.Append();
      refs.FieldByName("Title")->SetAsString(i ? "Second" : "First");
      refs.FieldByName("Mark")->SetAsString(i ? "maybe" : "X");
      refs.FieldByName("Read")->SetAsString("T");
      refs.FieldByName("Type")->SetAsString("Book");
      refs.Post();
    }
    // refs goes back to its first record, so every test starts on "First".
    refs.First();
    notes.FieldDefs().Add("Text", TFieldType::ftString, 20);
    notes.Open();
    notes.Append();
    notes.FieldByName("Text")->SetAsString("note");
    notes.Post();
    refSource.SetDataSet(&refs);
    noteSource.SetDataSet(&notes);

    // Add returns the row id, and its second argument is the parent row. Title, Type and Abstract
    // become children of General.
    general = rows.Add(Row("General"));
    title = rows.Add(Row("Title", &refSource), general);
    InspectorRow typeRow = Row("Type", &refSource, EditorKind::PickList);
    // The pick editor shows these in this order: index 1 is the separator and index 3 is the edit
    // item.
    typeRow.pickItems = {"Book", kPickSeparator, "Thesis", kPickEditItem};
    typeRow.onEditList = [this](int) { ++listEditorOpened; };
    type = rows.Add(typeRow, general);
    InspectorRow abstractRow = Row("Abstract", &refSource, EditorKind::Memo);
    abstractRow.autoHeight = true;
    abstract = rows.Add(abstractRow, general);
    InspectorRow urlRow = Row("Url", &refSource, EditorKind::Hyperlink);
    urlRow.onClick = [this](int) { ++linkClicks; };
    url = rows.Add(urlRow);
    InspectorRow markRow = Row("Mark", &refSource, EditorKind::Check);
    // The pair is the checked text and then the unchecked text, so the first record's "X" shows
    // checked.
    markRow.checkValues = {"X", " "};
    markRow.greyCaption = true;
    mark = rows.Add(markRow);
    InspectorRow readRow = Row("Read", &refSource, EditorKind::Check);
    readRow.readOnly = true;
    read = rows.Add(readRow);
    text = rows.Add(Row("Text", &noteSource));
    rows.MarkDesigned();
    view = std::make_unique<DbInspector>(rows);
    view->setObjectName("dxDBInspector_preview");
    view->SetDialogs(&testing::Dialogs());
    view->resize(360, 400);
    view->show();
    QApplication::processEvents();
  }
  // The inspector is released first, while the rows, sources and datasets it refers to still
  // exist.
  ~Fixture() { view.reset(); }
  InspectorModel* model() { return view->Model(); }
  // Value addresses the value column. RectOf uses the row's default column.
  QModelIndex Value(int id) { return model()->IndexOfRow(id, InspectorModel::kValueColumn); }
  QRect RectOf(int id) { return view->visualRect(model()->IndexOfRow(id)); }

  TMemDataSet refs, notes;
  TDataSource refSource, noteSource;
  InspectorRows rows;
  int general, title, type, abstract, url, mark, read, text;
  int listEditorOpened = 0, linkClicks = 0;
  std::unique_ptr<DbInspector> view;
};

TEST(DbInspector, ModelPassesTheTesterAndShowsGroupsChecksLinksAndGreyCaptions) {
  Fixture f;
  testing::CheckItemModel(f.model());
  // The top level holds General, Url, Mark, Read and Text, and General holds Title, Type and
  // Abstract.
  EXPECT_EQ(f.model()->rowCount(), 5);
  EXPECT_EQ(f.model()->rowCount(f.model()->IndexOfRow(f.general)), 3);
  EXPECT_EQ(f.model()->data(f.Value(f.mark), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(f.model()->data(f.Value(f.url), Qt::FontRole).value<QFont>().underline());
  // greyCaption colours the caption cell, not the value, in 0x808080.
  EXPECT_EQ(f.model()->data(f.model()->IndexOfRow(f.mark), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(f.model()->data(f.Value(f.title), Qt::DisplayRole).toString(), "First");

  f.view->HideRow(f.title);
  testing::CheckItemModel(f.model());
  EXPECT_EQ(f.model()->rowCount(f.model()->IndexOfRow(f.general)), 2);
  // In customizing mode the list shows the hidden rows; restoring Title empties it again.
  f.view->SetCustomizing(true);
  ASSERT_EQ(f.view->CustomizeList()->count(), 1);
  f.view->RestoreRow(f.title);
  EXPECT_EQ(f.view->CustomizeList()->count(), 0);
  EXPECT_EQ(f.model()->rowCount(f.model()->IndexOfRow(f.general)), 3);

  // Captions relabelled by the window reach the view.
  QSignalSpy changed(f.model(), &QAbstractItemModel::dataChanged);
  // Only the row struct changes here, and RefreshAll must turn that into at least one dataChanged
  // for the view to pick it up.
  f.rows.Row(f.title).caption = "Book Title";
  f.model()->RefreshAll();
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(f.model()->data(f.model()->IndexOfRow(f.title), Qt::DisplayRole).toString(), "Book Title");

  // A click on the link's value runs its callback.
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->visualRect(f.Value(f.url)).center());
  EXPECT_EQ(f.linkClicks, 1);
}

TEST(DbInspector, CheckRowsWriteTheMappedTextsAndReadOnlyRowsAreRefusedAloud) {
  Fixture f;
  f.refs.Next();  // Mark "maybe"
  EXPECT_EQ(f.model()->data(f.Value(f.mark), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), "maybe") << "shown unchecked, left alone";
  // setData only edits the record; PostAll writes the mapped text "X" to the field.
  ASSERT_TRUE(f.model()->setData(f.Value(f.mark), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(f.view->PostAll());
  EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), "X");
  ASSERT_TRUE(f.model()->setData(f.Value(f.mark), Qt::Unchecked, Qt::CheckStateRole));
  f.view->PostAll();
  EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), " ");

  // The message is expected before the refused setData. Pending being 0 afterwards proves it was
  // shown exactly as scripted.
  testing::Dialogs().Expect(TPromptKind::kMessage, "Field Read cannot be modified.", TScriptAnswer::Button(mrOk));
  EXPECT_FALSE(f.model()->setData(f.Value(f.read), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(testing::Dialogs().Pending(), 0u);
  EXPECT_EQ(f.refs.FieldByName("Read")->AsString(), "T");
}

// Every value map the Parts use, through a check row and a check box over
// the same field: an unknown stored value shows unchecked and stays until
// the user changes it; each toggle writes exactly the mapped text.
TEST(DbInspector, ValueMapsOfCheckRowsAndCheckBoxes) {
  // The last pair matches the "T"/"False" marks the grid datasets use.
  const std::vector<CheckValues> maps = {{"X", " "}, {"T", "F"}, {"Y", "N"}, {"T", "False"}};
  for (const CheckValues& map : maps) {
    SCOPED_TRACE(map.checked + "/" + map.unchecked);
    Fixture f;
    // The map is applied after the fixture is built, and the check box is bound to the same Mark
    // field, so both must agree on every toggle.
    f.rows.Row(f.mark).checkValues = map;
    DbCheckBox box;
    box.SetValueMap(map);
    box.SetDataField("Mark");
    box.SetDataSource(&f.refSource);
    f.refs.Next();  // "maybe"
    EXPECT_EQ(f.model()->data(f.Value(f.mark), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), "maybe");
    box.click();
    EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), map.checked);
    EXPECT_EQ(f.model()->data(f.Value(f.mark), Qt::CheckStateRole).toInt(), Qt::Checked);
    // Unchecking through the model reaches the box even before it is posted.
    f.model()->setData(f.Value(f.mark), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(box.isChecked());
    EXPECT_TRUE(f.view->PostAll());
    EXPECT_EQ(f.refs.FieldByName("Mark")->AsString(), map.unchecked);
  }
}

TEST(DbInspector, RowsOfTwoDatasetsPostOnRecordChangeAndEscapeCancels) {
  Fixture f;
  ASSERT_TRUE(f.model()->setData(f.Value(f.title), "Edited", Qt::EditRole));
  ASSERT_TRUE(f.model()->setData(f.Value(f.text), "new note", Qt::EditRole));
  f.refs.Next();  // leaving the record posts the notes too
  EXPECT_EQ(f.notes.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.notes.FieldByName("Text")->AsString(), "new note");
  // Going back to the first record shows the Title edit was posted when the cursor left it.
  f.refs.First();
  EXPECT_EQ(f.refs.FieldByName("Title")->AsString(), "Edited");

  f.model()->setData(f.Value(f.title), "dropped", Qt::EditRole);
  f.model()->setData(f.Value(f.text), "dropped", Qt::EditRole);
  f.view->setFocus();
  // Escape drops the unposted edits in both datasets. The values return to the posted ones and
  // refs is back in browse.
  QTest::keyClick(f.view.get(), Qt::Key_Escape);
  EXPECT_EQ(f.refs.FieldByName("Title")->AsString(), "Edited");
  EXPECT_EQ(f.notes.FieldByName("Text")->AsString(), "new note");
  EXPECT_EQ(f.refs.State(), TDataSetState::dsBrowse);
}

TEST(DbInspector, TabMovesThroughTheShownRowsSkippingGroups) {
  Fixture f;
  // Abstract is General's last child, so Tab moves on to Url, and two Backtabs step back through
  // Abstract to Type.
  f.view->FocusRow(f.abstract);
  f.view->setFocus();
  QTest::keyClick(f.view.get(), Qt::Key_Tab);
  EXPECT_EQ(f.view->CurrentRowId(), f.url);
  QTest::keyClick(f.view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(f.view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(f.view->CurrentRowId(), f.type);
  // Text is the last shown row, so Tab wraps round to Title, skipping the General group row.
  f.view->FocusRow(f.text);
  QTest::keyClick(f.view.get(), Qt::Key_Tab);
  EXPECT_EQ(f.view->CurrentRowId(), f.title) << "wraps round past the group";
}

TEST(DbInspector, LongTextRowsGrowShrinkWhenWiderAndTheDefaultFollowsTheFont) {
  Fixture f;
  // The default row height is the font's line height plus 8; a 15 px font gives 23 px rows.
  f.view->SetDefaultRowHeightFromFont();
  QApplication::processEvents();
  const int charHeight = QFontMetrics(f.view->font()).height();
  EXPECT_EQ(f.RectOf(f.title).height(), charHeight + 8);
  EXPECT_EQ(f.RectOf(f.abstract).height(), charHeight + 8) << "an empty auto row has the default height";

  // 594 of the 600 w's are grouped in nines, each followed by a space, which gives breakable text
  // of 666 characters that must wrap.
  f.model()->setData(f.Value(f.abstract), QString(600, 'w').replace(QRegularExpression("(w{9})"), "\\1 "),
                     Qt::EditRole);
  QApplication::processEvents();
  const int narrow = f.RectOf(f.abstract).height();
  EXPECT_GT(narrow, 3 * f.RectOf(f.title).height());
  // A wider view fits more per line, so the auto-height row shrinks while the fixed row keeps its
  // height.
  f.view->resize(900, 400);
  QApplication::processEvents();
  EXPECT_LT(f.RectOf(f.abstract).height(), narrow);
  EXPECT_EQ(f.RectOf(f.title).height(), charHeight + 8);

  QFont big = f.view->font();
  // Doubling the point size must carry the default height with it: the new line height plus 8.
  big.setPointSize(big.pointSize() * 2);
  f.view->setFont(big);
  QApplication::processEvents();
  EXPECT_EQ(f.RectOf(f.title).height(), QFontMetrics(big).height() + 8);
}

TEST(DbInspector, DraggedRowsLandByZoneWithTheZonesCursor) {
  Fixture f;
  // The visible rows are listed with one dot per nesting level, for example ".Text" for a child of
  // General.
  auto names = [&] {
    std::vector<std::string> out;
    for (int id : f.rows.VisibleRows()) out.push_back(std::string(f.rows.Depth(id), '.') + f.rows.Row(id).name);
    return out;
  };
  // The drag presses at the row's centre, sends a single move with the left button held, checks
  // the cursor the viewport reports, and releases at the target.
  auto drag = [&](int id, QPoint to, const char* cursor) {
    QWidget* vp = f.view->viewport();
    QPoint from = f.RectOf(id).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(vp->property("dragCursor").toString(), cursor);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
  };
  QRect target = f.RectOf(f.title);
  // The top edge of Title inserts before Title, so Text becomes General's first child.
  drag(f.text, QPoint(target.center().x(), target.top() + 1), "DRAG_INSERT");
  EXPECT_EQ(names(), (std::vector<std::string>{"General", ".Text", ".Title", ".Type", ".Abstract", "Url", "Mark",
                                               "Read"}));
  target = f.RectOf(f.url);
  // The centre of a row makes the dragged row its child: Mark moves under Url.
  drag(f.mark, QPoint(target.center().x(), target.center().y()), "DRAG_ADDCHILD");
  target = f.RectOf(f.read);
  // The bottom edge of Read inserts after it at the top level.
  drag(f.title, QPoint(target.center().x(), target.bottom() - 1), "DRAG_INSERT");
  EXPECT_EQ(names(), (std::vector<std::string>{"General", ".Text", ".Type", ".Abstract", "Url", ".Mark", "Read",
                                               "Title"}));
  drag(f.read, QPoint(10, f.view->viewport()->height() - 2), "DRAG_ADD");
  EXPECT_EQ(names().front(), "Read") << "the empty area puts it before the first row";
  testing::CheckItemModel(f.model());
}

TEST(DbInspector, PickEditorRefusesTheSeparatorAndCallsBackOnEdit) {
  Fixture f;
  f.view->FocusRow(f.type);
  f.view->edit(f.Value(f.type));
  auto* combo = f.view->findChild<QComboBox*>("pickEditor");
  ASSERT_NE(combo, nullptr);
  // These indices follow the order of pickItems set in the fixture.
  const int separator = 1, edit = 3, thesis = 2;
  EXPECT_FALSE(combo->itemData(separator).isValid()) << "a separator, not an item";
  emit combo->activated(separator);
  emit combo->activated(edit);
  // Neither the separator nor the edit item changes the field or the shown text. The edit item
  // only runs onEditList, once.
  EXPECT_EQ(f.listEditorOpened, 1);
  EXPECT_EQ(f.refs.FieldByName("Type")->AsString(), "Book");
  EXPECT_EQ(combo->currentText(), "Book");
  emit combo->activated(thesis);
  f.view->PostAll();
  // Choosing Thesis reaches the field only through PostAll.
  EXPECT_EQ(f.refs.FieldByName("Type")->AsString(), "Thesis");
}

TEST(DbInspector, LayoutWithTheDividerSurvivesTheRegistry) {
  // The layout is saved by one fixture into an in-memory registry and loaded into a fresh one
  // built the same way.
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  {
    Fixture f;
    f.view->SetCaptionWidth(150);
    f.view->HideRow(f.read);
    // Moving Url before Title makes it a child of General, which the loaded layout must reproduce.
    f.rows.Move(f.url, f.title, RowDropZone::Before);
    f.view->collapse(f.model()->IndexOfRow(f.general));
    // The save happens inside the block, so the first inspector is gone before the second reads
    // the layout.
    f.view->SaveLayout(registry, kBibPrevInspectorKey);
  }
  Fixture g;
  g.view->LoadLayout(registry, kBibPrevInspectorKey);
  EXPECT_EQ(g.view->CaptionWidth(), 150);
  EXPECT_EQ(g.rows.Parent(g.url), g.general);
  EXPECT_FALSE(g.rows.Row(g.read).visible);
  EXPECT_FALSE(g.view->isExpanded(g.model()->IndexOfRow(g.general)));
  testing::CheckItemModel(g.model());
}

}  // namespace
}  // namespace lumora::ui
