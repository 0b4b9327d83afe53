#pragma once
// Splitting a cleaned temporary citation into pieces, and the readers of a
// piece's modifiers and key, exactly as the stored manuscripts mean them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

struct CitationSymbols;

enum class CitationKind { Single, Multiple, Combined };

struct CitationPiece {
  // The piece text the builders read modifiers from: the whole citation for
  // a single piece and for the last piece of a group (start symbol included),
  // else the text after the start symbol through the separator and the
  // character after it.
  std::string text;
  // The key, trimmed: a Ref_ID or the words of a natural citation.
  std::string key;
  // The citation from this piece on (what a natural-citation look-up shows).
  std::string fromHere;
};

struct SplitCitation {
  CitationKind kind = CitationKind::Single;
  std::vector<CitationPiece> pieces;
};

// Splits a cleaned citation (start symbol ... end symbol). A body holding
// "/" anywhere is multiple, else one holding "|" is combined. A separator
// takes the character before it and the one after it: "#12/Jones" gives the
// key "1" and a next piece starting at "ones".
SplitCitation SplitTemporaryCitation(std::string_view citation, const CitationSymbols& symbols);

// The key as a Ref_ID: a whole decimal number (sign allowed, leading zeros
// too) in the range of a 32-bit integer, other than -1. Anything else,
// digits too many for the range included, is a natural citation.
std::optional<long long> RefIdOfKey(std::string_view key);

// Cited pages: the text between the piece's first "@" and its first "#"
// when the "#" follows the "@", less one trailing blank; taken out of the
// piece, the "@" and "#" staying. Empty (the piece unchanged) otherwise.
struct CitedPages {
  std::string pages;
  std::string piece;
};
CitedPages TakeCitedPages(std::string_view piece);

// The working copy of the citation builder: every "((" ... "))" removed,
// for as long as a "((" stands before the first "))".
std::string WithoutEntryAffixes(std::string_view piece);

// The citation's prefix and suffix from a working copy: the prefix is a "("
// directly after the start symbol (or first, when the copy does not begin
// with it) up to the first ")", the suffix the next "(" ... ")"; both are
// cut out of rest.
struct CitationAffixes {
  std::string prefix;
  std::string suffix;
  std::string rest;
};
CitationAffixes TakeCitationAffixes(std::string_view workingCopy, std::string_view startSymbol);

// "^na" / "^ny": the piece leaves out its Authors / Year field.
bool OmitsAuthors(std::string_view piece);
bool OmitsYear(std::string_view piece);

// citMisc with the values of bp and ap emptied when citation holds "^np";
// unchanged otherwise.
std::string updateCitMisc(std::string_view citMisc, std::string_view citation);

}  // namespace lumora::citation
