/*
 * Builds a reference-choice dialog: a citation panel, a query hint, a data grid, a link panel with
 * two relationship boxes and a bi-direction check box, and a button row. The constructor fills the
 * boxes from the relationship lists and the check box from the settings. SetUpNaturalCitation then
 * switches the dialog into citation mode and binds the grid to a caller's dataset through a source
 * this dialog owns. Whether the citation panel is hidden decides what the Close/Continue button
 * and a grid double-click return. The bi-direction setting is written once, on the first of
 * closeEvent or done.
 */
#include "app/core/forms/form_biball_link.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/core/listwindows/record_choice.h"
#include "platform/data/dataset/data_link.h"
#include "platform/sys/help.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/services.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

// ini_ is held by reference, so the caller's Settings must outlive the dialog; StoreSetting writes
// to it when the dialog closes.
TForm_biball_link::TForm_biball_link(const ui::Services& services, Settings& ini, QWidget* parent)
    : ui::TDialogBase(services, QStringLiteral("form_biball_link"), parent), ini_(ini) {
  setObjectName("TForm_biball_link");
  setWindowTitle(QString::fromUtf8(kRecordChoiceCaption));
  auto* layout = new QVBoxLayout(this);

  Panel_natCit_top = new QWidget(this);
  Panel_natCit_top->setObjectName("Panel_natCit_top");
  auto* natCit = new QVBoxLayout(Panel_natCit_top);
  natCit->setContentsMargins(0, 0, 0, 0);
  Label_natCit = new QLabel(Panel_natCit_top);
  Label_natCit->setObjectName("Label_natCit");
  // Plain text format means a citation containing markup characters shows exactly as typed.
  Label_natCit->setTextFormat(Qt::PlainText);
  Label_natCit->setWordWrap(true);
  natCit->addWidget(Label_natCit);
  // The panel stays hidden until SetUpNaturalCitation runs. Button_cancelClick and GridDblClick
  // use its hidden state as the citation-mode flag.
  Panel_natCit_top->hide();
  layout->addWidget(Panel_natCit_top);

  Panel_query = new QWidget(this);
  Panel_query->setObjectName("Panel_query");
  auto* query = new QHBoxLayout(Panel_query);
  query->setContentsMargins(0, 0, 0, 0);
  query->addWidget(new QLabel(QStringLiteral("Search the references below, then choose one."), Panel_query));
  layout->addWidget(Panel_query);

  dxDBGrid_bib = new ui::DataGrid(this);
  dxDBGrid_bib->setObjectName("dxDBGrid_bib");
  layout->addWidget(dxDBGrid_bib, 1);

  Panel_link = new QWidget(this);
  Panel_link->setObjectName("Panel_link");
  auto* link = new QHBoxLayout(Panel_link);
  link->setContentsMargins(0, 0, 0, 0);
  link->addWidget(new QLabel(QStringLiteral("Link type:"), Panel_link));
  ComboBox_linkType = new QComboBox(Panel_link);
  ComboBox_linkType->setObjectName("ComboBox_linkType");
  link->addWidget(ComboBox_linkType);
  link->addWidget(new QLabel(QStringLiteral("Reverse link type:"), Panel_link));
  ComboBox_revLinkType = new QComboBox(Panel_link);
  ComboBox_revLinkType->setObjectName("ComboBox_revLinkType");
  link->addWidget(ComboBox_revLinkType);
  CheckBox_biDirection = new QCheckBox(QStringLiteral("Bi-directional link"), Panel_link);
  CheckBox_biDirection->setObjectName("CheckBox_biDirection");
  link->addWidget(CheckBox_biDirection);
  layout->addWidget(Panel_link);

  auto* buttons = new QHBoxLayout;
  // The button row layout is kept so showEvent can read its size hint.
  buttons_ = buttons;
  Button_help = new QPushButton(QStringLiteral("&Help"), this);
  Button_help->setObjectName("Button_help");
  Button_addLink = new QPushButton(QStringLiteral("&Add Link"), this);
  Button_addLink->setObjectName("Button_addLink");
  Button_skip = new QPushButton(QStringLiteral("S&kip"), this);
  Button_skip->setObjectName("Button_skip");
  Button_cancel = new QPushButton(QStringLiteral("&Close"), this);
  Button_cancel->setObjectName("Button_cancel");
  buttons->addWidget(Button_help);
  buttons->addStretch(1);
  buttons->addWidget(Button_addLink);
  buttons->addWidget(Button_skip);
  buttons->addWidget(Button_cancel);
  layout->addLayout(buttons);

  // The boxes: the relationship files (written with their defaults when
  // missing), the first items selected; the check box from the setting.
  try {
    // If loading the lists throws, the error is shown through the dialog service when one exists
    // and is otherwise dropped. In that case the boxes stay empty.
    const TRelationshipLists lists = LoadRelationshipLists(*services.Paths);
    for (const std::string& name : lists.Names) ComboBox_linkType->addItem(ui::ToQ(name));
    for (const std::string& name : lists.Reverses) ComboBox_revLinkType->addItem(ui::ToQ(name));
  } catch (const std::exception& e) {
    if (services.Dialogs) services.Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
  }
  // Selects the first item, or index -1 (no selection) when a box is empty.
  ComboBox_linkType->setCurrentIndex(ComboBox_linkType->count() > 0 ? 0 : -1);
  ComboBox_revLinkType->setCurrentIndex(ComboBox_revLinkType->count() > 0 ? 0 : -1);
  // The check box starts from the value read from ini_, the same Settings object that StoreSetting
  // writes back to.
  CheckBox_biDirection->setChecked(ReadBiDirection(ini_));

  connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
  connect(Button_skip, &QPushButton::clicked, this, [this] { Button_skipClick(); });
  connect(Button_help, &QPushButton::clicked, this, [this] { Button_helpClick(); });
  // The grid's row argument is ignored; only the dialog's mode decides the result.
  connect(dxDBGrid_bib, &ui::DataGrid::DoubleClicked, this, [this](int) { GridDblClick(); });
  resize(760, 420);
}

// The grid is deleted here, in the derived destructor body. Otherwise source_ would be destroyed
// with the members first, and the child grid would only go later in the base destructor while
// still bound to the freed source.
TForm_biball_link::~TForm_biball_link() {
  // The grid lets go of the source before it goes.
  delete dxDBGrid_bib;
  dxDBGrid_bib = nullptr;
}

// The references dataset stays owned by the caller and must live while the grid shows it. Only the
// TDataSource wrapping it is owned here.
void TForm_biball_link::SetUpNaturalCitation(const std::string& citation, TDataSet* references) {
  Panel_natCit_top->show();
  Label_natCit->setText(ui::ToQ(citation));
  Panel_link->hide();
  Button_addLink->hide();
  Panel_query->hide();
  Button_cancel->setText(QStringLiteral("&Continue"));
  setWindowTitle(QStringLiteral("Choose the reference of the citation"));
  source_ = std::make_unique<TDataSource>();
  source_->SetDataSet(references);
  dxDBGrid_bib->SetDataSource(source_.get());
  ui::ColumnSet& columns = dxDBGrid_bib->Columns();
  columns.Clear();
  // Ref_ID is set as the key field even though it is not among the shown columns.
  columns.keyField = "Ref_ID";
  const std::pair<const char*, const char*> shown[] = {
      {"Ref_mark", "Mark"},     {"Year_pub", "Year"},          {"Ref_type", "Reference Type"},
      {"Authors", "Authors"},   {"Title", "Title"},            {"Sec_title", "Secondary Title"},
      {"Volume", "Volume"},     {"Number", "Number"},          {"Page_start", "Start Page"},
      {"Page_end", "End Page"}};
  for (const auto& [field, caption] : shown) {
    ui::GridColumn c;
    // Each column name is the grid's name plus the field, e.g. "dxDBGrid_bib" + "Year_pub" gives
    // dxDBGrid_bibYear_pub.
    c.name = std::string("dxDBGrid_bib") + field;
    c.fieldName = field;
    c.caption = caption;
    // Every column is read-only, so the grid is used only to choose a row.
    c.readOnly = true;
    columns.Add(c);
  }
  dxDBGrid_bib->ApplyColumns();
}

void TForm_biball_link::Button_cancelClick() {
  // In citation mode the renamed Continue button returns OK; otherwise the Close button returns
  // Cancel.
  SetModalResult(!Panel_natCit_top->isHidden() ? ui::mrOk : ui::mrCancel);
}

void TForm_biball_link::Button_skipClick() { SetModalResult(ui::mrCancel); }

void TForm_biball_link::Button_helpClick() {
  if (services().Help) services().Help->showTopic(kRecordChoiceHelpTopic);
}

void TForm_biball_link::GridDblClick() {
  // Outside citation mode a double-click does nothing.
  if (!Panel_natCit_top->isHidden()) SetModalResult(ui::mrOk);
}

void TForm_biball_link::showEvent(QShowEvent* event) {
  ui::TDialogBase::showEvent(event);
  // The buttons packed from the left margin: where "&Close" ends then.
  const int right = layout()->contentsMargins().left() + buttons_->sizeHint().width();
  // right is the left margin plus the button row's preferred width; e.g. a margin of 9 and a hint
  // of 500 give 509. RecordChoiceWidth turns that into the dialog width, and the current height is
  // kept.
  resize(RecordChoiceWidth(right), height());
}

void TForm_biball_link::StoreSetting() {
  // stored_ limits the write to one, since done and closeEvent can both run while one dialog
  // closes.
  if (stored_) return;
  stored_ = true;
  try {
    StoreBiDirection(ini_, CheckBox_biDirection->isChecked());
  } catch (const std::exception& e) {
    // A write error is shown when a dialog service exists. Because stored_ is already set, no
    // later close retries the write.
    if (services().Dialogs) services().Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

void TForm_biball_link::closeEvent(QCloseEvent* event) {
  StoreSetting();
  ui::TDialogBase::closeEvent(event);
}

void TForm_biball_link::done(int result) {
  StoreSetting();
  ui::TDialogBase::done(result);
}

}  // namespace lumora::core
