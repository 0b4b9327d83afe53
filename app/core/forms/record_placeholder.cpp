/*
 * Shows a record of a kind that has no registered editor. The constructor opens the handed-over
 * SQL in its own query, builds one read-only inspector row per field, tries to make the
 * handed-over ID current and adds four move buttons. Each move method steps the query and then
 * calls Moved, which rewrites the label and enables the buttons from Bof and Eof.
 * RecordEditorFactory picks a creator by kind or falls back to this window, and keeps QPointer
 * handles so that editors destroyed elsewhere read as null.
 */
#include "app/core/forms/record_placeholder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/components/molvex_query.h"
#include "platform/data/app_exception.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/ui/inspector/db_inspector.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

// The inspector reads both the rows and the source, so it is torn down before them in the
// destructor.
struct TRecordPlaceholder::Impl {
  molvex::TMolvexQuery query;
  TDataSource source;
  ui::InspectorRows rows;
  ui::DbInspector* inspector = nullptr;
};

TRecordPlaceholder::TRecordPlaceholder(const ui::Services& services, const std::string& kind,
                                       const TRecordHandOver& handOver)
    : ui::TFormBase(services, ui::ToQ(std::string(RecordEditorClass(kind)))), kind_(kind),
      impl_(std::make_unique<Impl>()) {
  setObjectName(ui::ToQ(std::string(RecordEditorClass(kind))));
  MakeRecordEditor();
  setWindowTitle(ui::ToQ(kind + " " + std::to_string(handOver.RecID)));
  resize(520, 440);
  auto* layout = new QVBoxLayout(this);
  Label_record = new QLabel(this);
  Label_record->setObjectName("Label_record");
  Label_record->setTextFormat(Qt::PlainText);
  layout->addWidget(Label_record);

  molvex::TMolvexQuery& query = impl_->query;
  query.SetDatabaseName("Database_data");
  query.SetSessionName("Default");
  query.SetSQLText(handOver.RecSQL);
  // A failed open is reported through HandleApplicationException and the window is still built.
  // The query is then inactive, so there are no rows, the label says the record is missing and all
  // four buttons stay disabled.
  try {
    query.Open();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  impl_->source.SetDataSet(&query);
  if (query.Active()) {
    for (int i = 0; i < query.Fields().Count(); ++i) {
      TField* field = query.Fields()[i];
      ui::InspectorRow row;
      row.name = row.caption = row.fieldName = field->FieldName();
      row.source = &impl_->source;
      row.readOnly = true;
      // Memo fields get a memo editor, and every other type gets a single-line text editor.
      row.kind = field->DataType() == TFieldType::ftMemo ? ui::EditorKind::Memo : ui::EditorKind::Text;
      impl_->rows.Add(row);
    }
    // The handed-over record is the current one when the list holds it.
    if (query.Fields().Count() > 0) query.Locate(query.Fields()[0]->FieldName(), Variant(handOver.RecID), 0);
  }
  impl_->rows.captionWidth = 120;
  impl_->rows.MarkDesigned();
  impl_->inspector = new ui::DbInspector(impl_->rows, this);
  impl_->inspector->setObjectName("dxDBInspector_record");
  impl_->inspector->SetDefaultRowHeightFromFont();
  layout->addWidget(impl_->inspector, 1);

  auto* buttons = new QHBoxLayout;
  // Each button calls its move method through the member pointer. The lambda captures buttons by
  // reference, which holds only while the constructor runs.
  const auto button = [&](const char* name, const char* caption, void (TRecordPlaceholder::*move)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, move] { (this->*move)(); });
    buttons->addWidget(b);
    return b;
  };
  Button_first = button("Button_first", "First", &TRecordPlaceholder::First);
  Button_prior = button("Button_prior", "Prior", &TRecordPlaceholder::Prior);
  Button_next = button("Button_next", "Next", &TRecordPlaceholder::Next);
  Button_last = button("Button_last", "Last", &TRecordPlaceholder::Last);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Must come after the buttons exist, because Moved sets the label and all four buttons.
  Moved();
}

TRecordPlaceholder::~TRecordPlaceholder() {
  // The inspector lets go of the rows and source before they go.
  delete impl_->inspector;
  impl_->inspector = nullptr;
  // Unhooks the source from the query before Impl and its query are destroyed.
  impl_->source.SetDataSet(nullptr);
}

std::string TRecordPlaceholder::CurrentID() const {
  molvex::TMolvexQuery& query = impl_->query;
  if (!query.Active() || query.IsEmpty() || query.Fields().Count() == 0) return {};
  return query.Fields()[0]->AsString();
}

// Example: on the first of three records Bof reports true, so First and Prior are off and Next and
// Last are on. An empty or inactive query turns all four off.
void TRecordPlaceholder::Moved() {
  molvex::TMolvexQuery& query = impl_->query;
  const bool rows = query.Active() && !query.IsEmpty();
  Label_record->setText(ui::ToQ(rows ? kind_ + " " + CurrentID() + " (read only)"
                                     : kind_ + ": the record is not in this database."));
  Button_first->setEnabled(rows && !query.Bof());
  Button_prior->setEnabled(rows && !query.Bof());
  Button_next->setEnabled(rows && !query.Eof());
  Button_last->setEnabled(rows && !query.Eof());
}

// The query moves only while it is active, but Moved runs either way to refresh the view.
void TRecordPlaceholder::First() {
  if (impl_->query.Active()) impl_->query.First();
  Moved();
}
void TRecordPlaceholder::Prior() {
  if (impl_->query.Active()) impl_->query.Prior();
  Moved();
}
void TRecordPlaceholder::Next() {
  if (impl_->query.Active()) impl_->query.Next();
  Moved();
}
void TRecordPlaceholder::Last() {
  if (impl_->query.Active()) impl_->query.Last();
  Moved();
}

// Deleting the data of a null QPointer does nothing, so editors already destroyed are skipped.
RecordEditorFactory::~RecordEditorFactory() {
  for (QPointer<QWidget>& editor : editors_) delete editor.data();
}

// A creator's editor is tracked as returned, and a null one is not tracked. Only the placeholder
// is shown here. Dead entries are pruned on each open.
void RecordEditorFactory::OpenRecordEditor(const std::string& kind, const TRecordHandOver& handOver) {
  const auto it = creators_.find(kind);
  QWidget* editor = nullptr;
  if (it != creators_.end()) {
    editor = it->second(handOver);
  } else {
    editor = new TRecordPlaceholder(services_, kind, handOver);
    editor->show();
  }
  // Editors that went already are dropped from the list.
  editors_.erase(std::remove_if(editors_.begin(), editors_.end(), [](const QPointer<QWidget>& e) { return e.isNull(); }),
                 editors_.end());
  if (editor) editors_.emplace_back(editor);
}

// Scans from the newest entry back to the first editor still alive, and returns nullptr when none
// is left.
QWidget* RecordEditorFactory::LastOpened() const {
  for (auto it = editors_.rbegin(); it != editors_.rend(); ++it)
    if (!it->isNull()) return it->data();
  return nullptr;
}

int RecordEditorFactory::OpenCount() const {
  return static_cast<int>(std::count_if(editors_.begin(), editors_.end(), [](const QPointer<QWidget>& e) { return !e.isNull(); }));
}

// Only asks each live editor to close. Its entry turns null once its widget is destroyed.
void RecordEditorFactory::CloseAll() {
  for (QPointer<QWidget>& editor : editors_)
    if (!editor.isNull()) editor->close();
}

}  // namespace lumora::core
