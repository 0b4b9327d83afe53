/*
 * Carries out the category pane actions against the module's queries and an ICategoryTree. New
 * categories and new children both go through AppendCategory, which looks up the folder's ID
 * through the misc query and then appends and posts a row, cancelling it on failure. Moving up,
 * deleting and the child-name walk read the tree. Deleting asks its question first and keeps the
 * busy cursor, progress bar and dataset controls in step with the loop. Searches are sent to the
 * bib window or to one module window, and only when that window's form is open.
 */
#include "app/core/categories/category_pane.h"

#include <fstream>
#include <stdexcept>

#include "app/core/categories/category_rules.h"
#include "app/core/categories/category_text.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

ICategoryTree::~ICategoryTree() = default;

namespace {

// The Parent of the dataset's current row, -1 when it has none.
int CurrentParent(TDataSet* d) {
  // A closed or empty dataset and a null Parent all give -1.
  if (!d->Active() || d->IsEmpty()) return -1;
  const TField* parent = d->FieldByName("Parent");
  return parent->IsNull() ? -1 : parent->AsInteger();
}

}  // namespace

CategoryPane::CategoryPane(TDataModule1& module, RecordRules& rules, LookupTables& lookups,
                           CategoryRules& categories, RecycleStore& recycle)
    : module_(module), rules_(rules), lookups_(lookups), categories_(categories), recycle_(recycle) {}

void CategoryPane::AppendCategory(TDataSet* query, const std::string& folderName, int parent) {
  // The folder ID is looked up by name; misc is closed before the append, so Query_misc is free
  // again whatever follows.
  rules_.runQueryMisc("select Folder_ID from folder where Folder = " + QuotedLiteral(folderName));
  molvex::TMolvexQuery* misc = module_.Query_misc;
  // Counts as found only when there is a row and its first field is not null; otherwise Folder_ID
  // is left unset on the new row.
  const bool found = !misc->IsEmpty() && !misc->FieldByNumber(1)->IsNull();
  const int folderID = found ? misc->FieldByNumber(1)->AsInteger() : -1;
  misc->Close();
  query->Append();
  try {
    query->FieldByName("Parent")->SetAsInteger(parent);
    std::string folder = folderName;
    // The name is cut to the Folder field's Size before it is stored.
    Utf8Truncate(folder, static_cast<std::size_t>(query->FieldByName("Folder")->Size()));
    query->FieldByName("Folder")->SetAsString(folder);
    if (found) query->FieldByName("Folder_ID")->SetAsInteger(folderID);
    query->FieldByName("Created_by")->SetAsString(module_.CurrentUserName);
    query->FieldByName("Date_created")->SetAsDateTime(rules_.Now().Date());
    query->Post();
  } catch (...) {
    query->Cancel();
    throw;
  }
}

void CategoryPane::catTabNewCat(const std::string& folderName, TDataSet* query) {
  rules_.PostBeforeCloseForm(query);
  // This parent comes from Query_catTab's current row, while the new row's parent comes from the
  // passed query's current row; the two can differ.
  rules_.NewRecordParents.Category = CurrentParent(module_.Query_catTab);
  AppendCategory(query, folderName, CurrentParent(query));
}

void CategoryPane::catTabNewChild(const std::string& folderName, TDataSet* query) {
  rules_.PostBeforeCloseForm(query);
  // The new row's parent is the current row's Category_ID, or -1 when there is no current row;
  // after the post the query goes back into Edit.
  const int parent = query->Active() && !query->IsEmpty() ? query->FieldByName("Category_ID")->AsInteger() : -1;
  AppendCategory(query, folderName, parent);
  query->Edit();
}

void CategoryPane::tabCatMoveUp(const ICategoryTree& tree) {
  // With no focused node the user gets a message and nothing changes.
  if (!tree.FocusedKey()) {
    module_.Config().Dialogs->ShowMessage("Please select a category first.");
    return;
  }
  molvex::TMolvexQuery* query = module_.Query_catTab;
  const int parent = CurrentParent(query);
  // A top-level category (parent -1) or a parent missing from the tree is left where it is.
  if (parent < 0 || !tree.HasNode(parent)) return;
  query->Edit();
  // The new parent is the grandparent: under 5, whose parent is 2, the row moves under 2; if 5 is
  // top level, it gets -1.
  query->FieldByName("Parent")->SetAsInteger(tree.ParentKey(parent).value_or(-1));
  query->Post();
}

void CategoryPane::tabCatDelete(const ICategoryTree& tree, TDataSet* query) {
  // The answer is kept on CategoryRules before any row is deleted.
  categories_.delCatFromRecs =
      module_.Config().Dialogs->MessageDlg(
          "Do you also want to remove the deleted category from all the records that are tagged with it?",
          ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) == ui::mrYes;
  const std::vector<int> selected = tree.SelectedKeys();
  ui::IBusyUi* busy = module_.Config().Busy;
  // The busy interface may be absent; every use of it is guarded.
  if (busy) {
    busy->PushCursor(ui::TCursorKind::crHourGlass);
    busy->SetProgressMax(static_cast<int>(selected.size()));
    busy->SetProgressPosition(0);
    busy->SetProgressVisible(true);
  }
  query->DisableControls();
  // Its destructor pops the cursor, hides the bar and re-enables controls on every exit, including
  // an exception from SoftDelete.
  struct TPutBack {
    ui::IBusyUi* busy;
    TDataSet* query;
    ~TPutBack() {
      if (busy) {
        busy->PopCursor();
        busy->SetProgressVisible(false);
      }
      query->EnableControls();
    }
  } putBack{busy, query};
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // Keys that Locate cannot find are skipped; progress is set to the 0-based index, so it ends
    // at size - 1.
    if (query->Locate("Category_ID", Variant(selected[i]), 0)) recycle_.SoftDelete(query, "Category");
    if (busy) busy->SetProgressPosition(static_cast<int>(i));
  }
  query->Refresh();
}

std::string CategorySearchStatement(const std::string& tableWord, const std::string& condition) {
  // The condition is put in unchanged, and rows with a non-empty Deleted are left out.
  if (tableWord == "bib") return "select bib.* from bib where " + condition + " and Deleted=''";
  if (tableWord == "note" || tableWord == "task" || tableWord == "chart")
    return "select " + tableWord + ".* from " + tableWord + " where " + condition +
           " and Deleted='' order by Parent_order";
  return {};
}

void CategoryPane::tabCatRunSrch(const std::string& tableWord, const std::string& condition) {
  const TDataModuleConfig& config = module_.Config();
  // Counts as false when no open-form list is configured.
  const auto open = [&](const char* name) { return config.OpenFormNames && config.OpenFormNames->Contains(name); };
  const std::string statement = CategorySearchStatement(tableWord, condition);
  if (tableWord == "bib") {
    if (config.Windows.Main && open("form_main")) config.Windows.Main->runBibSQL(statement);
    return;
  }
  struct TModuleSearch {
    const char* word;
    const char* form;
    IModuleWindow* window;
  };
  for (const TModuleSearch& m : {TModuleSearch{"note", "form_note", config.Windows.Note},
                                 TModuleSearch{"task", "form_task", config.Windows.Task},
                                 TModuleSearch{"chart", "form_chart", config.Windows.Chart}}) {
    // Words that match no entry fall out of the loop and nothing runs.
    if (tableWord != m.word) continue;
    if (m.window && open(m.form)) m.window->runListSQL(statement);
    return;
  }
}

// Appends without clearing CategoryChildNames; when recursive, each child is followed by its own
// descendants before its next sibling.
void CategoryPane::getChildrenCatName(const ICategoryTree& tree, int nodeKey, bool recursive) {
  for (const int child : tree.Children(nodeKey)) {
    CategoryChildNames.Add(tree.NodeText(child));
    if (recursive && !tree.Children(child).empty()) getChildrenCatName(tree, child, true);
  }
}

std::string CategoryPane::getCatColor(const std::string& categories) const {
  return CategoryColourMarks(categories, lookups_.MarkedCatNames, lookups_.MarkedCatMarks);
}

void CategoryPane::showCatHypLnk(const std::string& categories, const std::string& fileName) const {
  // The file is truncated, lines end in CR LF, and the stream state is checked once after all
  // lines are written.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  for (const std::string& line : CategoryLinkLines(categories)) out << line << "\r\n";
  if (!out) throw std::runtime_error("Cannot write " + fileName);
}

}  // namespace lumora::core
