#pragma once
// The temporary citations of a note as "TempCit" link rows: every resolved
// piece of every citation in the note's text gives a pair of link_rec rows,
// note to reference and back, with the citation's position and a short
// context. The composition window's citation list reads them; the ordinary
// links panes leave them out.
//
// Scanning a note (scanNoteTempCit):
//  1. the note's old TempCit rows are deleted (both directions);
//  2. the symbols S, E, N are read; a missing one ends the scan;
//  3. passes over a working copy T while T holds S, E and N, at most
//     kMaxNoteScanPasses: a well-formed citation (first S < first N < first
//     E, no second S before that N) is cut out of T; otherwise stray symbols
//     become placeholder words so that the next pass gets further;
//  4. each citation is cleaned (cleanTempCitRTF) and split into pieces; a
//     piece whose key resolves to no reference drops the rest of its
//     citation.
// Positions and the context window (a - 60 ... a + 80, cut to whole words)
// count characters, never bytes.
//
// The deletes and appends run in one transaction: a failure rolls back,
// leaves the old rows and is raised again. A row whose primary key is
// already present (in the table, or written earlier in this scan: one
// reference twice in a group) is skipped, so the note can always be saved.

#include <set>
#include <string>
#include <string_view>

namespace lumora::citation {
class SettingsStore;
}
namespace lumora::sys {
class Clock;
class FormatSettings;
}

namespace lumora::references {

class IScratchQuery;
class ILinkRowWriter;
class IUserTransaction;
class ITextSearchQueryBuilder;
struct LinkRow;

inline constexpr int kMaxNoteScanPasses = 301;
inline constexpr int kContextBefore = 60;
inline constexpr int kContextAfter = 80;
inline constexpr std::string_view kTempCitRelationship = "TempCit";

// The text without RTF groups and control words: the brace rule, then
// control words removed outside "(" ... ")" and kept inside them.
std::string cleanTempCitRTF(std::string_view text);

// The context window of a citation at 1-based character position a in
// text, cut to whole words.
std::string noteScanContextWindow(std::string_view text, std::size_t a);

// The reference label of a link row: first author (before the first ";"),
// " ", Year_pub, "  (", Ref_type, ") ", Title.
std::string noteLinkReferenceLabel(std::string_view authors, std::string_view yearPub, std::string_view refType,
                                   std::string_view title);

struct NoteScanStores {
  IScratchQuery& query;                   // Query_misc
  ILinkRowWriter& links;                  // Table_link_rec
  IUserTransaction& transaction;          // the user database
  ITextSearchQueryBuilder& textSearch;    // BuildTextSearchQuery over Table_fastSrch
  const citation::SettingsStore& settings;
};

class NoteCitationScanner {
 public:
  // userName: CurrentUserName; Date_created is today by clock, as text in
  // the short date form of formats.
  NoteCitationScanner(NoteScanStores stores, std::string userName, sys::Clock& clock,
                      const sys::FormatSettings& formats);

  // Replaces the note's TempCit rows by those of the citations in text.
  // Returns the number of row pairs written.
  int scanNoteTempCit(std::string_view noteText, std::string_view noteId, std::string_view title);

  // Reads the reference label and appends the two rows of one piece; rows
  // whose key is already present are skipped. False when refId has no row.
  bool addNoteTempCitToLinkRec(std::string_view noteId, std::string_view title, long long position,
                               long long refId, const std::string& context);

 private:
  // The Ref_ID of a piece's key, or -1.
  long long ResolveKey(const std::string& key);
  bool RefExists(long long refId);
  int ScanPasses(std::string_view noteText, std::string_view noteId, std::string_view title);
  int ProcessCitation(std::string citation, std::size_t position, std::string context, std::string_view noteId,
                      std::string_view title, const std::string& startSymbol, const std::string& endSymbol,
                      const std::string& idSymbol);

  NoteScanStores stores_;
  std::string userName_;
  sys::Clock& clock_;
  const sys::FormatSettings& formats_;
  std::set<std::string> written_;
};

}  // namespace lumora::references
