#pragma once
// The citation engine's state and its sub-style selection.
//
// One FormattingEngine holds what a formatting run works on: the stores it
// reads (styles, references, journal names, settings, labels), the
// prompter it asks, its options, and the run's flags and lists. Nothing is
// global: the desktop program keeps one engine, the web server makes one per
// request, tests make their own. A caller sets styleName (the style box's
// text), makes the reference current in the reference store, and calls the
// builders; later parts of the engine add their state and methods here.

#include <string>
#include <string_view>
#include <vector>

#include "app/citation/temp_citation_syntax.h"

namespace lumora::citation {

class JournalNameStore;
class LabelMap;
class NatCitResolver;
class Prompter;
class ReferenceStore;
class SettingsStore;
class StyleStore;
struct FormatRow;

enum class EngineProgram { Desktop, WebServer };

struct EngineOptions {
  EngineProgram program = EngineProgram::Desktop;
  // "do not prompt for sub-style": use the Generic row without asking.
  bool NoSubStylePrompt = false;

  // The settings key of NoSubStylePrompt; absent reads as "no".
  static constexpr const char* kNoSubStylePromptKey = "do not prompt for sub-style";
  // Options for program with NoSubStylePrompt read from the settings.
  static EngineOptions FromSettings(const SettingsStore& settings, EngineProgram program);
};

// The stores an engine reads; every one must outlive the engine.
struct EngineStores {
  StyleStore* styles = nullptr;
  ReferenceStore* references = nullptr;
  const JournalNameStore* journalNames = nullptr;
  const SettingsStore* settings = nullptr;
  const LabelMap* labels = nullptr;
  // Natural citations; none resolves every one to 0 (the web server).
  NatCitResolver* natCit = nullptr;
};

enum class FormatPass { First, Second };
enum class ScanPass;

class FormattingEngine {
 public:
  FormattingEngine(const EngineStores& stores, Prompter& prompter, EngineOptions options);

  // The owner calls this when the Options dialog writes the setting.
  void SetOptions(const EngineOptions& options) { options_ = options; }
  const EngineOptions& Options() const { return options_; }

  StyleStore& Styles() const { return *stores_.styles; }
  ReferenceStore& References() const { return *stores_.references; }
  const JournalNameStore& JournalNames() const { return *stores_.journalNames; }
  const SettingsStore& Settings() const { return *stores_.settings; }
  const LabelMap& Labels() const { return *stores_.labels; }
  Prompter& Ask() const { return prompter_; }

  // The current sub-style row; an empty row when none is current (the
  // builders add nothing for it).
  const FormatRow& CurrentRow() const;

  // Makes the sub-style row for the current reference's Ref_type current in
  // the style store, for the manuscript passes:
  //  1. the style's first row;
  //  2. the row of the reference's type, when it exists;
  //  3. else the Generic row: without asking when NoSubStylePrompt is set,
  //     in the first pass after "Yes to All" (genericForAll), and in the
  //     second pass (formatAvailable cleared); in the first pass otherwise
  //     the prompter asks: Yes takes Generic and clears formatAvailable, No
  //     clears scanProceed and keeps the row of step 1, Yes to All sets
  //     genericForAll and takes Generic. The web server never asks: Generic,
  //     formatAvailable cleared.
  //  4. A style without a Generic row keeps the row of step 1 and records
  //     that once in scanErrorList; a style name without rows leaves no row
  //     current, clears formatAvailable and records that once.
  void format_prep(FormatPass pass);

  // The plain lookup of previews, copies, exports and the web server: the
  // style's row for the current reference's type, else its Generic row,
  // never asking and changing no flag. False when neither exists (the
  // style's first row is then current, or no row when the style has none).
  bool findSubStyle(std::string_view style);

  // Appends the labels of a template sequence ("Label, " per item) to
  // citSeqList for list "cit" and to bibSeqList for "bib" (other values
  // discard them), without emptying the list first; a rest without ","
  // is no item. Clears titleForAuthor.
  void seperateSequence(std::string_view sequence, std::string_view list);

  // The bib field that holds a template label's value: "ref_ID" for the
  // pseudo-items (numbers, static text, tabs, breaks, cited pages),
  // "Ref_type", "Folder", else the label map's field; empty when none.
  std::string rightTableFieldName(std::string_view label) const;

  // Reads the three citation symbols of a run into symbols (a missing key
  // keeps the symbol held).
  void ReadSymbols();

  // The Ref_ID of a piece's key: a key that reads as an integer (other than
  // -1) is one; else the run's natCitKeys give it; else, in the first pass
  // only, the natural-citation resolver is asked (0 without one). The first
  // pass appends every key and its Ref_ID to natCitKeys and natCitIDs.
  long long ResolveKey(const std::string& key, const std::string& citationFromPiece,
                       const std::string& paragraph, ScanPass pass);
  // Makes the reference current; false for a missing reference (0 too).
  bool LocateReference(long long refId);

  // Every RTF formatted citation of a paragraph turned back into its
  // temporary citation (with "format double byte" on, the display text
  // rebuilt from the reference: docFontSwitch, the first author, a blank,
  // Year_pub, a blank); the HTML twin keeps the display text.
  std::string unformatParTxtRtf(const std::string& text);
  std::string unformatParTxtHtml(const std::string& text) const;

  // Adds line to scanErrorList unless it is there already.
  void AddScanError(const std::string& line);

  // The question of format_prep for a reference type and a style.
  static std::string SubStyleQuestion(std::string_view refType, std::string_view style);
  // The error lines of format_prep.
  static std::string NoSubStyleError(std::string_view style);
  static std::string NoTypeOrGenericError(std::string_view style, std::string_view refType);

  // Engine state (names as the engine's rules use them).
  std::string styleName;          // the style box's text, set by every caller
  bool formatAvailable = true;    // a usable sub-style row exists for the reference
  bool genericForAll = false;     // "Yes to All" was answered in this run
  bool scanProceed = true;        // the manuscript run may go on
  bool titleForAuthor = false;
  std::vector<std::string> citSeqList;
  std::vector<std::string> bibSeqList;
  std::vector<std::string> scanErrorList;
  CitationSymbols symbols;        // the run's start, end and ID symbols
  bool formatDoubleByte = false;  // the setting "format double byte"
  std::string docFontSwitch;      // font switch of non-Western documents
  std::vector<std::string> natCitKeys;
  std::vector<long long> natCitIDs;

 private:
  // Step 1 of the lookups; false (no row current, error recorded) when the
  // style has no rows.
  bool FindStyleOrReport(std::string_view style);
  // The Generic row, or the report of its absence (step 4).
  void UseGeneric(std::string_view style, std::string_view refType);

  EngineStores stores_;
  Prompter& prompter_;
  EngineOptions options_;
};

}  // namespace lumora::citation
