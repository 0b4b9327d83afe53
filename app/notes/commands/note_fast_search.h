#pragma once
// The notes list's fast search without the window: the "Run Fast Search"
// button of the Fast Search page, the main frame's "Search:" box for the
// notes module, the refine run and the refine pickers' value lists
// (fillFsFldData). The statements come from note_search_sql.h; the list
// runs them through runNoteSQL (the caller's run function).
//
// HitWords, which the previews highlight, is the search text of the last
// fast search.

#include <string>
#include <vector>

#include "app/notes/commands/note_search_sql.h"
#include "app/references/statements/refine_search.h"

namespace lumora {
class TStrings;
}
namespace lumora::references {
class ITextSearchQueryBuilder;
struct TReferencesState;
}  // namespace lumora::references

namespace lumora::notes {

// runNoteFastSrch: the text search over the note table's text-indexed
// fields (one condition per word and field, fields joined by OR), run.
void runNoteFastSrch(const std::string& phrase, references::ITextSearchQueryBuilder& builder,
                     const references::TRunStatement& run);

// SpeedButton_fastSrchClick: "Please enter your search string first." for
// an empty box (nothing else happens); else HitWords := the text, the
// search runs and the text goes to the top of the page's history (20 at
// most). The main frame's "Search:" box then shows a copy of the history
// (mainHistory). "" when it ran.
std::string NoteFastSearchClick(const std::string& phrase, TStrings& history, TStrings& mainHistory,
                                references::TReferencesState& state, references::ITextSearchQueryBuilder& builder,
                                const references::TRunStatement& run);

// The main frame's "Search:" box for the notes module: an empty text runs
// Retrieve All; else HitWords := the text, the search runs, the text goes
// to the top of that box's history, and the page's box gets a copy of the
// history and the text (pageHistory, pageText).
void NoteMainSearchChange(const std::string& phrase, TStrings& mainHistory, TStrings& pageHistory,
                          std::string& pageText, references::TReferencesState& state,
                          references::ITextSearchQueryBuilder& builder, const references::TRunStatement& run);

// The refine button's run: "Please run fast search first before applying
// refine condition." when the page's box is empty; else HitWords := the
// text and the text search narrowed by the pickers' conditions runs. ""
// when it ran.
std::string NoteRefineRun(const std::string& phrase, const NoteRefineInputs& inputs,
                          references::TReferencesState& state, references::ITextSearchQueryBuilder& builder,
                          const references::TDateReader& readDate, const references::TRunStatement& run);

// fillFsFldData: the value picker's items from the first column of the
// field's value-list statement (NoteRefineValueListSql): an empty value as
// "(Null)", an empty choice first in the date picker and last in the
// field pickers.
std::vector<std::string> fillFsFldData(const std::vector<std::string>& values, bool datePicker);

}  // namespace lumora::notes
