/*
 * Scans a note's text for temporary citations and records each resolved reference as a pair of
 * TempCit rows in link_rec, one from Note to Reference and one back. A temporary citation is a
 * start symbol, a number symbol, a key and an end symbol, all read from settings. scanNoteTempCit
 * deletes the note's earlier TempCit links and rebuilds them in one transaction. ScanPasses takes
 * the first well-formed citation out of a working copy on each pass, or turns stray symbols into
 * placeholder words, for at most kMaxNoteScanPasses passes. ProcessCitation splits a citation into
 * pieces, resolves each key and adds the links; written_ stops one scan from appending the same
 * row twice.
 */
#include "app/references/citetext/note_citation_scan.h"

#include <optional>

#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/sql_text.h"
#include "app/references/text_search_query.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::references {

namespace {

// Surrounds the cited piece inside the context text that is stored as the link's description.
constexpr std::string_view kMarker = "***";

// An empty pattern would match at offset 0 every time, so it counts as not found.
bool ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return false;
  std::size_t at = text.find(what);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // scanned again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// A symbol with no setting counts as absent, so the scan loop stops at once when any symbol is
// unset.
bool Holds(const std::string& text, const std::string& symbol) {
  return !symbol.empty() && text.find(symbol) != std::string::npos;
}

std::string ReadSymbol(const citation::SettingsStore& settings, std::string_view key) {
  return settings.Read(key).value_or(std::string());
}

// A key of digits only (an optional sign first) is a Ref_ID when it fits,
// and unresolved when it does not: never wrapped, never searched as words.
std::optional<long long> NumericKey(const std::string& key, bool& numeric) {
  // "+12" and "-7" are numeric; "12a" and a lone sign are not. A numeric key that RefIdOfKey
  // cannot turn into an id still sets numeric, and ResolveKey then treats the key as unresolved.
  std::string_view digits = key;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  numeric = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') numeric = false;
  }
  if (!numeric) return std::nullopt;
  return citation::RefIdOfKey(key);
}

}  // namespace

// Braces: a lone kind is kept by moving its first occurrence (a "{" goes to the end, a "}" to the
// front); otherwise every brace is removed. Each backslash is then handled in one of three ways.
// Inside the first parenthesis pair, the pair's contents are masked as ^@ ... ^$ and their
// backslashes as ^%. If the pair comes before the backslash, only the pair is masked. Otherwise
// the control word is erased through its following blank, so "a \b word" becomes "a word". The
// masks are undone at the end.
std::string cleanTempCitRTF(std::string_view text) {
  std::string c(text);
  bool open = c.find('{') != std::string::npos;
  bool close = c.find('}') != std::string::npos;
  if (open && !close) {
    c.erase(c.find('{'), 1);
    c += "{";
  } else if (close && !open) {
    c.erase(c.find('}'), 1);
    c.insert(0, "}");
  } else {
    std::erase(c, '{');
    std::erase(c, '}');
  }
  for (std::size_t b = c.find('\\'); b != std::string::npos; b = c.find('\\')) {
    std::size_t p = c.find('(');
    std::size_t q = c.find(')');
    if (p != std::string::npos && q != std::string::npos && p < b && q > b) {
      std::string inside = c.substr(p + 1, q - p - 1);
      ReplaceAll(inside, "\\", "^%");
      c.replace(p, q - p + 1, "^@" + inside + "^$");
    } else if (p != std::string::npos && q != std::string::npos && q < b && p < q) {
      c.replace(q, 1, "^$");
      c.replace(p, 1, "^@");
    } else {
      std::size_t blank = c.find(' ', b);
      c.erase(b, blank == std::string::npos ? std::string::npos : blank - b + 1);
    }
  }
  ReplaceAll(c, "^@", "(");
  ReplaceAll(c, "^$", ")");
  ReplaceAll(c, "^%", "\\");
  return c;
}

// a is a 1-based code-point position. The window runs kContextBefore code points before it (from
// the first character when a is that close to the start) to kContextAfter code points after it.
// The window is then cut back to its last blank and past its first, so only whole words remain.
std::string noteScanContextWindow(std::string_view text, std::size_t a) {
  std::size_t first = a > static_cast<std::size_t>(kContextBefore) ? a - kContextBefore : 1;
  std::size_t last = a + kContextAfter;
  std::size_t from = Utf8OffsetOfCodePoint(text, first - 1);
  std::size_t to = Utf8OffsetOfCodePoint(text, last);
  std::string x(text.substr(from, to - from));
  std::size_t blank = x.rfind(' ');
  if (blank != std::string::npos) x.erase(blank);
  blank = x.find(' ');
  if (blank != std::string::npos) x.erase(0, blank + 1);
  return x;
}

// Gives the first author only (text before ';'), the year, two blanks, the type in parentheses,
// then the title; for example "Smith, J.; Lee, K." and 1999 give "Smith, J. 1999  (Journal)
// Title".
std::string noteLinkReferenceLabel(std::string_view authors, std::string_view yearPub, std::string_view refType,
                                   std::string_view title) {
  return std::string(authors.substr(0, authors.find(';'))) + " " + std::string(yearPub) + "  (" +
         std::string(refType) + ") " + std::string(title);
}

NoteCitationScanner::NoteCitationScanner(NoteScanStores stores, std::string userName, sys::Clock& clock,
                                         const sys::FormatSettings& formats)
    : stores_(stores), userName_(std::move(userName)), clock_(clock), formats_(formats) {}

int NoteCitationScanner::scanNoteTempCit(std::string_view noteText, std::string_view noteId,
                                         std::string_view title) {
  // The id goes into statements: only a number is spliced.
  std::optional<std::int32_t> id = readInteger(noteId);
  if (!id) return 0;
  std::string idText = std::to_string(*id);
  // Duplicate detection covers one scan only.
  written_.clear();
  stores_.transaction.Start();
  int pairs = 0;
  try {
    // Both directions are deleted so the links mirror the current text. Any exception rolls the
    // deletes back too and is rethrown.
    stores_.query.Exec("delete from link_rec where Link_from='Note' and Link_from_ID=" + idText +
                       " and Link_to='Reference' and Link_relationship='TempCit'");
    stores_.query.Exec("delete from link_rec where Link_from='Reference' and Link_to='Note' and Link_to_ID=" +
                       idText + " and Link_relationship='TempCit'");
    pairs = ScanPasses(noteText, idText, title);
    stores_.transaction.Commit();
  } catch (...) {
    stores_.transaction.Rollback();
    throw;
  }
  return pairs;
}

int NoteCitationScanner::ScanPasses(std::string_view noteText, std::string_view noteId, std::string_view title) {
  const std::string s = ReadSymbol(stores_.settings, citation::kStartSymbolKey);
  const std::string e = ReadSymbol(stores_.settings, citation::kEndSymbolKey);
  const std::string n = ReadSymbol(stores_.settings, citation::kNumberSymbolKey);
  std::string t(noteText);
  int pairs = 0;
  // A pass does not always change the text, so the pass cap also bounds the loop.
  for (int pass = 1; pass <= kMaxNoteScanPasses && Holds(t, s) && Holds(t, e) && Holds(t, n); ++pass) {
    std::size_t a = t.find(s);
    std::size_t ePos = t.find(e);
    std::size_t nPos = t.find(n);
    // The 1-based code-point position of the start symbol; it becomes the link's tag.
    std::size_t aChar = Utf8CodePointCount(std::string_view(t).substr(0, a)) + 1;
    std::string context = noteScanContextWindow(t, aChar);
    // Well formed means the first start, number and end symbols come in that order, with no second
    // start symbol before the number symbol ends. With "{", "#" and "}", "{#12}" qualifies, but in
    // "{ {#12}" the first "{" is turned into a placeholder.
    bool wellFormed = a < nPos && nPos < ePos && nPos >= a + s.size() &&
                      t.substr(a + s.size(), nPos + n.size() - a - s.size()).find(s) == std::string::npos;
    if (wellFormed) {
      std::string cited = t.substr(a, ePos + e.size() - a);
      // Removing the citation from the working copy lets the next pass find the next one.
      t.erase(a, cited.size());
      pairs += ProcessCitation(std::move(cited), aChar, std::move(context), noteId, title, s, e, n);
      continue;
    }
    // Stray symbols become placeholder words, so the next pass gets past them.
    if (a < nPos && ePos < nPos) {
      ReplaceFirst(t, s, citation::kQuoteBegin);
      ReplaceFirst(t, e, citation::kQuoteEnd);
    }
    a = t.find(s);
    nPos = t.find(n);
    if (a != std::string::npos && nPos != std::string::npos && nPos > a &&
        t.substr(a + s.size(), nPos > a + s.size() ? nPos - a - s.size() : 0).find(s) != std::string::npos) {
      ReplaceFirst(t, s, citation::kQuoteBegin);
    }
    a = t.find(s);
    ePos = t.find(e);
    if (a != std::string::npos && ePos != std::string::npos && ePos < a) ReplaceFirst(t, e, citation::kQuoteEnd);
    a = t.find(s);
    nPos = t.find(n);
    if (a != std::string::npos && nPos != std::string::npos && nPos < a) ReplaceFirst(t, n, citation::kQuoteNumber);
  }
  return pairs;
}

int NoteCitationScanner::ProcessCitation(std::string c, std::size_t position, std::string context,
                                         std::string_view noteId, std::string_view title, const std::string& s,
                                         const std::string& e, const std::string& n) {
  // Cleaning first keeps RTF control words out of keys and pieces.
  c = cleanTempCitRTF(c);
  char separator = 0;
  // A citation uses one separator kind only; '/' wins when both appear.
  if (c.find('/') != std::string::npos) {
    separator = '/';
  } else if (c.find('|') != std::string::npos) {
    separator = '|';
  }
  int pairs = 0;
  while (!c.empty()) {
    std::size_t sep = separator ? c.find(separator) : std::string::npos;
    bool last = sep == std::string::npos;
    std::size_t nPos = c.find(n);
    std::string key;
    if (nPos != std::string::npos) {
      std::size_t from = nPos + n.size();
      // For a non-last piece the key stops one byte before the separator. "{#12 / #13}" yields
      // "12", and once "#12 / " is erased, the remaining "{#13}" yields "13".
      std::size_t to = last ? c.find(e, from) : (sep >= 1 ? sep - 1 : 0);
      if (to != std::string::npos && to > from) key = c.substr(from, to - from);
    }
    long long refId = ResolveKey(key);
    // An unresolved or missing reference stops the remaining pieces; links already added stay.
    if (refId < 0 || !RefExists(refId)) break;
    std::string piece;
    if (!separator) {
      piece = c;
      c.clear();
    } else if (!last) {
      std::size_t len = std::min(sep + 2, c.size()) - std::min(s.size(), sep);
      piece = c.substr(s.size(), len);
      c.erase(s.size(), len);
    } else {
      std::size_t end = c.find(e, s.size());
      piece = c.substr(s.size(), end == std::string::npos ? std::string::npos : end - s.size());
      c.clear();
    }
    // Earlier markers are removed so only the current piece is marked, at its first occurrence.
    ReplaceAll(context, kMarker, "");
    std::size_t at = piece.empty() ? std::string::npos : context.find(piece);
    if (at != std::string::npos) {
      context.insert(at + piece.size(), kMarker);
      context.insert(at, kMarker);
    }
    context = cleanTempCitRTF(context);
    // pairs counts pieces for which at least one of the two rows was appended.
    if (addNoteTempCitToLinkRec(noteId, title, static_cast<long long>(position), refId, "..." + context + "...")) {
      ++pairs;
    }
  }
  return pairs;
}

long long NoteCitationScanner::ResolveKey(const std::string& key) {
  if (key.empty()) return -1;
  bool numeric = false;
  std::optional<long long> id = NumericKey(key, numeric);
  if (numeric) return id.value_or(-1);
  std::string statement = stores_.textSearch.BuildTextSearchQuery(key, "bib", false);
  QueryRows rows = stores_.query.Select(statement);
  // Only exactly one text-search row resolves a key; none or several leave it unresolved.
  if (rows.rows.size() != 1 || rows.rows[0].empty()) return -1;
  std::optional<std::int32_t> found = readInteger(rows.rows[0][0]);
  return found ? *found : -1;
}

bool NoteCitationScanner::RefExists(long long refId) {
  return !stores_.query.Select("select Ref_ID from bib where Ref_ID=" + std::to_string(refId)).rows.empty();
}

bool NoteCitationScanner::addNoteTempCitToLinkRec(std::string_view noteId, std::string_view title,
                                                  long long position, long long refId, const std::string& context) {
  std::optional<std::int32_t> id = readInteger(noteId);
  if (!id) return false;
  QueryRows label =
      stores_.query.Select("select Ref_type, Authors, Title, Year_pub from bib where Ref_ID=" + std::to_string(refId));
  if (label.rows.empty()) return false;
  std::string referenceLabel = noteLinkReferenceLabel(label.Value(0, "Authors"), label.Value(0, "Year_pub"),
                                                      label.Value(0, "Ref_type"), label.Value(0, "Title"));
  LinkRow toReference;
  toReference.linkFrom = "Note";
  toReference.linkFromId = *id;
  toReference.linkTo = "Reference";
  toReference.linkToId = refId;
  toReference.linkFromTag = position;
  toReference.relationship = std::string(kTempCitRelationship);
  toReference.linkToRec = referenceLabel;
  toReference.linkFromRec = std::string(title);
  toReference.description = context;
  toReference.createdBy = userName_;
  toReference.dateCreated = clock_.Date();
  toReference.dateCreatedText = formats_.DateToStr(toReference.dateCreated);
  // The return row copies the first, then swaps ends and labels and moves the position from the
  // from-tag to the to-tag.
  LinkRow toNote = toReference;
  toNote.linkFrom = "Reference";
  toNote.linkFromId = refId;
  toNote.linkTo = "Note";
  toNote.linkToId = *id;
  toNote.linkFromTag.reset();
  toNote.linkToTag = position;
  toNote.linkToRec = std::string(title);
  toNote.linkFromRec = referenceLabel;
  bool wrote = false;
  for (const LinkRow* row : {&toReference, &toNote}) {
    // Rows already written in this scan are skipped; the result is true when either row was
    // appended.
    if (!written_.insert(LinkRowKey(*row)).second) continue;
    wrote = stores_.links.Append(*row) || wrote;
  }
  return wrote;
}

}  // namespace lumora::references
