/*
 * Drives the notes list's fast search from three places: the page's box, the main frame's box and
 * the refine button. Each entry point records the text as HitWords and hands the caller's run
 * function a text-search statement on the note table, built by the query builder. The refine run
 * wraps that same statement with the pickers' conditions instead of running it bare. The two
 * boxes' histories stay in step: one is promoted, then copied into the other.
 */
#include "app/notes/commands/note_fast_search.h"

#include "app/references/references_state.h"
#include "app/references/search_history.h"
#include "app/references/text_search_query.h"
#include "platform/data/strings.h"

namespace lumora::notes {

void runNoteFastSrch(const std::string& phrase, references::ITextSearchQueryBuilder& builder,
                     const references::TRunStatement& run) {
  run(builder.BuildTextSearchQuery(phrase, "note", false));
}

std::string NoteFastSearchClick(const std::string& phrase, TStrings& history, TStrings& mainHistory,
                                references::TReferencesState& state, references::ITextSearchQueryBuilder& builder,
                                const references::TRunStatement& run) {
  if (phrase.empty()) return references::kFastSearchEmptyMessage;
  state.HitWords = phrase;
  runNoteFastSrch(phrase, builder, run);
  references::PromoteHistory(history, phrase, kNoteSearchHistoryLimit);
  // The main box gets a copy only after the promotion, so both boxes list the same entries in the
  // same order, newest first.
  mainHistory.Assign(history);
  return {};
}

void NoteMainSearchChange(const std::string& phrase, TStrings& mainHistory, TStrings& pageHistory,
                          std::string& pageText, references::TReferencesState& state,
                          references::ITextSearchQueryBuilder& builder, const references::TRunStatement& run) {
  // An empty main box lists every note and leaves HitWords, both histories and the page's text
  // untouched.
  if (phrase.empty()) {
    run(kRetrieveAllNotesSql);
    return;
  }
  state.HitWords = phrase;
  runNoteFastSrch(phrase, builder, run);
  references::PromoteHistory(mainHistory, phrase, kNoteSearchHistoryLimit);
  pageHistory.Assign(mainHistory);
  pageText = phrase;
}

std::string NoteRefineRun(const std::string& phrase, const NoteRefineInputs& inputs,
                          references::TReferencesState& state, references::ITextSearchQueryBuilder& builder,
                          const references::TDateReader& readDate, const references::TRunStatement& run) {
  if (phrase.empty()) return references::kRefineNeedsFastSearchMessage;
  state.HitWords = phrase;
  run(NoteRefineStatement(builder.BuildTextSearchQuery(phrase, "note", false), inputs, readDate));
  return {};
}

std::vector<std::string> fillFsFldData(const std::vector<std::string>& values, bool datePicker) {
  return references::refineValueEntries(values, datePicker);
}

}  // namespace lumora::notes
