// The inspector's row tree: drag zones, visibility and focus order, layouts
// and posting rows over two datasets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/inspector/field_binding.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/inspector/inspector_layout.h"
#include "platform/ui/model/inspector/inspector_rows.h"

namespace lumora::ui {
namespace {

// The name doubles as the caption, and no data source is set.
InspectorRow Named(const std::string& name, bool category = false) {
  InspectorRow row;
  row.name = name;
  row.caption = name;
  row.category = category;
  return row;
}

// General (Title, Year), Notes (Abstract), Mark.
struct Tree {
  // Add returns the row's id, and the second argument is the parent's id. MarkDesigned keeps this
  // arrangement for ResetToDesigned and for rows a loaded layout leaves out.
  Tree() {
    general = rows.Add(Named("General", true));
    title = rows.Add(Named("Title"), general);
    year = rows.Add(Named("Year"), general);
    notes = rows.Add(Named("Notes", true));
    abstract = rows.Add(Named("Abstract"), notes);
    mark = rows.Add(Named("Mark"));
    rows.MarkDesigned();
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    // One dot per level of depth, so "..Year" is a grandchild.
    for (int id : rows.VisibleRows()) out.push_back(std::string(rows.Depth(id), '.') + rows.Row(id).name);
    return out;
  }
  InspectorRows rows;
  int general, title, year, notes, abstract, mark;
};

using Names = std::vector<std::string>;

TEST(InspectorRows, DraggedRowLandsByZoneAndNeverIntoItsOwnSubtree) {
  Tree t;
  // Before puts Mark into General ahead of Title; After on Notes puts it at top level after Notes'
  // whole subtree.
  EXPECT_TRUE(t.rows.Move(t.mark, t.title, RowDropZone::Before));
  EXPECT_EQ(t.Shown(), (Names{"General", ".Mark", ".Title", ".Year", "Notes", ".Abstract"}));
  EXPECT_TRUE(t.rows.Move(t.mark, t.notes, RowDropZone::After));
  EXPECT_EQ(t.Shown(), (Names{"General", ".Title", ".Year", "Notes", ".Abstract", "Mark"}));
  // Child makes Year a child of Abstract, two levels deep.
  EXPECT_TRUE(t.rows.Move(t.year, t.abstract, RowDropZone::Child));
  EXPECT_EQ(t.Shown(), (Names{"General", ".Title", "Notes", ".Abstract", "..Year", "Mark"}));
  // Notes cannot go under Year, which is now its own descendant, nor onto itself; both refuse and
  // leave the tree as it was.
  EXPECT_FALSE(t.rows.Move(t.notes, t.year, RowDropZone::Child));
  EXPECT_FALSE(t.rows.Move(t.notes, t.notes, RowDropZone::Before));
  EXPECT_EQ(t.Shown(), (Names{"General", ".Title", "Notes", ".Abstract", "..Year", "Mark"}));
}

TEST(InspectorRows, HiddenAndCollapsedRowsLeaveTheViewAndTheTabOrder) {
  Tree t;
  // Abstract leaves the view because Notes is collapsed, but HiddenRows lists only Year, whose
  // visible flag is off.
  t.rows.Row(t.year).visible = false;
  t.rows.Row(t.notes).collapsed = true;
  EXPECT_EQ(t.Shown(), (Names{"General", ".Title", "Notes", "Mark"}));
  EXPECT_EQ(t.rows.HiddenRows(), (std::vector<int>{t.year}));
  // Tab order passes over categories and over hidden or collapsed rows, wraps at the end, and from
  // -1 starts at the first focusable row.
  EXPECT_EQ(t.rows.NextFocus(t.title, false), t.mark) << "categories are skipped";
  EXPECT_EQ(t.rows.NextFocus(t.mark, false), t.title) << "wraps round";
  EXPECT_EQ(t.rows.NextFocus(t.title, true), t.mark);
  EXPECT_EQ(t.rows.NextFocus(-1, false), t.title);
}

TEST(InspectorRows, LayoutRoundTripsAndGarbledTextGivesTheDesignedRows) {
  Tree t;
  t.rows.Move(t.mark, t.general, RowDropZone::Child);
  t.rows.Row(t.abstract).visible = false;
  t.rows.Row(t.general).collapsed = true;
  t.rows.captionWidth = 170;
  // The saved text holds row order, parents, visibility, collapse state and caption width, and
  // loading it into a fresh tree saves back the same text.
  std::string saved = t.rows.SaveLayout();

  Tree u;
  ASSERT_TRUE(u.rows.LoadLayout(saved));
  EXPECT_EQ(u.rows.SaveLayout(), saved);
  EXPECT_EQ(u.rows.captionWidth, 170);
  EXPECT_EQ(u.rows.Parent(u.mark), u.general);
  EXPECT_EQ(u.rows.HiddenRows(), (std::vector<int>{u.abstract}));

  // Each text is bad in one respect: empty, unknown version, no CaptionWidth, a non-numeric width,
  // a row whose parent comes after it, a repeated row, a flag of 2, an unrecognised line.
  const Names garbled = {"",
                         "LumoraInspectorLayout 9\nCaptionWidth=1\n",
                         "LumoraInspectorLayout 1\nRow=Title\t\t1\t0\n",
                         "LumoraInspectorLayout 1\nCaptionWidth=x\n",
                         "LumoraInspectorLayout 1\nCaptionWidth=5\nRow=Title\tNotes\t1\t0\nRow=Notes\t\t1\t0\n",
                         "LumoraInspectorLayout 1\nCaptionWidth=5\nRow=Title\t\t1\t0\nRow=Title\t\t1\t0\n",
                         "LumoraInspectorLayout 1\nCaptionWidth=5\nRow=Title\t\t2\t0\n",
                         "LumoraInspectorLayout 1\nCaptionWidth=5\nbanana\n"};
  for (const std::string& text : garbled) {
    Tree v;
    // The move makes the tree differ from the designed one, so the comparison shows
    // ResetToDesigned undoes it after the refused load.
    v.rows.Move(v.mark, v.title, RowDropZone::Before);
    EXPECT_FALSE(v.rows.LoadLayout(text)) << text;
    v.rows.ResetToDesigned();
    EXPECT_EQ(v.Shown(), Tree().Shown());
  }

  // An older layout without a row keeps it at its designed parent's end;
  // a row that no longer exists is skipped.
  Tree w;
  // Title and Mark are not in this layout, so Title lands at the end of General after Year and
  // Mark at the end of the top level; Abstract keeps its designed parent, and Gone is skipped.
  ASSERT_TRUE(w.rows.LoadLayout("LumoraInspectorLayout 1\nCaptionWidth=90\nRow=Notes\t\t1\t0\nRow=Gone\t\t1\t0\n"
                                "Row=General\t\t1\t0\nRow=Year\tGeneral\t1\t0\n"));
  EXPECT_EQ(w.Shown(), (Names{"Notes", ".Abstract", "General", ".Year", ".Title", "Mark"}));
}

TEST(InspectorRows, LayoutSurvivesTheRegistryAndAnIniSection) {
  // An in-memory backend, so the test touches no real registry.
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  Tree t;
  // Before anything is saved the load reports Missing and changes nothing.
  EXPECT_EQ(LoadInspectorLayout(t.rows, registry, kBibPrevInspectorKey), InspectorLayoutLoad::Missing);
  t.rows.Move(t.year, t.notes, RowDropZone::Child);
  t.rows.Row(t.title).visible = false;
  t.rows.Row(t.notes).collapsed = true;
  t.rows.captionWidth = 211;
  SaveInspectorLayout(t.rows, registry, kBibPrevInspectorKey);
  sys::IniFile ini = sys::IniFile::FromText("");
  SaveInspectorLayout(t.rows, ini, "inspector");

  Tree fromRegistry, fromIni;
  EXPECT_EQ(LoadInspectorLayout(fromRegistry.rows, registry, kBibPrevInspectorKey), InspectorLayoutLoad::Loaded);
  EXPECT_EQ(LoadInspectorLayout(fromIni.rows, ini, "inspector"), InspectorLayoutLoad::Loaded);
  for (Tree* u : {&fromRegistry, &fromIni}) {
    EXPECT_EQ(u->rows.SaveLayout(), t.rows.SaveLayout());
    EXPECT_EQ(u->rows.captionWidth, 211);
    EXPECT_EQ(u->rows.Parent(u->year), u->notes);
    EXPECT_EQ(u->rows.HiddenRows(), (std::vector<int>{u->title}));
  }
  // Each inspector reads its own key, so the other key is still Missing.
  EXPECT_EQ(LoadInspectorLayout(fromIni.rows, registry, kBibEditInspectorKey), InspectorLayoutLoad::Missing)
      << "the other inspector's key is its own";

  // A garbled value gives the designed rows, not the ones before.
  ASSERT_TRUE(registry.OpenKey(kBibPrevInspectorKey, false));
  // Overwrites the stored value with a broken row; the load is Rejected and the tree comes back as
  // designed, not as moved before.
  registry.WriteString(kInspectorLayoutValue, "LumoraInspectorLayout 1\nRow=\t\t\t");
  registry.CloseKey();
  Tree v;
  v.rows.Move(v.mark, v.title, RowDropZone::Before);
  EXPECT_EQ(LoadInspectorLayout(v.rows, registry, kBibPrevInspectorKey), InspectorLayoutLoad::Rejected);
  EXPECT_EQ(v.Shown(), Tree().Shown());
}

TEST(InspectorRows, RowsOverTwoDatasetsPostEachOnceAndEscapeCancels) {
  TMemDataSet refs, notes;
  refs.FieldDefs().Add("Title", TFieldType::ftString, 20);
  notes.FieldDefs().Add("Text", TFieldType::ftString, 20);
  for (TMemDataSet* ds : {&refs, &notes}) {
    ds->Open();
    ds->Append();
    ds->Fields()[0]->SetAsString("old");
    ds->Post();
  }
  TDataSource refSource, noteSource;
  refSource.SetDataSet(&refs);
  noteSource.SetDataSet(&notes);
  InspectorRows rows;
  InspectorRow a = Named("Title");
  a.source = &refSource;
  a.fieldName = "Title";
  InspectorRow b = Named("Text");
  b.source = &noteSource;
  b.fieldName = "Text";
  rows.Add(a);
  rows.Add(b);
  // A second row on the same dataset must not make PostAll post it twice.
  rows.Add(a);  // a second row on the same dataset posts it once

  // The edits go in through bindings; PostAll and CancelAll act on the datasets the rows point at.
  FieldBinding title(&refSource, "Title"), text(&noteSource, "Text");
  title.Write("new title");
  text.Write("new text");
  // An empty list means every dataset posted.
  EXPECT_TRUE(rows.PostAll().empty());
  EXPECT_EQ(refs.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(refs.Fields()[0]->AsString(), "new title");
  EXPECT_EQ(notes.Fields()[0]->AsString(), "new text");

  title.Write("dropped");
  text.Write("dropped");
  rows.CancelAll();
  EXPECT_EQ(refs.Fields()[0]->AsString(), "new title");
  EXPECT_EQ(notes.Fields()[0]->AsString(), "new text");

  // A failing post is reported and the other dataset still posts.
  refs.BeforePost = [](TDataSet*) { throw std::runtime_error("Title is required"); };
  title.Write("x");
  text.Write("posted");
  EXPECT_EQ(rows.PostAll(), (std::vector<std::string>{"Title is required"}));
  EXPECT_EQ(notes.Fields()[0]->AsString(), "posted");
  // Clears the hook and cancels, so refs is not left in edit state when the test ends.
  refs.BeforePost = nullptr;
  refs.Cancel();
}

}  // namespace
}  // namespace lumora::ui
