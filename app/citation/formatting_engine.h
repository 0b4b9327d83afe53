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

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::sys {
class FormatSettings;
}

namespace lumora::citation {

enum class TextKind;
class CaseWordProvider;
class DateReader;
class JournalNameStore;
class LabelMap;
class NatCitResolver;
class OpenWindows;
class Prompter;
class ReferenceStore;
class SettingsStore;
class StyleStore;
struct FormatRow;

// A working list of the engine: an ordered list of texts, searched from the
// start.
using TextList = std::vector<std::string>;
// The position (from 0) of the first entry equal to text; -1 when absent.
int IndexOfText(const TextList& list, std::string_view text);

enum class EngineProgram { Desktop, WebServer };

struct EngineOptions {
  EngineProgram program = EngineProgram::Desktop;
  // "do not prompt for sub-style": use the Generic row without asking.
  bool NoSubStylePrompt = false;
  // The locale whose collation (tertiary strength) compares bibliography
  // sort keys; the owner passes the locale of its format settings.
  std::string collationLocale = "en_US";

  // The settings key of NoSubStylePrompt; absent reads as "no".
  static constexpr const char* kNoSubStylePromptKey = "do not prompt for sub-style";
  // Options for program with NoSubStylePrompt read from the settings.
  static EngineOptions FromSettings(const SettingsStore& settings, EngineProgram program);
};

// The stores an engine reads; every one must outlive the engine.
struct EngineStores {
  StyleStore* styles = nullptr;
  ReferenceStore* references = nullptr;
  JournalNameStore* journalNames = nullptr;
  const SettingsStore* settings = nullptr;
  const LabelMap* labels = nullptr;
  // Natural citations; none resolves every one to 0 (the web server).
  NatCitResolver* natCit = nullptr;
  // The desktop program's open-window registry; none counts as empty.
  const OpenWindows* openWindows = nullptr;
  // The case word list of titles; none is an empty list.
  CaseWordProvider* caseWords = nullptr;
  // Month and weekday names and the short date format; none is en_US.
  const sys::FormatSettings* formatSettings = nullptr;
  // The reader of stored dates; none reads by formatSettings' short date
  // format.
  const DateReader* dates = nullptr;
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
  JournalNameStore& JournalNames() const { return *stores_.journalNames; }
  const SettingsStore& Settings() const { return *stores_.settings; }
  const LabelMap& Labels() const { return *stores_.labels; }
  Prompter& Ask() const { return prompter_; }
  const sys::FormatSettings& FormatNames() const;
  const DateReader& Dates() const;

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
  // Year_pub, a blank); the HTML twin keeps the display text. With
  // dropMarkerGroup the brace pair a marker leaves around its restored
  // citation goes too (UnformatRtfParagraph).
  std::string unformatParTxtRtf(const std::string& text, bool dropMarkerGroup = false);
  std::string unformatParTxtHtml(const std::string& text) const;

  // Adds line to scanErrorList unless it is there already.
  void AddScanError(const std::string& line);

  // The working lists' life. The engine owns one set of lists for its whole
  // life, so no caller ever touches a released set, and the print dialog's
  // subject bibliography always finds the set it formats with.
  //  - createStringLists: empties the set (and the piece flags), sets
  //    multCitSortCounter to 10 and, in the desktop program, tells the style
  //    and journal-name stores they are in use (Open).
  //  - clearStringLists: empties the seventeen lists and clears the piece
  //    flags.
  //  - freeStringLists: the desktop program releases the set only when the
  //    open-window registry lacks "form_main" and holds "form_journal":
  //    the lists are emptied and the two stores may close (Close); else
  //    nothing changes. The web server always empties the lists and closes
  //    nothing. Either way the set stays valid for any later caller.
  void createStringLists();
  void clearStringLists();
  void freeStringLists();
  // Clears inSlashGroup, lastSlashPiece, inBarGroup, lastBarPiece and
  // citeThisPiece. Left set by the last piece of a run, a set inBarGroup
  // with a clear citeThisPiece would make every later single-record
  // citation empty; the single-record calls and the end of a run call this.
  void clearPieceFlags();

  // Numbering of a manuscript run (the formatter calls startNumbering when
  // a run starts): currentCitNumber and citNumberCounter become the setting
  // "bibliography start number" minus 1 (a missing or malformed value is 1).
  void startNumbering();
  // Before a piece is cited: a Ref_ID not yet in citRefIdList takes the next
  // number (citNumberCounter raised); a cited one the number it had first,
  // its position in citRefIdList plus the start number.
  void update_citNum(long long refId);
  // The numbers of a " / " group merged by cs and rd of the current row's
  // Cit_misc (MergeCitationNumbers).
  std::string sortCitTogetherNumByCa(std::string_view numbers) const;

  // A title capitalised by an item's codes (fields/title_case.h), with the
  // case word list of the provider. An unreadable list does not stop the
  // run: the title is cased with an empty list and kCaseWordListError is
  // recorded once in scanErrorList.
  std::string titleCase(std::string_view title, std::string_view codes);
  // A stored date in the short or long form of an item's codes
  // (fields/date_fields.h); none when the value is no date (the field
  // formatter then records an error and prints the stored text).
  std::optional<std::string> dateShort(std::string_view value, std::string_view codes) const;
  std::optional<std::string> dateLong(std::string_view value, std::string_view codes) const;

  // Field wrapping (fields/field_wrap.h) with this engine's htmlCitMarks.
  std::string bfFontHTML(std::string_view fontCodes) const;
  std::string afFontHTML(std::string_view fontCodes) const;
  std::string wrapRtf(std::string_view codes, std::string_view value) const;
  std::string wrapHtml(std::string_view codes, std::string_view value) const;

  // Names (names/): authorsConv empties authorWorkList and appends each
  // name of the list formatted (leading text + name + trailing text, not
  // yet escaped), the first in fa when fd is "yes", the others in nf.
  void authorsConv(std::string_view names, std::string_view codes);
  // One name in the format of a code's value; format 11 when alreadyCited
  // and the style's cr is "yes". A format that is empty, no whole number
  // or outside 0 to 29 is written as 0; a non-empty one is reported once
  // per value (kUnknownNameFormatError). Missing surnames and first names
  // are reported (NameErrorLine) unless "format double byte" is on in the
  // desktop program, where name lines are left out and the other lines
  // stay.
  std::string authorsFormat(const std::string& full, const std::string& surname, const std::string& first,
                            const std::string& middle, const std::string& suffix, std::string_view format);
  // The first count entries of authorWorkList joined with tf (two), mf and
  // ml (longer; mf also before the last when abbreviated), each name
  // escaped for kind before the join; only the names present are joined.
  std::string retAuFromListByNum(int count, std::string_view codes, bool abbreviated, TextKind kind) const;

  // The name-field branch of the field formatter for an author label: the
  // text (escaped for its output) and the working codes with the "^"
  // singular or plural choice made; wrap tells whether the field formatter
  // wraps the text (false for an empty text and for an anonymous work's
  // title, which comes wrapped).
  struct NameField {
    std::string text;
    std::string codes;
    bool wrap = false;
  };
  NameField nameFieldText(std::string_view label, std::string_view codes, bool html);

  // A title field's stored text by label ("Title", "Secondary Title",
  // "Tertiary Title", "Quaternary Title", "Short Title"; any other label
  // gives nothing); returnTitle removes every backslash-apostrophe pair.
  // Neither escapes: the title is escaped after its capitalisation.
  std::string returnTitle(std::string_view label) const;
  std::string returnTitleHTML(std::string_view label) const;
  // The title written where an anonymous work's names stand: cased by the
  // bibliography template's Title item, its ff inside the name item's bf,
  // bp, af and ap (an end mark of the title takes the place of ap's).
  std::string retFmtTitFld(std::string_view label, std::string_view codes, bool html);

  // The field formatter: one template item of the current reference in RTF
  // or HTML. The item's codes (itemCodes) go into a working copy that the
  // branch may change; the branch is chosen by the label, the first that
  // applies: "Citation Number", the author labels, "Year", "Volume",
  // "Place Published", "Publisher", "Number", "Start Page", "End Page",
  // "Cited Pages", the date labels, "Secondary Title" of a "Journal
  // Article" (the journal name), the title labels, "Static Text", the long
  // texts, "Attachment" (RTF), "Tab", "CR", "Carriage Return", "NL", else
  // the plain field of rightTableFieldName. Every value from the record is
  // escaped for its output after the branch's own rules and right before it
  // is wrapped. A date value that is no date is written as stored and
  // InvalidDateError is recorded.
  std::string addEachField(std::string_view detail, std::string_view previous, std::string_view label,
                           std::string_view next);
  std::string addEachFieldHTML(std::string_view detail, std::string_view previous, std::string_view label,
                               std::string_view next);
  // A plain field's value, escaped and wrapped.
  std::string addGeneric(std::string_view codes, std::string_view field) const;
  std::string addGenericHTML(std::string_view codes, std::string_view field) const;
  // The sample citation of the style previews (RTF): kNoFormatDefinition
  // once when formatAvailable is clear (and the flag set again); a number
  // between Cit_misc's texts for a numbered style; else the citation
  // template's items (empty ones skipped, except author labels and "Year";
  // neighbours counted in the whole template) between them. The caller
  // empties citSeqList first.
  std::string addCitation();
  std::string InvalidDateError(std::string_view value) const;

  // Bibliography layout: in the first line of headerLines that holds
  // "\pard\", "\fi" first-line "\li" hanging "\sl" ls "\sa" sa
  // (BibLayoutOf over the current row's Cit_misc) is inserted directly
  // after "\pard"; without such a line nothing changes. An indent that is
  // no number takes its default and BadIndentError is recorded.
  void getLayoutParams(std::vector<std::string>& headerLines);
  static std::string BadIndentError(std::string_view style, std::string_view codes);

  // Bibliography entries: the entry of the current reference (refId) for
  // the raw piece of its temporary citation ("justForExport" when there is
  // none) stored in bibOutList in its sorted, plain or merged form; the
  // HTML twin clears htmlCitMarks and writes the anchor "<a name="ref_ID_"
  // Ref_ID "">" in every form but the plain one of bibDirectAdd. A later
  // " | " piece with no entry before it is stored as an entry of its own.
  void addBibRefList(long long refId, std::string_view rawPiece);
  void addBibRefListHTML(long long refId, std::string_view rawPiece);
  // The sort key of the current reference (the citation key with the
  // Ref_ID at its end when citationKey is set).
  std::string getAuthorDate(bool citationKey);
  // Whether bibliography key a sorts before b by the collation locale.
  bool SortKeyLess(std::string_view a, std::string_view b) const;
  // The bibliography's entries in order, ignoring case, by the collation
  // locale (stable: equal entries keep their order).
  void SortEntriesIgnoringCase(std::vector<std::string>& entries) const;
  static constexpr const char* kNoFormatDefinition = "(format definition not available)";

  // The citation builder (citations/citation_builder.cpp): the citation of
  // the current reference (refId) for one raw piece of a temporary citation
  // in the current row's style, stored in citOutList; an author-date
  // citation also writes its record (citAuYearList, citTextList,
  // citRefList, citPosList); a piece of a " / " group waits in lists 12 to
  // 14 until its group's last piece joins them; a numbered style with a
  // sorted bibliography stores the reference's citation sort key once. A
  // Cit_number other than "yes" or "no" adds nothing. The HTML twin leaves
  // htmlCitMarks clear after a numbered and set after an author-date
  // citation.
  void addCitRefList(long long refId, std::string_view rawPiece);
  void addCitRefListHTML(long long refId, std::string_view rawPiece);
  // piece with the sort key of the current reference in front:
  // "multCitSortTxt(" key ")multCitSortTxt" piece, the key chosen by sc of
  // citMisc (0 appearance order, 1 names + year + title, 2 names + title,
  // 3 year + names, 5 the first 50 characters of the field named by co,
  // others empty); names are the citation's Authors, or by aw the title or
  // the inserted text, cleaned by SortKeyNames.
  std::string addMultInTextSortTxt(std::string_view piece, std::string_view citMisc);

  // Works of the same author and year (citations/same_author_year.cpp).
  // updateCitSameAuYear rewrites the citation entry of record k (its
  // citPosList position) by the first means the current row allows: ai
  // (names in the nf of Cit_misc), ma (more names), at (the title), al (the
  // letter after the year, written by LetterText). "Others" are the records
  // with k's author-year key and another Ref_ID. The reference that was
  // current is current again afterwards. A record or position out of range
  // changes nothing.
  void updateCitSameAuYear(const std::string& refId, int k, int letter, bool html);
  // With al "yes": the letter after the first Year_pub of the sort key and
  // of the rest of the reference's entry (the one at its position in
  // citRefIdList), unless the entry holds year and letter already.
  void updateBibSameAuYear(const std::string& refId, int letter, bool html);
  // The end of a run's first pass, shared by the RTF and HTML formatters:
  //  1. the records ordered (stably) by the bibliography entry of their
  //     reference, the four record lists together;
  //  2. for author-date styles (Cit_number "no") that are no note styles,
  //     the letters of SameAuthorYearLetters through the two routines above;
  //     an entry takes its letter only when its citation took the letter
  //     step (not when initials, more names or the title told it apart);
  //  3. in every citation marked "auSec", every first form of a name pair
  //     (split at its first "=") replaced, ignoring case, by its later form,
  //     then the mark removed.
  void finishCitationRecords(bool html);

  // The question of format_prep for a reference type and a style.
  static std::string SubStyleQuestion(std::string_view refType, std::string_view style);
  // The error lines of format_prep.
  static std::string NoSubStyleError(std::string_view style);
  static std::string NoTypeOrGenericError(std::string_view style, std::string_view refType);
  // The error line of a name without surname (kind "lastname") or without
  // first given name (kind "first name").
  std::string NameErrorLine(std::string_view kind, std::string_view fullName) const;
  static std::string UnknownNameFormatPrefix(std::string_view format);
  static constexpr const char* kCaseWordListError =
      "Title case word list \"Global/CaseWord.txt\" could not be read; titles are capitalised without it.";

  // The working lists (names as the engine's rules use them). Lists 8 to 11
  // are parallel (one entry per citation of a run), as are 12 to 14 (one
  // per piece of the " / " group being built).
  TextList citRefIdList;      // 1  Ref_IDs cited in a run, in order of first citation
  TextList citSeqList;        // 2  labels of the current citation template
  TextList bibSeqList;        // 3  labels of the current bibliography template
  TextList citOutList;        // 4  finished citations (or one sort key per reference)
  TextList bibOutList;        // 5  bibliography entries
  TextList authorWorkList;    // 6  formatted names of the name field being formatted
  TextList scanErrorList;     // 7  error lines
  TextList citAuYearList;     // 8  per citation: its author-year key
  TextList citTextList;       // 9  per citation: its text without prefix and suffix
  TextList citRefList;        // 10 per citation: the cited Ref_ID
  TextList citPosList;        // 11 per citation: position of its text in citOutList
  TextList multCitSortList;   // 12 per piece: sort key and formatted text
  TextList multCitAuthorList; // 13 per piece: formatted citation names
  TextList multCitRefList;    // 14 per piece: Ref_ID
  TextList auSecPairList;     // 15 first-appearance names "=" later form
  TextList bibAuthorList;     // 16 distinct author texts of a sorted bibliography
  TextList bibAuthorPosList;  // 17 per entry of 16: position in bibOutList of the full names

  // Engine variables; all start at 0, false or empty.
  std::string styleName;            // the style box's text, set by every caller
  long long currentCitNumber = 0;   // the number a citation prints; -1 prints nothing
  long long citNumberCounter = 0;   // the last number handed out in a run
  int multCitSortCounter = 0;       // appearance-order sort keys of a " / " group
  // multCitSortCounter when a run or a " / " group starts.
  static constexpr int kMultCitSortStart = 10;
  bool formatAvailable = false;     // a usable sub-style row exists for the reference
  bool bibDirectAdd = false;        // entries go to bibOutList without sort key
  // The "Citation Number" field writes the placeholder "citNumber" (a
  // manuscript run numbers them at its end). The style manager's opener
  // clears what it calls manuscriptRun so that previews print real
  // numbers: that is this flag, there is no second one.
  bool citNumberDeferred = false;
  bool alreadyCited = false;        // the piece's reference is in citRefIdList
  bool subsequentNames = false;     // names in their "thereafter" form
  // Position of the piece being cited within a " / " or " | " group.
  bool inSlashGroup = false;
  bool lastSlashPiece = false;
  bool inBarGroup = false;
  bool lastBarPiece = false;
  bool citeThisPiece = false;
  std::string multCitNumbers;       // a group's numbers or joined pieces
  std::string citPages;             // cited pages of the current piece
  std::string prevCitRefID;         // Ref_ID cited last in a run
  std::string prevCitSecTitle;      // its Sec_title
  std::string prevBibAuthors;       // authors of the last bibliography entry
  bool titleForAuthor = false;
  bool genericForAll = false;       // "Yes to All" was answered in this run
  bool htmlCitMarks = false;
  bool scanRunning = false;         // a manuscript run is going on
  bool scanProceed = false;         // the manuscript run may go on
  bool supportUnformat = false;     // formatted citations keep their markers
  bool citHyperlink = false;        // citations link to their entries
  std::string docFontSwitch;        // font switch of non-Western documents
  CitationSymbols symbols;          // the run's start, end and ID symbols
  bool formatDoubleByte = false;    // the setting "format double byte"
  std::vector<std::string> natCitKeys;
  std::vector<long long> natCitIDs;

 private:
  // Step 1 of the lookups; false (no row current, error recorded) when the
  // style has no rows.
  bool FindStyleOrReport(std::string_view style);
  // The Generic row, or the report of its absence (step 4).
  void UseGeneric(std::string_view style, std::string_view refType);

  static std::shared_ptr<const DateReader> OwnDateReader(const EngineStores& stores);
  std::string EachField(std::string_view detail, std::string_view previous, std::string_view label,
                        std::string_view next, TextKind kind);
  std::string Wrap(TextKind kind, std::string_view codes, std::string_view value) const;
  std::string Generic(std::string_view codes, std::string_view field, TextKind kind) const;
  void BibRefList(long long refId, std::string_view rawPiece, TextKind kind);
  // The "Authors" item of a template formatted, its neighbours read from
  // sequence.
  std::string AuthorsItem(std::string_view sequence, std::string_view detail, TextKind kind);
  // The first item label of a template formatted, its neighbours read from
  // sequence (none when the template lacks it).
  std::string TemplateItem(std::string_view sequence, std::string_view detail, std::string_view label,
                           TextKind kind);
  // Names that sort: the Authors text given, or when it holds nothing but
  // braces the aw rule of citMisc (title, short title, inserted text).
  std::string AnonymousSortNames(std::string names, std::string_view citMisc) const;
  void CitRefList(long long refId, std::string_view rawPiece, TextKind kind);
  // The citation text of an author-date style (steps up to the separator
  // clean-up) and the numbered citation.
  std::string AuthorDateText(long long refId, std::string_view rawPiece, TextKind kind);
  void NumberedCitation(const std::string& prefix, const std::string& suffix);
  // The group's pieces sorted and joined into one citation.
  void FinishSlashGroup(TextKind kind);
  // The bibliography entry of a reference: the one at its position in
  // citRefIdList; none when it has no entry.
  std::string* BibEntryOf(const std::string& refId, const std::unordered_map<std::string, std::size_t>* positions);
  // updateCitSameAuYear with the records that may share k's key (all when
  // none are given) and updateBibSameAuYear with citRefIdList indexed.
  // True when the citation took the letter step (al, no other means).
  bool CitSameAuYear(const std::string& refId, std::size_t k, int letter, TextKind kind,
                     const std::vector<std::size_t>* candidates);
  void BibSameAuYear(const std::string& refId, int letter, TextKind kind,
                     const std::unordered_map<std::string, std::size_t>* positions);
  // The steps of updateCitSameAuYear; true when the step resolved.
  bool AddInitials(long long ref, const std::vector<long long>& others, std::string& entry, TextKind kind);
  bool AddAuthors(long long ref, const std::vector<long long>& others, std::string& entry, TextKind kind);
  void AddLetter(std::size_t k, int letter, std::string& entry, TextKind kind);

  EngineStores stores_;
  Prompter& prompter_;
  EngineOptions options_;
  // The reader over the owner's format settings when it gave no reader.
  std::shared_ptr<const DateReader> ownDates_;
  // The start number of the current manuscript run.
  long long citStartNumber_ = 1;
};

}  // namespace lumora::citation
