/*
 * Builds the "Folder Filters" dialog's widgets and sends every user action to the FolderFilters
 * logic, which drives the view back through the IFolderFilterView methods near the end. The top
 * half lists the filters of Query_fldFilters in a one-column grid. The bottom half is a condition
 * builder whose fields come from Query_folder's field definitions, but only when that query is
 * active. Each handler runs through Run, so an exception reaches the application's handler and
 * never leaves a Qt slot. finished_ makes FormClose run at most once and silences the focus
 * watcher after close or destruction.
 */
#include "app/core/forms/form_fld_filter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/datamodule/data_module.h"
#include "engine/components/molvex_query.h"
#include "platform/data/app_exception.h"
#include "platform/ui/controls/filter_box.h"
#include "platform/ui/controls/filter_dialog.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

// The captions of the folder tree's columns, and of the folder fields it
// has no column for.
std::string FolderFieldCaption(const std::string& field) {
  // Field names with a fixed caption; any other field falls back to its name with underscores
  // turned into spaces, so "Some_field" becomes "Some field".
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"Folder", "Project"},
      {"Fld_search", "Folder Kind"},
      {"Rec_count", "Records Count"},
      {"Created_by", "Created by"},
      {"Last_post", "Date Modified"},
      {"Fld_type", "Folder Type"},
      {"Web_post_hide", "Web Post Hide"},
      {"Modified_by", "Modified by"},
      {"Date_created", "Date Created"},
      {"Fld_mark", "Mark"},
      {"Folder_ID", "Folder ID"},
      {"Fld_sql", "Folder SQL"},
      {"Fld_order", "Order"},
      {"Parent", "Parent Folder ID"},
      {"Parent_order", "Tree Order"},
      {"Fld_type_ID", "Folder Type Number"}};
  // Linear scan with exact, case-sensitive matching, so "folder" finds no entry and takes the
  // underscore fallback.
  for (const auto& [name, caption] : kCaptions)
    if (field == name) return caption;
  std::string plain = field;
  for (char& c : plain)
    if (c == '_') c = ' ';
  return plain;
}

}  // namespace

// Calls f and catches an exception of any type, handing it to HandleApplicationException without
// rethrowing, so a failing handler leaves the dialog open and usable.
template <class F>
void TForm_fld_filter::Run(F&& f) {
  try {
    f();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

TForm_fld_filter::TForm_fld_filter(const ui::Services& services, const TFolderCommandServices& logicServices,
                                   QWidget* parent)
    : ui::TDialogBase(services, "Form_fld_filter", parent),
      logic_(std::make_unique<FolderFilters>(logicServices)) {
  setWindowTitle(kFolderFiltersCaption);
  // logicServices.DataModule must be non-null; it is dereferenced with no check.
  TDataModule1& dm = *logicServices.DataModule;
  auto* column = new QVBoxLayout(this);
  const auto toolButton = [this](QWidget* parent, const char* name, const char* text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };

  // Vertical splitter: the filter list and its buttons on top, the condition builder below, both
  // halves with zero margins.
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter_fldFilter");
  auto* top = new QWidget(splitter);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(0, 0, 0, 0);
  auto* filterBar = new QHBoxLayout;
  SpeedButton_filtAdd = toolButton(top, "SpeedButton_filtAdd", "New filter");
  SpeedButton_filtDel = toolButton(top, "SpeedButton_filtDel", "Delete filter");
  filterBar->addWidget(SpeedButton_filtAdd);
  filterBar->addWidget(SpeedButton_filtDel);
  filterBar->addStretch(1);
  topColumn->addLayout(filterBar);
  dxDBGrid1 = new ui::DataGrid(top);
  dxDBGrid1->setObjectName("dxDBGrid1");
  topColumn->addWidget(dxDBGrid1, 1);

  auto* bottom = new QWidget(splitter);
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  auto* conditionBar = new QHBoxLayout;
  SpeedButton_condAdd = toolButton(bottom, "SpeedButton_condAdd", "Add condition");
  SpeedButton_condDel = toolButton(bottom, "SpeedButton_condDel", "Remove condition");
  SpeedButton_condApply = toolButton(bottom, "SpeedButton_condApply", "Apply conditions");
  for (QToolButton* b : {SpeedButton_condAdd, SpeedButton_condDel, SpeedButton_condApply}) conditionBar->addWidget(b);
  conditionBar->addStretch(1);
  bottomColumn->addLayout(conditionBar);
  PSCFltBox1 = new ui::FilterBox(bottom);
  PSCFltBox1->setObjectName("PSCFltBox1");
  std::vector<ui::TConditionField> fields;
  // If Query_folder is closed, the builder gets an empty field list and offers no fields.
  if (dm.Query_folder->Active()) fields = ui::ConditionFieldsOf(dm.Query_folder->FieldDefs());
  // The field box names the fields as the folder tree's columns do; the
  // statement keeps the field names.
  for (ui::TConditionField& field : fields) field.Label = FolderFieldCaption(field.Name);
  // Sorted by the shown caption rather than the field name, so "Created by" comes before "Date
  // Created" even though "Date_created" is the earlier name.
  std::sort(fields.begin(), fields.end(),
            [](const ui::TConditionField& a, const ui::TConditionField& b) { return a.Label < b.Label; });
  PSCFltBox1->SetFields(std::move(fields));
  PSCFltBox1->Model().SetOptions(FolderFilterOptions());
  // The typed-date rules and the display format are built from the same settings, so dates are
  // written and read in one layout.
  PSCFltBox1->Model().SetTypedDates(FolderFilterDates(sys::FormatSettings()));
  PSCFltBox1->SetDateFormat(FolderFilterDates(sys::FormatSettings()));
  PSCFltBox1->Model().SetHead(kFilterBoxHead);
  PSCFltBox1->Model().SetTail(kFilterBoxTail);
  bottomColumn->addWidget(PSCFltBox1, 1);
  column->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_close = new QPushButton("&Close", this);
  Button_close->setObjectName("Button_close");
  Button_help = new QPushButton("&Help", this);
  Button_help->setObjectName("Button_help");
  buttons->addWidget(Button_close);
  buttons->addWidget(Button_help);
  column->addLayout(buttons);

  // The view is attached before FormCreate, so the logic can call back into the dialog while it
  // starts.
  logic_->SetView(this);
  loading_ = true;
  // FormCreate runs before the grid is bound to Query_fldFilters; if it throws, the error is
  // reported and construction still goes on.
  Run([&] { logic_->FormCreate(); });
  DataSource_fldFilters.SetDataSet(dm.Query_fldFilters);
  dxDBGrid1->SetDataSource(&DataSource_fldFilters);
  ui::GridColumn name;
  name.name = "Filter Name";
  name.fieldName = "Filter_name";
  name.caption = "Filter Name";
  name.width = 220;
  // One column, "Filter Name", 220 pixels wide over Filter_name; ApplyColumns must follow Add for
  // the column to appear.
  dxDBGrid1->Columns().Add(name);
  dxDBGrid1->ApplyColumns();
  loading_ = false;

  // The handler is connected only after loading_ is cleared; while loading_ is true no row change
  // reaches dxDBGrid1ChangeNode.
  connect(dxDBGrid1, &ui::DataGrid::RowChanged, this, [this](int) {
    if (!loading_) Run([&] { logic_->dxDBGrid1ChangeNode(); });
  });
  // Insert adds a filter. Ctrl+Delete deletes only after OK in the confirmation box, and a plain
  // Delete does nothing here.
  connect(dxDBGrid1, &ui::DataGrid::KeyPressed, this, [this](int key, Qt::KeyboardModifiers modifiers) {
    Run([&] {
      if (key == Qt::Key_Insert) logic_->SpeedButton_filtAddClick();
      if (key == Qt::Key_Delete && (modifiers & Qt::ControlModifier) &&
          this->services().Dialogs->MessageDlg("Delete record?", ui::TMsgDlgType::mtConfirmation, ui::mbOKCancel) ==
              ui::mrOk)
        logic_->SpeedButton_filtDelClick();
    });
  });
  connect(SpeedButton_filtAdd, &QToolButton::clicked, this, [this] { Run([&] { logic_->SpeedButton_filtAddClick(); }); });
  connect(SpeedButton_filtDel, &QToolButton::clicked, this, [this] { Run([&] { logic_->SpeedButton_filtDelClick(); }); });
  connect(SpeedButton_condAdd, &QToolButton::clicked, this, [this] { Run([&] { logic_->SpeedButton_condAddClick(); }); });
  connect(SpeedButton_condDel, &QToolButton::clicked, this, [this] { Run([&] { logic_->SpeedButton_condDelClick(); }); });
  connect(SpeedButton_condApply, &QToolButton::clicked, this,
          [this] { Run([&] { logic_->SpeedButton_condApplyClick(); }); });
  connect(Button_close, &QPushButton::clicked, this, [this] { Run([&] { logic_->Button_closeClick(); }); });
  // Leaving the builder stores its conditions.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (finished_ || !old || !PSCFltBox1->isAncestorOf(old)) return;
    if (now && (now == PSCFltBox1 || PSCFltBox1->isAncestorOf(now))) return;
    Run([&] { logic_->PSCFltBox1Exit(); });
  });
  // 460 by 480, then centred on the primary screen's available area; with no primary screen the
  // position is left as it is.
  resize(460, 480);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Members are destroyed before the QWidget base deletes the children, so without this delete the
// grid would outlive DataSource_fldFilters, which it points to.
TForm_fld_filter::~TForm_fld_filter() {
  // Focus moves while the widgets go: no handler runs on a half-gone form.
  disconnect(focusWatch_);
  finished_ = true;
  delete dxDBGrid1;
  dxDBGrid1 = nullptr;
}

// QDialog::done first hides the dialog and ends ShowModal, then FormClose runs once. A second
// done, such as a Close call made from FormClose, returns early.
void TForm_fld_filter::done(int result) {
  QDialog::done(result);
  if (finished_) return;
  finished_ = true;
  Run([&] { logic_->FormClose(); });
}

std::string TForm_fld_filter::ConditionText() const { return PSCFltBox1->expression(); }

void TForm_fld_filter::SetConditionText(const std::string& text) { PSCFltBox1->setExpression(text); }

// Counts the builder's rows, not the filters in the grid.
int TForm_fld_filter::ConditionCount() const { return PSCFltBox1->RowCount(); }

void TForm_fld_filter::AddCondition() { PSCFltBox1->AddRow(); }

bool TForm_fld_filter::RemoveSelectedCondition() { return PSCFltBox1->RemoveSelectedRow(); }

void TForm_fld_filter::Close() { done(QDialog::Accepted); }

// The dialog lives on the stack: ShowModal blocks until it closes, and on return the destructor
// runs after done has already called FormClose.
void ShowFolderFilters(const ui::Services& services, const TFolderCommandServices& logicServices, QWidget* parent) {
  TForm_fld_filter dialog(services, logicServices, parent);
  dialog.ShowModal();
}

}  // namespace lumora::core
