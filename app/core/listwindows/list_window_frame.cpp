/*
 * Runs the shared logic behind the Links window and the recycle bin: it reads and writes their
 * list files and settings, keeps the fast-search history, the tabs pane and the flags, and builds
 * and runs the list's statements. All work on screen goes through the optional IListWindowView;
 * every call to it is guarded, so the frame still reads settings, runs statements and saves
 * settings when no view is set. FormCreate, FormShow and FormClose are meant to be called in that
 * order over a window's life. Each kind of search ends in runSQL, the one place that swaps the
 * list's statement and puts the last one back if the engine refuses it.
 */
#include "app/core/listwindows/list_window_frame.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/core/lists/list_sql.h"
#include "app/core/records/record_text.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/grid/grid_layout.h"

namespace lumora::core {

IListWindowView::~IListWindowView() = default;

namespace {

// An unreadable file throws with the errno text; FormCreate and FormShow do not catch it, so the
// exception reaches their caller.
std::vector<std::string> ReadListFile(const std::string& path) {
  std::vector<std::string> lines;
  if (!sys::ReadTextFileLines(path, lines))
    throw std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  return lines;
}

// An empty path, a directory or a filesystem error all give false, because the error code overload
// never throws.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The whole file is replaced in one atomic write; a failed write throws instead of leaving a
// partial file.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  if (!sys::WriteFileAtomically(path, sys::JoinTextLines(lines)))
    throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace

ListWindowFrame::ListWindowFrame(const ListWindowTraits& traits, TListWindowServices services)
    : traits_(traits), s_(std::move(services)) {}

// The same name can map to different places for reading and writing, so FormClose saves with true
// and the rest read with false.
std::string ListWindowFrame::Resolve(const std::string& name, bool forWriting) const {
  return s_.Paths->resolve(name, forWriting ? sys::InstallPaths::Write : sys::InstallPaths::Read);
}

void ListWindowFrame::FormCreate() {
  previewFields_.clear();
  for (const std::string& line : ReadListFile(Resolve(traits_.FieldListFile, false))) {
    // Lines are kept exactly as read, with no trimming; only empty lines and lines starting with
    // "#" are dropped.
    if (line.empty() || line[0] == '#') continue;
    previewFields_.push_back(line);
  }
  const std::string historyFile = Resolve(traits_.HistoryFile, false);
  if (FileExists(historyFile)) history_.Load(historyFile);
  // The box gets the loaded items and empty text.
  if (view_) view_->SetFastSearchBox(history_.Items(), "");

  // Today is optional; when it is unset the calendar keeps its own days.
  if (view_ && s_.Today) view_->SetCalendarToday(s_.Today());

  const std::string field = s_.Ini->readOrInsert(traits_.CalendarKey, kCalendarFirstField);
  if (view_) view_->SetCalendarFirstField(field == kCalendarFirstField);

  int stored = ui::PaneWidth::kDefault;
  const std::string width = s_.Ini->readOrInsert(traits_.TabsKey, std::to_string(ui::PaneWidth::kDefault));
  // A stored value that is not an integer falls back to the default width instead of failing.
  if (!Settings::ParseInteger(width, stored)) stored = ui::PaneWidth::kDefault;
  tabs_.Open(stored);
  if (view_) {
    view_->ApplyTabsPane(tabs_);
    view_->HideWebHelpTab();
  }
}

void ListWindowFrame::FormShow() {
  shown_ = true;
  if (view_) view_->ListOpened();
  std::vector<std::string> names;
  // Invalid names are dropped before indexing, so the selected index always refers to the names
  // that the box shows.
  for (const std::string& name : ReadListFile(Resolve(traits_.ViewListFile, false)))
    if (ui::ValidViewName(name)) names.push_back(name);

  // A stored view that is not in the box leaves the first view selected; an empty box gives -1 and
  // loads nothing.
  int selected = names.empty() ? -1 : 0;
  const std::optional<std::string> stored = s_.Ini->read(traits_.ViewKey);
  if (!stored) {
    s_.Ini->updateOrInsert(traits_.ViewKey, kDefaultGridView);
  } else if (FileExists(Resolve(ui::ViewFileName({}, traits_.ViewKind, *stored), false))) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == *stored) selected = static_cast<int>(i);
  }
  // Without a view, a missing view setting is still inserted above.
  if (!view_) return;
  view_->SetViewBox(names, selected);
  if (selected >= 0) LoadView(names[static_cast<std::size_t>(selected)]);
}

bool ListWindowFrame::LoadView(const std::string& name) {
  const std::string relative = ui::ViewFileName({}, traits_.ViewKind, name);
  // An empty relative name means ViewFileName rejected the name, so nothing is loaded.
  if (relative.empty() || !view_) return false;
  const std::string path = Resolve(relative, false);
  if (!FileExists(path)) return false;
  view_->LoadGridLayout(sys::IniFile(path), traits_.LayoutSection);
  return true;
}

void ListWindowFrame::FormClose() {
  // The history is always saved, even when no view was set.
  history_.Save(Resolve(traits_.HistoryFile, true));
  if (view_ && s_.Ini->read(traits_.CalendarKey))
    s_.Ini->updateIfPresent(traits_.CalendarKey, view_->CalendarFirstField() ? kCalendarFirstField : kCalendarSecondStored);
  if (view_) {
    const std::vector<std::string> names = view_->ViewBoxItems();
    // An empty box does not overwrite the existing view list file.
    if (!names.empty()) WriteLines(Resolve(traits_.ViewListFile, true), names);
    const std::string current = view_->ViewBoxText();
    if (s_.Ini->read(traits_.ViewKey)) {
      const std::string relative = ui::ViewFileName({}, traits_.ViewKind, current);
      // A name that could leave Global/ is not written anywhere.
      if (!relative.empty()) {
        // The layout is written and flushed before the view setting is updated, so the setting
        // only names a view whose file was just saved.
        sys::IniFile layout(Resolve(relative, true));
        view_->SaveGridLayout(layout, traits_.LayoutSection);
        layout.UpdateFile();
        s_.Ini->updateIfPresent(traits_.ViewKey, current);
      }
    }
  }
  s_.Ini->updateIfPresent(traits_.TabsKey, std::to_string(tabs_.Width()));
  // Clearing shown_ makes RowChangeRefreshes false until the next FormShow.
  previewFields_.clear();
  shown_ = false;
}

void ListWindowFrame::ToggleTabsPane() {
  tabs_.Toggle();
  if (view_) view_->ApplyTabsPane(tabs_);
}

void ListWindowFrame::ExpandTabsPane() {
  tabs_.Expand();
  if (view_) view_->ApplyTabsPane(tabs_);
}

bool ListWindowFrame::FastSearch(const std::string& text) {
  if (text.empty()) {
    s_.Dialogs->ShowMessage(kEmptySearchMessage);
    return false;
  }
  // The highlight and the history take the text before the statement runs, so they keep it even
  // when the engine refuses the search.
  highlight_ = text;
  runFastSrch(text);
  history_.Add(text);
  if (view_) view_->SetFastSearchBox(history_.Items(), text);
  return true;
}

void ListWindowFrame::SetHistoryItems(const std::vector<std::string>& items) {
  // A list equal to the current one is left alone; otherwise the history is rebuilt by adding the
  // items from last to first.
  if (items == history_.Items()) return;
  history_.Clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) history_.Add(*it);
}

void ListWindowFrame::runFastSrch(const std::string& text) {
  std::string sql;
  try {
    // A builder that throws shows its message and runs nothing, so the list keeps its current
    // statement.
    sql = s_.TextSearch ? s_.TextSearch(text, traits_.Table, 0) : ColumnTextSearchSql(traits_, text);
  } catch (const std::exception& e) {
    s_.Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  runSQL(sql);
}

bool ListWindowFrame::runSQL(const std::string& sql) {
  molvex::TMolvexQuery* list = s_.List;
  // The previous statement is saved first so a refused one can be undone.
  const std::string before = list->SQLText();
  // The Links list never shows a link that was deleted with its record.
  const std::string statement = traits_.Kind == ListWindowKind::kLink ? AddLinkDeletedCondition(sql) : sql;
  try {
    list->Close();
    list->SetSQLText(statement);
    list->Open();
  } catch (const std::exception& e) {
    s_.Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    // The list keeps its last contents.
    try {
      list->Close();
      list->SetSQLText(before);
      // An empty previous statement leaves the list closed; errors while restoring are swallowed,
      // since the first error was already shown.
      if (!before.empty()) list->Open();
    } catch (const std::exception&) {
    }
    // The view is told on both paths so the grid and status follow whatever the list now holds.
    if (view_) view_->ListOpened();
    return false;
  }
  if (view_) view_->ListOpened();
  return true;
}

bool ListWindowFrame::StartSearching(const std::string& expression) {
  std::string sql = traits_.StatementHead;
  // An empty expression runs the statement head alone, the same statement as RetrieveAll.
  if (!expression.empty()) sql += " where " + expression;
  return runSQL(sql);
}

bool ListWindowFrame::CanDeleteCondition(int selectedRow) {
  if (selectedRow >= 0) return true;
  s_.Dialogs->ShowMessage(kNoConditionMessage);
  return false;
}

void ListWindowFrame::CalendarSearch(std::optional<std::int32_t> first, std::optional<std::int32_t> last) {
  if (!first) return;
  // Without a view the first date field is searched.
  const bool firstField = view_ ? view_->CalendarFirstField() : true;
  const std::string field = firstField ? kCalendarFirstField : traits_.SecondDateField;
  // A missing last day searches the first day alone.
  runSQL(CalendarSearchSql(traits_, field, *first, last.value_or(*first)));
}

std::string CalendarSearchSql(const ListWindowTraits& traits, const std::string& field, std::int32_t first,
                              std::int32_t last) {
  const std::string head = std::string(traits.StatementHead) + " where ";
  // A last day equal to or before the first gives a one-day test on the first day; for example,
  // first 100 and last 90 search day 100 only.
  if (last <= first) return head + field + " = " + QuotedLiteral(DateToText(first));
  return head + "(" + field + " >= " + QuotedLiteral(DateToText(first)) + ") AND (" + field +
         " <= " + QuotedLiteral(DateToText(last)) + ")";
}

std::string ColumnTextSearchSql(const ListWindowTraits& traits, const std::string& phrase) {
  std::string sql = std::string(traits.StatementHead) + " where ";
  bool firstColumn = true;
  for (const char* column : traits.TextColumns) {
    if (!firstColumn) sql += " OR ";
    firstColumn = false;
    // For two columns, Title and Notes, and the phrase x, the condition is (POS(UPPER('x') IN
    // UPPER(Title)) > 0) OR (POS(UPPER('x') IN UPPER(Notes)) > 0).
    sql += "(POS(UPPER(" + QuotedLiteral(phrase) + ") IN UPPER(" + column + ")) > 0)";
  }
  return sql;
}

}  // namespace lumora::core

namespace lumora::core {

bool LinkEndOf(TDataSet* links, bool from, std::string& kind, std::string& id) {
  // A null, closed or empty list returns false and leaves kind and id unchanged.
  if (links == nullptr || !links->Active() || links->IsEmpty()) return false;
  kind = links->FieldByName(from ? "Link_from" : "Link_to")->AsString();
  id = links->FieldByName(from ? "Link_from_ID" : "Link_to_ID")->AsString();
  return true;
}

}  // namespace lumora::core
