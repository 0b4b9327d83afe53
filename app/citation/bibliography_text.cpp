/*
 * Builds the text pieces of a bibliography: it turns names into sort-key text, reads or removes
 * the sort key at the head of an entry, and splits a raw piece into its prefix and suffix. It also
 * joins two pieces with punctuation clean-up at the seam, and produces the RTF paragraph codes of
 * the layout. A single Join serves both RTF and HTML; the Seam value it is given picks the group
 * marks, the length threshold of the punctuation step and the way step 2 finds R's first group.
 * Inches and Spacing turn the layout codes into RTF values.
 */
#include "app/citation/bibliography_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "app/citation/option_codes.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool StartsWith(std::string_view s, std::string_view start) {
  return s.size() >= start.size() && s.substr(0, start.size()) == start;
}
bool IsMark(char c) { return c == ',' || c == '.'; }

// The seam rules of both forms: open and close are the group marks ("{"
// and "}" or both "<!>"), empty their pair, minLength the length each side
// must pass for the punctuation rules.
struct Seam {
  std::string_view open;
  std::string_view close;
  std::size_t minLength;
  bool html;
};

// The steps run in order on the copies, and each sees the result of the one before; once step 2
// has removed a "(", the later checks for L ending in the open parenthesis no longer match it.
std::string Join(std::string l, std::string r, const Seam& seam) {
  const std::string empty = std::string(seam.open) + std::string(seam.close);
  // 1. Empty groups at the seam.
  while (EndsWith(l, empty)) l.erase(l.size() - empty.size());
  while (StartsWith(r, empty)) r.erase(0, empty.size());

  const std::string openParen = "(" + std::string(seam.close);
  const std::string closeParen = std::string(seam.open) + ")";
  // 2. An empty pair of parentheses across the seam.
  if (EndsWith(l, openParen) && StartsWith(r, closeParen)) {
    std::size_t at = l.size() - openParen.size();
    if (at > 0 && l[at - 1] == ' ') --at;
    // Keeps L's closing mark and drops the "(" with at most one blank before it: "ab (}" has at 3,
    // moved back to 2, two characters are erased, and "ab}" is left.
    l.erase(at, l.size() - seam.close.size() - at);
    if (!seam.html) {
      // R loses everything through its first "}", so "{)}text" becomes "text"; with no "}", all of
      // R goes.
      const std::size_t end = r.find('}');
      r.erase(0, end == std::string::npos ? r.size() : end + 1);
    } else {
      // The first group runs through the first mark of the first "<!><!>".
      const std::size_t end = r.find(empty);
      // Erasing up to the empty pair plus one mark turns "<!>)<!><!>x" into "<!>x"; with no empty
      // pair, all of R goes.
      r.erase(0, end == std::string::npos ? r.size() : end + seam.close.size());
    }
  }
  // 3. Punctuation either side of the seam.
  if (l.size() > seam.minLength && r.size() > seam.minLength) {
    const std::size_t o = seam.open.size();
    // Right after an opening parenthesis, a leading comma or period and its blank are dropped, so
    // "{, x}" becomes "{x}"; the size test keeps r[o + 1] in range.
    if (EndsWith(l, openParen) && StartsWith(r, seam.open) && r.size() >= o + 2 && IsMark(r[o]) && r[o + 1] == ' ') {
      r.erase(o, 2);
    }
    if (EndsWith(l, seam.close) && StartsWith(r, seam.open) && r.size() > o) {
      // L's mark may stand before the blanks of its after-text ("{, }").
      const std::size_t groupEnd = l.size() - seam.close.size();
      // groupEnd is the position of L's closing mark; walking back over blanks finds the last real
      // character of L's group, the comma at 6 in "{Smith, }".
      std::size_t lAt = groupEnd - 1;
      while (lAt > 0 && l[lAt] == ' ') --lAt;
      const char a = l[lAt];
      const char b = r[o];
      if (IsMark(a) && IsMark(b)) {
        // Example: L "{Smith, }" and R "{. 2001}" give "{Smith}{. 2001}"; "." followed by ","
        // matches neither branch and both marks stay.
        if (a == ',' && b == '.') {
          // The comma goes with its blanks: R's period brings its own.
          l.erase(lAt, groupEnd - lAt);
        } else if (a == b) {
          // Equal marks keep L's, and R loses the character right after its open mark.
          r.erase(o, 1);
        }
      }
    }
  }
  // 4. Blanks inside parentheses at the seam.
  if (!seam.html) {
    // An RTF group holding one blank directly after "(" is dropped whole, three characters.
    if (EndsWith(l, "(}") && StartsWith(r, "{ }")) r.erase(0, 3);
    // Erases the blank just before L's final "}" so that no blank stands before the ")".
    if (EndsWith(l, " }") && StartsWith(r, "{)}")) l.erase(l.size() - 2, 1);
  } else {
    // Removes the blank right after R's first mark when L ends in an open parenthesis.
    if (EndsWith(l, openParen) && StartsWith(r, std::string(seam.open) + " ")) r.erase(seam.open.size(), 1);
    const std::string blankClose = " " + std::string(seam.close);
    // Removes the blank before L's last mark when R opens with ")".
    if (EndsWith(l, blankClose) && StartsWith(r, closeParen)) l.erase(l.size() - blankClose.size(), 1);
  }
  return l + r;
}

// A decimal inch value read with "." as decimal point; none for a text
// that is no number.
std::optional<double> Inches(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view s = trimmed;
  // from_chars takes no leading "+", so one is skipped unless a "-" follows it; a lone "+" is kept
  // and fails below.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  for (const char c : s) {
    // The filter turns away text such as "inf" or "nan" that from_chars would otherwise read.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be consumed: "1.2.3" reads as 1.2 and stops early, so it is refused, as is
  // an empty text.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  // Indents past a few feet are no layout; they would overflow a twips int.
  if (std::fabs(value) > 1.0e5) return std::nullopt;
  return value;
}

std::string Spacing(const std::string& code) {
  // The codes "0", "1" and "2" become 120, 240 and 360; any other text goes into the RTF
  // unchanged.
  if (code == "0") return "120";
  if (code == "1") return "240";
  if (code == "2") return "360";
  return code;
}

}  // namespace

std::string SortKeyNames(std::string_view names) {
  // Example: "Smith, J and Doe, A" becomes "Smith 9, J Doe 9, A".
  std::string text = ReplaceAll(ReplaceAll(names, "{", ""), "}", "");
  text = ReplaceAll(text, ",", " 9,");
  return ReplaceAllIgnoreCase(text, " and ", " ");
}

EntryAffixes BibEntryAffixes(std::string_view rawPiece, std::string_view startSymbol) {
  EntryAffixes affixes;
  // Only the exact text "justForExport" short-circuits; any other piece is searched.
  if (rawPiece == "justForExport") return affixes;
  std::string copy(rawPiece);
  // The prefix is looked for right after the start symbol only when the piece begins with it,
  // otherwise at position 0.
  const std::size_t at = !startSymbol.empty() && StartsWith(copy, startSymbol) ? startSymbol.size() : 0;
  if (copy.compare(at, 2, "((") == 0) {
    const std::size_t close = copy.find("))", at + 2);
    if (close != std::string::npos) {
      affixes.prefix = copy.substr(at + 2, close - at - 2);
      // The prefix and its marks are erased so the suffix search cannot find them again: with
      // start "#", "#((See ))Smith((, p. 3))" gives prefix "See ", leaves "#Smith((, p. 3))" and
      // then suffix ", p. 3".
      copy.erase(at, close + 2 - at);
    }
  }
  const std::size_t open = copy.find("((");
  if (open != std::string::npos) {
    const std::size_t close = copy.find("))", open + 2);
    if (close != std::string::npos) affixes.suffix = copy.substr(open + 2, close - open - 2);
  }
  return affixes;
}

std::string StripSortKey(std::string_view entry) {
  // Only the first ")sort_af" counts; everything before it, "sort_bf(" and the key included, is
  // dropped.
  const std::size_t at = entry.find(kSortKeyClose);
  if (at == std::string_view::npos) return std::string(entry);
  return std::string(entry.substr(at + kSortKeyClose.size()));
}

std::string SortKeyOf(std::string_view entry) {
  const std::size_t open = entry.find(kSortKeyOpen);
  const std::size_t close = entry.find(kSortKeyClose);
  // Reversed or overlapping marks also give an empty key.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + kSortKeyOpen.size()) {
    return {};
  }
  const std::size_t from = open + kSortKeyOpen.size();
  return std::string(entry.substr(from, close - from));
}

std::string accumBibRTF(std::string_view left, std::string_view right) {
  // For RTF the group marks are braces, and both pieces must be longer than 2 for step 3 to apply.
  return Join(std::string(left), std::string(right), {"{", "}", 2, false});
}

std::string accumBibHTML(std::string_view left, std::string_view right) {
  return Join(std::string(left), std::string(right), {"<!>", "<!>", 4, true});
}

BibLayout BibLayoutOf(std::string_view citMisc) {
  BibLayout layout;
  // Reads one indent code in inches and returns it in twips, 1440 per inch and rounded, so "0.5"
  // gives 720. A missing or empty code takes the fallback quietly; a code that is no number is
  // added to badCodes, comma-separated, and also takes the fallback.
  const auto read = [&](const char* code, const char* fallback) {
    std::string value = codeValue(citMisc, code);
    if (value.empty()) value = fallback;
    std::optional<double> inches = Inches(value);
    if (!inches) {
      if (!layout.badCodes.empty()) layout.badCodes += ", ";
      layout.badCodes += code;
      // The fallbacks are number literals, so this second parse succeeds.
      inches = *Inches(fallback);
    }
    return static_cast<long long>(std::llround(*inches * 1440.0));
  };
  const long long firstLine = read("fl", "0.0");
  const long long hanging = read("hg", "0.5");
  std::string ls = codeValue(citMisc, "ls");
  std::string sa = codeValue(citMisc, "sa");
  if (ls.empty()) ls = "0";
  if (sa.empty()) sa = "0";
  // RTF's \fi is relative to \li, hence first line minus hanging; with no codes at all the text is
  // "\fi-720\li720\sl120\sa120".
  layout.text = "\\fi" + std::to_string(firstLine - hanging) + "\\li" + std::to_string(hanging) + "\\sl" + Spacing(ls) +
                "\\sa" + Spacing(sa);
  return layout;
}

}  // namespace lumora::citation
