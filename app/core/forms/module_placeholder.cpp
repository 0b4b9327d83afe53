/*
 * Builds a module window from a module row: the caption without '&' becomes the title and a bold
 * plain-text status label. When the window name maps to a list query of the data module, a
 * fast-search box and a grid are added, with the grid bound to that query through an owned data
 * source; other names get a centered "not available yet" label instead. kLists gives each window
 * its list word and, for table-backed lists, a retrieve-all statement. RetrieveAll and RunListSQL
 * reopen the query, rebuild the grid's default columns and report the list word through
 * OnListOpened. CloseWindow only calls OnClosing.
 */
#include "app/core/forms/module_placeholder.h"

#include <QFont>
#include <algorithm>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/datamodule/data_module.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/data_link.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

struct ListOf {
  const char* Window;
  const char* Word;
  const char* Table;  // "" for the lists with a statement of their own
};

// Window names here must match those in QueryOf. An empty Table leaves retrieveAll_ empty, so
// RetrieveAll reopens the query's current statement instead.
constexpr ListOf kLists[] = {{"form_main", "reference", "bib"},       {"form_note", "note", "note"},
                             {"form_task", "task", "task"},           {"form_chart", "chart", "chart"},
                             {"form_categories", "category", "category"}, {"form_link", "link", ""},
                             {"form_deleted", "deleted", ""},         {"form_comp", "composition", ""}};

molvex::TMolvexQuery* QueryOf(TDataModule1& dm, const std::string& window) {
  if (window == "form_main") return dm.Query_bib;
  if (window == "form_note") return dm.Query_note;
  if (window == "form_task") return dm.Query_task;
  if (window == "form_chart") return dm.Query_chart;
  if (window == "form_categories") return dm.Query_cat;
  if (window == "form_link") return dm.Query_link;
  if (window == "form_deleted") return dm.Query_deleted;
  if (window == "form_comp") return dm.Query_compOutline;
  return nullptr;
}

}  // namespace

TModulePlaceholder::TModulePlaceholder(const ModuleRow& row, TDataModule1& dm, QWidget* parent)
    : QWidget(parent), windowName_(row.WindowName) {
  setObjectName(row.ClassName);
  std::string caption = row.Caption;
  // Strips accelerator ampersands, so "&Notes" becomes "Notes" in both the title and the label.
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  title_ = caption;
  setWindowTitle(ui::ToQ(caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  Label_statusTop = new QLabel(this);
  Label_statusTop->setObjectName("Label_statusTop");
  Label_statusTop->setTextFormat(Qt::PlainText);
  QFont bold = Label_statusTop->font();
  bold.setBold(true);
  Label_statusTop->setFont(bold);
  auto* top = new QHBoxLayout;
  top->addWidget(Label_statusTop, 1);
  layout->addLayout(top);
  // For "form_note" this sets the word "note" and the statement "select * from note where Deleted
  // is null or Deleted<>'T'", which leaves out rows marked deleted with 'T'.
  for (const ListOf& list : kLists) {
    if (windowName_ != list.Window) continue;
    listWord_ = list.Word;
    if (*list.Table) retrieveAll_ = std::string("select * from ") + list.Table + " where Deleted is null or Deleted<>'T'";
  }
  query_ = QueryOf(dm, windowName_);
  // Names that QueryOf does not know, such as the library and web windows, get the empty page
  // below.
  if (query_) {
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(query_);
    grid_ = new ui::DataGrid(this);
    ComboBox_fastSrch = new QComboBox(this);
    ComboBox_fastSrch->setObjectName("ComboBox_fastSrch");
    ComboBox_fastSrch->setEditable(true);
    ComboBox_fastSrch->setMinimumWidth(160);
    top->addWidget(ComboBox_fastSrch);
    grid_->setObjectName("dxDBGrid_list");
    grid_->SetDataSource(source_.get());
    layout->addWidget(grid_, 1);
    Label_statusTop->setText(ui::ToQ(caption));
  } else {
    // The library and the web module: a titled empty page.
    Label_statusTop->setText(ui::ToQ(caption));
    auto* empty = new QLabel(ui::ToQ(caption + " - this module is not available yet."), this);
    empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty, 1);
  }
}

TModulePlaceholder::~TModulePlaceholder() {
  // The grid lets go of the source before it goes.
  delete grid_;
  grid_ = nullptr;
}

void TModulePlaceholder::RetrieveAll() {
  if (!query_) return;
  if (!retrieveAll_.empty()) {
    RunListSQL(retrieveAll_);
    return;
  }
  // A statement of only blanks and line breaks leaves the query closed or as it was, with no
  // column rebuild and no OnListOpened.
  if (query_->SQL().Text().find_first_not_of(" \r\n") == std::string::npos) return;
  query_->Close();
  query_->Open();
  // Columns are rebuilt because the newly opened statement may return different fields.
  if (grid_) {
    grid_->Columns().Clear();
    grid_->CreateDefaultColumns();
    grid_->ApplyColumns();
  }
  if (OnListOpened) OnListOpened(listWord_);
}

void TModulePlaceholder::RunListSQL(const std::string& sql) {
  if (!query_) return;
  query_->Close();
  // The query is closed before its statement is replaced so the new text is opened fresh.
  query_->SetSQLText(sql);
  query_->Open();
  if (grid_) {
    grid_->Columns().Clear();
    grid_->CreateDefaultColumns();
    grid_->ApplyColumns();
  }
  if (OnListOpened) OnListOpened(listWord_);
}

void TModulePlaceholder::SetFrameFont(const std::string& name, int size) {
  QFont f = font();
  // An empty name or a size of zero or less keeps the current family or size.
  if (!name.empty()) f.setFamily(ui::ToQ(name));
  if (size > 0) f.setPointSize(size);
  setFont(f);
}

void TModulePlaceholder::SetStatusTop(const std::string& text) { Label_statusTop->setText(ui::ToQ(text)); }

void TModulePlaceholder::CloseWindow() {
  if (OnClosing) OnClosing();
}

std::string TModulePlaceholder::PageTitle() const { return title_; }

void TModulePlaceholder::SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) {
  if (!ComboBox_fastSrch) return;
  // Signals are blocked so that refilling the box fires no edit or selection handlers. Setting the
  // index to -1 keeps the first item from being selected, so the given text is what shows.
  const QSignalBlocker block(ComboBox_fastSrch);
  ComboBox_fastSrch->clear();
  for (const std::string& item : items) ComboBox_fastSrch->addItem(ui::ToQ(item));
  ComboBox_fastSrch->setCurrentIndex(-1);
  ComboBox_fastSrch->setEditText(ui::ToQ(text));
}

void TModulePlaceholder::LoadGridView(const std::string& grid, const sys::IniFile& view) {
  // The layout section is the window name, an underscore and the grid name, for example
  // "form_note_" followed by the grid's name.
  if (grid_) grid_->LoadLayout(view, windowName_ + "_" + grid);
}

}  // namespace lumora::core
