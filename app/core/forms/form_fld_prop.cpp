/*
 * Builds the "Project Properties" dialog, whose data controls all edit the current row of the
 * given data source, and forwards clicks and key presses through Run to the FolderProperties logic
 * it owns. The logic shapes the view back through the IFolderPropertiesView setters near the end.
 * The mark check box is not data-bound: markLink_, a binding on Fld_mark, keeps the box and the
 * field in step in both directions. done runs FormClose once and schedules deleteLater, so the
 * dialog and its logic are freed after control returns to the event loop.
 */
#include "app/core/forms/form_fld_prop.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/core/folders/folder_commands.h"
#include "platform/data/app_exception.h"
#include "platform/data/fields/field.h"
#include "platform/ui/dbcontrols/db_check_box.h"
#include "platform/ui/dbcontrols/db_edit.h"
#include "platform/ui/dbcontrols/db_image_combo.h"
#include "platform/ui/dbcontrols/db_label.h"
#include "platform/ui/dbcontrols/db_memo.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

// The mark values that tick the mark box.
bool Marked(const std::string& mark) {
  // True only for a single character among these eight colour letters; "F", an empty value or
  // anything longer counts as unmarked, so "B" ticks the box and "F" does not.
  return mark.size() == 1 && std::string("RWSYGCBM").find(mark[0]) != std::string::npos;
}

}  // namespace

template <class F>
void TForm_fld_prop::Run(F&& f) {
  try {
    f();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// Build runs before SetView, so the handlers it connects can only reach the logic after the view
// is attached.
TForm_fld_prop::TForm_fld_prop(const ui::Services& services, TDataSource& folderSource,
                               std::unique_ptr<FolderProperties> logic, QWidget* parent)
    : ui::TDialogBase(services, "Form_fld_prop", parent), logic_(std::move(logic)) {
  setWindowTitle(kFolderPropertiesCaption);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  Build(folderSource);
  logic_->SetView(this);
  // Centred on the main window.
  if (parent) {
    adjustSize();
    move(parent->geometry().center() - rect().center());
  }
}

// markLink_'s OnChange calls RefreshMark, which touches the mark check box, so the binding is cut
// before the widgets and logic_ are destroyed.
TForm_fld_prop::~TForm_fld_prop() {
  // The controls let go of the data source before the logic goes.
  markLink_.SetDataSource(nullptr);
}

void TForm_fld_prop::Build(TDataSource& source) {
  auto* column = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl_fldProp");
  column->addWidget(PageControl, 1);

  // --- " General " -------------------------------------------------------------------
  auto* general = new QWidget;
  general->setObjectName("TabSheet_general");
  auto* form = new QFormLayout(general);
  dxDBEdit_Fld_name = new ui::DbEdit(general);
  dxDBEdit_Fld_name->setObjectName("dxDBEdit_Fld_name");
  dxDBEdit_Fld_name->SetDataSource(&source);
  dxDBEdit_Fld_name->SetDataField("Folder");
  // Return sends "\r" to the name key handler, just as a typed Enter key would.
  connect(dxDBEdit_Fld_name, &QLineEdit::returnPressed, this,
          [this] { Run([&] { logic_->dxDBEdit_Fld_nameKeyPress("\r"); }); });
  form->addRow("Name: ", dxDBEdit_Fld_name);

  dxDBImageEdit_Fld_type = new ui::DbImageCombo(general);
  dxDBImageEdit_Fld_type->setObjectName("dxDBImageEdit_Fld_type");
  dxDBImageEdit_Fld_type->setMaxVisibleItems(8);
  std::vector<ui::ImageItem> types;
  // One entry per type from NewFolderTypes, each using the type name as both value and caption.
  for (const std::string& type : NewFolderTypes()) types.push_back({type, type, -1});
  dxDBImageEdit_Fld_type->SetItems(types);
  dxDBImageEdit_Fld_type->SetDataSource(&source);
  dxDBImageEdit_Fld_type->SetDataField("Fld_type");
  // The box writes the field first (its own handler), then the rule runs.
  connect(dxDBImageEdit_Fld_type, &QComboBox::activated, this,
          [this](int) { Run([&] { logic_->dxDBImageEdit_Fld_typeChange(); }); });
  form->addRow("Type:", dxDBImageEdit_Fld_type);

  Label_fldPath = new QLabel(general);
  Label_fldPath->setObjectName("Label_fldPath");
  Label_fldPath->setWordWrap(true);
  form->addRow("Location:", Label_fldPath);

  auto* kindRow = new QHBoxLayout;
  Label_Fld_search = new QLabel(general);
  Label_Fld_search->setObjectName("Label_Fld_search");
  kindRow->addWidget(Label_Fld_search);
  dxDBCheckEdit_Fld_search = new ui::DbCheckBox(general);
  dxDBCheckEdit_Fld_search->setObjectName("dxDBCheckEdit_Fld_search");
  dxDBCheckEdit_Fld_search->setText(" Collection");
  // Fld_search is shown as text in the Kind label; this box starts hidden and appears only through
  // SetCollectionBoxVisible.
  dxDBCheckEdit_Fld_search->SetValueMap({"L", ""});
  dxDBCheckEdit_Fld_search->SetDataSource(&source);
  dxDBCheckEdit_Fld_search->SetDataField("Fld_search");
  dxDBCheckEdit_Fld_search->hide();
  connect(dxDBCheckEdit_Fld_search, &QCheckBox::clicked, this,
          [this] { Run([&] { logic_->dxDBCheckEdit_Fld_searchClick(); }); });
  kindRow->addWidget(dxDBCheckEdit_Fld_search);
  kindRow->addStretch(1);
  form->addRow("Kind:", kindRow);

  dxDBMemo_Description = new ui::DbMemo(general);
  dxDBMemo_Description->setObjectName("dxDBMemo_Description");
  dxDBMemo_Description->SetDataSource(&source);
  dxDBMemo_Description->SetDataField("Description");
  dxDBMemo_Description->setMaximumHeight(70);
  form->addRow("Description:", dxDBMemo_Description);

  auto* marks = new QHBoxLayout;
  dxDBCheckEdit_Fld_mark = new QCheckBox("Mark", general);
  dxDBCheckEdit_Fld_mark->setObjectName("dxDBCheckEdit_Fld_mark");
  marks->addWidget(dxDBCheckEdit_Fld_mark);
  dxDBImageEdit_Fld_mark = new ui::DbImageCombo(general);
  dxDBImageEdit_Fld_mark->setObjectName("dxDBImageEdit_Fld_mark");
  dxDBImageEdit_Fld_mark->setMaxVisibleItems(10);
  // "F" has an empty caption and is the value written when the mark box is unticked; Marked treats
  // it as no colour.
  dxDBImageEdit_Fld_mark->SetItems({{"R", "Red", -1},
                                    {"B", "Blue", -1},
                                    {"C", "Cyan", -1},
                                    {"M", "Magenta", -1},
                                    {"G", "Green", -1},
                                    {"S", "Silver", -1},
                                    {"Y", "Yellow", -1},
                                    {"W", "White", -1},
                                    {"F", "", -1}});
  dxDBImageEdit_Fld_mark->SetDataSource(&source);
  dxDBImageEdit_Fld_mark->SetDataField("Fld_mark");
  marks->addWidget(dxDBImageEdit_Fld_mark);
  marks->addSpacing(16);
  dxDBCheckEdit_Web_post_hide = new ui::DbCheckBox(general);
  dxDBCheckEdit_Web_post_hide->setObjectName("dxDBCheckEdit_Web_post_hide");
  dxDBCheckEdit_Web_post_hide->setText("Web post hide");
  dxDBCheckEdit_Web_post_hide->SetValueMap({"T", ""});
  dxDBCheckEdit_Web_post_hide->SetDataSource(&source);
  dxDBCheckEdit_Web_post_hide->SetDataField("Web_post_hide");
  connect(dxDBCheckEdit_Web_post_hide, &QCheckBox::clicked, this,
          [this](bool ticked) { Run([&] { logic_->dxDBCheckEdit_Web_post_hideClick(ticked); }); });
  marks->addWidget(dxDBCheckEdit_Web_post_hide);
  marks->addStretch(1);
  form->addRow(marks);
  // The mark box is ticked for any colour; a click ticks "Red" when no
  // colour is set, clears the mark when unticked, and sends the focus to
  // the colour box.
  markLink_.SetDataSource(&source);
  markLink_.SetFieldName("Fld_mark");
  markLink_.OnChange = [this] { RefreshMark(); };
  // Mark "F" and ticked: "R" is written. Mark "B" and unticked: "F" is written. Ticking when a
  // colour is already set writes nothing. RefreshMark then resyncs the box from the field; if a
  // write throws, Run catches it before the resync and before the logic runs.
  connect(dxDBCheckEdit_Fld_mark, &QCheckBox::clicked, this, [this](bool ticked) {
    Run([&] {
      const std::string mark = markLink_.Text();
      if (ticked && !Marked(mark)) markLink_.Write("R");
      if (!ticked && Marked(mark)) markLink_.Write("F");
      RefreshMark();
      logic_->dxDBCheckEdit_Fld_markClick();
    });
  });
  // Sets the box from the row that is current when the dialog is built.
  RefreshMark();

  auto* stamps = new QGridLayout;
  // Puts the caption in the given column and a DbLabel bound to the field in the next one, naming
  // it "dxDBLabel_" plus the field name.
  const auto stamp = [&](int row, int column, const char* caption, const char* field) {
    stamps->addWidget(new QLabel(caption, general), row, column);
    auto* label = new ui::DbLabel(general);
    label->setObjectName(QString("dxDBLabel_") + field);
    label->SetDataSource(&source);
    label->SetDataField(field);
    stamps->addWidget(label, row, column + 1);
    return label;
  };
  stamp(0, 0, "Created by: ", "Created_by");
  stamp(0, 2, "at: ", "Date_created");
  stamp(1, 0, "Modified by: ", "Modified_by");
  stamp(1, 2, "at: ", "Last_post");
  auto* id = stamp(2, 0, "ID: ", "Folder_ID");
  id->hide();
  // The widget at row 2, column 0 is the "ID: " caption, hidden along with its value label.
  stamps->itemAtPosition(2, 0)->widget()->hide();
  form->addRow(stamps);
  PageControl->addTab(general, " General ");

  // --- " Search " ----------------------------------------------------------------------
  searchPage_ = new QWidget;
  searchPage_->setObjectName("TabSheet_search");
  auto* search = new QVBoxLayout(searchPage_);
  search->addWidget(new QLabel("Search query:", searchPage_));
  dxDBMemo_Fld_sql = new ui::DbMemo(searchPage_);
  dxDBMemo_Fld_sql->setObjectName("dxDBMemo_Fld_sql");
  dxDBMemo_Fld_sql->SetDataSource(&source);
  dxDBMemo_Fld_sql->SetDataField("Fld_sql");
  search->addWidget(dxDBMemo_Fld_sql, 1);
  PageControl->addTab(searchPage_, " Search ");

  // --- Buttons --------------------------------------------------------------------------
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_ok = new QPushButton("&OK", this);
  Button_ok->setObjectName("Button_ok");
  Button_cancel = new QPushButton("&Cancel", this);
  Button_cancel->setObjectName("Button_cancel");
  // Enter belongs to the name box (OK through its handler), not to a
  // default button that would run OK a second time.
  for (QPushButton* b : {Button_ok, Button_cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  connect(Button_ok, &QPushButton::clicked, this, [this] { Run([&] { logic_->Button_okClick(); }); });
  connect(Button_cancel, &QPushButton::clicked, this, [this] { Run([&] { logic_->Button_cancelClick(); }); });
  column->addLayout(buttons);
  resize(430, 420);
}

void TForm_fld_prop::RefreshMark() {
  dxDBCheckEdit_Fld_mark->setChecked(Marked(markLink_.Text()));
}

// Same single-run guard as the filter dialog, plus deleteLater, which frees logic_ along with the
// dialog because the dialog owns it.
void TForm_fld_prop::done(int result) {
  QDialog::done(result);
  if (finished_) return;
  finished_ = true;
  Run([&] { logic_->FormClose(); });
  deleteLater();
}

// --- IFolderPropertiesView -----------------------------------------------------------------

void TForm_fld_prop::SetSearchPageVisible(bool visible) {
  // The tab is hidden, not removed, so indexOf still finds searchPage_ and SearchPageVisible reads
  // the same flag.
  const int index = PageControl->indexOf(searchPage_);
  PageControl->setTabVisible(index, visible);
}

bool TForm_fld_prop::SearchPageVisible() const { return PageControl->isTabVisible(PageControl->indexOf(searchPage_)); }

void TForm_fld_prop::SetTypeEnabled(bool enabled) { dxDBImageEdit_Fld_type->setEnabled(enabled); }

void TForm_fld_prop::SetCollectionBoxVisible(bool visible) { dxDBCheckEdit_Fld_search->setVisible(visible); }

void TForm_fld_prop::SetKindText(const std::string& text) { Label_Fld_search->setText(ui::ToQ(text)); }

void TForm_fld_prop::SetWebHideVisible(bool visible) { dxDBCheckEdit_Web_post_hide->setVisible(visible); }

void TForm_fld_prop::SetLocation(const std::string& path) { Label_fldPath->setText(ui::ToQ(path)); }

std::string TForm_fld_prop::Location() const { return ui::FromQ(Label_fldPath->text()); }

// The window is activated first so that the name box gets keyboard focus even if another window is
// active.
void TForm_fld_prop::FocusName() {
  activateWindow();
  dxDBEdit_Fld_name->setFocus();
}

void TForm_fld_prop::FocusMarkColour() { dxDBImageEdit_Fld_mark->setFocus(); }

// Always ends with Accepted, whether the logic closes it after OK or after Cancel.
void TForm_fld_prop::Close() { done(QDialog::Accepted); }

}  // namespace lumora::core
