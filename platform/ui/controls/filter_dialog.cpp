/*
 * Lays out the filter dialog around a FilterBox and translates between the list's statement and
 * the box's conditions. ConditionFieldsOf turns dataset field definitions into condition fields.
 * The two option check boxes are copied into the model's options on every toggle and once at
 * construction. LoadStatement extracts the condition part using the model's head and tail, so
 * SetHeadAndTail has to come before it. Accept asks the model for the full statement and keeps the
 * dialog open on a condition error; Execute hands the statement out only after OK.
 */
#include "platform/ui/controls/filter_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/data/fields/field_defs.h"
#include "platform/ui/controls/filter_box.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

// Field types outside the listed ones hit the continue and never become condition fields. Each
// field kept uses its name as both label and name.
std::vector<TConditionField> ConditionFieldsOf(const TFieldDefs& defs) {
  std::vector<TConditionField> fields;
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& def = defs[i];
    TConditionField field{def.Name, def.Name};
    switch (def.DataType) {
      case TFieldType::ftString:
      case TFieldType::ftFixedChar:
      case TFieldType::ftWideString:
      case TFieldType::ftGuid: field.Kind = TFieldKind::fkString; break;
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
      case TFieldType::ftAutoInc:
      case TFieldType::ftLargeint: field.Kind = TFieldKind::fkInteger; break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
      case TFieldType::ftBCD: field.Kind = TFieldKind::fkFloat; break;
      case TFieldType::ftDate:
      case TFieldType::ftDateTime: field.Kind = TFieldKind::fkDate; break;
      case TFieldType::ftBoolean: field.Kind = TFieldKind::fkBoolean; break;
      default: continue;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

FilterDialog::FilterDialog(const Services& services, std::vector<TConditionField> fields, QWidget* parent)
    : TDialogBase(services, "form_filter_dialog", parent) {
  setWindowTitle("Filter");
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  auto* add = new QPushButton("Add condition");
  add->setObjectName("SpeedButton_condAdd");
  auto* remove = new QPushButton("Remove condition");
  remove->setObjectName("SpeedButton_condDel");
  tools->addWidget(add);
  tools->addWidget(remove);
  tools->addStretch(1);
  layout->addLayout(tools);

  box_ = new FilterBox(this);
  box_->SetFields(std::move(fields));
  box_->setMinimumSize(520, 160);
  layout->addWidget(box_, 1);

  matchAny_ = new QCheckBox("Match any part");
  matchAny_->setObjectName("CheckBox_matchAny");
  // Match any part starts checked; the OptionsChanged call at the end of the constructor carries
  // this default into the model.
  matchAny_->setChecked(true);
  wildcards_ = new QCheckBox("Use % as wildcard");
  wildcards_->setObjectName("CheckBox_wildcard");
  auto* options = new QHBoxLayout;
  options->addWidget(matchAny_);
  options->addWidget(wildcards_);
  options->addStretch(1);
  layout->addLayout(options);

  auto* buttons = new QHBoxLayout;
  auto* clear = new QPushButton("C&lear");
  clear->setObjectName("Button_clear");
  auto* ok = new QPushButton("&OK");
  ok->setObjectName("Button_ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  cancel->setObjectName("Button_cancel");
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] { AddCondition(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveCondition(); });
  // Clear empties the conditions but keeps the dialog open.
  connect(clear, &QPushButton::clicked, this, [this] { box_->setExpression(""); });
  // OK goes through Accept rather than accept directly, so the statement is built and checked
  // before the dialog closes.
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(matchAny_, &QCheckBox::toggled, this, [this] { OptionsChanged(); });
  connect(wildcards_, &QCheckBox::toggled, this, [this] { OptionsChanged(); });
  OptionsChanged();
}

void FilterDialog::SetDefaultField(const std::string& name) { box_->Model().SetDefaultField(name); }

void FilterDialog::SetHeadAndTail(const std::string& head, const std::string& tail) {
  box_->Model().SetHead(head);
  box_->Model().SetTail(tail);
}

void FilterDialog::SetMatchAnyPart(bool on) { matchAny_->setChecked(on); }

void FilterDialog::SetWildcards(bool on) { wildcards_->setChecked(on); }

void FilterDialog::OptionsChanged() {
  // Starts from the model's current options, so every option other than these two is kept.
  TConditionOptions options = box_->Model().Options();
  options.MatchAnyPart = matchAny_->isChecked();
  options.UserWildcards = wildcards_->isChecked();
  box_->Model().SetOptions(options);
}

bool FilterDialog::LoadStatement(const std::string& statement) {
  std::string condition;
  const ConditionModel& model = box_->Model();
  // A statement that the head and tail do not frame leaves the box empty, and OK later replaces it
  // entirely.
  if (!ExtractCondition(statement, model.Head(), model.Tail(), condition)) {
    box_->setExpression("");
    return false;
  }
  box_->setExpression(condition);
  return true;
}

void FilterDialog::AddCondition() { box_->AddRow(); }

void FilterDialog::RemoveCondition() {
  if (!box_->RemoveSelectedRow()) {
    services().Dialogs->MessageDlg("Please select a search condition first.", TMsgDlgType::mtInformation, mbOK);
  }
}

// statement() may throw EConditionError. Its Row is selected so the user sees which line failed,
// the message is shown, and the dialog stays open.
void FilterDialog::Accept() {
  try {
    statement_ = box_->Model().statement();
  } catch (const EConditionError& error) {
    box_->SelectRow(error.Row);
    services().Dialogs->MessageDlg(error.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  accept();
}

bool FilterDialog::Execute(std::string& statement) {
  // Any result other than mrOk, closing the window included, leaves statement untouched.
  if (ShowModal() != mrOk) return false;
  statement = statement_;
  return true;
}

}  // namespace lumora::ui
