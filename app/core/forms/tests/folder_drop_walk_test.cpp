// Records dragged from a module list onto the real folder pane, offscreen,
// on a user database made by the shipped creation script: a drag of two
// rows begun through beginRecordDrag and dropped on a folder's row moves
// both; plain text dropped from another program changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/ui/tree/data_tree.h"
#include "platform/ui/tree/db_tree_item_model.h"
#include "platform/ui/tree/drag_mime.h"

namespace lumora::core {
namespace {

class FolderDropWalkTest : public testing::WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    SetUpWalk(
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Fld_order, Parent_order) "
        "VALUES ('Home', -1, 0, 'References', '', 8, 18);\n"
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Fld_order, Parent_order) "
        "VALUES ('Away', -1, 0, 'References', '', 9, 19)",
        false);
    home_ = Value("select Folder_ID from folder where Folder = 'Home'");
    away_ = Value("select Folder_ID from folder where Folder = 'Away'");
    for (const char* title : {"Tides", "Waves", "Winds"})
      Exec("INSERT INTO bib (Title, Ref_type, Folder_ID, Folder, Deleted) VALUES ('" + std::string(title) +
           "', 'Book', " + home_ + ", 'Home', '')");
  }
  molvex::TMolvexQuery& Walk(molvex::TMolvexQuery& q, const std::string& sql) {
    q.SetDatabaseName(Root() + "/walk/");
    q.SetSQLText(sql);
    return q;
  }
  std::string Value(const std::string& sql) {
    molvex::TMolvexQuery q;
    Walk(q, sql).Open();
    return q.IsEmpty() ? std::string() : q.FieldByNumber(1)->AsString();
  }
  void Exec(const std::string& sql) {
    molvex::TMolvexQuery q;
    Walk(q, sql).ExecSQL();
  }
  QPoint RowCentre(ui::DataTree& tree, const std::string& id) {
    tree.ExpandAll();
    const QModelIndex index = tree.Model()->IndexOfNode(tree.Tree().NodeOfKey(std::stoll(id)));
    tree.View()->scrollTo(index);
    return tree.View()->visualRect(index).center();
  }
  // Enter, move and drop on the tree's viewport; whether the drop was taken.
  bool DropAt(ui::DataTree& tree, QMimeData* mime, QPoint at) {
    QWidget* viewport = tree.View()->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
  }

  std::string home_, away_;
};

TEST_F(FolderDropWalkTest, TwoDraggedRowsMoveAndOutsideTextChangesNothing) {
  ModuleWindowFactory factory(Module(), Services);
  TForm_center form(Services, Module(), factory);
  form.SetArguments({});
  form.FormCreate();
  form.resize(1200, 700);
  form.show();
  ASSERT_TRUE(Module().UserDatabaseOpen());
  ui::DataTree& tree = *form.FolderPane().dxDBTreeList_folder;
  QTest::mouseClick(tree.View()->viewport(), Qt::LeftButton, {}, RowCentre(tree, home_));
  ASSERT_TRUE(form.PanelVisible(FramePanel::Panel_main));

  // The grid's start-drag handler: the hand-over, then the drag with its
  // data (taken here instead of running the drag loop).
  std::unique_ptr<QMimeData> mime;
  form.Controller().StartRecordDrag = [&](const ui::DragPayload& payload) { mime.reset(ui::MakeDragMime(payload)); };
  const std::vector<std::int64_t> ids = {std::stoll(Value("select Ref_ID from bib where Title = 'Tides'")),
                                         std::stoll(Value("select Ref_ID from bib where Title = 'Waves'"))};
  form.Controller().beginRecordDrag(DragModule::References, ids, 0, "dxDBGrid_bib", "Tides; Waves");
  ASSERT_TRUE(mime);
  EXPECT_TRUE(DropAt(tree, mime.get(), RowCentre(tree, away_)));
  EXPECT_EQ(Value("select count(*) from bib where Folder_ID = " + away_ + " and Folder = 'Away'"), "2");
  EXPECT_EQ(Value("select Folder from bib where Title = 'Winds'"), "Home");
  EXPECT_EQ(Module().Query_folder->FieldByName("Folder")->AsString(), "Home") << "back on the list's folder";

  QMimeData text;
  text.setText("Tides; Waves");
  EXPECT_FALSE(DropAt(tree, &text, RowCentre(tree, home_)));
  EXPECT_EQ(Value("select count(*) from bib where Folder_ID = " + away_), "2");
  EXPECT_EQ(Dialogs.Pending(), 0u);

  // Ctrl+Up on "Away" while sorted by name: the notice, no move; then,
  // unsorted, "Away" goes one place up and the top level is numbered again.
  QTest::mouseClick(tree.View()->viewport(), Qt::LeftButton, {}, RowCentre(tree, away_));
  QApplication::setActiveWindow(&form);
  tree.View()->setFocus();
  ASSERT_TRUE(tree.View()->hasFocus());
  tree.Tree().SetSortField("Folder", false);
  const auto order = [&] { return Value("select Parent_order from folder where Folder = 'Away'"); };
  const auto place = [&] { return tree.Tree().Position(tree.Tree().NodeOfKey(std::stoll(away_))); };
  const std::string stored = order();
  Dialogs.Expect(ui::TPromptKind::kMessage, kReorderSortingMessage, ui::TScriptAnswer::Button(ui::mrOk));
  QTest::keyClick(tree.View(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(tree.Tree().SortField().empty());
  EXPECT_EQ(order(), stored);
  const int before = place();
  ASSERT_GT(before, 0);
  QTest::keyClick(tree.View(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(place(), before - 1);
  EXPECT_EQ(order(), "1" + std::to_string(before));
  form.close();
}

}  // namespace
}  // namespace lumora::core
