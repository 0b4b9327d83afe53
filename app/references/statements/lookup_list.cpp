/*
 * Builds the SQL and messages behind the lookup list. This covers a field's distinct values with
 * counts, the find box's condition, the references of one value, the word list, narrowing to the
 * current list, Find All and the replace dialog's field index. Authors, Sec_Title and Keywords are
 * served from the index tables au_x, jn_x and kw_x joined to bib on Ref_ID; other fields read
 * bib's own column. Text values pass through sqlEscape, while dates and integers are parsed first
 * and written back in a fixed form.
 */
#include "app/references/statements/lookup_list.h"

#include <algorithm>

#include "app/citation/text_helpers.h"
#include "app/references/statements/field_map.h"
#include "app/references/sql_text.h"

namespace lumora::references {

namespace {

using citation::LowerCase;
using citation::SameText;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The position of part in text, compared without regard to case; npos
// when absent. The simple case map keeps byte lengths, so the position
// holds in text itself.
std::size_t FindNoCase(std::string_view text, std::string_view part, std::size_t from = 0) {
  const std::string lower = LowerCase(text);
  return lower.find(LowerCase(part), from);
}

// True when the field name contains "date" in any case but not "freeform": "Date_Created"
// qualifies, "Date_Freeform" does not. retrieveStatement tests the field name this way, while
// lookupFindCondition tests the label.
bool IsDateField(std::string_view field) {
  const std::string lower = LowerCase(field);
  return Contains(lower, "date") && !Contains(lower, "freeform");
}

// Cuts only at "; " and skips empty pieces: "Smith, J; ; Doe, A" gives "Smith, J" and "Doe, A".
// Testing start <= size lets a trailing "; " produce a final empty piece, which is then skipped.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t cut = text.find("; ", start);
    const std::string_view name = text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (!name.empty()) names.emplace_back(name);
    if (cut == std::string_view::npos) break;
    start = cut + 2;
  }
  return names;
}

// Joins one escaped equality per name with " or ", and substr(4) drops the leading " or ". "A; B"
// on au_x.author gives "au_x.author='A' or au_x.author='B'"; no names give "".
std::string OrTerms(std::string_view text, std::string_view column) {
  std::string terms;
  for (const std::string& name : SplitNames(text)) {
    terms += " or " + std::string(column) + "='" + sqlEscape(name) + "'";
  }
  return terms.empty() ? terms : terms.substr(4);
}

}  // namespace

// The three index fields count rows in their index tables, while Categories and the long-text
// labels return only a message. Any other field counts bib rows with Deleted = '', with the field
// name spliced in as a column name.
TLookupStatement lookupStatement(std::string_view label, std::string_view field) {
  if (SameText(field, "Authors")) return {"select distinct Author, count(*) from au_x group by author order by author NOCASE", ""};
  if (SameText(field, "Sec_Title"))
    return {"select distinct Journal, count(*) from jn_x group by journal order by journal NOCASE", ""};
  if (SameText(field, "Keywords"))
    return {"select distinct Keyword, count(*) from kw_x group by keyword order by keyword NOCASE", ""};
  if (SameText(field, "Categories")) return {"", "Please go to the \"Categories\" tab, and click the \"Count\" button."};
  if (label == "Abstract" || label == "Notes" || label == "Document")
    return {"", "\"Abstract\", \"Notes\", and \"Document\" fields can not be looked up."};
  if (field.empty()) return {};
  const std::string F(field);
  return {"select distinct " + F + ", count(*) from bib where Deleted = '' group by " + F + " order by " + F + " NOCASE",
          ""};
}

std::string lookupValueColumn(std::string_view field) {
  if (SameText(field, "Authors")) return "Author";
  if (SameText(field, "Sec_Title")) return "Journal";
  if (SameText(field, "Keywords")) return "Keyword";
  return std::string(field);
}

// The branch is chosen by label. A date label other than "Date Freeform" needs readDate to give a
// day, and "Year" labels and "Reference ID" need an integer; an absent readDate or unreadable text
// gives nothing. Other text becomes a quoted prefix with a trailing '*': "Smi" gives C = 'Smi*'.
std::optional<std::string> lookupFindCondition(std::string_view label, std::string_view field, std::string_view text,
                                               const TDateReader& readDate) {
  const std::string C = lookupValueColumn(field);
  if (Contains(label, "Date") && label != "Date Freeform") {
    const std::optional<TDay> day = readDate ? readDate(text) : std::nullopt;
    if (!day) return std::nullopt;
    return C + " = '" + DayText(*day) + "'";
  }
  if (Contains(label, "Year") || label == "Reference ID") {
    const std::optional<std::int32_t> n = readInteger(text);
    // -999 is refused like text that does not read as an integer.
    if (!n || *n == -999) return std::nullopt;
    return C + " = " + std::to_string(*n);
  }
  return C + " = '" + sqlEscape(text) + "*'";
}

// An empty value always asks for bib.F is null, even for the three index fields. A date field's
// value is rewritten through readDate, and Year_Pub or Ref_ID need an integer; otherwise the
// result is "".
std::string retrieveStatement(std::string_view field, std::string_view value, const TDateReader& readDate) {
  const std::string F(field);
  const std::string v = sqlEscape(value);
  if (value.empty()) return "select bib.* from bib where bib." + F + " is null";
  if (SameText(field, "Authors"))
    return "select bib.*, au_x.* from bib, au_x where au_x.author='" + v + "' and bib.ref_ID=au_x.ref_ID";
  if (SameText(field, "Sec_Title"))
    return "select bib.*, jn_x.* from bib, jn_x where jn_x.journal='" + v + "' and bib.ref_ID=jn_x.ref_ID";
  if (SameText(field, "Keywords"))
    return "select bib.*, kw_x.* from bib, kw_x where kw_x.keyword='" + v + "' and bib.ref_ID=kw_x.ref_ID";
  if (IsDateField(field)) {
    const std::optional<TDay> day = readDate ? readDate(value) : std::nullopt;
    if (!day) return {};
    return "select bib.* from bib where bib." + F + "= '" + DayText(*day) + "'";
  }
  if (SameText(field, "Year_Pub") || SameText(field, "Ref_ID")) {
    const std::optional<std::int32_t> n = readInteger(value);
    if (!n) return {};
    return "select bib.* from bib where bib." + F + "= " + std::to_string(*n);
  }
  return "select bib.* from bib where bib." + F + "= '" + v + "'";
}

// Cuts each value at single blanks, so runs of blanks give empty words that the length test skips.
// One leading '"' goes, then one trailing character from the set: "ed.\"" loses only its quote and
// stays "ed.". The first spelling of a word is kept, and later ones equal without regard to case
// are skipped by a linear scan.
std::vector<std::string> lookupWordList(const std::vector<std::string>& values) {
  std::vector<std::string> words;
  for (const std::string& value : values) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t cut = value.find(' ', start);
      if (cut == std::string::npos) cut = value.size();
      std::string word = value.substr(start, cut - start);
      start = cut + 1;
      if (!word.empty() && word.front() == '"') word.erase(0, 1);
      if (!word.empty() && Contains("\",.?:;", std::string_view(&word.back(), 1))) word.pop_back();
      if (citation::Length(word) < 2) continue;
      const bool known = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return SameText(w, word); });
      if (!known) words.push_back(word);
    }
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  return words;
}

// Takes the list statement's text after its first " where " (in any case), puts folderId in place
// of each ":folder_id" and drops any " order by " tail. That condition goes before the base's "
// group by ", joined by " and " or " where ". An index-table base also gains bib and a join: "...
// from au_x group by author" with "... from bib where bib.year_pub = 1999" becomes "... from bib,
// au_x where bib.year_pub = 1999 and bib.Ref_ID=au_x.Ref_ID group by author". A base without "
// group by " gives "".
std::string lookupCurrentListStatement(std::string_view base, std::string_view listStatement, int folderId) {
  const std::size_t where = FindNoCase(listStatement, " where ");
  if (where == std::string_view::npos) return {};
  std::string W(listStatement.substr(where + 7));
  const std::string folder = std::to_string(folderId);
  for (std::size_t at = FindNoCase(W, ":folder_id"); at != std::string::npos;
       at = FindNoCase(W, ":folder_id", at + folder.size())) {
    W.replace(at, 10, folder);
  }
  const std::size_t order = FindNoCase(W, " order by ");
  if (order != std::string::npos) W.resize(order);

  std::string statement(base);
  const std::size_t group = statement.find(" group by ");
  if (group == std::string::npos) return {};
  statement.insert(group, (Contains(statement, " where ") ? " and " : " where ") + W);
  if (!Contains(statement, " from bib ")) {
    const std::size_t from = statement.find(" from ");
    if (from != std::string::npos) statement.insert(from + 6, "bib, ");
    const char* join = Contains(statement, " au_x ")   ? " and bib.Ref_ID=au_x.Ref_ID"
                       : Contains(statement, " kw_x ") ? " and bib.Ref_ID=kw_x.Ref_ID"
                       : Contains(statement, " jn_x ") ? " and bib.Ref_ID=jn_x.Ref_ID"
                                                        : "";
    statement.insert(statement.find(" group by "), join);
  }
  return statement;
}

// Field text with no names gives "" rather than a statement with an empty condition.
std::string findAllAuthorsStatement(std::string_view authors) {
  const std::string terms = OrTerms(authors, "au_x.author");
  if (terms.empty()) return {};
  return "select distinct Author, count(*) from au_x where " + terms + " group by author order by author NOCASE";
}

std::string findAllKeywordsStatement(std::string_view keywords) {
  const std::string terms = OrTerms(keywords, "kw_x.keyword");
  if (terms.empty()) return {};
  return "select distinct Keyword, count(*) from kw_x where " + terms + " group by keyword order by keyword NOCASE";
}

std::string findAllJournalStatement(std::string_view secTitle) {
  return "select bib.* from bib, jn_x where jn_x.Journal = '" + sqlEscape(secTitle) + "' and bib.Ref_ID=jn_x.Ref_ID";
}

std::string findAllSubjectStatement(std::string_view subject) {
  return "select bib.* from bib where textSearch('" + sqlEscape(subject) + "' in bib.Subject)";
}

std::string findAllPublisherStatement(std::string_view publisher) {
  return "select bib.* from bib where textSearch('" + sqlEscape(publisher) + "' in bib.Publisher)";
}

std::string findAllCrossLinkedStatement(int refId) {
  return "select bib.* from bib, link_rec where (link_rec.link_from='Reference' AND link_rec.link_from_ID=" +
         std::to_string(refId) + " AND link_rec.link_to='Reference') AND bib.Ref_ID=link_rec.link_to_ID";
}

std::string folderListMessage(const std::vector<std::string>& folders) {
  std::string message = "The current reference resides in the following folder(s):";
  for (const std::string& folder : folders) message += "\r" + folder;
  return message;
}

// Author is fixed at 0. Other columns map back to field names and take their line in fields plus
// one, so "Journal" looks up "Sec_title".
int replaceFieldIndex(std::string_view column, const FieldMap& fields) {
  if (column == "Author") return 0;
  const std::string name = column == "Keyword" ? "Keywords" : column == "Journal" ? "Sec_title" : std::string(column);
  return fields.LineOfName(name) + 1;
}

}  // namespace lumora::references
