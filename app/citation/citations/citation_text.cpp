/*
 * Holds the string rules the citation builder applies to formatted pieces. addMultInTextSortTxt
 * prefixes each " / " piece with a marked key, FinishSlashGroup sorts the pieces as text and then
 * strips the keys. AppearanceKey's zero padding makes that text order match the order the pieces
 * arrived in. The group marks ("{" "}" in RTF, "<!>" in HTML) are what the trimming, prefix/suffix
 * and first-group functions search for.
 */
#include "app/citation/citations/citation_text.h"

#include <array>

#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// The width of appearance-order keys: every int fits.
constexpr std::size_t kAppearanceKeyWidth = 10;

// At each end the first matching entry wins, so a long form is tried before its short one. For
// bare HTML text this cuts ", " whole instead of cutting "," and leaving a blank.
constexpr std::array<std::string_view, 3> kLongSeparators = {", ", "; ", ". "};
constexpr std::array<std::string_view, 3> kShortSeparators = {",", ";", " "};

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The first of forms found at the front (atEnd false) or the back of text,
// removed; text unchanged when none is there.
template <std::size_t N>
bool CutFirstOf(std::string& text, const std::array<std::string, N>& forms, bool atEnd) {
  // Only one form is removed per call, even if another would then match.
  for (const std::string& form : forms) {
    if (atEnd ? EndsWith(text, form) : StartsWith(text, form)) {
      if (atEnd) {
        text.erase(text.size() - form.size());
      } else {
        text.erase(0, form.size());
      }
      return true;
    }
  }
  return false;
}

template <std::size_t N>
std::array<std::string, N> Framed(const std::array<std::string_view, N>& texts, std::string_view open,
                                  std::string_view close) {
  std::array<std::string, N> out;
  // For example "{" + ", " + "}" gives "{, }". With empty open and close the texts are returned
  // bare.
  for (std::size_t i = 0; i < N; ++i) out[i] = std::string(open) + std::string(texts[i]) + std::string(close);
  return out;
}

}  // namespace

std::string replaceFromEnd(std::string_view text, std::string_view search, int n, bool ignoreCase,
                           std::string_view replacement) {
  const int length = Length(text);
  // Worked example: "Smith, J, " has length 10; with n 6, keep is 4. The head is "Smit" and the
  // tail "h, J, " becomes "h. J. " when "," is replaced by ".". When n covers the whole text, keep
  // is 0 and all of it is searched.
  const int keep = n >= length ? 0 : length - n;
  const std::string head = Copy(text, 1, keep);
  const std::string tail = Copy(text, keep + 1, length - keep);
  return head + (ignoreCase ? ReplaceAllIgnoreCase(tail, search, replacement) : ReplaceAll(tail, search, replacement));
}

std::string trimRtfHtml(std::string_view text) {
  std::string out = Trim(text);
  // "{ }" is removed once, after the blanks. Any blanks before it remain.
  if (EndsWith(out, "{ }")) out.erase(out.size() - 3);
  return out;
}

std::string TrimSeparatorGroups(std::string_view text, TextKind kind) {
  std::string out(text);
  if (kind == TextKind::Rtf) {
    const auto longGroups = Framed(kLongSeparators, "{", "}");
    const auto shortGroups = Framed(kShortSeparators, "{", "}");
    // The front is trimmed first, then the back, so "{, }Smith 2001{. }" becomes "Smith 2001".
    for (const bool atEnd : {false, true}) {
      if (!CutFirstOf(out, longGroups, atEnd)) CutFirstOf(out, shortGroups, atEnd);
    }
    return out;
  }
  const auto longGroups = Framed(kLongSeparators, kHtmlGroupMark, kHtmlGroupMark);
  const auto shortGroups = Framed(kShortSeparators, kHtmlGroupMark, kHtmlGroupMark);
  const auto longBare = Framed(kLongSeparators, "", "");
  const auto shortBare = Framed(kShortSeparators, "", "");
  for (const bool atEnd : {false, true}) {
    // A framed group found at an end means no bare separator is tested at that end.
    if (CutFirstOf(out, longGroups, atEnd) || CutFirstOf(out, shortGroups, atEnd)) continue;
    if (!CutFirstOf(out, longBare, atEnd)) CutFirstOf(out, shortBare, atEnd);
  }
  return out;
}

std::string WithMultSortKey(std::string_view key, std::string_view piece) {
  // The key comes first, so a text sort orders by key and uses the piece only to break ties.
  return std::string(kMultSortOpen) + std::string(key) + std::string(kMultSortClose) + std::string(piece);
}

std::string StripMultSortKey(std::string_view text) {
  // Everything through the first close mark is cut. A later mark inside the piece stays.
  const std::size_t at = text.find(kMultSortClose);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(at + kMultSortClose.size()));
}

std::string AppearanceKey(int counter) {
  std::string digits = std::to_string(counter);
  // Worked example: 7 becomes "0000000007". An int never has more than ten digits, so ordering by
  // text holds for every non-negative counter.
  if (digits.size() < kAppearanceKeyWidth) digits.insert(0, kAppearanceKeyWidth - digits.size(), '0');
  return digits;
}

std::string PiecePrefix(std::string_view piece, TextKind kind) {
  const std::string_view mark = kind == TextKind::Rtf ? std::string_view("{") : kHtmlGroupMark;
  const std::size_t at = piece.find(mark);
  // Worked example: in RTF, "see {Smith}, p. 4" has the prefix "see " and, from PieceSuffix, the
  // suffix ", p. 4".
  return at == std::string_view::npos ? std::string() : std::string(piece.substr(0, at));
}

std::string PieceSuffix(std::string_view piece, TextKind kind) {
  const std::string_view mark = kind == TextKind::Rtf ? std::string_view("}") : kHtmlGroupMark;
  const std::size_t at = piece.rfind(mark);
  return at == std::string_view::npos ? std::string() : std::string(piece.substr(at + mark.size()));
}

std::string WithoutFirstGroup(std::string_view text, TextKind kind) {
  std::string out(text);
  if (kind == TextKind::Rtf) {
    const std::size_t open = out.find('{');
    if (open == std::string::npos) return out;
    const std::size_t close = out.find('}', open + 1);
    if (close == std::string::npos) return out;
    // The erase ends at the first "}" after the "{", so "{, }2001" becomes "2001". A nested group
    // would end at its inner "}".
    out.erase(open, close + 1 - open);
    return out;
  }
  const std::size_t open = out.find(kHtmlGroupMark);
  if (open == std::string::npos) return out;
  const std::size_t pair = out.find(std::string(kHtmlGroupMark) + std::string(kHtmlGroupMark), open + kHtmlGroupMark.size());
  if (pair == std::string::npos) return out;
  // Worked example: "<!>, <!><!>2001<!>" finds the pair at offset 5. It erases 8 bytes, leaving
  // "<!>2001<!>" with the second mark of the pair opening what remains.
  out.erase(open, pair + kHtmlGroupMark.size() - open);
  return out;
}

}  // namespace lumora::citation
