/*
 * Wraps one manuscript run around the FormattingEngine: construction starts the observer and the
 * first pass and reads the numbering start, FirstPassParagraph feeds paragraphs while the run is
 * neither stopped nor declined, EndFirstPass closes the citation records, Bibliography yields the
 * final entries, and destruction empties the engine's per-run lists.
 */
#include "app/citation/manuscript/manuscript_run.h"

#include <algorithm>

#include "app/citation/bibliography_text.h"
#include "app/citation/citation_numbers.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/stores.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

ManuscriptRun::ManuscriptRun(FormattingEngine& engine, ManuscriptKind kind, RunObserver& observer)
    : engine_(engine),
      kind_(kind),
      observer_(observer),
      firstPass_(engine, kind, true, [this] { Pump(); }) {
  observer_.Started();
  firstPass_.Start();
  startNumber_ = ReadStartNumber(engine_.Settings().Read(kStartNumberKey));
}

ManuscriptRun::~ManuscriptRun() {
  FormattingEngine& e = engine_;
  for (TextList* list : {&e.citRefIdList, &e.citOutList, &e.bibOutList, &e.citAuYearList, &e.citTextList,
                         &e.citRefList, &e.citPosList, &e.bibAuthorList, &e.bibAuthorPosList}) {
    list->clear();
    // shrink_to_fit also releases the lists' memory, not only their contents.
    list->shrink_to_fit();
  }
  e.clearPieceFlags();
  e.natCitKeys.clear();
  e.natCitKeys.shrink_to_fit();
  e.natCitIDs.clear();
  e.natCitIDs.shrink_to_fit();
  observer_.SetPosition(0);
  observer_.Ended();
}

void ManuscriptRun::SetMaximum(int pass, long long maximum) { observer_.SetMaximum(pass, maximum); }

void ManuscriptRun::SetPosition(long long position) { observer_.SetPosition(position); }

void ManuscriptRun::Pump() {
  observer_.Pump();
  // Clearing scanRunning makes Running() false, so later FirstPassParagraph calls do nothing.
  if (observer_.StopRequested()) engine_.scanRunning = false;
}

void ManuscriptRun::FirstPassParagraph(const std::string& paragraph) {
  if (!Running()) return;
  firstPass_.Paragraph(paragraph);
}

void ManuscriptRun::EndFirstPass() {
  observer_.SetMaximum(0, static_cast<long long>(engine_.citAuYearList.size()));
  engine_.finishCitationRecords(kind_ == ManuscriptKind::Html);
}

std::vector<std::string> ManuscriptRun::Bibliography() const {
  std::vector<std::string> entries = engine_.bibOutList;
  if (engine_.CurrentRow().Field(FormatField::Bib_sort) != "ca") {
    // Ignoring case as the collation locale orders letters: by bytes,
    // "Øberg" and "Ångström" came after "Zhang".
    engine_.SortEntriesIgnoringCase(entries);
    // Keys are stripped only after the sort, which works on the entries as they stand.
    for (std::string& entry : entries) entry = StripSortKey(entry);
  }
  // A combined reference's entry holds the number field of every piece:
  // each one shows the entry's number, none the placeholder.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Example: with start number 5, the third entry (i = 2) gets 7 in each of its "citNumber"s.
    entries[i] = ReplaceAll(entries[i], "citNumber", std::to_string(static_cast<long long>(i) + startNumber_));
  }
  return entries;
}

bool ManuscriptRun::Running() const { return engine_.scanRunning && engine_.scanProceed; }

bool ManuscriptRun::Declined() const { return !engine_.scanProceed; }

}  // namespace lumora::citation
