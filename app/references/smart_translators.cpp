#include "app/references/smart_translators.h"

#include <string>
#include <vector>

#include "app/citation/text_helpers.h"
#include "app/references/sql_text.h"

namespace lumora::references {

namespace {

using citation::Copy;
using citation::LowerCase;
using citation::Trim;
using citation::UpperCase;

constexpr std::string_view kSelectPrefix = "select bib.* from bib where ";

// The keywords that send the box text to the natural-language translator,
// with the blanks around them that make them whole words.
constexpr std::string_view kNaturalMarkers[] = {" before ", " after ",  " between ", " published ", " by ",
                                                " about ",  " in ",     " written ", " edited "};

constexpr std::string_view kKeywords[] = {"before", "after", "between", "published", "by",
                                          "about",  "authored", "in",  "written",   "edited"};

// The reference types a first word left over names, tested in this order
// and case-sensitively: "Newspaper" must meet "ewspaper" before "aper".
struct TTypeFragment {
  std::string_view Fragment;
  std::string_view Condition;
};
constexpr TTypeFragment kTypeFragments[] = {
    {"ook", " AND ref_type like 'Book%'"},
    {"ournal", " AND ref_type = 'Journal Article'"},
    {"ewspaper", " AND ref_type = 'Newspaper Article'"},
    {"aper", " AND ref_type = 'Journal Article'"},
    {"eport", " AND ref_type = 'Report'"},
    {"rt", " AND ref_type = 'Artwork'"},
    {"dio", " AND ref_type = 'Audiovisual Material'"},
    {"omputer", " AND ref_type = 'Computer Program'"},
    {"onference", " AND ref_type = 'Conference Proceedings'"},
    {"agazine", " AND ref_type = 'Magazine Article'"},
    {"atent", " AND ref_type = 'Patent'"},
    {"ersonal", " AND ref_type = 'Personal Communication'"},
    {"ap", " AND ref_type = 'Map'"},
    {"hesis", " AND ref_type = 'Thesis'"},
};

// The year a phrase names: an integer other than 1000 (the value that
// marked "no integer" where these rules come from).
std::optional<std::int32_t> YearOf(std::string_view phrase) {
  const auto value = readInteger(phrase);
  if (!value || *value == 1000) return std::nullopt;
  return value;
}

// The clause split at its first "=" into code and value; without "=" the
// code is empty and the whole clause is the value.
std::string ClauseCondition(std::string_view clause) {
  const std::size_t equals = clause.find('=');
  if (equals == std::string_view::npos) return fldGetSql("", clause);
  return fldGetSql(clause.substr(0, equals), clause.substr(equals + 1));
}

// The first character upper-cased, the rest unchanged.
std::string FirstUpper(std::string_view word) {
  return UpperCase(Copy(word, 1, 1)) + Copy(word, 2, citation::Length(word));
}

// The words of a natural-language query: leading and trailing blanks
// dropped, a run of two or more blanks between words giving one empty word.
std::vector<std::string> NaturalWords(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  std::vector<std::string> words;
  if (begin == std::string_view::npos) return words;
  const std::size_t end = text.find_last_not_of(' ') + 1;
  text = text.substr(begin, end - begin);
  std::size_t i = 0;
  while (true) {
    const std::size_t blank = text.find(' ', i);
    words.emplace_back(text.substr(i, blank == std::string_view::npos ? std::string_view::npos : blank - i));
    if (blank == std::string_view::npos) break;
    i = text.find_first_not_of(' ', blank);
    if (i - blank >= 2) words.emplace_back();
  }
  return words;
}

bool IsKeyword(std::string_view word, std::string_view keyword) { return LowerCase(Trim(word)) == keyword; }

int FindKeyword(const std::vector<std::string>& words, std::string_view keyword) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (IsKeyword(words[i], keyword)) return static_cast<int>(i);
  }
  return -1;
}

// The phrase after the keyword at index k: the words up to the next keyword
// word or the end, joined by single blanks and trimmed. end is the index
// after the phrase.
std::string PhraseAfter(const std::vector<std::string>& words, int k, int& end) {
  std::string phrase;
  int j = k + 1;
  for (; j < static_cast<int>(words.size()) && !metHot(words[j]); ++j) {
    if (j > k + 1) phrase += ' ';
    phrase += words[j];
  }
  end = j;
  return Trim(phrase);
}

std::string AuthorsCondition(const std::string& p, const std::string& P) {
  return " AND (authors like '%" + sqlEscape(p) + "%' OR authors like '%" + sqlEscape(P) + "%')";
}

// "between": integer, " and " (any case), integer; the years as numbers.
std::string BetweenCondition(const std::string& phrase) {
  const std::string lower = LowerCase(phrase);
  const std::size_t and_ = lower.find(" and ");
  if (and_ == std::string::npos) return "";
  const auto from = readInteger(Trim(std::string_view(phrase).substr(0, and_)));
  const auto to = readInteger(Trim(std::string_view(phrase).substr(and_ + 5)));
  if (!from || !to) return "";
  return " AND year_pub between " + std::to_string(*from) + " and " + std::to_string(*to);
}

}  // namespace

bool metHot(std::string_view word) {
  const std::string folded = LowerCase(Trim(word));
  for (std::string_view keyword : kKeywords) {
    if (folded == keyword) return true;
  }
  return false;
}

std::string capWord(std::string_view text) { return FirstUpper(Trim(text)); }

std::string fldGetSql(std::string_view code, std::string_view value) {
  const std::string c = UpperCase(Trim(code));
  const auto like = [&](std::string_view column) {
    return "UPPER(" + std::string(column) + ") like '%" + sqlEscape(UpperCase(value)) + "%'";
  };
  if (c == "AU") return like("authors");
  if (c == "TI") return like("title");
  if (c == "KW") return like("keywords");
  if (c == "RT") return like("ref_type");
  if (c == "PY") {
    const auto year = readInteger(value);
    return year ? "year_pub = " + std::to_string(*year) : std::string();
  }
  return "";
}

std::string codToSql(std::string_view text) {
  std::string rest(text);
  if (rest.find('(') == std::string::npos) return ClauseCondition(rest);
  std::string result;
  const auto join = [&](const std::string& condition) {
    if (condition.empty()) return;
    result = result.empty() ? condition : result + " AND " + condition;
  };
  constexpr std::string_view kSeparator = ") and (";
  for (std::size_t at; (at = rest.find(kSeparator)) != std::string::npos;) {
    // The clause runs from the second character (after its "(") up to the
    // separator; the text then starts at the separator's "(".
    const std::string clause = at >= 1 ? rest.substr(1, at - 1) : std::string();
    rest.erase(0, at + kSeparator.size() - 1);
    join(ClauseCondition(clause));
  }
  if (const std::size_t open = rest.find('('); open != std::string::npos) rest.erase(open, 1);
  if (const std::size_t close = rest.find(')'); close != std::string::npos) rest.erase(close, 1);
  join(ClauseCondition(rest));
  return result;
}

std::string stdToSql(std::string_view text) {
  std::string result;
  std::size_t i = 0;
  while (true) {
    const std::size_t blank = text.find(' ', i);
    const std::string_view word =
        text.substr(i, blank == std::string_view::npos ? std::string_view::npos : blank - i);
    const std::string w = sqlEscape(word);
    const std::string C = sqlEscape(FirstUpper(word));
    if (!result.empty()) result += " AND ";
    result += "(authors like '%" + w + "%' OR authors like '%" + C + "%' OR title like '%" + w +
              "%' OR title like '%" + C + "%' OR keywords like '%" + w + "%' OR keywords like '%" + C + "%')";
    if (blank == std::string_view::npos) break;
    i = blank + 1;
  }
  return result;
}

std::string natToSql(std::string_view text) {
  std::string unquoted;
  for (char c : text) {
    if (c != '"') unquoted += c;
  }
  std::vector<std::string> words = NaturalWords(unquoted);
  std::string result;
  const auto erase = [&](int from, int to) { words.erase(words.begin() + from, words.begin() + to); };

  // Every "by", first to last; the word before it says whose names.
  for (int k; (k = FindKeyword(words, "by")) >= 0;) {
    int end = 0;
    const std::string p = PhraseAfter(words, k, end);
    const std::string P = capWord(p);
    const std::string before = k > 0 ? words[k - 1] : std::string();
    if (k > 0 && before == "published") {
      result += " AND publisher like '%" + sqlEscape(p) + "%'";
      erase(k - 1, end);
    } else if (k > 0 && before == "edited") {
      result += " AND (sec_authors like '%" + sqlEscape(p) + "%' OR sec_authors like '%" + sqlEscape(P) + "%')";
      erase(k - 1, end);
    } else {
      result += AuthorsCondition(p, P);
      erase(k, end);
    }
  }

  // The other keywords once each, at their first occurrence.
  for (std::string_view keyword : {"about", "before", "after", "between", "in"}) {
    const int k = FindKeyword(words, keyword);
    if (k < 0) continue;
    int end = 0;
    const std::string p = PhraseAfter(words, k, end);
    const std::string P = capWord(p);
    if (keyword == "about") {
      result += " AND (title like '%" + sqlEscape(p) + "%' OR keywords like '%" + sqlEscape(p) +
                "%' OR title like '%" + sqlEscape(P) + "%' OR keywords like '%" + sqlEscape(P) + "%')";
    } else if (keyword == "before" || keyword == "after") {
      if (const auto year = YearOf(p)) {
        result += std::string(" AND year_pub ") + (keyword == "before" ? "< " : "> ") + std::to_string(*year);
      }
    } else if (keyword == "between") {
      result += BetweenCondition(p);
    } else if (k + 1 < static_cast<int>(words.size())) {
      // "in": a year when the next word is one, else the secondary title.
      // With no word after it, "in" adds nothing.
      if (const auto year = YearOf(Trim(words[k + 1]))) {
        result += " AND year_pub = " + std::to_string(*year);
      } else {
        result += " AND sec_title like '%" + sqlEscape(p) + "%'";
      }
    }
    erase(k, end);
  }

  if (!words.empty()) {
    for (const TTypeFragment& type : kTypeFragments) {
      if (words.front().find(type.Fragment) != std::string::npos) {
        result += type.Condition;
        break;
      }
    }
  }
  if (result.starts_with(" AND")) result.erase(0, 4);
  return result;
}

std::string smartStatement(std::string_view T) {
  const std::string trimmed = Trim(T);
  const std::string W = LowerCase(trimmed);
  const std::size_t blank = W.find(' ');
  const std::string F = blank == std::string::npos ? std::string() : W.substr(0, blank + 1);
  if (F == "where ") return std::string(kSelectPrefix) + trimmed.substr(6);
  if (F == "select ") return std::string(T);
  if (T.find('=') != std::string_view::npos) return std::string(kSelectPrefix) + codToSql(T);
  const std::string L = " " + LowerCase(T);
  for (std::string_view marker : kNaturalMarkers) {
    if (L.find(marker) != std::string::npos) return std::string(kSelectPrefix) + natToSql(T);
  }
  return std::string(kSelectPrefix) + stdToSql(T);
}

}  // namespace lumora::references
