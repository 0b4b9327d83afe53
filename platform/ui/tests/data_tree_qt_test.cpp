// The data-aware tree list offscreen: the item model under Qt's tester,
// drops synthesized on the viewport (from a grid, from the tree itself and
// from another program), in-place renames through the dataset, state kept
// across a refresh, header sorts and the layout in the registry store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/tests/tree_fixture.h"
#include "platform/ui/tests/tree_test_data.h"
#include "platform/ui/model/tree/tree_layout.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/tree/data_tree.h"
#include "platform/ui/tree/db_tree_item_model.h"
#include "platform/ui/tree/drag_mime.h"

namespace lumora::ui {
namespace {

using testing::TreeRow;

// 1 (2, 3 (4)), 5 (6), 7: a folder tree named as the Parts name it, over
// the test's backend.
struct Tree {
  // Each triple is {ID, Parent, Name}, and Parent -1 marks a root. That gives three roots (1, 5
  // and 7), two children under 1, and 4 under 3.
  explicit Tree(const std::string& backend)
      : data(testing::MakeTreeData(backend, {{1, -1, "Projects"},
                                             {2, 1, "Thesis"},
                                             {3, 1, "Papers"},
                                             {4, 3, "Drafts"},
                                             {5, -1, "Notes"},
                                             {6, 5, "Ideas"},
                                             {7, -1, "Deleted"}})),
        ds(data->DataSet()) {
    source.SetDataSet(&ds);
    tree = std::make_unique<DataTree>();
    // The control name becomes the source of this tree's drag payloads.
    tree->SetControlName("dxDBTreeList_folder");
    tree->resize(400, 300);
    tree->SetDataSource(&source);
    // The fields are given as key, parent and a third field, Kind, which the image test calls the
    // image field.
    tree->SetFields("ID", "Parent", "Kind");
    GridColumn name;
    name.name = "Project";
    name.fieldName = "Name";
    name.caption = "Project";
    name.width = 200;
    tree->Columns().Add(name);
    GridColumn id;
    id.name = "FolderID";
    id.fieldName = "ID";
    id.caption = "Folder ID";
    id.width = 60;
    tree->Columns().Add(id);
    // The defaults are marked once both columns are added and before they are applied.
    tree->Columns().MarkDefaults();
    tree->ApplyColumns();
    tree->SetEditable(true);
    // dragKind is carried as the kind of every payload this tree builds.
    tree->dragKind = "Folder";
    tree->show();
    QApplication::processEvents();
  }
  ~Tree() {
    tree.reset();
    source.SetDataSet(nullptr);
  }
  // Node numbers are renumbered when rows change, so the helpers look each node up by key every
  // time instead of keeping a number.
  int N(std::int64_t key) { return tree->Tree().NodeOfKey(key); }
  QModelIndex Index(std::int64_t key, int column = 0) { return tree->Model()->IndexOfNode(N(key), column); }
  QTreeView* view() { return tree->View(); }
  // The current ID is read from the dataset cursor, which lets tests see which record a drop or a
  // refresh made current.
  std::int64_t CurrentID() { return ds.FieldByName("ID")->AsLargeInt(); }
  // A point in the row of key at a fraction of its height.
  QPoint At(std::int64_t key, double fraction) {
    // The fraction picks the drop zone within the row: 0.15 for before, 0.5 for child and 0.85 for
    // after. The x offset of 20 keeps the point inside the first column.
    QRect r = view()->visualRect(Index(key));
    return QPoint(r.left() + 20, r.top() + static_cast<int>(r.height() * fraction));
  }

  std::unique_ptr<testing::TreeTestData> data;
  // ds refers into data, which works because data is declared, and so initialised, before ds.
  TDataSet& ds;
  TDataSource source;
  std::unique_ptr<DataTree> tree;
};

struct DataTreeTest : ::testing::TestWithParam<std::string> {};

// Sends enter, move and (unless hoverOnly) drop to the viewport; answers
// whether the move was accepted, and the drop's acceptance in dropped.
bool DragTo(Tree& t, QMimeData* mime, QPoint at, Qt::KeyboardModifiers mods, bool* dropped = nullptr) {
  // The events are sent directly and synchronously to the viewport, with no real drag loop, so the
  // test can read their results right away.
  QWidget* viewport = t.view()->viewport();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &move);
  // Whether the move event was accepted is what the hover shows: an allowed drop versus a refused
  // cursor.
  bool accepted = move.isAccepted();
  if (dropped) {
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &drop);
    *dropped = drop.isAccepted();
  }
  return accepted;
}

TEST_P(DataTreeTest, ModelPassesTheTesterThroughRebuilds) {
  Tree t(GetParam());
  // The tester runs on the model's first build, before any row is expanded.
  testing::CheckItemModel(t.tree->Model());
  t.tree->ExpandAll();
  // Rows 1, 5 and 7 are the roots, and 1 holds 2 and 3.
  EXPECT_EQ(t.tree->Model()->rowCount(), 3);
  EXPECT_EQ(t.tree->Model()->rowCount(t.Index(1)), 2);
  EXPECT_EQ(t.tree->Model()->data(t.Index(4), Qt::DisplayRole).toString(), "Drafts");
  EXPECT_EQ(t.tree->Model()->parent(t.Index(4)), t.Index(3));
  // The state image is 2 for the expanded node 3, which has a child, 0 for the leaf 2, and 1 once
  // node 3 is collapsed.
  EXPECT_EQ(t.tree->Model()->data(t.Index(3), DbTreeItemModel::kStateImageRole).toInt(), 2);
  EXPECT_EQ(t.tree->Model()->data(t.Index(2), DbTreeItemModel::kStateImageRole).toInt(), 0);
  t.tree->SetExpanded(t.N(3), false);
  EXPECT_EQ(t.tree->Model()->data(t.Index(3), DbTreeItemModel::kStateImageRole).toInt(), 1);
  // Structure changes under the tester: a row in front, a row gone, other
  // fields.
  t.ds.First();
  // Insert at the first record puts the new row in front, so every later node shifts while 8
  // attaches under 4.
  t.ds.Insert();
  t.ds.FieldByName("ID")->SetAsInteger(8);
  t.ds.FieldByName("Parent")->SetAsInteger(4);
  t.ds.FieldByName("Name")->SetAsString("New");
  t.ds.Post();
  EXPECT_EQ(t.tree->Model()->rowCount(t.Index(4)), 1);
  ASSERT_TRUE(t.ds.Locate("ID", Variant(5), 0));
  t.ds.Delete();
  // Deleting 5 leaves 6 without a parent, so 6 shows as a root in its place and the root count
  // stays 3.
  EXPECT_EQ(t.tree->Model()->rowCount(), 3);  // 6 has lost its parent
  // Switching to other fields and back forces the tree to rebuild from the dataset, after which 8
  // must still sit under 4.
  t.tree->SetFields("Link_ID", "Link_parent", "Kind");
  t.tree->SetFields("ID", "Parent", "Kind");
  EXPECT_EQ(t.tree->Model()->parent(t.Index(8)), t.Index(4));
}

TEST_P(DataTreeTest, GridRowsDroppedOnANodeReachTheHandlerWithTheNodeCurrent) {
  // A grid of references selected in the order 5, 2.
  TMemDataSet refs;
  // The grid lists five references with keys 1 to 5 and no parents.
  testing::FillTree(refs, {{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}});
  TDataSource refSource;
  refSource.SetDataSet(&refs);
  DataGrid grid;
  grid.setObjectName("dxDBGrid1");
  grid.SetDataSource(&refSource);
  grid.CreateDefaultColumns();
  grid.dragKind = "Reference";
  grid.dragKeyField = "ID";
  // The drag text is built from the first key only, so selecting 5 before 2 gives the text {Ref
  // #5}.
  grid.DragText = [](const DragPayload& p) { return "{Ref #" + std::to_string(p.keys.at(0)) + "}"; };
  // Toggling rows 4 then 1 (from 0) selects keys 5 then 2, and the payload keeps that order.
  grid.Rows().ToggleSelected(4);
  grid.Rows().ToggleSelected(1);

  Tree t(GetParam());
  struct Seen {
    std::int64_t current;
    DragPayload payload;
    DropZone zone;
  };
  std::vector<Seen> seen;
  // The handler checks that the target node is already focused, then records the dataset's current
  // ID, which shows the drop made the target current before calling it.
  t.tree->Tree().OnDrop = [&](const DragPayload& p, int target, DropZone zone, const DropModifiers&) {
    EXPECT_EQ(t.tree->Tree().FocusedNode(), target);
    seen.push_back({t.CurrentID(), p, zone});
    return true;
  };
  // With this flag, Control held over the child zone turns the drop into Before, as the fourth
  // case expects.
  t.tree->Tree().ctrlChildBecomesBefore = true;
  t.tree->ExpandAll();
  // Starting on record 1 lets each case check that hovering alone leaves the cursor where it was.
  t.ds.First();
  struct Case {
    double fraction;
    Qt::KeyboardModifiers mods;
    DropZone zone;
    DragCursor cursor;
  } cases[] = {{0.15, {}, DropZone::Before, DragCursor::Insert},
               {0.5, {}, DropZone::Child, DragCursor::AddChild},
               {0.85, {}, DropZone::After, DragCursor::Add},
               {0.5, Qt::ControlModifier, DropZone::Before, DragCursor::Insert}};
  for (const auto& c : cases) {
    // Each case builds a fresh mime object from the grid's current selection.
    std::unique_ptr<QMimeData> mime(grid.MakeDragMime());
    EXPECT_TRUE(DragTo(t, mime.get(), t.At(3, c.fraction), c.mods));
    EXPECT_EQ(t.tree->DropHighlight(), t.N(3));
    EXPECT_EQ(t.tree->HighlightZone(), c.zone);
    EXPECT_EQ(t.tree->ShownDragCursor(), c.cursor);
    EXPECT_EQ(t.CurrentID(), 1);  // hovering moves nothing
    bool dropped = false;
    DragTo(t, mime.get(), t.At(3, c.fraction), c.mods, &dropped);
    EXPECT_TRUE(dropped);
    // After a drop the highlight is cleared, so the highlighted node reads -1.
    EXPECT_EQ(t.tree->DropHighlight(), -1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().current, 3);
    EXPECT_EQ(seen.back().payload.source, "dxDBGrid1");
    EXPECT_EQ(seen.back().payload.kind, "Reference");
    EXPECT_EQ(seen.back().payload.keys, (std::vector<std::int64_t>{5, 2}));
    EXPECT_EQ(seen.back().payload.text, "{Ref #5}");
    EXPECT_EQ(seen.back().zone, c.zone) << DropZoneName(c.zone);
    // The cursor goes back to record 1 so the next case's hover check starts from the same place.
    t.ds.First();
  }
  EXPECT_EQ(seen.size(), 4u);
  grid.SetDataSource(nullptr);
}

TEST_P(DataTreeTest, DropOntoADescendantShowsTheRefusedCursorAndCallsNobody) {
  Tree t(GetParam());
  t.tree->ExpandAll();
  int moves = 0, drops = 0;
  // The comma expression counts the call and returns true, accepting the move.
  t.tree->Tree().MoveTo = [&](int, int, int) { return ++moves, true; };
  t.tree->Tree().OnDrop = [&](const DragPayload&, int, DropZone, const DropModifiers&) { return ++drops, true; };
  // Node 1 is focused and selected, so the drag carries folder 1.
  t.tree->SetFocusedNode(t.N(1));
  t.tree->Tree().Select(t.N(1));
  std::unique_ptr<QMimeData> mime(t.tree->MakeDragMime());
  // Folder 1 itself, its child 3 and its grandchild 4 must each be refused on hover and on drop.
  for (std::int64_t target : {1, 3, 4}) {
    bool dropped = true;
    EXPECT_FALSE(DragTo(t, mime.get(), t.At(target, 0.5), {})) << target;
    EXPECT_EQ(t.tree->ShownDragCursor(), DragCursor::Refused);
    DragTo(t, mime.get(), t.At(target, 0.5), {}, &dropped);
    EXPECT_FALSE(dropped);
  }
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(drops, 0);
  // Onto another branch it moves, through the window's MoveTo.
  bool dropped = false;
  // Folder 5 is outside 1's branch, so the drop is accepted and both MoveTo and OnDrop run once.
  EXPECT_TRUE(DragTo(t, mime.get(), t.At(5, 0.5), {}, &dropped));
  EXPECT_TRUE(dropped);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(drops, 1);
}

TEST_P(DataTreeTest, PlainTextFromAnotherProgramIsOfferedToTheHandler) {
  Tree t(GetParam());
  std::string text;
  t.tree->Tree().OnDrop = [&](const DragPayload& p, int, DropZone, const DropModifiers&) {
    text = p.text;
    // Only payloads without rows are accepted, so plain text from outside is taken.
    return !p.HasRows();
  };
  QMimeData mime;
  mime.setText("Smith 2001");
  bool dropped = false;
  EXPECT_TRUE(DragTo(t, &mime, t.At(7, 0.5), {}, &dropped));
  EXPECT_TRUE(dropped);
  EXPECT_EQ(text, "Smith 2001");
  // A damaged payload of ours with no text is refused.
  QMimeData bad;
  bad.setData(kRowsMimeType, "LMRW\x01");
  EXPECT_FALSE(DragTo(t, &bad, t.At(7, 0.5), {}));
}

TEST_P(DataTreeTest, InPlaceRenamePostsThroughTheDatasetAndEscapeWritesNothing) {
  Tree t(GetParam());
  std::vector<std::string> posted;
  TDataSetState state = TDataSetState::dsInactive;
  // The hook records the dataset state and the Name value at each post, to show how the rename was
  // written.
  t.ds.BeforePost = [&](TDataSet* ds) {
    state = ds->State();
    posted.push_back(ds->FieldByName("Name")->AsString());
  };
  // EditNode opens an editor on the column named Project for node 7 and returns whether one was
  // opened.
  ASSERT_TRUE(t.tree->EditNode(t.N(7), "Project"));
  // The in-place editor is a child of the viewport and is found without a name.
  auto* editor = t.view()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("Recycle Bin");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  // The post happened in dsEdit, so the rename edited the existing record and did not insert one.
  EXPECT_EQ(state, TDataSetState::dsEdit);
  EXPECT_EQ(posted, (std::vector<std::string>{"Recycle Bin"}));
  EXPECT_EQ(t.tree->Model()->data(t.Index(7)).toString(), "Recycle Bin");

  ASSERT_TRUE(t.tree->EditNode(t.N(2), "Project"));
  editor = t.view()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("Dissertation");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  // Escape posts nothing: the name stays Thesis and the dataset is back in browse state.
  EXPECT_EQ(posted.size(), 1u);
  ASSERT_TRUE(t.ds.Locate("ID", Variant(2), 0));
  EXPECT_EQ(t.ds.FieldByName("Name")->AsString(), "Thesis");
  EXPECT_EQ(t.ds.State(), TDataSetState::dsBrowse);
}

TEST_P(DataTreeTest, ExpandStateFocusAndSelectionSurviveARefreshByKey) {
  Tree t(GetParam());
  t.tree->SetExpanded(t.N(1), true);
  t.tree->SetExpanded(t.N(3), true);
  t.tree->SetFocusedNode(t.N(4));
  // Node 4 is selected first and 2 is added, so the tree's selection holds two nodes in that
  // order.
  t.view()->selectionModel()->select(t.Index(4), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  t.view()->selectionModel()->select(t.Index(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(t.tree->Tree().SelectedCount(), 2);

  // After the full refresh, the current record, focus and expansion must come back by key: 1 and 3
  // stay open and 5 stays closed.
  t.tree->FullRefresh();
  EXPECT_EQ(t.CurrentID(), 4);
  EXPECT_EQ(t.tree->FocusedNode(), t.N(4));
  EXPECT_TRUE(t.view()->isExpanded(t.Index(1)));
  EXPECT_TRUE(t.view()->isExpanded(t.Index(3)));
  EXPECT_FALSE(t.view()->isExpanded(t.Index(5)));

  // A row inserted in front renumbers every node.
  t.ds.First();
  // Node 9 is inserted as a root in front, so every node number shifts.
  t.ds.Insert();
  t.ds.FieldByName("ID")->SetAsInteger(9);
  t.ds.FieldByName("Parent")->SetAsInteger(-1);
  t.ds.Post();
  // Locating 4 again puts the cursor on it. The expansion, current index and selection checks all
  // work by key, so they must hold despite the renumbering.
  ASSERT_TRUE(t.ds.Locate("ID", Variant(4), 0));
  EXPECT_TRUE(t.view()->isExpanded(t.Index(1)));
  EXPECT_TRUE(t.view()->isExpanded(t.Index(3)));
  // The current index can sit on any column, so it is reduced to column 0 before being compared.
  EXPECT_EQ(t.view()->currentIndex().siblingAtColumn(0), t.Index(4));
  EXPECT_TRUE(t.view()->selectionModel()->isSelected(t.Index(4)));
  EXPECT_TRUE(t.view()->selectionModel()->isSelected(t.Index(2)));
  EXPECT_FALSE(t.view()->selectionModel()->isSelected(t.Index(9)));
  std::vector<std::int64_t> keys;
  for (int n : t.tree->Tree().SelectedNodes()) keys.push_back(t.tree->Tree().Key(n));
  // The selected keys come back in the order they were selected, 4 then 2, and 9 is not among
  // them.
  EXPECT_EQ(keys, (std::vector<std::int64_t>{4, 2}));
}

TEST_P(DataTreeTest, HeaderSortsSiblingsUnlessRefusedAndTheLayoutKeepsIt) {
  Tree t(GetParam());
  // Every request except None is accepted, so sorting can be set but not removed by clicking.
  t.tree->Columns().OnSortRequest = [](int, SortState state) { return state != SortState::None; };
  auto topNames = [&] {
    std::vector<std::string> names;
    for (int r = 0; r < t.tree->Model()->rowCount(); ++r)
      names.push_back(t.tree->Model()->index(r, 0).data().toString().toStdString());
    return names;
  };
  EXPECT_EQ(topNames(), (std::vector<std::string>{"Projects", "Notes", "Deleted"}));
  // The signal is emitted directly. The first click sorts the roots ascending by name.
  t.view()->header()->sectionClicked(0);
  EXPECT_EQ(topNames(), (std::vector<std::string>{"Deleted", "Notes", "Projects"}));
  // The second click sorts descending. For these three names that order matches the dataset order.
  t.view()->header()->sectionClicked(0);
  EXPECT_EQ(topNames(), (std::vector<std::string>{"Projects", "Notes", "Deleted"}));
  EXPECT_EQ(t.view()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  t.view()->header()->sectionClicked(0);  // back to none: refused
  // The third click asks for None, which is refused, so column 0 stays Down.
  EXPECT_EQ(t.tree->Columns().At(0).sort, SortState::Down);

  // The layout is saved into an in-memory registry backend, so nothing is written to the system
  // registry.
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  t.view()->header()->resizeSection(1, 90);
  t.tree->SaveLayout(registry, kFolderTreeLayoutKey);
  // Descending order and dataset order coincide here, so the names cannot show whether the reload
  // restored the sort. The sort state of column 0 is checked directly instead.
  t.tree->RemoveSorting();
  EXPECT_EQ(topNames(), (std::vector<std::string>{"Projects", "Notes", "Deleted"}));
  EXPECT_TRUE(t.tree->LoadLayout(registry, kFolderTreeLayoutKey));
  EXPECT_EQ(t.view()->header()->sectionSize(1), 90);
  EXPECT_EQ(topNames(), (std::vector<std::string>{"Projects", "Notes", "Deleted"}));
  EXPECT_EQ(t.tree->Columns().At(0).sort, SortState::Down);
}

TEST_P(DataTreeTest, DragMimeCarriesTheSelectionAndDescendantsAndReadsBack) {
  Tree t(GetParam());
  // With descendants included, the keys list the selected nodes 3 and 5 first, then their
  // descendants 4 and 6. selectedCount still counts only the two selected nodes.
  t.tree->dragWithDescendants = true;
  // The text is built from the key count, four here.
  t.tree->DragText = [](const DragPayload& p) { return std::to_string(p.keys.size()) + " folders"; };
  t.tree->Tree().SetSelected(t.N(3), true);
  t.tree->Tree().SetSelected(t.N(5), true);
  std::unique_ptr<QMimeData> mime(t.tree->MakeDragMime());
  EXPECT_EQ(mime->text(), "4 folders");
  DragPayload back = ReadDragMime(mime.get());
  EXPECT_EQ(back.source, "dxDBTreeList_folder");
  EXPECT_EQ(back.kind, "Folder");
  EXPECT_EQ(back.keys, (std::vector<std::int64_t>{3, 5, 4, 6}));
  EXPECT_EQ(back.selectedCount, 2u);
  // The refused cursor must have an image, not an empty pixmap.
  EXPECT_FALSE(DragCursorShape(DragCursor::Refused).pixmap().isNull());
  // Text alone, for other programs.
  DragPayload text;
  text.text = "{Smith, 2001 #12}";
  text.rtf = "{\\rtf1 x}";
  std::unique_ptr<QMimeData> plain(MakeDragMime(text));
  // A payload with only text and rtf gives just those two formats, with no rows format.
  EXPECT_EQ(plain->formats(), (QStringList{"text/plain", "text/rtf"}));
}

TEST_P(DataTreeTest, CellsShowNodeImagesValueMappedMarksChecksAndStrikeOut) {
  Tree t(GetParam());
  // The icons come from blank pixmaps and are told apart by cacheKey, not by their pixels.
  QIcon red(QPixmap(8, 8)), folder(QPixmap(16, 16));
  t.tree->SetImages({folder});
  // The provider turns the name Red into the red icon and any other name into a null icon.
  t.tree->SetIconProvider([&](const QString& name) { return name == "Red" ? red : QIcon(); });
  GridColumn& project = t.tree->Columns().At(0);
  // The hook strikes out any cell whose text is Deleted, so node 7 gets a strike-out font and
  // other nodes get no font at all.
  project.onCustomDraw = [](const TBookmark&, CellStyle& style) { style.strikeOut = style.text == "Deleted"; };
  GridColumn mark;
  mark.name = "Mark";
  mark.fieldName = "Name";
  mark.kind = ColumnClass::ImageIndex;
  // The column is model column 2. Thesis maps to Red, Notes maps to an empty name (no image), and
  // names not in the map get no image.
  mark.imageOf = {{"Thesis", "Red"}, {"Notes", ""}};
  t.tree->Columns().Add(mark);
  GridColumn hidden;
  hidden.name = "Hidden";
  hidden.fieldName = "Name";
  hidden.kind = ColumnClass::Check;
  // In this check column the name Ideas counts as checked and any other name as unchecked, so node
  // 6 is checked and node 1 is not.
  hidden.check = {"Ideas", "no"};
  t.tree->Columns().Add(hidden);
  t.tree->ApplyColumns();
  t.tree->ExpandAll();
  DbTreeItemModel* m = t.tree->Model();
  // Node images by the image field (Kind 0) in column 0.
  EXPECT_EQ(m->data(t.Index(2), Qt::DecorationRole).value<QIcon>().cacheKey(), folder.cacheKey());
  EXPECT_EQ(m->data(t.Index(2, 2), Qt::DecorationRole).value<QIcon>().cacheKey(), red.cacheKey());
  EXPECT_FALSE(m->data(t.Index(5, 2), Qt::DecorationRole).isValid());  // mapped to no image
  EXPECT_FALSE(m->data(t.Index(1, 2), Qt::DecorationRole).isValid());  // not in the map
  EXPECT_EQ(m->data(t.Index(6, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(m->data(t.Index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(m->data(t.Index(7), Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_FALSE(m->data(t.Index(1), Qt::FontRole).isValid());
  // Unchecking writes the mapped value through the dataset.
  EXPECT_TRUE(m->setData(t.Index(6, 3), Qt::Unchecked, Qt::CheckStateRole));
  ASSERT_TRUE(t.ds.Locate("ID", Variant(6), 0));
  EXPECT_EQ(t.ds.FieldByName("Name")->AsString(), "no");
}

// Each instantiation is named after its backend string.
INSTANTIATE_TEST_SUITE_P(Backends, DataTreeTest, ::testing::ValuesIn(testing::TreeBackends()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace lumora::ui
