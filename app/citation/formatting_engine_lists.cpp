// The engine's working lists and the numbering of a manuscript run.

#include <array>

#include "app/citation/citation_numbers.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"

namespace lumora::citation {

namespace {

// The seventeen lists, so that emptying them forgets none.
constexpr std::array<TextList FormattingEngine::*, 17> kWorkingLists = {
    &FormattingEngine::citRefIdList,      &FormattingEngine::citSeqList,
    &FormattingEngine::bibSeqList,        &FormattingEngine::citOutList,
    &FormattingEngine::bibOutList,        &FormattingEngine::authorWorkList,
    &FormattingEngine::scanErrorList,     &FormattingEngine::citAuYearList,
    &FormattingEngine::citTextList,       &FormattingEngine::citRefList,
    &FormattingEngine::citPosList,        &FormattingEngine::multCitSortList,
    &FormattingEngine::multCitAuthorList, &FormattingEngine::multCitRefList,
    &FormattingEngine::auSecPairList,     &FormattingEngine::bibAuthorList,
    &FormattingEngine::bibAuthorPosList,
};

}  // namespace

// A linear search by whole-string equality: with duplicates the first index wins, and an empty
// list or an absent text gives -1.
int IndexOfText(const TextList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return static_cast<int>(i);
  }
  return -1;
}

// Resets the five flags that place the current citation piece in a slash or bar group;
// HtmlCitationReplacer calls this before and after each citation so that no piece state reaches
// the next one.
void FormattingEngine::clearPieceFlags() {
  inSlashGroup = false;
  lastSlashPiece = false;
  inBarGroup = false;
  lastBarPiece = false;
  citeThisPiece = false;
}

// Goes through kWorkingLists by member pointer, so each list named there is emptied, and then the
// piece flags are reset as well.
void FormattingEngine::clearStringLists() {
  for (TextList FormattingEngine::*list : kWorkingLists) (this->*list).clear();
  clearPieceFlags();
}

// A run starts from empty lists and a reset multiple-citation sort counter; only the desktop
// program opens the styles and journal-name stores, and a store that is absent is skipped.
void FormattingEngine::createStringLists() {
  clearStringLists();
  multCitSortCounter = kMultCitSortStart;
  if (options_.program == EngineProgram::Desktop) {
    if (stores_.styles) stores_.styles->Open();
    if (stores_.journalNames) stores_.journalNames->Open();
  }
}

// The web server only empties the lists. On the desktop nothing happens when the window set is
// absent, when form_main is open or when form_journal is not open; otherwise the lists are emptied
// and both stores closed.
void FormattingEngine::freeStringLists() {
  if (options_.program == EngineProgram::WebServer) {
    clearStringLists();
    return;
  }
  const OpenWindows* windows = stores_.openWindows;
  if (!windows || windows->Contains("form_main") || !windows->Contains("form_journal")) return;
  clearStringLists();
  if (stores_.styles) stores_.styles->Close();
  if (stores_.journalNames) stores_.journalNames->Close();
}

// Both counters start one below the configured start so that the first increment in update_citNum
// yields it: a start of 1 gives counters of 0, and the first new reference gets 1.
void FormattingEngine::startNumbering() {
  citStartNumber_ = ReadStartNumber(stores_.settings->Read(kStartNumberKey));
  currentCitNumber = citStartNumber_ - 1;
  citNumberCounter = citStartNumber_ - 1;
}

// The id is looked up by its decimal text. A listed reference takes its number from its position:
// with start 5 and the id at index 2 it gets 7. An unlisted one takes the next counter value, so
// after startNumbering with start 5 the first gets 5.
void FormattingEngine::update_citNum(long long refId) {
  const int position = IndexOfText(citRefIdList, std::to_string(refId));
  if (position < 0) {
    ++citNumberCounter;
    currentCitNumber = citNumberCounter;
  } else {
    currentCitNumber = citStartNumber_ + position;
  }
}

// The current row's cs and rd values from Cit_misc go to MergeCitationNumbers along with the
// numbers; what they change is decided there.
std::string FormattingEngine::sortCitTogetherNumByCa(std::string_view numbers) const {
  const std::string& citMisc = CurrentRow().Cit_misc();
  return MergeCitationNumbers(numbers, codeValue(citMisc, "cs"), codeValue(citMisc, "rd"));
}

}  // namespace lumora::citation
