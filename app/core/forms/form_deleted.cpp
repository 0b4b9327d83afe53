/*
 * The list window of deleted records, built on TListWindowForm over the data module's
 * Query_deleted. It fills a read-only grid, shows a header line for the current row, and places
 * the preview panel at the bottom, at the right or hidden. The placement state lives in
 * placement_: ApplyStoredPlacement reads it from the ini at construction, the preview actions
 * change it, ApplyPlacement pushes it to the splitters and frame buttons, and CloseWindow writes
 * it back once. Restore, delete and empty go to a RecycleBinController when the host can supply
 * one. This window serves as its view, routing busy cursor and progress to the host's Busy
 * service.
 */
#include "app/core/forms/form_deleted.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>

#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_link.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/dataset_table_model.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

constexpr const char* kShowKey = "form_deleted preview show";
constexpr const char* kHeaderKey = "form_deleted preview header";
// Each record kind name maps to an image of the same name in the Rec_type column.
const char* const kDeletedKindImages[11] = {"Reference", "Note", "Task",     "Chart", "Web", "Folder",
                                            "Library",   "Category", "Attachment", "Link", "Text"};

}  // namespace

TForm_deleted::TForm_deleted(const TListWindowHost& host, QWidget* parent)
    : TListWindowForm(DeletedWindowTraits(), host, "TForm_deleted", parent) {
  setWindowTitle(QStringLiteral("Deleted"));
  // The host's accessors are optional; a missing one yields null here and blocks creation of the
  // recycle controller.
  RecordRules* rules = host_.Rules ? host_.Rules() : nullptr;
  RecycleStore* recycle = host_.Recycle ? host_.Recycle() : nullptr;
  // Without rules, recycle store or dialog service, bin_ stays null, so Restore, Delete Selected
  // and Empty do nothing.
  if (rules && recycle && host_.Services.Dialogs)
    bin_ = std::make_unique<RecycleBinController>(*host_.DataModule, *rules, *recycle, *host_.Services.Dialogs, *this,
                                                  *this);
  Panel_prevHeader->show();
  // A failure while reading the stored placement is shown in the top status line, and the window
  // is still created.
  try {
    ApplyStoredPlacement();
  } catch (const std::exception& e) {
    SetStatusTop(e.what());
  }
}

TForm_deleted::~TForm_deleted() = default;

void TForm_deleted::BuildColumns() {
  ui::ColumnSet& columns = Grid->Columns();
  columns.Clear();
  columns.keyField = "Deleted_ID";
  // Every column is read-only. Only an image column gets a kind, a fixed width of 70 and the
  // kind-to-image map.
  const auto add = [&](const char* field, const char* caption, bool image) {
    ui::GridColumn c;
    c.name = std::string("dxDBGrid_deleted") + field;
    c.fieldName = field;
    c.caption = caption;
    c.readOnly = true;
    if (image) {
      c.kind = ui::ColumnClass::ImageIndex;
      c.width = 70;
      for (const char* kind : kDeletedKindImages) c.imageOf[kind] = kind;
    }
    columns.Add(c);
  };
  add("Created_by", "Created By", false);
  add("Deleted_by", "Deleted By", false);
  add("Date_created", "Date Created", false);
  add("Rec_type", "Record Type", true);
  add("Rec_subject", "Subject", false);
  add("Rec_folder", "Folder", false);
  add("Date_deleted", "Date Deleted", false);
  // Runs after all seven columns are added, so the default set covers every one of them.
  columns.MarkDefaults();
  // Icons for the Rec_type values are looked up by name through LinkKindIcon.
  Grid->Model()->IconFor = [](const QString& name) { return LinkKindIcon(name); };
  Grid->ApplyColumns();
}

// Fills the header from the current row of Query_deleted, or clears it when the query is closed or
// has no rows.
void TForm_deleted::FillPreviewHeader() {
  TDataSet* list = host_.DataModule->Query_deleted;
  if (!list->Active() || list->IsEmpty()) {
    Panel_prevHeader->clear();
    return;
  }
  const auto text = [list](const char* f) { return list->FieldByName(f)->AsString(); };
  // Three spaces separate type, folder and deletion date, and five come before Deleted_by.
  Panel_prevHeader->setText(ui::ToQ(text("Rec_type") + "   " + text("Rec_folder") + "   " + text("Date_deleted") +
                                    "     " + text("Deleted_by")));
}

void TForm_deleted::ApplyStoredPlacement() {
  Settings& ini = host_.DataModule->IniSettings();
  // The stored value defaults to "bottom". A value that PreviewAlignOf does not recognize leaves
  // placement_ unchanged.
  const std::string show = ini.readOrInsert(kShowKey, "bottom");
  if (const auto align = PreviewAlignOf(show)) {
    switch (*align) {
      // Before layout Panel_left can have zero height, and then 400 is used instead.
      case TPreviewAlign::Bottom: placement_.Bottom(Panel_left->height() > 0 ? Panel_left->height() : 400); break;
      case TPreviewAlign::Right: placement_.Right(width(), Panel_right->width(), Splitter_main->handleWidth()); break;
      case TPreviewAlign::Hidden: placement_.Hide(); break;
    }
  }
  // Any stored value other than "yes" hides the header.
  placement_.HeaderVisible = ini.readOrInsert(kHeaderKey, "yes") == "yes";
  ApplyPlacement();
}

void TForm_deleted::ApplyPlacement() {
  Panel_prevHeader->setVisible(placement_.HeaderVisible);
  const bool hidden = placement_.Align == TPreviewAlign::Hidden;
  Panel_left_bot->setVisible(!hidden);
  if (!hidden) {
    const bool bottom = placement_.Align == TPreviewAlign::Bottom;
    Splitter_hor->setOrientation(bottom ? Qt::Vertical : Qt::Horizontal);
    // The splitter may not be laid out yet, so 600 stands in for a zero size. For example, a
    // bottom preview of 200 gives sizes {400, 200}; a preview of 700 gives {1, 700}, since
    // std::max keeps the grid at least 1 pixel.
    const int total = bottom ? Splitter_hor->height() : Splitter_hor->width();
    const int whole = total > 0 ? total : 600;
    if (bottom)
      Splitter_hor->setSizes({std::max(whole - placement_.PreviewHeight, 1), placement_.PreviewHeight});
    else
      Splitter_hor->setSizes({placement_.GridWidth, std::max(whole - placement_.GridWidth, 1)});
  }
  // Updates the three preview buttons on the frame so that the one matching the current alignment
  // shows as down.
  if (host_.SetFrameButton) {
    host_.SetFrameButton("dxBarButton_prevBottom", placement_.Align == TPreviewAlign::Bottom);
    host_.SetFrameButton("dxBarButton_prevRight", placement_.Align == TPreviewAlign::Right);
    host_.SetFrameButton("dxBarButton_prevHide", hidden);
  }
}

void TForm_deleted::Action_prevBottomExecute() {
  // Before the move, the current splitter sizes are saved: the preview height when already at the
  // bottom, the grid width when at the right.
  if (placement_.Align == TPreviewAlign::Bottom) {
    const QList<int> sizes = Splitter_hor->sizes();
    if (sizes.size() == 2) placement_.RememberedHeight = sizes[1];
  }
  if (placement_.Align == TPreviewAlign::Right) {
    const QList<int> sizes = Splitter_hor->sizes();
    if (sizes.size() == 2) placement_.GridWidth = sizes[0];
  }
  placement_.Bottom(Panel_left->height());
  ApplyPlacement();
  RefreshPreview();
}

void TForm_deleted::Action_prevRightExecute() {
  // Leaving the bottom layout saves the preview's current height into PreviewHeight, which
  // ApplyPlacement uses for the bottom split.
  if (placement_.Align == TPreviewAlign::Bottom) {
    const QList<int> sizes = Splitter_hor->sizes();
    if (sizes.size() == 2) placement_.PreviewHeight = sizes[1];
  }
  placement_.Right(Splitter_main->width(), Panel_right->width(), Splitter_main->handleWidth());
  ApplyPlacement();
  RefreshPreview();
}

void TForm_deleted::Action_prevHideExecute() {
  placement_.Hide();
  ApplyPlacement();
}

void TForm_deleted::Action_prevHeaderExecute() {
  placement_.ToggleHeader();
  ApplyPlacement();
}

void TForm_deleted::Action_restoreExecute() {
  if (bin_) bin_->Restore();
}
void TForm_deleted::Action_delSelectedExecute() {
  if (bin_) bin_->DeleteSelected();
}
void TForm_deleted::Action_emptyExecute() {
  if (bin_) bin_->EmptyBin();
}

void TForm_deleted::CloseWindow() {
  // Writes the settings only on the first close. A failed write is shown to the user, but the base
  // CloseWindow still runs.
  if (!closed_) {
    Settings& ini = host_.DataModule->IniSettings();
    try {
      ini.updateIfPresent(kShowKey, placement_.ShowSetting());
      ini.updateIfPresent(kHeaderKey, placement_.HeaderVisible ? "yes" : "no");
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  TListWindowForm::CloseWindow();
}

std::vector<TBookmark> TForm_deleted::SelectedBookmarks() {
  std::vector<TBookmark> marks;
  // One bookmark is collected per selected row, in the grid's selection order.
  for (int i = 0; i < Grid->SelectedCount(); ++i) marks.push_back(Grid->SelectedBookmark(i));
  return marks;
}

void TForm_deleted::SelectAllRows() { Grid->SelectAll(); }
int TForm_deleted::FocusedRow() { return Grid->FocusedRow(); }

// The selection is cleared first, so afterwards only the given row is selected and focused.
void TForm_deleted::SelectOnly(int row) {
  Grid->ClearSelection();
  Grid->SetFocusedRow(row);
  Grid->Rows().Select(row);
}

void TForm_deleted::SetControlsEnabled(bool enabled) {
  Grid->setEnabled(enabled);
  PageControl_tabs->setEnabled(enabled);
}

void TForm_deleted::ListReopened() { ListOpened(); }

bool TForm_deleted::WindowExists(const std::string& windowName) {
  return host_.Services.Forms != nullptr && host_.Services.Forms->Contains(windowName);
}

void TForm_deleted::goToMod(GoItem item) {
  if (host_.GoToModule) host_.GoToModule(item);
}

// Each busy=true pushes a cursor and each busy=false pops one, so calls must come in pairs.
// Without a Busy service nothing happens.
void TForm_deleted::SetBusy(bool busy) {
  if (!host_.Services.Busy) return;
  if (busy)
    host_.Services.Busy->PushCursor(ui::TCursorKind::crHourGlass);
  else
    host_.Services.Busy->PopCursor();
}

// The position is reset to 0 before the bar appears, so a new run never starts from an old value.
void TForm_deleted::ShowProgress(int maximum) {
  if (!host_.Services.Busy) return;
  host_.Services.Busy->SetProgressMax(maximum);
  host_.Services.Busy->SetProgressPosition(0);
  host_.Services.Busy->SetProgressVisible(true);
}

void TForm_deleted::SetProgress(int position) {
  if (host_.Services.Busy) host_.Services.Busy->SetProgressPosition(position);
}

void TForm_deleted::HideProgress() {
  if (host_.Services.Busy) host_.Services.Busy->SetProgressVisible(false);
}

// The folder query belongs to the host; without that callback nothing is reopened.
void TForm_deleted::ReopenFolderQuery() {
  if (host_.ReopenFolderQuery) host_.ReopenFolderQuery();
}

}  // namespace lumora::core
