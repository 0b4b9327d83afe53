/*
 * Plain text functions behind the temporary and LaTeX citations. They build author–year–ID pieces
 * between the start, end and ID symbols, BibTeX-style keys, and sort entries for several
 * references. They also add the tagging category and insert the suppress modifiers. Sort entries
 * compare by the text before the last "=", using a collator that ignores case, and fall back to
 * CompareNameText when no collator is available. Pieces of the several-reference forms carry a
 * trailing separator that the joining functions remove from the last one.
 */
#include "app/references/citetext/temp_citation_text.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/data/utf8_text.h"

namespace lumora::references {

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// The user's locale comparison without regard to case; byte order when no
// collator can be opened.
int CompareWithoutCase(std::string_view a, std::string_view b) {
  // Opened once, on first use, and shared by all later calls. Secondary strength makes accents
  // count but not case. If opening fails, the pointer stays empty and every comparison uses
  // CompareNameText.
  static const std::unique_ptr<UCollator, CollatorCloser> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);
    if (U_FAILURE(status)) return std::unique_ptr<UCollator, CollatorCloser>();
    ucol_setStrength(c, UCOL_SECONDARY);
    return std::unique_ptr<UCollator, CollatorCloser>(c);
  }();
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    // A collation error also falls through to CompareNameText.
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  return CompareNameText(a, b);
}

std::string IdText(long long refId) { return std::to_string(refId); }

}  // namespace

std::string firstAuthor(std::string_view authors) {
  // "Smith, John; Doe, A" gives "Smith,". The text is cut after the first ", " but keeps the
  // comma. A first author without ", ", such as "Smith J", stays whole.
  std::string_view first = authors.substr(0, authors.find(';'));
  std::size_t comma = first.find(", ");
  if (comma != std::string_view::npos) first = first.substr(0, comma + 1);
  return std::string(first);
}

std::string genBibTexKey(const CitedReference& ref) {
  std::string_view authors = ref.authors;
  std::string surname;
  if (!authors.empty()) {
    // With a comma, the text before the first blank or comma, whichever comes first: "van Dyke, A"
    // gives "van", "Smith, J" gives "Smith". Without a comma, the last word: "John Smith" gives
    // "Smith".
    std::size_t comma = authors.find(',');
    if (comma != std::string_view::npos) {
      std::size_t blank = authors.find(' ');
      surname = std::string(authors.substr(0, blank < comma ? blank : comma));
    } else {
      std::size_t blank = authors.rfind(' ');
      surname = std::string(blank == std::string_view::npos ? authors : authors.substr(blank + 1));
    }
    surname += ":";
  }
  // Authors "Smith, J", year 1999, Ref_ID 42 give "SMITH:1999:ID42". Empty authors give no surname
  // and no colon, so the key starts with the year.
  return Utf8UpperCase(surname) + ref.yearPub + ":ID" + IdText(ref.refId);
}

std::string singleTempCitation(const CitedReference& ref, const TempCitationOptions& options,
                               std::string_view prefix) {
  const TempCitationSymbols& s = options.symbols;
  std::string text(prefix);
  // With file-as on and a file-as value present, the citation carries only the ID symbol and that
  // value; author and year are left out.
  if (options.useFileAs && !ref.fileAs.empty()) return text + s.start + s.id + ref.fileAs + s.end;
  // Symbols "{", "}", "#" with "Smith, John", 1999 and Ref_ID 42 give "{Smith, 1999 #42}".
  return text + s.start + firstAuthor(ref.authors) + " " + ref.yearPub + " " + s.id + IdText(ref.refId) + s.end;
}

std::string singleLatexCitation(const CitedReference& ref, const TempCitationOptions& options,
                                std::string_view prefix) {
  return std::string(prefix) + options.latexCitePrefix + "{" + genBibTexKey(ref) + "}";
}

std::string multCitSortEntry(const CitedReference& ref, std::string_view order, std::size_t index) {
  std::string key;
  if (order == "Authors Title") {
    key = ref.authors + " " + ref.title;
  } else if (order == "Authors Year Title") {
    key = ref.authors + " " + ref.yearPub + " " + ref.title;
  } else if (order == "Year Authors") {
    key = ref.yearPub + " " + ref.authors;
  } else {
    // Any other order sorts by selection index, zero-padded to ten digits: index 3 gives
    // "0000000003". The padding makes 10 sort after 9.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010zu", index);
    key = digits;
  }
  return key + "=" + IdText(ref.refId);
}

std::string refIdOfSortEntry(std::string_view entry) {
  // The last "=" is used, because a key built from a title may contain "=".
  std::size_t eq = entry.rfind('=');
  return std::string(eq == std::string_view::npos ? entry : entry.substr(eq + 1));
}

void sortMultCitEntries(std::vector<std::string>& entries) {
  // The key is everything before the last "=": a title may hold "=" of its
  // own, the Ref_ID never does.
  auto keyOf = [](std::string_view e) {
    std::size_t eq = e.rfind('=');
    return eq == std::string_view::npos ? e : e.substr(0, eq);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
    int c = CompareWithoutCase(keyOf(a), keyOf(b));
    if (c != 0) return c < 0;
    // Equal keys are ordered by the Ref_ID text compared as strings, so "10" comes before "9".
    return refIdOfSortEntry(a) < refIdOfSortEntry(b);
  });
}

std::string multipleTempCitationPiece(const CitedReference& ref, const TempCitationOptions& options) {
  const TempCitationSymbols& s = options.symbols;
  if (options.useFileAs && !ref.fileAs.empty()) return s.id + ref.fileAs + " / ";
  return firstAuthor(ref.authors) + " " + ref.yearPub + " " + s.id + IdText(ref.refId) + " / ";
}

std::string multipleTempCitation(const std::vector<std::string>& pieces, const TempCitationOptions& options) {
  std::string body;
  for (const std::string& p : pieces) body += p;
  // Drops the " / " of the last piece. An empty list gives only the start and end symbols.
  body.resize(body.size() >= 3 ? body.size() - 3 : 0);
  return options.symbols.start + body + options.symbols.end;
}

std::string multipleLatexCitation(const std::vector<std::string>& keys, const TempCitationOptions& options) {
  std::string body;
  for (const std::string& k : keys) body += k + ", ";
  // Drops the trailing ", " in the same way. No keys give the prefix with empty braces.
  body.resize(body.size() >= 2 ? body.size() - 2 : 0);
  return options.latexCitePrefix + "{" + body + "}";
}

std::string tagCategories(std::string_view categories, std::string_view name) {
  // Empty categories take the name as given, with its blanks.
  if (categories.empty()) return std::string(name);
  std::string stored(name);
  std::replace(stored.begin(), stored.end(), ' ', '_');
  std::string probe = std::string(categories) + "; ";
  // The stored form has blanks as "_". Categories "A; Cited_Refs" with name "Cited Refs" give the
  // probe "A; Cited_Refs; ", which holds "Cited_Refs; ", so the categories are returned unchanged.
  // The appended "; " after the categories lets the last category match too.
  if (probe.find(stored + "; ") != std::string::npos) return std::string(categories);
  return std::string(categories) + "; " + std::string(name);
}

std::string insertShootModifier(std::string_view text, std::string_view idSymbol, std::string_view modifier) {
  std::string out(text);
  if (idSymbol.empty()) return out;
  // Only the first ID symbol gets the modifier: "{Smith, 1999 #42}" with "#" and "^na " gives
  // "{Smith, 1999 ^na #42}". No symbol found leaves the text unchanged.
  std::size_t at = out.find(idSymbol);
  if (at != std::string::npos) out.insert(at, modifier);
  return out;
}

}  // namespace lumora::references
