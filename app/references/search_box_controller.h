#pragma once
// SearchBoxController: the logic of the references window's search box
// (ComboBox_bib_query, its Start button and the three mode buttons),
// without the window.
//
// Modes: smart (the typed text translated by smartStatement), indexed (a
// query of the full-text engine, whose hits the list shows from the match
// table) and fast (a text-search statement over the text-indexed fields
// of bib). Each mode has its history file and example file in Global\.
//
// A search:
//  1. the statement of the mode is built (indexed: the full-text search
//     runs first; fast: HitWords := the text);
//  2. the list runner opens it and reports how many records it holds; an
//     engine error leaves this call as it came, and nothing below happens;
//  3. with at least one record: LastSearchText := the text, the history
//     promoted (PromoteHistory, limit 10) and saved to the mode's file; in
//     fast mode the Fast Search tab's list becomes a copy of the box's;
//  4. with none, nothing changes.
// A mode switch loads that mode's history and examples and clears the box.

#include <string>
#include <string_view>

#include "platform/data/strings.h"

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::references {

struct TReferencesState;
class ITextSearchQueryBuilder;

enum class TSearchMode { Smart, Indexed, Fast };

// The full-text search of the data module (KestrixSearch with kxSearch_bib):
// runs the query and leaves its hits in the match table match_bib.
class IFullTextSearch {
 public:
  virtual ~IFullTextSearch() = default;
  virtual void KestrixSearch(const std::string& text) = 0;
};

// The references list (runBibSQL): opens the statement as the list and
// returns the number of records it holds. Engine errors propagate.
class IBibListRunner {
 public:
  virtual ~IBibListRunner() = default;
  virtual int runBibSQL(const std::string& statement) = 0;
};

class SearchBoxController {
 public:
  // The box's text before the user first enters it.
  static constexpr std::string_view kHint = "Indexed Search or Smart Search...";
  static constexpr std::string_view kMatchStatement = "select match_bib.* from match_bib";

  SearchBoxController(TReferencesState& state, const sys::InstallPaths& paths, IFullTextSearch& fullText,
                      ITextSearchQueryBuilder& textSearch, IBibListRunner& list);

  TSearchMode Mode() const { return mode_; }
  // The text of the box (ComboBox_bib_query.Text).
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // The box's drop-down list: the current mode's history, newest first.
  const TStrings& Items() const { return items_; }
  // The example memo under the box.
  const TStrings& Examples() const { return examples_; }
  // The list of the Fast Search tab's box (ComboBox_fastSrch), as this box
  // last left it.
  const TStrings& FastTabItems() const { return fastTabItems_; }

  // StartSearch: runs the box in its mode.
  void StartSearch();
  // ComboBox_bib_queryKeyPress: Enter (13) runs the search and the key is
  // swallowed (set to 0). True when it was.
  bool ComboBox_bib_queryKeyPress(char& key);
  // ComboBox_bib_queryEnter: the hint leaves the box.
  void ComboBox_bib_queryEnter();
  // SpeedButton_smartFullClick for the button now pressed: loads the
  // mode's history and examples, then clears the box. The smart and
  // indexed files belong to the installation: a missing one loads as an
  // empty list and logs one line. The fast files load when present;
  // otherwise the lists are emptied, so that one mode's history never
  // lands in another mode's file.
  void SpeedButton_smartFullClick(TSearchMode mode);

  // The installation-relative names of a mode's files.
  static std::string HistoryFile(TSearchMode mode);
  static std::string ExampleFile(TSearchMode mode);

 private:
  std::string StatementFor(const std::string& text);
  void LoadList(const std::string& name, TStrings& list, bool required);

  TReferencesState& state_;
  const sys::InstallPaths& paths_;
  IFullTextSearch& fullText_;
  ITextSearchQueryBuilder& textSearch_;
  IBibListRunner& list_;
  // Fast Search is pressed when the window is created, before the saved
  // mode is applied.
  TSearchMode mode_ = TSearchMode::Fast;
  std::string text_{kHint};
  TStringList items_;
  TStringList examples_;
  TStringList fastTabItems_;
};

}  // namespace lumora::references
