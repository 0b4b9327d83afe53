/*
 * Splits a cleaned temporary citation into pieces and reads the modifiers and key of one piece.
 * Results of Pos are used as 1-based positions, with 0 for not found, and Copy and Delete take
 * them the same way; every offset below relies on this. SplitTemporaryCitation chooses the
 * separator from the body between the symbols. SplitGroup then cuts pieces off the front and puts
 * the start symbol back on the rest, so each round sees a citation of the same shape. The
 * remaining readers each work on one piece text on their own.
 */
#include "app/citation/temp_citations/temp_citation_pieces.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// The body between the first start symbol and the final end symbol.
std::string Body(std::string_view citation, const CitationSymbols& symbols) {
  // With one-character symbols, "[Smith #12]" gives Copy(2, 11 - 1 - 1 = 9), which is "Smith #12".
  const int start = Length(symbols.start);
  return Copy(citation, start + 1, Length(citation) - start - Length(symbols.end));
}

// The key of a piece ending at the end symbol: from after the first ID
// symbol to the citation's end, less the end symbol.
std::string LastKey(std::string_view citation, const CitationSymbols& symbols) {
  const int n = Pos(symbols.id, citation);
  if (n == 0) return {};
  const int from = n + Length(symbols.id);
  // For "[Jones #7]": the ID symbol is at 8, from is 9, and the count is 10 - 1 - 9 + 1 = 1,
  // giving the key "7".
  return Trim(Copy(citation, from, Length(citation) - Length(symbols.end) - from + 1));
}

void SplitGroup(std::string rest, const CitationSymbols& symbols, std::string_view separator,
                SplitCitation& out) {
  const int startLength = Length(symbols.start);
  // Each round cuts one piece off; every round shortens the rest by at
  // least the separator, so the loop ends.
  while (true) {
    const int p = Pos(separator, rest);
    // With no separator left, the rest is the last piece, and its text keeps both the start and
    // the end symbol.
    if (p == 0) {
      out.pieces.push_back({rest, LastKey(rest, symbols), rest});
      return;
    }
    CitationPiece piece;
    piece.fromHere = rest;
    const int n = Pos(symbols.id, rest);
    // The key ends before the blank in front of the separator.
    if (n != 0) {
      const int from = n + Length(symbols.id);
      // For "[Smith #12 / Jones #7]": the separator is at 12 and the ID symbol at 8, so the key is
      // Copy(9, 11 - 9 = 2), which is "12".
      piece.key = Trim(Copy(rest, from, (p - 1) - from));
    }
    // Copy(2, 12) is positions 2 to 13, "Smith #12 / ", ending at the character after the
    // separator.
    piece.text = Copy(rest, startLength + 1, p + 1 - startLength);
    out.pieces.push_back(std::move(piece));
    // Deleting positions 1 to 13 leaves "Jones #7]", and the rest becomes "[Jones #7]", read next
    // round like a fresh citation.
    rest = symbols.start + Delete(rest, 1, p + 1);
  }
}

}  // namespace

SplitCitation SplitTemporaryCitation(std::string_view citation, const CitationSymbols& symbols) {
  SplitCitation out;
  const std::string body = Body(citation, symbols);
  // The multiple separator is checked first, so a body holding both separators splits on the
  // multiple one only.
  if (Pos(kMultipleSeparator, body) != 0) {
    out.kind = CitationKind::Multiple;
    SplitGroup(std::string(citation), symbols, kMultipleSeparator, out);
  } else if (Pos(kCombinedSeparator, body) != 0) {
    out.kind = CitationKind::Combined;
    SplitGroup(std::string(citation), symbols, kCombinedSeparator, out);
  } else {
    out.pieces.push_back({std::string(citation), LastKey(citation, symbols), std::string(citation)});
  }
  return out;
}

std::optional<long long> RefIdOfKey(std::string_view key) {
  std::string_view digits = key;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Too many digits for the range is no Ref_ID (and no error): leading
  // zeros are skipped first so that "0012" reads as 12.
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.size() > 10) return std::nullopt;
  long long value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (negative) value = -value;
  // "2147483648" has ten digits but exceeds the maximum, so it is a natural citation;
  // "-2147483648" is accepted.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  // Because -1 is excluded, "-1" and "-001" are read as natural citations.
  if (value == -1) return std::nullopt;
  return value;
}

CitedPages TakeCitedPages(std::string_view piece) {
  CitedPages out{{}, std::string(piece)};
  const int at = Pos(kPagesOpen, piece);
  const int hash = Pos(kPagesClose, piece);
  // If either mark is missing, or the close mark comes first, the piece comes back unchanged.
  if (at == 0 || hash <= at) return out;
  out.pages = Copy(piece, at + 1, hash - at - 1);
  // Only pages loses the trailing blank: between the marks, "p. 5 " gives pages "p. 5", while the
  // piece loses the whole run.
  if (!out.pages.empty() && out.pages.back() == ' ') out.pages.pop_back();
  out.piece = Delete(piece, at + 1, hash - at - 1);
  return out;
}

std::string WithoutEntryAffixes(std::string_view piece) {
  std::string copy(piece);
  while (true) {
    const int open = Pos("((", copy);
    const int close = Pos("))", copy);
    if (open == 0 || close <= open) return copy;
    // "a((x))b" loses positions 2 to 6 and becomes "ab"; each round removes at least four
    // characters, so the loop ends.
    copy = Delete(copy, open, close + 2 - open);
  }
}

CitationAffixes TakeCitationAffixes(std::string_view workingCopy, std::string_view startSymbol) {
  CitationAffixes out{{}, {}, std::string(workingCopy)};
  const bool startsWithSymbol = !startSymbol.empty() && workingCopy.starts_with(startSymbol);
  // The prefix must open right after the start symbol: position 2 after a one-character start
  // symbol, else position 1.
  const int expected = startsWithSymbol ? Length(startSymbol) + 1 : 1;
  int open = Pos("(", out.rest);
  int close = Pos(")", out.rest);
  // close is the first ")" of the copy, and one before the "(" means no prefix. "[(see )Smith
  // #12]" gives Copy(3, 7 - 2 - 1 = 4), which is "see ".
  if (open == expected && close > open) {
    out.prefix = Copy(out.rest, open + 1, close - open - 1);
    out.rest = Delete(out.rest, open, close - open + 1);
  }
  open = Pos("(", out.rest);
  close = Pos(")", out.rest);
  // The suffix is searched in the text without the prefix, and any later "(" counts, even when
  // there was no prefix.
  if (open != 0 && close > open) {
    out.suffix = Copy(out.rest, open + 1, close - open - 1);
    out.rest = Delete(out.rest, open, close - open + 1);
  }
  return out;
}

bool OmitsAuthors(std::string_view piece) { return Pos(kNoAuthors, piece) != 0; }

bool OmitsYear(std::string_view piece) { return Pos(kNoYear, piece) != 0; }

std::string updateCitMisc(std::string_view citMisc, std::string_view citation) {
  std::string out(citMisc);
  if (Pos(kNoBeforeAfter, citation) == 0) return out;
  for (std::string_view code : {"bp", "ap"}) {
    const int o = Pos(std::string(code) + "(", out);
    const int c = Pos(")" + std::string(code), out);
    // o + 3 is the first character after "bp(": "bp(see )bp" has o = 1 and c = 8, so Delete(4, 4)
    // leaves "bp()bp"; a value that is already empty (c = o + 3) is left alone.
    if (o != 0 && c > o + 3) out = Delete(out, o + 3, c - (o + 3));
  }
  return out;
}

}  // namespace lumora::citation
