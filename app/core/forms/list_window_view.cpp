/*
 * Implements the list window shared by the link list and the recycle bin. It shows a bold status
 * line, a grid with an HTML preview below it, and a collapsible tabs pane holding quick search,
 * condition search and a calendar. The widget is the view of a ListWindowFrame built here from the
 * traits and the services gathered from the host. User actions are forwarded to the frame, and the
 * frame calls back into the Set and Apply methods to update the widgets. CreateAndShow must run
 * after construction to build the columns and open the list, and CloseWindow tells the frame once
 * that the window is closing.
 */
#include "app/core/forms/list_window_view.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/core/datamodule/data_module.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/data_link.h"
#include "platform/sys/clock.h"
#include "platform/ui/controls/filter_box.h"
#include "platform/ui/controls/html_view.h"
#include "platform/ui/controls/range_calendar.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

// Any kind other than kLink selects the deleted-records query.
molvex::TMolvexQuery* ListOf(TDataModule1& dm, const ListWindowTraits& traits) {
  return traits.Kind == ListWindowKind::kLink ? dm.Query_link : dm.Query_deleted;
}

}  // namespace

TListWindowForm::TListWindowForm(const ListWindowTraits& traits, const TListWindowHost& host, const char* className,
                                 QWidget* parent)
    : QWidget(parent), traits_(traits), host_(host) {
  setObjectName(className);
  TDataModule1& dm = *host_.DataModule;
  TListWindowServices s;
  s.Ini = &dm.IniSettings();
  s.Paths = host_.Services.Paths;
  s.Dialogs = host_.Services.Dialogs;
  s.List = ListOf(dm, traits);
  // Today is computed on each call from the host's clock, or from the default clock when none is
  // set, and only the day part is returned.
  s.Today = [clock = host_.Services.Clock] {
    std::int32_t day = 0, ms = 0;
    DateTimeToParts((clock ? *clock : sys::DefaultClock()).Date(), day, ms);
    return day;
  };
  // Text search is offered only when the data module's config has a query builder; otherwise
  // s.TextSearch stays empty. dm is captured by reference, so the data module must outlive the
  // frame.
  if (dm.Config().BuildTextSearchQuery) s.TextSearch = [&dm](const std::string& p, const std::string& t, int f) {
    return dm.BuildTextSearchQuery(p, t, f);
  };
  // The frame is made before any widget, so every signal connected below has a frame to forward
  // to.
  frame_ = std::make_unique<ListWindowFrame>(traits, s);
  frame_->SetView(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  Label_statusTop = new QLabel(this);
  Label_statusTop->setObjectName("Label_statusTop");
  Label_statusTop->setTextFormat(Qt::PlainText);
  QFont bold = Label_statusTop->font();
  bold.setBold(true);
  Label_statusTop->setFont(bold);
  layout->addWidget(Label_statusTop);

  Splitter_main = new QSplitter(Qt::Horizontal, this);
  Splitter_main->setObjectName("Splitter_main");
  layout->addWidget(Splitter_main, 1);

  // The list and its preview.
  Panel_left = new QWidget(Splitter_main);
  Panel_left->setObjectName("Panel_left");
  auto* left = new QVBoxLayout(Panel_left);
  left->setContentsMargins(0, 0, 0, 0);
  Splitter_hor = new QSplitter(Qt::Vertical, Panel_left);
  Splitter_hor->setObjectName("Splitter_hor");
  left->addWidget(Splitter_hor);
  Grid = new ui::DataGrid(Splitter_hor);
  Grid->setObjectName(traits.GridName);
  Grid->SetMultiSelect(true);
  // The data source is owned by this window and handed to the grid as a raw pointer. Because of
  // this, the destructor deletes the grid itself rather than leaving it to QWidget, which would
  // delete child widgets only after source_ is gone.
  source_ = std::make_unique<TDataSource>();
  source_->SetDataSet(s.List);
  Grid->SetDataSource(source_.get());
  Panel_left_bot = new QWidget(Splitter_hor);
  Panel_left_bot->setObjectName("Panel_left_bot");
  auto* bottom = new QVBoxLayout(Panel_left_bot);
  bottom->setContentsMargins(0, 0, 0, 0);
  Panel_prevHeader = new QLabel(Panel_left_bot);
  Panel_prevHeader->setObjectName("Panel_prevHeader");
  Panel_prevHeader->setTextFormat(Qt::PlainText);
  Panel_prevHeader->hide();
  bottom->addWidget(Panel_prevHeader);
  Preview = new ui::HtmlView(Panel_left_bot);
  Preview->setObjectName(traits.Kind == ListWindowKind::kLink ? "WPRichText_linkHypLnks" : "WPRichText_deletedHypLnks");
  bottom->addWidget(Preview, 1);
  // Extra height is shared three fifths to the grid and two fifths to the preview.
  Splitter_hor->setStretchFactor(0, 3);
  Splitter_hor->setStretchFactor(1, 2);

  // The tabs pane.
  Panel_right = new QWidget(Splitter_main);
  Panel_right->setObjectName("Panel_right");
  auto* right = new QVBoxLayout(Panel_right);
  right->setContentsMargins(0, 0, 0, 0);
  SpeedButton_expTabClose = new QToolButton(Panel_right);
  SpeedButton_expTabClose->setObjectName("SpeedButton_expTabClose");
  SpeedButton_expTabClose->setCheckable(true);
  SpeedButton_expTabClose->setText(QStringLiteral("\u00bb"));
  right->addWidget(SpeedButton_expTabClose, 0, Qt::AlignLeft);
  PageControl_tabs = new QTabWidget(Panel_right);
  PageControl_tabs->setObjectName("PageControl_tabs");
  // Mouse releases on the tab bar go to eventFilter, which expands the pane whenever the frame
  // reports it collapsed.
  PageControl_tabs->tabBar()->installEventFilter(this);
  right->addWidget(PageControl_tabs, 1);

  auto* searchPage = new QWidget;
  auto* searchLayout = new QHBoxLayout(searchPage);
  ComboBox_fastSrch = new QComboBox(searchPage);
  ComboBox_fastSrch->setObjectName("ComboBox_fastSrch");
  ComboBox_fastSrch->setEditable(true);
  // NoInsert keeps typed text out of the item list, so the history items come only from
  // SetFastSearchBox.
  ComboBox_fastSrch->setInsertPolicy(QComboBox::NoInsert);
  ComboBox_fastSrch->installEventFilter(this);
  // Both the combo box and its line edit are filtered, since the Return key may be delivered to
  // either.
  ComboBox_fastSrch->lineEdit()->installEventFilter(this);
  SpeedButton_fastSrch = new QToolButton(searchPage);
  SpeedButton_fastSrch->setObjectName("SpeedButton_fastSrch");
  SpeedButton_fastSrch->setText(QStringLiteral("Go"));
  searchLayout->addWidget(ComboBox_fastSrch, 1);
  searchLayout->addWidget(SpeedButton_fastSrch);
  auto* searchOuter = new QWidget;
  auto* searchOuterLayout = new QVBoxLayout(searchOuter);
  searchOuterLayout->addWidget(searchPage);
  searchOuterLayout->addStretch(1);
  PageControl_tabs->addTab(searchOuter, QStringLiteral("Search"));

  auto* advanced = new QWidget;
  auto* advancedLayout = new QVBoxLayout(advanced);
  PSCFltBox_coolSrch = new ui::FilterBox(advanced);
  PSCFltBox_coolSrch->setObjectName("PSCFltBox_coolSrch");
  std::vector<ui::TConditionField> fields;
  // The condition box offers each text column of the traits as a string field, plus two date
  // fields: Date_created and the traits' second date field.
  for (const char* column : traits.TextColumns) fields.push_back({column, column, ui::TFieldKind::fkString});
  fields.push_back({"Date_created", "Date_created", ui::TFieldKind::fkDate});
  fields.push_back({traits.SecondDateField, traits.SecondDateField, ui::TFieldKind::fkDate});
  PSCFltBox_coolSrch->SetFields(fields);
  advancedLayout->addWidget(PSCFltBox_coolSrch, 1);
  auto* buttons = new QHBoxLayout;
  Button_addCondition = new QPushButton(QStringLiteral("Add Condition"), advanced);
  Button_deleteCondition = new QPushButton(QStringLiteral("Delete Condition"), advanced);
  Button_startSearching = new QPushButton(QStringLiteral("Start Searching"), advanced);
  Button_addCondition->setObjectName("Button_addCondition");
  Button_deleteCondition->setObjectName("Button_deleteCondition");
  Button_startSearching->setObjectName("Button_startSearching");
  buttons->addWidget(Button_addCondition);
  buttons->addWidget(Button_deleteCondition);
  advancedLayout->addLayout(buttons);
  advancedLayout->addWidget(Button_startSearching);
  PageControl_tabs->addTab(advanced, QStringLiteral("Advanced Search"));

  auto* calendar = new QWidget;
  auto* calendarLayout = new QVBoxLayout(calendar);
  auto* dateBox = new QGroupBox(QStringLiteral("Date field"), calendar);
  auto* dateLayout = new QVBoxLayout(dateBox);
  RadioButton_dateCreated = new QRadioButton(QStringLiteral("Date created"), dateBox);
  RadioButton_dateOther = new QRadioButton(
      traits.Kind == ListWindowKind::kLink ? QStringLiteral("Date modified") : QStringLiteral("Date deleted"), dateBox);
  RadioButton_dateCreated->setObjectName("RadioButton_dateCreated");
  RadioButton_dateOther->setObjectName("RadioButton_dateOther");
  RadioButton_dateCreated->setChecked(true);
  dateLayout->addWidget(RadioButton_dateCreated);
  dateLayout->addWidget(RadioButton_dateOther);
  calendarLayout->addWidget(dateBox);
  Calendar_srch = new ui::RangeCalendar(calendar);
  Calendar_srch->setObjectName("Calendar_srch");
  calendarLayout->addWidget(Calendar_srch);
  calendarLayout->addStretch(1);
  PageControl_tabs->addTab(calendar, QStringLiteral("Calendar"));
  PageControl_tabs->addTab(new QWidget, QStringLiteral("WebHelp"));
  // The tabs pane has stretch 0, so when the window resizes, only the list side grows or shrinks.
  Splitter_main->setStretchFactor(0, 1);
  Splitter_main->setStretchFactor(1, 0);

  // Forwarding.
  connect(SpeedButton_fastSrch, &QToolButton::clicked, this,
          [this] { frame_->FastSearch(ui::FromQ(ComboBox_fastSrch->currentText())); });
  connect(SpeedButton_expTabClose, &QToolButton::clicked, this, [this] { TabsPane(); });
  // The second splitter section is the tabs pane, and its new width is reported to the frame.
  connect(Splitter_main, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = Splitter_main->sizes();
    if (sizes.size() == 2) frame_->TabsPaneResized(sizes[1]);
  });
  connect(Button_addCondition, &QPushButton::clicked, this, [this] { PSCFltBox_coolSrch->AddRow(); });
  connect(Button_deleteCondition, &QPushButton::clicked, this, [this] {
    // The frame decides whether the selected condition row may be removed.
    if (frame_->CanDeleteCondition(PSCFltBox_coolSrch->SelectedRow())) PSCFltBox_coolSrch->RemoveSelectedRow();
  });
  connect(Button_startSearching, &QPushButton::clicked, this, [this] {
    std::string expression;
    // expression() can throw for conditions it cannot turn into an expression; the error is then
    // shown in a dialog and no search runs.
    try {
      expression = PSCFltBox_coolSrch->expression();
    } catch (const std::exception& e) {
      ShowError(e.what());
      return;
    }
    frame_->StartSearching(expression);
  });
  connect(Calendar_srch, &ui::RangeCalendar::selectionFinished, this, [this] {
    const ui::DaySelection& days = Calendar_srch->Selection();
    // An empty selection is ignored; otherwise the first and last selected days form the search
    // range.
    if (days.IsEmpty()) return;
    frame_->CalendarSearch(days.first(), days.last());
  });
  connect(Grid, &ui::DataGrid::RowChanged, this, [this](int) {
    // A row change refreshes the preview only when the frame agrees, and the frame is told whether
    // the grid or its view has focus.
    if (frame_->RowChangeRefreshes(Grid->View()->hasFocus() || Grid->hasFocus())) RefreshPreview();
  });
  Grid->View()->installEventFilter(this);
}

// Grid is set to null first, so eventFilter (which checks Grid) ignores the view's events during
// teardown. The filters are then removed, and the grid is deleted while source_ and frame_ still
// exist.
TListWindowForm::~TListWindowForm() {
  // The grid lets go of the source before it goes; its view sends events
  // to this window's filter while it is taken down.
  ui::DataGrid* grid = Grid;
  Grid = nullptr;
  if (grid) grid->View()->removeEventFilter(this);
  ComboBox_fastSrch->removeEventFilter(this);
  ComboBox_fastSrch->lineEdit()->removeEventFilter(this);
  PageControl_tabs->tabBar()->removeEventFilter(this);
  delete grid;
}

// When no dialogs service is set, the error is not shown at all.
void TListWindowForm::ShowError(const std::string& text) {
  if (host_.Services.Dialogs) host_.Services.Dialogs->MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK);
}

// Columns are built before the frame's FormCreate. The list is retrieved only when its query is
// not already open, so an open query keeps its rows. Any exception is shown both in the status
// line and in a dialog, and the window stays up.
void TListWindowForm::CreateAndShow() {
  BuildColumns();
  try {
    frame_->FormCreate();
    molvex::TMolvexQuery* list = ListOf(*host_.DataModule, traits_);
    if (!list->Active()) frame_->RetrieveAll();
    frame_->FormShow();
  } catch (const std::exception& e) {
    SetStatusTop(e.what());
    ShowError(e.what());
  }
}

// Only Return or Enter in the search box is swallowed (the filter returns true). Grid key presses
// and releases are reported to the frame but still passed on to the grid.
bool TListWindowForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ComboBox_fastSrch || watched == ComboBox_fastSrch->lineEdit())) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter runs the search and goes no further.
      frame_->FastSearch(ui::FromQ(ComboBox_fastSrch->currentText()));
      return true;
    }
  }
  if (Grid && watched == Grid->View()) {
    if (event->type() == QEvent::KeyPress) {
      const Qt::KeyboardModifiers m = static_cast<QKeyEvent*>(event)->modifiers();
      frame_->GridKeyDown(m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
    } else if (event->type() == QEvent::KeyRelease) {
      frame_->GridKeyUp();
    }
  }
  // A click on the tab bar expands the pane only while the frame reports it collapsed.
  if (event->type() == QEvent::MouseButtonRelease && watched == PageControl_tabs->tabBar() &&
      frame_->TabsPane().Collapsed())
    frame_->ExpandTabsPane();
  return QWidget::eventFilter(watched, event);
}

void TListWindowForm::GroupBy() { Grid->SetGroupPanelVisible(!Grid->GroupPanelVisible()); }
void TListWindowForm::FieldChooser() { Grid->ShowColumnChooser(); }
void TListWindowForm::TabsPane() { frame_->ToggleTabsPane(); }

void TListWindowForm::RefreshPreview() {
  // The work is skipped while this window is visible but the preview panel is hidden. A window
  // that is not yet visible still builds the page.
  if (!Panel_left_bot->isVisible() && isVisible()) return;
  try {
    const TPreviewRow row = PreviewRowOf(ListOf(*host_.DataModule, traits_));
    // The preview names its fields as the grid's columns do; a field the
    // grid has no column for gets its name with blanks.
    TPreviewCaptions captions;
    const std::vector<std::string> fields = frame_->PreviewFields();
    for (const std::string& field : fields) {
      std::string upper = field;
      // Captions are keyed by the upper-cased field name; for example "Link_to" is stored under
      // "LINK_TO".
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const int column = Grid->Columns().IndexOfField(field);
      // A matching column whose caption is empty is treated as having no caption, so PlainCaption
      // is used instead.
      captions[upper] = column >= 0 && !Grid->Columns().At(column).caption.empty() ? Grid->Columns().At(column).caption
                                                                                    : PlainCaption(field);
    }
    const std::string page = ShowHypLnks(traits_, *host_.Services.Paths, fields, frame_->HighlightText(), row,
                                         host_.Marker, captions);
    // The page is loaded from the file path ShowHypLnks returns, a placeholder text is removed and
    // the caret moves to the start. Errors go only to the status line here, not to a dialog.
    Preview->clear();
    Preview->LoadFile(page);
    Preview->FindAndRemove("Rich text is not shown");
    Preview->CaretHome();
    FillPreviewHeader();
  } catch (const std::exception& e) {
    SetStatusTop(e.what());
  }
}

void TListWindowForm::SetFrameFont(const std::string& name, int size) {
  QFont f = font();
  if (!name.empty()) f.setFamily(ui::ToQ(name));
  if (size > 0) f.setPointSize(size);
  setFont(f);
}

// Each 25 percent away from 100 is one zoom step. For example, 150 gives 2, 75 gives -1, and 90
// gives 0 because integer division truncates toward zero.
void TListWindowForm::SetPreviewZoom(int percent) { Preview->SetZoomStep((percent - 100) / 25); }
void TListWindowForm::SetStatusTop(const std::string& text) { Label_statusTop->setText(ui::ToQ(text)); }

// closed_ makes any later call return at once, so FormClose runs at most once.
void TListWindowForm::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  try {
    frame_->FormClose();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TListWindowForm::SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) {
  // The frame's history is updated first. Signals are then blocked while the box is refilled, so
  // clearing and adding items fires no change handlers. Index -1 leaves no item selected before
  // the edit text is set.
  frame_->SetHistoryItems(items);
  const QSignalBlocker block(ComboBox_fastSrch);
  ComboBox_fastSrch->clear();
  for (const std::string& item : items) ComboBox_fastSrch->addItem(ui::ToQ(item));
  ComboBox_fastSrch->setCurrentIndex(-1);
  ComboBox_fastSrch->setEditText(ui::ToQ(text));
}

// The day is both marked as the calendar's today and selected.
void TListWindowForm::SetCalendarToday(std::int32_t day) {
  const QDate today = ui::DateOfDayNumber(day);
  Calendar_srch->SetToday(today);
  Calendar_srch->setSelectedDate(today);
}

void TListWindowForm::SetCalendarFirstField(bool first) {
  (first ? RadioButton_dateCreated : RadioButton_dateOther)->setChecked(true);
}

bool TListWindowForm::CalendarFirstField() const { return RadioButton_dateCreated->isChecked(); }

// When the pane is collapsed, the tabs are hidden and the right panel is pinned to exactly
// pane.Width(); when it is open, the width limits are lifted. The splitter gives the pane its
// width and the rest, at least 1, to the list. Before layout, when the splitter has no width yet,
// 800 is assumed; for example, a pane width of 200 gives sizes 600 and 200. The host's frame
// button is shown pressed while the pane is open.
void TListWindowForm::ApplyTabsPane(const ui::PaneWidth& pane) {
  const bool collapsed = pane.Collapsed();
  SpeedButton_expTabClose->setChecked(collapsed);
  SpeedButton_expTabClose->setText(collapsed ? QStringLiteral("\u00ab") : QStringLiteral("\u00bb"));
  PageControl_tabs->setVisible(!collapsed);
  Panel_right->setMinimumWidth(collapsed ? pane.Width() : 0);
  Panel_right->setMaximumWidth(collapsed ? pane.Width() : QWIDGETSIZE_MAX);
  const int total = Splitter_main->width() > 0 ? Splitter_main->width() : 800;
  Splitter_main->setSizes({std::max(total - pane.Width(), 1), pane.Width()});
  if (host_.SetFrameButton) host_.SetFrameButton(TabsPaneButton(), !collapsed);
}

void TListWindowForm::HideWebHelpTab() {
  // Every tab titled WebHelp is hidden rather than removed, so tab indexes stay the same.
  for (int i = 0; i < PageControl_tabs->count(); ++i)
    if (PageControl_tabs->tabText(i) == QStringLiteral("WebHelp")) PageControl_tabs->setTabVisible(i, false);
}

// An out-of-range selected value, such as -1, leaves the view text empty while still keeping the
// names.
void TListWindowForm::SetViewBox(const std::vector<std::string>& names, int selected) {
  viewNames_ = names;
  viewText_ = selected >= 0 && selected < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(selected)]
                                                                          : std::string();
}

void TListWindowForm::LoadGridLayout(const sys::IniFile& view, const std::string& section) {
  Grid->LoadLayout(view, section);
}

void TListWindowForm::SaveGridLayout(sys::IniFile& view, const std::string& section) { Grid->SaveLayout(view, section); }

// The first parameter is ignored; the layout always comes from the traits' LayoutSection.
void TListWindowForm::LoadGridView(const std::string&, const sys::IniFile& view) {
  Grid->LoadLayout(view, traits_.LayoutSection);
}

// Does nothing until the frame reports the window shown. After that, it passes the list word to
// the host's status callback and refreshes the preview.
void TListWindowForm::ListOpened() {
  if (!frame_->WindowShown()) return;
  if (host_.ShowListStatus) host_.ShowListStatus(ListWord());
  RefreshPreview();
}

// The highlight text is set before the search runs, so it is already in place for whatever the
// search shows.
void TListWindowForm::runFastSrch(const std::string& text) {
  frame_->SetHighlightText(text);
  frame_->runFastSrch(text);
}

}  // namespace lumora::core
