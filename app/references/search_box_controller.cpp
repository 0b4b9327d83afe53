/*
 * Turns the search box's text into a list statement by mode, runs it through the list runner, and
 * records a search that found records in the shared state, the mode's history list and its file.
 * SpeedButton_smartFullClick sets mode_ and loads that mode's lists, so StartSearch later promotes
 * and saves into the same mode's file.
 */
#include "app/references/search_box_controller.h"

#include <filesystem>

#include "app/references/references_state.h"
#include "app/references/search_history.h"
#include "app/references/smart_translators.h"
#include "app/references/text_search_query.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"
#include "platform/sys/sys_error.h"

namespace lumora::references {

SearchBoxController::SearchBoxController(TReferencesState& state, const sys::InstallPaths& paths,
                                         IFullTextSearch& fullText, ITextSearchQueryBuilder& textSearch,
                                         IBibListRunner& list)
    : state_(state), paths_(paths), fullText_(fullText), textSearch_(textSearch), list_(list) {}

// Fast and any other value fall to the default return; the names are resolved against the
// installation by InstallPaths.
std::string SearchBoxController::HistoryFile(TSearchMode mode) {
  switch (mode) {
    case TSearchMode::Smart:
      return "Global\\smartQuery.txt";
    case TSearchMode::Indexed:
      return "Global\\fullTextSearch.txt";
    case TSearchMode::Fast:
      break;
  }
  return "Global\\fastSearch.txt";
}

std::string SearchBoxController::ExampleFile(TSearchMode mode) {
  switch (mode) {
    case TSearchMode::Smart:
      return "Global\\examples_smartQuery.txt";
    case TSearchMode::Indexed:
      return "Global\\examples_fullTextSearch.txt";
    case TSearchMode::Fast:
      break;
  }
  return "Global\\examples_fastSearch.txt";
}

std::string SearchBoxController::StatementFor(const std::string& text) {
  switch (mode_) {
    case TSearchMode::Smart:
      return smartStatement(text);
    case TSearchMode::Indexed:
      // Indexed mode ignores the text in the returned statement: it opens the fixed
      // kMatchStatement over the hits KestrixSearch has just left.
      fullText_.KestrixSearch(text);
      return std::string(kMatchStatement);
    case TSearchMode::Fast:
      break;
  }
  std::string statement = textSearch_.BuildTextSearchQuery(text, "bib", false);
  state_.HitWords = text;
  return statement;
}

void SearchBoxController::StartSearch() {
  const std::string text = text_;
  const std::string statement = StatementFor(text);
  // A zero or negative count leaves the state, the history and the files untouched.
  if (list_.runBibSQL(statement) <= 0) return;
  state_.LastSearchText = text;
  PromoteHistory(items_, text, kSearchBoxHistoryLimit);
  sys::SaveStringList(paths_.resolve(HistoryFile(mode_), sys::InstallPaths::Write), items_);
  // Only fast mode mirrors its history into the Fast Search tab, since the two share the fast
  // history file.
  if (mode_ == TSearchMode::Fast) fastTabItems_.Assign(items_);
}

bool SearchBoxController::ComboBox_bib_queryKeyPress(char& key) {
  // 13 is the carriage return that Enter sends; any other key is left as typed.
  if (key != 13) return false;
  key = 0;
  StartSearch();
  return true;
}

void SearchBoxController::ComboBox_bib_queryEnter() {
  // Only the exact hint is cleared; typed text stays.
  if (text_ == kHint) text_.clear();
}

void SearchBoxController::LoadList(const std::string& name, TStrings& list, bool required) {
  const std::string path = paths_.resolve(name, sys::InstallPaths::Read);
  std::error_code error;
  // exists is asked with an error_code, so a path that cannot be checked counts as missing instead
  // of throwing; clearing the list keeps the previous mode's entries out.
  if (!std::filesystem::exists(path, error)) {
    list.Clear();
    if (required) sys::SysLog("search box: " + name + " is missing; its list is empty");
    return;
  }
  sys::LoadStringList(path, list);
}

void SearchBoxController::SpeedButton_smartFullClick(TSearchMode mode) {
  mode_ = mode;
  const bool required = mode != TSearchMode::Fast;
  LoadList(HistoryFile(mode), items_, required);
  LoadList(ExampleFile(mode), examples_, required);
  text_.clear();
}

}  // namespace lumora::references
