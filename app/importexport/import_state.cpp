/*
 * Holds the state that the tagged import's helpers share during a run: the warning log, pattern
 * matching for filter find texts, the case word list, the label-to-column and generic-to-column
 * lists, and the date check. A pattern is either plain text or "RE(expression)RE". posRE with
 * lengthRE, or PreparePattern with matchRE, give 1-based code point positions and code point
 * lengths, with 0 for not found. lengthRE searches lastInput_, the text of the last expression
 * search, so it belongs after posRE or matchRE. The file lists are read on first use, and each
 * failed read logs one warning per run.
 */
#include "app/importexport/import_state.h"

#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

// Removes the text from the first `open` through the first `close` after
// it, when both are there.
void RemovePair(std::string& s, std::string_view open, std::string_view close) {
  // For example, "ab<[x]>cd" becomes "abcd". Only the first pair is removed, and an open with no
  // close after it leaves s unchanged.
  const std::size_t a = s.find(open);
  if (a == std::string::npos) return;
  const std::size_t b = s.find(close, a + open.size());
  if (b == std::string::npos) return;
  s.erase(a, b + close.size() - a);
}

// Counts code points, not bytes. In "héllo" the first "l" is at byte 3, "hé" has 2 code points, so
// the position is 3.
int CharPosition(std::string_view text, std::size_t byteOffset) {
  return static_cast<int>(Utf8CodePointCount(text.substr(0, byteOffset))) + 1;
}

int CharLength(std::string_view text, std::size_t offset, std::size_t length) {
  return static_cast<int>(Utf8CodePointCount(text.substr(offset, length)));
}

// The expression of a pattern that begins with "RE(": up to the first ")RE"
// (empty when there is none).
std::string ExpressionOf(std::string_view pattern) {
  const std::size_t close = pattern.find(")RE");
  // The "close < 3" test catches a ")RE" that overlaps the opening "RE(", as in "RE)RE". "RE()RE"
  // gives an empty expression.
  if (close == std::string_view::npos || close < 3) return {};
  return std::string(pattern.substr(3, close - 3));
}

// Only ASCII letters change; the bytes of other characters are left as they are.
std::string LowerCaseAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string checkRemoveInstTxt(std::string_view pattern) {
  std::string s(pattern);
  RemovePair(s, "<[", "]>");
  RemovePair(s, "[<", ">]");
  return s;
}

ImportState::ImportState(sys::FormatSettings settings, sys::Clock* clock)
    : settings_(std::move(settings)), clock_(clock) {}

// The log and the once-only warning keys start fresh each run. A case word list from a file is
// read again on the next use, while a list given by SetCaseWords is kept.
void ImportState::StartRun(ImportRunFlags flags) {
  flags_ = flags;
  log_ = {};
  warned_.clear();
  if (caseWordsFromFile_) caseWordsRead_ = false;
}

void ImportState::RecordWarning(const std::string& line) {
  // The warning's own line is logged only on the tagged page, but the blank separator line and the
  // error count are always added.
  if (flags_.taggedPage) log_.lines.push_back(line);
  log_.lines.emplace_back();
  ++log_.errorCount;
}

// The key, not the text, decides whether a warning was given, and keys are cleared by StartRun.
void ImportState::WarnOnce(const std::string& key, const std::string& line) {
  if (warned_.insert(key).second) log_.lines.push_back(line);
}

int ImportState::posRE(std::string_view rawPattern, std::string_view text) {
  const std::string pattern = checkRemoveInstTxt(rawPattern);
  const std::size_t re = pattern.find("RE(");
  if (re == std::string::npos) {
    // An empty plain pattern counts as not found.
    if (pattern.empty()) return 0;
    const std::size_t at = text.find(pattern);
    return at == std::string_view::npos ? 0 : CharPosition(text, at);
  }
  // A pattern with "RE(" anywhere but at its start is taken as not found, not as plain text.
  if (re != 0) return 0;
  const std::string expression = ExpressionOf(pattern);
  if (expression.empty() || text.empty()) return 0;
  // The text is kept so that a following lengthRE can search it again. The match offsets are byte
  // offsets into lastInput_.
  lastInput_.assign(text);
  const RegexMatcher::Result found = regex_.Find(expression, lastInput_);
  // A search that hits the step limit warns once per pattern per run and counts as no match.
  if (found.status == RegexMatcher::Status::kLimit)
    WarnOnce("regex " + pattern, "Warning: the pattern \"" + pattern +
                                     "\" needs too many steps to match and is taken as not found.");
  if (found.status != RegexMatcher::Status::kMatch) return 0;
  return CharPosition(lastInput_, found.offset);
}

PreparedPattern ImportState::PreparePattern(std::string_view rawPattern) {
  PreparedPattern p;
  p.pattern = checkRemoveInstTxt(rawPattern);
  const std::size_t re = p.pattern.find("RE(");
  if (re == std::string::npos) {
    // An empty pattern keeps the default kind, and matchRE finds nothing for it.
    p.plainLength = static_cast<int>(Utf8CodePointCount(p.pattern));
    if (!p.pattern.empty()) p.kind = PreparedPattern::Kind::kPlain;
    return p;
  }
  if (re != 0) return p;
  const std::string expression = ExpressionOf(p.pattern);
  if (expression.empty()) return p;
  p.kind = PreparedPattern::Kind::kExpression;
  // The expression is compiled once here, so matchRE does not compile it again for each text.
  p.compiled = regex_.Compile(expression);
  return p;
}

// The same steps as posRE followed by lengthRE, with one search.
PatternMatch ImportState::matchRE(const PreparedPattern& p, std::string_view text) {
  PatternMatch m;
  // A plain pattern reports its own length even when it is not found, as lengthRE does for plain
  // text.
  m.length = p.plainLength;
  if (p.kind == PreparedPattern::Kind::kPlain) {
    const std::size_t at = text.find(p.pattern);
    if (at != std::string_view::npos) m.position = CharPosition(text, at);
    return m;
  }
  if (p.kind != PreparedPattern::Kind::kExpression || text.empty()) return m;
  lastInput_.assign(text);
  const RegexMatcher::Result found = regex_.Find(*p.compiled, lastInput_);
  if (found.status == RegexMatcher::Status::kLimit)
    WarnOnce("regex " + p.pattern, "Warning: the pattern \"" + p.pattern +
                                       "\" needs too many steps to match and is taken as not found.");
  // A failed expression search gives length 0, like lengthRE.
  if (found.status != RegexMatcher::Status::kMatch) {
    m.length = 0;
    return m;
  }
  m.position = CharPosition(lastInput_, found.offset);
  m.length = CharLength(lastInput_, found.offset, found.length);
  return m;
}

int ImportState::lengthRE(std::string_view rawPattern) {
  const std::string pattern = checkRemoveInstTxt(rawPattern);
  const std::size_t re = pattern.find("RE(");
  // For plain text the length is the pattern's code point count, whatever the text searched.
  if (re == std::string::npos) return static_cast<int>(Utf8CodePointCount(pattern));
  if (re != 0) return 0;
  const std::string expression = ExpressionOf(pattern);
  if (expression.empty()) return 0;
  // Searches lastInput_ again, the text of the most recent expression search by posRE or matchRE.
  // Without one before it, the search runs over whatever that buffer last held.
  const RegexMatcher::Result found = regex_.Find(expression, lastInput_);
  if (found.status != RegexMatcher::Status::kMatch) return 0;
  return CharLength(lastInput_, found.offset, found.length);
}

void ImportState::SetCaseWordFile(std::string path) {
  caseWordFile_ = std::move(path);
  caseWordsFromFile_ = true;
  caseWordsRead_ = false;
}

void ImportState::SetCaseWords(std::vector<std::string> words) {
  caseWords_ = std::move(words);
  caseWordsFromFile_ = false;
  caseWordsRead_ = true;
}

const std::vector<std::string>& ImportState::CaseWords() {
  // After a failed read caseWordsRead_ stays true, so the file is not tried again until StartRun
  // or SetCaseWordFile; until then the list is empty.
  if (caseWordsRead_ || !caseWordsFromFile_) return caseWords_;
  caseWordsRead_ = true;
  caseWords_.clear();
  std::string bytes;
  if (!sys::ReadFileBytes(caseWordFile_, bytes)) {
    WarnOnce("case words", "Warning: the case word list \"" + caseWordFile_ +
                               "\" cannot be read; every word of a title case change is capitalised.");
    return caseWords_;
  }
  caseWords_ = sys::SplitTextLines(sys::DecodeTextBytes(bytes));
  return caseWords_;
}

ImportState::LowerCaseIndex ImportState::IndexOf(const std::vector<std::string>& names) {
  LowerCaseIndex index;
  // emplace keeps the first index of equal lower-case names, so the first of two labels that
  // differ only in case wins.
  for (std::size_t i = 0; i < names.size(); ++i) index.emplace(Utf8LowerCase(names[i]), i);
  return index;
}

void ImportState::SetFieldLists(std::vector<std::string> labels, std::vector<std::string> columns) {
  labels_ = std::move(labels);
  columns_ = std::move(columns);
  labelIndex_ = IndexOf(labels_);
}

bool ImportState::LoadFieldLists(const std::string& labelsPath, const std::string& columnsPath) {
  std::string a, b;
  if (!sys::ReadFileBytes(labelsPath, a) || !sys::ReadFileBytes(columnsPath, b)) return false;
  SetFieldLists(sys::SplitTextLines(sys::DecodeTextBytes(a)), sys::SplitTextLines(sys::DecodeTextBytes(b)));
  return true;
}

std::string ImportState::ColumnOfLabel(std::string_view label) const {
  const auto it = labelIndex_.find(Utf8LowerCase(label));
  if (it == labelIndex_.end()) return {};
  // A label whose index lies past the end of the column list maps to an empty column.
  return it->second < columns_.size() ? columns_[it->second] : std::string();
}

void ImportState::SetGenericFieldLists(std::vector<std::string> labels, std::vector<std::string> columns) {
  genericLabels_ = std::move(labels);
  genericColumns_ = std::move(columns);
  genericIndex_ = IndexOf(genericLabels_);
  genericRead_ = true;
}

void ImportState::SetRefTypesDir(std::string dir) {
  refTypesDir_ = std::move(dir);
  // A new folder makes the next returnTabFldName read the generic lists again.
  genericRead_ = false;
}

namespace {

// The web server's own mapping of generic field names.
constexpr std::pair<std::string_view, std::string_view> kWebColumns[] = {
    {"Reference Type", "ref_type"},    {"Authors", "authors"},
    {"Title", "title"},                {"Secondary Authors", "sec_authors"},
    {"Secondary Title", "sec_title"},  {"Publisher", "publisher"},
    {"Place Published", "place_pub"},  {"Year", "year_pub"},
    {"Volume", "volume"},              {"Number", "number"},
    {"Start Page", "page_start"},      {"End Page", "page_end"},
    {"Tertiary Authors", "tert_authors"}, {"Tertiary Title", "tert_title"},
    {"Edition", "edition"},            {"Date", "date_pub"},
    {"Type of Work", "type_work"},     {"Subject", "subject"},
    {"Date Created", "date_created"},  {"Quaternary Authors", "quat_authors"},
    {"Quaternary Title", "quat_title"}, {"Isbn", "isbn_issn"},
    {"Label", "label"},                {"Keywords", "keywords"},
    {"Notes", "notes"},                {"Availability", "availability"},
    {"Location", "location"},          {"Address", "address"},
    {"Language", "language"},          {"Country", "country"},
    {"URL", "url"},                    {"Custom 1", "custom_1"},
    {"Custom 2", "custom_2"},          {"Custom 3", "custom_3"},
    {"Custom 4", "custom_4"},          {"Abstract", "abstract"},
    {"Document", "ref_doc"},           {"Date Modified", "date_modified"},
    {"Priority", "priority"},
};

std::vector<std::string> ReadList(const std::string& path, bool& ok) {
  std::string bytes;
  ok = sys::ReadFileBytes(path, bytes);
  return ok ? sys::SplitTextLines(sys::DecodeTextBytes(bytes)) : std::vector<std::string>{};
}

}  // namespace

std::string ImportState::returnTabFldName(std::string_view genericName, bool webMode) {
  // In web mode the fixed table comes first, with a case-sensitive compare. Names not in it fall
  // through to the file lists.
  if (webMode)
    for (const auto& [name, column] : kWebColumns)
      if (name == genericName) return std::string(column);
  if (genericName == "Reference Type") return "ref_type";
  if (!genericRead_) {
    genericRead_ = true;
    // A slash is added to a non-empty folder that lacks one; an empty folder gives bare file
    // names.
    const std::string dir = refTypesDir_.empty() || refTypesDir_.back() == '/' ? refTypesDir_ : refTypesDir_ + "/";
    bool labelsOk = false, columnsOk = false;
    genericLabels_ = ReadList(dir + "generic.txt", labelsOk);
    genericColumns_ = ReadList(dir + "genFldName.txt", columnsOk);
    genericIndex_ = IndexOf(genericLabels_);
    // genericRead_ is already true, so a failed read is not retried. The lists stay as read,
    // possibly empty, and names not found map to custom_1.
    if (!labelsOk || !columnsOk)
      WarnOnce("generic lists", "Warning: the generic field lists of \"" + dir +
                                    "\" cannot be read; values of unknown fields go into Custom 1.");
  }
  const auto it = genericIndex_.find(Utf8LowerCase(genericName));
  if (it == genericIndex_.end()) return "custom_1";
  const std::size_t i = it->second;
  // The column is lower-cased in ASCII only. A missing or empty column gives custom_1, so a
  // generic label at index 2 whose column line reads "Title" gives "title".
  return i < genericColumns_.size() && !genericColumns_[i].empty() ? LowerCaseAscii(genericColumns_[i])
                                                                    : std::string("custom_1");
}

bool ImportState::CheckDate(std::string_view text) const {
  // An injected check replaces parsing altogether. Otherwise the text is parsed as a short date,
  // with the given clock or the default one.
  if (dateCheck_) return dateCheck_(text);
  TDateTime value = 0;
  return settings_.TryStrToDate(text, value, clock_ ? *clock_ : sys::DefaultClock());
}

}  // namespace lumora::importexport
