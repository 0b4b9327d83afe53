/*
 * Turns imported field text into the forms the database takes: author names into "Last, First
 * Middle" by one of twenty named formats or by guessing, author and keyword lists into "; "-joined
 * lists, journal abbreviations with a blank after each dot, page ranges, integer and year fields,
 * and the character positions of number and month tokens. Name work runs on UTF-32 copies so sizes
 * and substrings count characters, not bytes. returnRightAuthors cleans the list and hands each
 * name to FormatOne, which sets a " Jr" aside and calls FormatName. Unknown settings and bad
 * values become warnings in the ImportState, and fixEndPage can switch its page-count mode on for
 * later records.
 */
#include "app/importexport/normalisers.h"

#include <array>

#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "platform/data/date_time.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {

namespace {

using U = std::u32string;
constexpr std::size_t npos = U::npos;

// Utf8Decode moves pos past each code point it reads, so the loop ends once every byte is used.
U ToU(std::string_view s) {
  U out;
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(Utf8Decode(s, pos));
  return out;
}

std::string ToS(const U& s) {
  std::string out;
  for (char32_t c : s) Utf8Append(out, c);
  return out;
}

// Widens an ASCII literal byte by byte; only fit for ASCII text.
U L(const char* ascii) {
  U out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Only blanks are removed, not tabs or other white space.
U Trim(U s) {
  while (!s.empty() && s.front() == U' ') s.erase(0, 1);
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return s;
}

bool Has(const U& s, const U& x) { return s.find(x) != npos; }
bool Has(const U& s, char32_t c) { return s.find(c) != npos; }

// A character counts as upper case when its lower-case form differs, so digits and punctuation are
// never upper case.
bool IsUpper(char32_t c) { return SimpleLower(c) != c; }

int CountOf(const U& s, char32_t c) {
  int n = 0;
  for (char32_t x : s) n += x == c;
  return n;
}

// Text before the first x, and after it; without x the first is the whole
// text (wholeWhenMissing) or empty, and the rest empty or the whole.
void Cut(const U& s, const U& x, U& before, U& after, bool wholeBeforeWhenMissing = true) {
  const std::size_t at = s.find(x);
  if (at == npos) {
    before = wholeBeforeWhenMissing ? s : U();
    after = wholeBeforeWhenMissing ? U() : s;
    return;
  }
  before = s.substr(0, at);
  after = s.substr(at + x.size());
}

U Dot(const U& s) { return s + U'.'; }

// With first and middle both blank the last name stands alone; Join("Smith", "J.", "P.") gives
// "Smith, J. P.".
U Join(const U& last, const U& first, const U& middle) {
  const U l = Trim(last), f = Trim(first), m = Trim(middle);
  if (f.empty() && m.empty()) return l;
  if (m.empty()) return Trim(l + L(", ") + f);
  return Trim(l + L(", ") + f + U' ' + m);
}

// "Smith, JP" and its kin: F the first character with ".", M the rest with ".".
U InitialsAfter(const U& last, const U& rest) {
  if (rest.empty()) return Trim(last);
  if (rest.size() < 2) return Join(last, Dot(rest), U());
  return Join(last, Dot(rest.substr(0, 1)), Dot(rest.substr(1)));
}

// L up to the first blank, with the rest's first word added while the rest
// still holds a blank (two-word last names).
void TwoWordLast(const U& name, U& last, U& rest) {
  Cut(name, L(" "), last, rest);
  if (Has(rest, U' ')) {
    U word, more;
    Cut(rest, L(" "), word, more);
    last += U' ' + word;
    rest = more;
  }
}

// Guesses the parts of a name from its commas, blanks, hyphens and dots, then builds "Last, First
// Middle".
U SmartName(U name) {
  name = Trim(name);
  // Five or more words are kept whole and end in a comma, and step 6 of returnRightAuthors passes
  // a text with a final comma unchanged.
  if (CountOf(name, U' ') >= 4) return name.back() == U',' ? name : name + U',';
  U last, first, middle;
  if (Has(name, U',')) {
    U rest;
    // A single comma at the very end makes the whole text the last name, so "Smith," comes back as
    // it is.
    if (name.back() == U',' && name.find(U',') == name.size() - 1) {
      last = name;
    } else {
      Cut(name, L(","), last, rest);
    }
    rest = Trim(rest);
    // A hyphen third or second from the end becomes a blank: "Smith, Jean-P" reads as first
    // "Jean", middle "P.".
    if (!rest.empty() && rest.front() == U'-') rest.erase(0, 1);
    for (std::size_t k : {std::size_t{3}, std::size_t{2}})
      if (rest.size() >= k && rest[rest.size() - k] == U'-') rest[rest.size() - k] = U' ';
    if (Has(rest, U' ')) {
      Cut(rest, L(" "), first, middle);
      middle = Trim(middle);
      if (first.size() == 1) first = Dot(first);
      if (middle.size() == 1) middle = Dot(middle);
    } else if (Has(rest, U'.')) {
      const std::size_t dot = rest.find(U'.');
      first = rest.substr(0, dot + 1);
      middle = Trim(rest.substr(dot + 1));
    } else if (rest.size() == 2 && IsUpper(rest[1])) {
      first = Dot(rest.substr(0, 1));
      middle = Dot(rest.substr(1, 1));
    } else if (rest.size() == 1) {
      first = Dot(rest);
    } else {
      first = rest;
    }
  } else if (!Has(name, U' ')) {
    if (!Has(name, U'-')) {
      last = name;
    } else {
      U rest;
      Cut(name, L("-"), last, rest);
      if (!rest.empty()) first = Dot(rest.substr(0, 1));
      if (rest.size() > 1) middle = Dot(rest.substr(1));
    }
  } else {
    U w, r;
    Cut(name, L(" "), w, r);
    r = Trim(r);
    // First-name-first when the rest holds a blank and four or more characters: "James Philip
    // Smith" gives last "Smith", first "James", middle "Philip".
    if (Has(r, U' ') && r.size() >= 4) {
      first = w;
      const std::size_t blank = r.rfind(U' ');
      last = r.substr(blank + 1);
      middle = Trim(r.substr(0, blank));
    } else if (Has(r, U' ')) {
      last = w;
      first = Dot(r.substr(0, 1));
      if (r.size() >= 3) middle = Dot(r.substr(2, 1));
    } else if (!Has(r, U'.') && r.size() <= 2) {
      last = w;
      if (!r.empty()) first = Dot(r.substr(0, 1));
      if (r.size() > 1) middle = Dot(r.substr(1, 1));
    } else if (Has(r, U'.') && r.size() <= 4) {
      last = w;
      if (r.find(U'.') == 2) {
        first = Dot(r.substr(0, 1));
        middle = r.substr(1, 2);
      } else {
        first = r.substr(0, 2);
        middle = r.substr(2);
      }
    } else {
      // The remaining cases put the first word before the last name: "J. Smith" gives "Smith, J.",
      // "JP Smith" gives "Smith, J. P.".
      last = r;
      if (Has(w, U'.')) {
        const std::size_t dot = w.find(U'.');
        first = w.substr(0, dot + 1);
        middle = Trim(w.substr(dot + 1));
      } else if (w.size() == 2 && IsUpper(w[1])) {
        first = Dot(w.substr(0, 1));
        middle = Dot(w.substr(1, 1));
      } else if (w.size() == 1) {
        first = Dot(w);
      } else {
        first = w;
      }
    }
  }
  last = Trim(last);
  first = Trim(first);
  middle = Trim(middle);
  // An empty last name gives the literal text "Missing LastName" instead of an empty result.
  if (last.empty()) return L("Missing LastName");
  if (first.empty() && middle.empty()) return last;
  if (middle.empty()) return last + L(", ") + first;
  return last + L(", ") + first + U' ' + middle;
}

// Reads the parts by the format named in af; any value without its own branch, "Smart Parsing"
// included, reaches SmartName.
U FormatName(U name, const std::string& af) {
  U l, f, m, rest;
  if (af == "Smith") return Trim(name);
  // Only the first two blanks split; words beyond the third stay in the middle part.
  if (af == "Smith James Philip") {
    Cut(name, L(" "), l, rest);
    Cut(rest, L(" "), f, m);
    return Join(l, f, m);
  }
  if (af == "James Philip Smith" || af == "J. P. Smith") {
    // With false, text without a blank goes to the later part, so "James Smith" gives "Smith,
    // James" and "Smith" stays "Smith".
    Cut(name, L(" "), f, rest, false);
    Cut(rest, L(" "), m, l, false);
    return Join(l, f, m);
  }
  // "J.P. Smith" splits after each of the first two dots into "J.", "P." and " Smith", which Join
  // trims to "Smith, J. P.".
  if (af == "J.P. Smith") {
    std::size_t dot = name.find(U'.');
    if (dot == npos) return Join(name, U(), U());
    f = name.substr(0, dot + 1);
    rest = name.substr(dot + 1);
    dot = rest.find(U'.');
    if (dot == npos) return Join(rest, f, U());
    return Join(rest.substr(dot + 1), f, rest.substr(0, dot + 1));
  }
  if (af == "JP Smith") {
    if (name.empty()) return U();
    f = name.substr(0, 1);
    // "JP Smith" gives "Smith, J. P."; when the second character is a blank, as in "J Smith", only
    // one initial is read: "Smith, J.".
    if (name.size() > 1 && name[1] != U' ') {
      Cut(name.substr(1), L(" "), m, l);
      return Trim(Trim(l) + L(", ") + f + L(". ") + Trim(m) + U'.');
    }
    return Trim(Trim(name.substr(std::min<std::size_t>(2, name.size()))) + L(", ") + f + U'.');
  }
  if (af == "Smith, J. P." || af == "Smith, James Philip") {
    Cut(name, L(", "), l, rest);
    if (Has(rest, U' ')) {
      Cut(rest, L(" "), f, m);
      // "Smith, James P" gives "Smith, James P."; a one-letter first name is dotted only when no
      // middle part follows.
      if (m.size() == 1) m = Dot(m);
    } else {
      f = rest;
      if (f.size() == 1) f = Dot(f);
    }
    if (f.empty()) return Trim(l);
    return Join(l, f, m);
  }
  if (af == "Smith, J.P." || af == "Smith,J.P.") {
    // The format decides the separator: "Smith,J.P." splits on a bare comma, "Smith, J.P." on
    // comma and blank.
    Cut(name, af == "Smith,J.P." ? L(",") : L(", "), l, rest);
    if (Has(rest, U'.')) {
      const std::size_t dot = rest.find(U'.');
      return Join(l, rest.substr(0, dot + 1), rest.substr(dot + 1));
    }
    return Join(l, rest, U());
  }
  if (af == "Smith, JP" || af == "Smith-JP" || af == "Smith_JP") {
    Cut(name, af == "Smith, JP" ? L(", ") : af == "Smith-JP" ? L("-") : L("_"), l, rest);
    return InitialsAfter(l, rest);
  }
  if (af == "Smith JP") {
    TwoWordLast(name, l, rest);
    return InitialsAfter(l, rest);
  }
  if (af == "Smith JP.") {
    TwoWordLast(name, l, rest);
    // Rests shorter than three characters stay undotted: "Smith JP" gives "Smith, JP"; "Smith JP."
    // gives "Smith, J. P.".
    if (rest.size() < 3) return Join(l, rest, U());
    return Join(l, Dot(rest.substr(0, 1)), rest.substr(1));
  }
  if (af == "Smith J.P.") {
    TwoWordLast(name, l, rest);
    if (Has(rest, U'.')) {
      const std::size_t dot = rest.find(U'.');
      return Join(l, rest.substr(0, dot + 1), rest.substr(dot + 1));
    }
    return Join(l, rest, U());
  }
  if (af == "Smith J. P.") {
    Cut(name, L(" "), l, rest);
    const std::size_t blank = rest.find(U' ');
    // The second word joins the last name unless it ends in a dot: "van Dyke J. P." keeps "van
    // Dyke", "Smith J. P." keeps "Smith".
    if (blank != npos && (blank == 0 || rest[blank - 1] != U'.')) {
      l += U' ' + rest.substr(0, blank);
      rest = rest.substr(blank + 1);
    }
    Cut(rest, L(" "), f, m);
    return Join(l, f, m);
  }
  if (af == "Smith J P") {
    Cut(name, L(" "), l, rest);
    const std::size_t blank = rest.find(U' ');
    // A second word longer than one character joins the last name, so "Smith J P" still gives
    // "Smith, J. P.".
    if (blank != npos && blank > 1) {
      l += U' ' + rest.substr(0, blank);
      rest = rest.substr(blank + 1);
    }
    if (Has(rest, U' ')) {
      Cut(rest, L(" "), f, m);
      return Trim(Trim(l) + L(", ") + Trim(f) + L(". ") + Trim(m) + U'.');
    }
    if (rest.empty()) return Trim(l);
    return Trim(Trim(l) + L(", ") + Trim(rest) + U'.');
  }
  if (af == "Smith-J-P") {
    Cut(name, L("-"), l, rest);
    if (Has(rest, U'-')) {
      Cut(rest, L("-"), f, m);
      f = Dot(f);
      m = Dot(m);
    } else if (!rest.empty()) {
      f = Dot(rest);
    }
    // A part longer than a dotted initial loses the added dot: "Smith-James" gives "Smith, James",
    // "Smith-J-P" gives "Smith, J. P.".
    if (f.size() > 2) f.pop_back();
    if (m.size() > 2) m.pop_back();
    return Join(l, f, m);
  }
  return SmartName(name);
}

// The af values IsAuthorFormat accepts; "Smart Parsing" is one of them.
constexpr std::array<const char*, 20> kAuthorFormats = {
    "Smart Parsing", "J.P. Smith",  "J. P. Smith",  "JP Smith",  "James Philip Smith", "Smith, J.P.", "Smith, J. P.",
    "Smith, JP",     "Smith-JP",    "Smith, James Philip", "Smith J.P.", "Smith J. P.", "Smith JP",   "Smith",
    "Smith JP.",     "Smith J P",   "Smith,J.P.",   "Smith_JP",  "Smith-J-P",          "Smith James Philip"};

U FormatOne(U name, const std::string& af) {
  // " Jr" and " Jr." leave the name and come back after it.
  bool junior = false;
  // " Jr." is tried before " Jr" so its dot is not left behind; "Smith, J.P., Jr." is formatted as
  // "Smith, J.P." and then gets ", Jr.".
  for (const U& jr : {L(" Jr."), L(" Jr")}) {
    if (name.size() >= jr.size() && name.compare(name.size() - jr.size(), jr.size(), jr) == 0) {
      name.resize(name.size() - jr.size());
      if (!name.empty() && name.back() == U',') name.pop_back();
      junior = true;
      break;
    }
  }
  U out = FormatName(name, af);
  if (junior) out += L(", Jr.");
  return out;
}

void AppendToColumn(ImportRecord& record, const std::string& column, const U& text) {
  // A blank is always put in front, so a column whose text was empty starts with a blank.
  record.Set(column, record.Get(column) + " " + ToS(text));
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The character position (from 1) of a byte offset.
int CharPos(std::string_view s, std::size_t byteOffset) {
  // Counts the code points before the offset: in "é5" the "5" at byte 2 gives position 2.
  return static_cast<int>(Utf8CodePointCount(s.substr(0, byteOffset))) + 1;
}

}  // namespace

bool IsAuthorFormat(std::string_view af) {
  // Exact, case-sensitive comparison with the listed formats.
  for (const char* f : kAuthorFormats)
    if (af == f) return true;
  return false;
}

std::string FormatAuthorName(std::string_view name, std::string_view af) {
  return ToS(FormatOne(ToU(name), std::string(af)));
}

bool CheckParentheticalField(ImportState& state, const TypeCodes& codes) {
  // Only a parenthetical setting of "1" naming a label that ColumnOfLabel does not know fails; the
  // warning comes once per label and run.
  if (codes.ap != "1" || codes.pf.empty() || !state.ColumnOfLabel(codes.pf).empty()) return true;
  state.WarnOnce("pf " + codes.pf, "Warning: the data field \"" + codes.pf +
                                       "\" for parenthetical author data is unknown; that data is discarded.");
  return false;
}

std::string returnRightAuthors(ImportState& state, const TypeCodes& codes, ImportRecord& record,
                               std::string_view input) {
  // The filter's author separator, "; " when unset; names come out joined by "; " whatever it is.
  const U sep = codes.sa.empty() ? L("; ") : ToU(codes.sa);
  std::string af = codes.af;
  if (!IsAuthorFormat(af)) {
    state.WarnOnce("af " + af, "Warning: the author name format \"" + af +
                                   "\" of the filter is unknown; author names are read by Smart Parsing.");
    af = "Smart Parsing";
  }
  std::string ap = codes.ap;
  std::string pfColumn;
  if (ap == "1" && !CheckParentheticalField(state, codes)) ap = "0";
  if (ap == "1") pfColumn = state.ColumnOfLabel(codes.pf);

  U text = ToU(input);
  // 1. A last " and " joins the last two names.
  const std::size_t andAt = text.find(L(" and "));
  // Only the first " and " is looked at, and replaced only when fewer than 30 characters follow
  // its first blank: "A and B" becomes "A; B".
  if (andAt != npos && static_cast<long>(text.size()) - static_cast<long>(andAt + 1) < 30)
    text.replace(andAt, 5, sep);
  // 2.
  while (!text.empty() && (text.front() == U';' || text.front() == U' ')) text.erase(0, 1);
  // 3. Parenthesised text.
  for (;;) {
    const std::size_t open = text.find(U'('), close = text.find(U')');
    if (open == npos || close == npos || open > close) break;
    // With any setting other than "0" or "1" parenthesised text stays in the names.
    if (ap != "0" && ap != "1") break;
    if (ap == "1" && !pfColumn.empty()) AppendToColumn(record, pfColumn, text.substr(open, close - open + 1));
    std::size_t from = text.find(L(" ("));
    // A blank just before the "(" goes with it, since " (" can only be found one place before the
    // first "(": "Smith J (ed.)" becomes "Smith J".
    if (from == npos || from > open) from = open;
    text.erase(from, close + 1 - from);
  }
  // 4. Bracketed text.
  for (;;) {
    const std::size_t open = text.find(U'['), close = text.find(U']');
    if (open == npos || close == npos || open > close) break;
    // Brackets are removed whatever the setting; their text is kept in the column only with "1".
    if (ap == "1" && !pfColumn.empty()) AppendToColumn(record, pfColumn, text.substr(open, close - open + 1));
    text.erase(open, close + 1 - open);
  }
  // 5. A separator at the end.
  const U bare = Trim(sep);
  // One trailing separator, without its blanks, is cut: "A; B;" becomes "A; B".
  if (!bare.empty() && text.size() >= bare.size() && text.compare(text.size() - bare.size(), bare.size(), bare) == 0)
    text.resize(text.size() - bare.size());
  // 6. One author.
  if (!Has(text, sep)) {
    if (!text.empty() && text.back() == U',') return ToS(text);
    // Without punctuation, one word stays as it is and four or more words get a closing comma,
    // keeping them out of later name parsing.
    if (!Has(text, U',') && !Has(text, U'-') && !Has(text, U'.') && !Has(text, U'_')) {
      const U trimmed = Trim(text);
      if (!Has(trimmed, U' ')) return ToS(text);
      if (CountOf(trimmed, U' ') + 1 >= 4) return ToS(text) + ",";
    }
    return ToS(FormatOne(text, af));
  }
  // 7. The names one by one.
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text.find(sep, pos);
    const U name = text.substr(pos, at == npos ? npos : at - pos);
    if (!out.empty()) out += "; ";
    // With the "Smith JP" format, "Smith JP; Doe A" gives "Smith, J. P.; Doe, A.".
    out += ToS(FormatOne(name, af));
    if (at == npos) break;
    pos = at + sep.size();
  }
  return out;
}

std::string returnRightKeywords(const TypeCodes& codes, std::string_view input) {
  std::string_view text = input;
  while (!text.empty() && (text.front() == ';' || text.front() == ' ')) text.remove_prefix(1);
  // Splits on the filter's keyword separator and rejoins with "; ": with "," the text "a,b" gives
  // "a; b"; empty pieces are kept.
  const std::string sep = codes.sk.empty() ? "; " : codes.sk;
  std::string out;
  std::size_t pos = 0;
  for (bool first = true;; first = false) {
    const std::size_t at = text.find(sep, pos);
    if (!first) out += "; ";
    out.append(text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) break;
    pos = at + sep.size();
  }
  return out;
}

std::string returnRightJournal(std::string_view name) {
  // Text without dots, or already with ". ", stays as it is; "J.Biol.Chem." becomes "J. Biol.
  // Chem.".
  if (name.find('.') == std::string_view::npos || name.find(". ") != std::string_view::npos)
    return std::string(name);
  std::string out;
  for (char c : name) {
    out += c;
    if (c == '.') out += ' ';
  }
  return TrimBlanks(out);
}

void fixEndPage(ImportState& state, ImportRecord& record) {
  constexpr long long kNoPage = 100000;
  auto page = [](const std::string& s) -> long long {
    // Text that is not all digits or longer than nine digits reads as the 100000 mark, which
    // leaves the pages untouched.
    if (!IsDigits(s) || s.size() > 9) return kNoPage;
    return std::stoll(s);
  };
  const std::string startText = record.Get("Page_start");
  const std::string endText = record.Get("Page_end");
  const long long start = page(startText), end = page(endText);
  if (start == kNoPage || end == kNoPage || endText.empty() || end >= start) return;
  // In page-count mode the end is a count: start 120, end 8 gives 128.
  if (state.PageCountMode) {
    record.Set("Page_end", std::to_string(start + end));
    return;
  }
  const std::string startDigits = std::to_string(start), endDigits = std::to_string(end);
  const std::size_t lead = startDigits.size() > endDigits.size() ? startDigits.size() - endDigits.size() : 0;
  // The end takes the start's leading digits: start 1234, end 56 gives 1256.
  const long long candidate = std::stoll(startDigits.substr(0, lead) + endDigits);
  if (candidate > start) {
    record.Set("Page_end", std::to_string(candidate));
  } else {
    // Start 1234, end 12 gives 1212, not past the start, so the end is taken as a count, 1246, and
    // the mode stays on for later records.
    state.PageCountMode = true;
    record.Set("Page_end", std::to_string(start + end));
  }
}

std::string checkPostInteger(ImportState& state, ImportRecord& record, std::string_view value,
                             std::string_view fieldName) {
  const std::string v = TrimBlanks(value);
  if (v.empty()) return {};
  std::string candidate;
  // A value that is not all digits gives its first digit run: "pp. 12-15" gives "12".
  if (IsDigits(v)) {
    candidate = v;
  } else {
    const std::size_t first = v.find_first_of("0123456789");
    if (first == std::string::npos) return {};
    const std::size_t end = v.find_first_not_of("0123456789", first);
    candidate = v.substr(first, end == std::string::npos ? std::string::npos : end - first);
  }
  const std::string field = Utf8LowerCase(fieldName);
  if (field == "year" || field == "year_pub") {
    // Two-digit years get a century: "05" gives "2005", "98" gives "1998".
    if (candidate.size() == 2) return (candidate[0] == '0' ? "20" : "19") + candidate;
    if (candidate.size() > 4) {
      state.RecordWarning("Warning: Record \"" + record.Get("Authors") + " -- " + record.Get("Sec_title") +
                          "\" has invalid " + std::string(fieldName) + " data.");
      return {};
    }
  }
  return candidate;
}

// Position (characters, from 1) of the number in value that idText describes, with "^[number]^"
// marking the digits; 0 when none fits.
int checkNumber(std::string_view idText, std::string_view value) {
  const std::size_t token = idText.find("^[number]^");
  const std::string_view before = token == std::string_view::npos ? idText : idText.substr(0, token);
  const std::string_view after = token == std::string_view::npos ? std::string_view() : idText.substr(token + 10);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (before.empty() && after.empty()) {
    const std::size_t d = value.find_first_of("0123456789");
    // No text around the token gives the first digit: "No. 5" gives 5.
    return d == std::string_view::npos ? 0 : CharPos(value, d);
  }
  if (after.empty()) {
    const std::size_t b = value.find(before);
    // Only the first occurrence of the leading text is tried, and a digit must follow it directly;
    // the result is where that text starts.
    if (b == std::string_view::npos || b + before.size() >= value.size() || !isDigit(value[b + before.size()]))
      return 0;
    return CharPos(value, b);
  }
  if (before.empty()) {
    const std::size_t a = value.find(after);
    if (a == std::string_view::npos) return 0;
    std::size_t s = a;
    while (s > 0 && isDigit(value[s - 1])) --s;
    if (s == a) return 0;
    // Digits just before the trailing text count, and the result is where that digit run first
    // occurs in value.
    return CharPos(value, value.find(value.substr(s, a - s)));
  }
  const std::size_t b = value.find(before);
  if (b == std::string_view::npos) return 0;
  const std::size_t from = b + before.size();
  const std::size_t a = value.find(after, from);
  // Both texts around the token need only digits between them; the result is where the leading
  // text starts.
  if (a == std::string_view::npos || !IsDigits(value.substr(from, a - from))) return 0;
  return CharPos(value, b);
}

// Position (characters, from 1) of an English three-letter month in value, by the pattern idText
// with "^[month]^"; 0 when no month fits.
int checkMonth(std::string_view idText, std::string_view value) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t token = idText.find("^[month]^");
  const std::string_view before = token == std::string_view::npos ? idText : idText.substr(0, token);
  const std::string_view after = token == std::string_view::npos ? std::string_view() : idText.substr(token + 9);
  for (const char* month : kMonths) {
    // Months match case-sensitively anywhere, so "Mary" holds "Mar"; only each month's first
    // occurrence is tried, from January on.
    const std::size_t m = value.find(month);
    if (m == std::string_view::npos) continue;
    bool ok = true;
    std::size_t result = m;
    if (!before.empty()) {
      const std::size_t b = value.substr(0, m).find(before);
      // The leading text must end right at the month: "Issue ^[month]^" with "Issue Mar 2001"
      // gives 1.
      ok = b != std::string_view::npos && b + before.size() == m;
      result = b;
    }
    if (ok && !after.empty()) ok = value.find(after, m) != std::string_view::npos;
    if (ok) return CharPos(value, result);
  }
  return 0;
}

}  // namespace lumora::importexport
