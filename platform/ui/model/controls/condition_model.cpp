/*
 * Builds SQL filter conditions from rows of field, operator and value, and reads such conditions
 * back into rows. expression() renders each row through Term and Literal, brackets each term and
 * joins them by AND or OR. statement() splices the result between a query head and tail, adding
 * WHERE or AND as the head needs; ExtractCondition undoes that splice. parse() scans a condition
 * with a small tokenizer, splits it into bracketed terms and matches the shapes Term writes, and
 * it keeps those rows only if they render back to the identical text; otherwise the whole text
 * becomes one raw row. Changes go through Changed, which marks the model dirty and calls the
 * change callback.
 */
#include "platform/ui/model/controls/condition_model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/support/sql_quoting.h"
#include "platform/data/date_time.h"
#include "platform/data/text.h"
#include "platform/sys/clock.h"

namespace lumora::ui {

namespace {

// Counts characters by skipping UTF-8 continuation bytes, because the ends-with SQL needs a
// character count: "é" is two bytes but one character.
std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// % and _ are the LIKE wildcards, so a value holding either cannot go into a LIKE pattern as
// literal text.
bool HasWildcard(std::string_view text) { return text.find_first_of("%_") != std::string_view::npos; }

// Only the six plain comparisons have a symbol; any other operator gives null and must be handled
// before this is called.
const char* ComparisonSql(TConditionOperator op) {
  switch (op) {
    case TConditionOperator::coEqual: return "=";
    case TConditionOperator::coNotEqual: return "<>";
    case TConditionOperator::coLess: return "<";
    case TConditionOperator::coLessOrEqual: return "<=";
    case TConditionOperator::coGreater: return ">";
    case TConditionOperator::coGreaterOrEqual: return ">=";
    default: return nullptr;
  }
}

// ---- a small scanner for reading conditions back ----

enum class TTok { Name, QuotedName, String, Number, Symbol, End };
// Source keeps the token exactly as written, quotes included, so a literal can be read again later
// by ReadLiteral and Unquote.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;  // names and symbols as written, strings unquoted
  std::string_view Source;
};

// Whitespace separates tokens and is dropped. An unterminated string, a "[" without "]", or a
// character no token can start (";" or "*", for example) returns false.
bool Scan(std::string_view text, std::vector<TToken>& tokens) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    TToken token;
    if (c == '\'' || c == '"') {
      token.Kind = TTok::String;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == c) {
          // A doubled quote inside a string stands for one quote: 'O''Brien' gives O'Brien.
          if (i + 1 < text.size() && text[i + 1] == c) {
            token.Text += c;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        token.Text += text[i++];
      }
      if (!closed) return false;
    } else if (c == '[') {
      // A bracketed name runs to the first "]", which has no escape.
      const std::size_t close = text.find(']', i);
      if (close == std::string_view::npos) return false;
      token.Kind = TTok::QuotedName;
      token.Text = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                (tokens.empty() || (tokens.back().Kind != TTok::Number && tokens.back().Text != ")")))) {
      // A "-" starts a number only where a value may begin.
      token.Kind = TTok::Number;
      // The sign is skipped only so that the loop reads digits; the token text still includes it,
      // because it is cut from start.
      if (c == '-') ++i;
      // Takes digits, letters and dots, plus a sign right after e or E, so 1.5e-3 stays one token;
      // whether the text is a valid number is decided later.
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                 ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E')))) {
        ++i;
      }
      token.Text = std::string(text.substr(start, i - start));
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      token.Kind = TTok::Name;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                                 static_cast<unsigned char>(text[i]) >= 0x80)) {
        ++i;
      }
      token.Text = std::string(text.substr(start, i - start));
    } else {
      token.Kind = TTok::Symbol;
      // The two-character operators <=, >= and <> are taken before single symbols; "=>" is not one
      // of them and scans as two symbols.
      if ((c == '<' || c == '>') && i + 1 < text.size() && (text[i + 1] == '=' || (c == '<' && text[i + 1] == '>'))) {
        token.Text = std::string(text.substr(i, 2));
        i += 2;
      } else if (std::string_view("()=<>-+,").find(c) != std::string_view::npos) {
        token.Text = std::string(1, c);
        ++i;
      } else {
        return false;
      }
    }
    token.Source = text.substr(start, i - start);
    tokens.push_back(std::move(token));
  }
  return true;
}

class TCursor {
 public:
  explicit TCursor(const std::vector<TToken>& tokens) : tokens_(tokens) {}
  // Past the end, Peek returns an End token with empty text, so checks such as Peek().Text == "1"
  // are simply false there.
  const TToken& Peek(std::size_t ahead = 0) const {
    static const TToken end;
    return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead] : end;
  }
  bool Word(std::string_view word) {
    // Words match without ASCII case, so "is not null" reads like "IS NOT NULL"; symbols must
    // match exactly.
    if (Peek().Kind == TTok::Name && text::SameAsciiText(Peek().Text, word)) return ++at_, true;
    return false;
  }
  bool Symbol(std::string_view symbol) {
    if (Peek().Kind == TTok::Symbol && Peek().Text == symbol) return ++at_, true;
    return false;
  }
  bool FieldName(std::string& name) {
    if (Peek().Kind != TTok::Name && Peek().Kind != TTok::QuotedName) return false;
    name = Peek().Text;
    ++at_;
    return true;
  }
  // A literal's source text: a string, a number or a word (TRUE).
  bool Literal(std::string_view& source) {
    const TToken& token = Peek();
    // A bare name counts as a literal so that Boolean literals written as words can be read;
    // ReadLiteral decides whether it suits the field.
    if (token.Kind != TTok::String && token.Kind != TTok::Number && token.Kind != TTok::Name) return false;
    source = token.Source;
    ++at_;
    return true;
  }
  bool AtEnd() const { return at_ >= tokens_.size(); }

 private:
  const std::vector<TToken>& tokens_;
  std::size_t at_ = 0;
};

// Returns the value of a single quoted-string token, or an empty string when source is anything
// else.
std::string Unquote(std::string_view source) {
  std::vector<TToken> tokens;
  if (!Scan(source, tokens) || tokens.size() != 1 || tokens[0].Kind != TTok::String) return {};
  return tokens[0].Text;
}

// Only a single quote marks a value string here; a double-quoted token is not accepted as a value.
bool IsStringLiteral(std::string_view source) { return !source.empty() && source.front() == '\''; }

// ---- values ----

bool ReadInteger(std::string_view text, std::int64_t& value) {
  // Surrounding whitespace and one leading "+" are allowed. from_chars must consume the rest, so
  // "12a" fails, and so does a value out of the int64 range.
  text = text::TrimmedOf(text, " \t\n\v\f\r");
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ReadFloat(std::string_view text, double& value) {
  std::string copy(text::TrimmedOf(text, " \t\n\v\f\r"));
  if (!copy.empty() && copy.front() == '+') copy.erase(0, 1);
  // A comma counts as the decimal point: "1,5" reads as 1.5.
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  if (copy.empty()) return false;
  // Only digits, dots, signs and e/E may appear, which keeps out text such as "inf" or "nan"; a
  // non-finite result is also rejected.
  for (const char c : copy) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != 'e' && c != 'E' && c != '+') {
      return false;
    }
  }
  const auto [end, error] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  return error == std::errc() && end == copy.data() + copy.size() && std::isfinite(value);
}

std::string FloatText(double value) {
  char buffer[64];
  // Gives the shortest text that reads back to the same double: 0.1 gives "0.1".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// "yyyy-mm-dd" exactly.
bool ReadIsoDate(std::string_view text, std::int32_t& day) {
  // Requires exactly ten characters with dashes at positions 4 and 7, and each piece all digits;
  // TryEncodeDayNumber then checks the date itself.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::string_view pieces[3] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
  for (int i = 0; i < 3; ++i) {
    for (const char c : pieces[i]) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    // The digit check above means these parses cannot fail on the text.
    std::from_chars(pieces[i].data(), pieces[i].data() + pieces[i].size(), parts[i]);
  }
  return TryEncodeDayNumber(parts[0], parts[1], parts[2], day);
}

std::optional<bool> ReadBoolean(std::string_view text) {
  text = text::TrimmedOf(text, " \t\n\v\f\r");
  // Compared without ASCII case after trimming: " Yes" is true, and "2" is neither true nor false.
  for (const char* yes : {"true", "t", "yes", "y", "1"}) {
    if (text::SameAsciiText(text, yes)) return true;
  }
  for (const char* no : {"false", "f", "no", "n", "0"}) {
    if (text::SameAsciiText(text, no)) return false;
  }
  return std::nullopt;
}

const char* KindName(TFieldKind kind) {
  switch (kind) {
    case TFieldKind::fkInteger: return "integer";
    case TFieldKind::fkFloat: return "number";
    case TFieldKind::fkDate: return "date";
    case TFieldKind::fkBoolean: return "Boolean value";
    default: return "text";
  }
}

// The last word of text (letters only), upper-cased.
std::string LastWord(std::string_view text) {
  // Walks back over letters. The word counts only at the start of the text or after whitespace,
  // ")" or a quote, so "FROM t WHERE" gives "WHERE" and "t.WHERE" gives an empty result.
  text = text::TrimmedOf(text, " \t\n\v\f\r");
  std::size_t start = text.size();
  while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start > 0 && !std::isspace(static_cast<unsigned char>(text[start - 1])) && text[start - 1] != ')' &&
      text[start - 1] != '\'') {
    return {};
  }
  std::string word(text.substr(start));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// Whether text holds the word WHERE outside quotes.
bool HasWhere(std::string_view text) {
  // Quoted text is skipped, so a WHERE inside a string does not count. The word must stand alone,
  // so "NOWHERE" does not match.
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (i + 5 <= text.size() && text::SameAsciiText(text.substr(i, 5), "where") &&
        (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))) &&
        (i + 5 == text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 5])))) {
      return true;
    }
  }
  return false;
}

// What stands between the head and "(": see ConditionModel::SetHead.
std::string Joiner(std::string_view head) {
  // A head that ends in WHERE, AND or OR needs only a space; a head with WHERE elsewhere gets "
  // and "; any other head gets " where ".
  const std::string last = LastWord(head);
  if (last == "WHERE" || last == "AND" || last == "OR") return " ";
  return HasWhere(head) ? " and " : " where ";
}

// The head with a dangling WHERE, AND or OR taken off, for a statement
// without conditions.
std::string BareHead(std::string_view head) {
  head = text::TrimmedOf(head, " \t\n\v\f\r");
  const std::string last = LastWord(head);
  // Drops the dangling word and the space before it: "SELECT * FROM t WHERE" becomes "SELECT *
  // FROM t".
  if (last == "WHERE" || last == "AND" || last == "OR") head = text::TrimmedOf(head.substr(0, head.size() - last.size()), " \t\n\v\f\r");
  return std::string(head);
}

std::string WithTail(std::string text, std::string_view tail) {
  // The tail is added after one space, or not at all when it is blank.
  tail = text::TrimmedOf(tail, " \t\n\v\f\r");
  if (!tail.empty()) {
    text += ' ';
    text += tail;
  }
  return text;
}

}  // namespace

const char* OperatorCaption(TConditionOperator op) {
  switch (op) {
    case TConditionOperator::coEqual: return "=";
    case TConditionOperator::coNotEqual: return "<>";
    case TConditionOperator::coLess: return "<";
    case TConditionOperator::coLessOrEqual: return "<=";
    case TConditionOperator::coGreater: return ">";
    case TConditionOperator::coGreaterOrEqual: return ">=";
    case TConditionOperator::coBeginsWith: return "begins with";
    case TConditionOperator::coContains: return "contains";
    case TConditionOperator::coEndsWith: return "ends with";
    case TConditionOperator::coIsEmpty: return "is empty";
    case TConditionOperator::coIsNotEmpty: return "is not empty";
    case TConditionOperator::coBetween: return "between";
  }
  return "";
}

// Text fields take every operator. Boolean fields take only the equality and emptiness tests.
// Every other kind takes everything except the three text matches.
std::vector<TConditionOperator> OperatorsFor(TFieldKind kind) {
  using O = TConditionOperator;
  switch (kind) {
    case TFieldKind::fkString:
      return {O::coEqual,          O::coNotEqual,   O::coLess,     O::coLessOrEqual, O::coGreater,
              O::coGreaterOrEqual, O::coBeginsWith, O::coContains, O::coEndsWith,    O::coIsEmpty,
              O::coIsNotEmpty,     O::coBetween};
    case TFieldKind::fkBoolean: return {O::coEqual, O::coNotEqual, O::coIsEmpty, O::coIsNotEmpty};
    default:
      return {O::coEqual,          O::coNotEqual, O::coLess,       O::coLessOrEqual, O::coGreater,
              O::coGreaterOrEqual, O::coIsEmpty,  O::coIsNotEmpty, O::coBetween};
  }
}

// Gives the number of values the operator uses: none for the emptiness tests, and two (Value and
// Value2) for between.
int OperatorValueCount(TConditionOperator op) {
  switch (op) {
    case TConditionOperator::coIsEmpty:
    case TConditionOperator::coIsNotEmpty: return 0;
    case TConditionOperator::coBetween: return 2;
    default: return 1;
  }
}

TConditionRow TConditionRow::MakeRaw(std::string text, TConditionJoin join) {
  TConditionRow row;
  row.Join = join;
  row.Raw = std::move(text);
  return row;
}

// Checks whether the text can be bracketed on its own: quotes and [names] closed, parentheses
// balanced and never below zero, and no ";". "a = 1) OR (b = 2" fails at its first ")".
bool IsSelfContainedCondition(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      // A doubled quote closes and opens again: the state comes out right.
      if (c == quote) quote = 0;
      continue;
    }
    // A "[" opens a name that only "]" closes, so quotes and parentheses inside it are ignored.
    if (c == '\'' || c == '"') quote = c;
    else if (c == '[') quote = ']';
    else if (c == '(') ++depth;
    else if (c == ')' && --depth < 0) return false;
    else if (c == ';') return false;
  }
  return quote == 0 && depth == 0;
}

bool ExtractCondition(std::string_view statement, std::string_view head, std::string_view tail,
                      std::string& condition) {
  // A statement equal to the bare head plus the tail holds no condition; condition becomes empty
  // and the result is true.
  statement = text::TrimmedOf(statement, " \t\n\v\f\r");
  if (statement == WithTail(BareHead(head), tail)) {
    condition.clear();
    return true;
  }
  // Otherwise the statement must have exactly the shape statement() writes: the trimmed head, the
  // joiner, "(", the condition, ")" and the tail. Any other text gives false.
  const std::string prefix = std::string(text::TrimmedOf(head, " \t\n\v\f\r")) + Joiner(head) + "(";
  const std::string suffix = WithTail(")", tail);
  if (statement.size() < prefix.size() + suffix.size() || statement.substr(0, prefix.size()) != prefix ||
      statement.substr(statement.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string_view inner = statement.substr(prefix.size(), statement.size() - prefix.size() - suffix.size());
  // The part in between must stand alone, so a text of the form "head where (a) AND (b)" cannot
  // yield "a) AND (b".
  if (!IsSelfContainedCondition(inner)) return false;
  condition = std::string(inner);
  return true;
}

// ---- the model ----

ConditionModel::ConditionModel(std::vector<TConditionField> fields, TConditionOptions options)
    : fields_(std::move(fields)), options_(std::move(options)) {}

// Replacing the fields or options neither notifies nor touches the rows; a row whose field is gone
// fails later in Term.
void ConditionModel::SetFields(std::vector<TConditionField> fields) { fields_ = std::move(fields); }

void ConditionModel::SetOptions(TConditionOptions options) { options_ = std::move(options); }

// Names compare without ASCII case, and the first match wins.
const TConditionField* ConditionModel::FindField(std::string_view name) const {
  for (const TConditionField& field : fields_) {
    if (text::SameAsciiText(field.Name, name)) return &field;
  }
  return nullptr;
}

void ConditionModel::Changed() {
  // dirty_ is set only while rows remain, so clearing the last row calls the callback without
  // marking the model dirty.
  if (!rows_.empty()) dirty_ = true;
  if (onChange_) onChange_();
}

int ConditionModel::AddRow() {
  TConditionRow row;
  // The new row takes the default field, or else the first field. A text field starts as
  // "contains" when MatchAnyPart is set; a Boolean field starts with the value true.
  const TConditionField* field = FindField(defaultField_);
  if (field == nullptr && !fields_.empty()) field = &fields_.front();
  if (field != nullptr) {
    row.Field = field->Name;
    if (field->Kind == TFieldKind::fkString && options_.MatchAnyPart) row.Operator = TConditionOperator::coContains;
    if (field->Kind == TFieldKind::fkBoolean) row.Value = "true";
  } else {
    // With no fields at all, the row gets an empty Raw text.
    row.Raw = "";
  }
  return AddRow(std::move(row));
}

int ConditionModel::AddRow(TConditionRow row) {
  rows_.push_back(std::move(row));
  Changed();
  return RowCount() - 1;
}

void ConditionModel::SetRow(int index, TConditionRow row) {
  TConditionRow& target = rows_.at(static_cast<std::size_t>(index));
  // at() throws for a bad index; an equal row changes nothing and sends no notification.
  if (target == row) return;
  target = std::move(row);
  Changed();
}

void ConditionModel::RemoveRow(int index) {
  // An out-of-range index is ignored.
  if (index < 0 || index >= RowCount()) return;
  rows_.erase(rows_.begin() + index);
  Changed();
}

void ConditionModel::Clear() {
  // Clearing an empty model sends no notification.
  if (rows_.empty()) return;
  rows_.clear();
  Changed();
}

std::string ConditionModel::DateLiteral(const std::string& value, int index, const TConditionField& field) const {
  std::int32_t day = 0;
  // A yyyy-mm-dd value is read first. Otherwise the value is parsed with typed_'s date format, and
  // if both fail an EConditionError names the row.
  if (!ReadIsoDate(text::TrimmedOf(value, " \t\n\v\f\r"), day)) {
    TDateTime typed = 0;
    std::int32_t milliseconds = 0;
    if (!typed_.TryStrToDate(text::TrimmedOf(value, " \t\n\v\f\r"), typed, sys::DefaultClock()) || !DateTimeToParts(typed, day, milliseconds)) {
      throw EConditionError(index, "\"" + value + "\" is not a valid date for \"" + field.Label + "\".");
    }
  }
  // The day is written in the SQL date format set in the options, without a time, and then quoted
  // as an SQL string.
  const sys::FormatSettings sql = sys::FormatSettings().withShortDate(options_.SqlDateFormat, options_.SqlDateSeparator);
  return molvex::SqlStringLiteral(sql.FormatDateTime(options_.SqlDateFormat, DateTimeFromParts(day, 0)));
}

std::string ConditionModel::Literal(const TConditionField& field, const std::string& value, int index) const {
  // The error is built only when a value fails to read.
  const auto invalid = [&] {
    return EConditionError(index,
                           "\"" + value + "\" is not a valid " + KindName(field.Kind) + " for \"" + field.Label + "\".");
  };
  switch (field.Kind) {
    // Text is only quoted. Numbers are written again from the value read, so " +12" becomes 12 and
    // "1,5" becomes 1.5.
    case TFieldKind::fkString: return molvex::SqlStringLiteral(value);
    case TFieldKind::fkInteger: {
      std::int64_t number = 0;
      if (!ReadInteger(value, number)) throw invalid();
      return std::to_string(number);
    }
    case TFieldKind::fkFloat: {
      double number = 0;
      if (!ReadFloat(value, number)) throw invalid();
      return FloatText(number);
    }
    case TFieldKind::fkDate: return DateLiteral(value, index, field);
    case TFieldKind::fkBoolean: {
      const std::optional<bool> flag = ReadBoolean(value);
      if (!flag) throw invalid();
      // A Boolean becomes the field's own literal: "yes" gives TrueLiteral.
      return *flag ? field.TrueLiteral : field.FalseLiteral;
    }
  }
  // Reached only for a kind outside the enumerators.
  return {};
}

std::string ConditionModel::Term(const TConditionRow& row, int index) const {
  // A raw row passes through trimmed, but only if it stands alone, so its text cannot escape the
  // brackets that expression() puts around it.
  if (row.IsRaw()) {
    const std::string_view raw = text::TrimmedOf(row.Raw, " \t\n\v\f\r");
    if (!IsSelfContainedCondition(raw)) {
      throw EConditionError(index, "The condition \"" + std::string(raw) + "\" is not complete.");
    }
    return std::string(raw);
  }
  const TConditionField* field = FindField(row.Field);
  if (field == nullptr) throw EConditionError(index, "There is no field \"" + row.Field + "\" to search.");
  const std::string name = molvex::SqlFieldName(field->Name);
  using O = TConditionOperator;
  switch (row.Operator) {
    case O::coIsEmpty: return name + " IS NULL";
    case O::coIsNotEmpty: return name + " IS NOT NULL";
    case O::coBetween:
      // Both bounds go through Literal, so a bad value in either throws with this row's index.
      return name + " BETWEEN " + Literal(*field, row.Value, index) + " AND " + Literal(*field, row.Value2, index);
    case O::coBeginsWith:
    case O::coContains:
    case O::coEndsWith: {
      if (field->Kind != TFieldKind::fkString) {
        throw EConditionError(index, std::string("\"") + OperatorCaption(row.Operator) + "\" needs a text field.");
      }
      const std::string& v = row.Value;
      // Plain LIKE is used when the value has no wildcard, or when users may type wildcards:
      // "contains ab" gives F LIKE '%ab%'.
      if (options_.UserWildcards || !HasWildcard(v)) {
        const std::string pattern = row.Operator == O::coBeginsWith ? v + "%"
                                    : row.Operator == O::coContains ? "%" + v + "%"
                                                                    : "%" + v;
        return name + " LIKE " + molvex::SqlStringLiteral(pattern);
      }
      // The engine's LIKE has no escape: literal matching by position.
      if (row.Operator == O::coBeginsWith) return "POS(" + molvex::SqlStringLiteral(v) + " IN " + name + ") = 1";
      // A value with a literal % or _ is matched by position: "contains" means POS('v' IN F) > 0.
      if (row.Operator == O::coContains) return "POS(" + molvex::SqlStringLiteral(v) + " IN " + name + ") > 0";
      // "Ends with" compares the last n characters: v = "a_b" (3 characters) gives SUBSTRING(F
      // FROM LENGTH(F) - 3 + 1) = 'a_b'.
      return "SUBSTRING(" + name + " FROM LENGTH(" + name + ") - " + std::to_string(CodePointCount(v)) +
             " + 1) = " + molvex::SqlStringLiteral(v);
    }
    default: {
      const char* op = ComparisonSql(row.Operator);
      // Boolean fields allow only = and <>; the ordering comparisons are refused here.
      if (field->Kind == TFieldKind::fkBoolean && row.Operator != O::coEqual && row.Operator != O::coNotEqual) {
        throw EConditionError(index, std::string("\"") + OperatorCaption(row.Operator) + "\" does not apply to \"" +
                                         field->Label + "\".");
      }
      // Only the six comparisons reach this point, so op has a symbol.
      return name + " " + op + " " + Literal(*field, row.Value, index);
    }
  }
}

std::string ConditionModel::expression() const {
  // A lone raw row is the text as the user or the stored filter wrote it.
  if (rows_.size() == 1 && rows_[0].IsRaw()) return Term(rows_[0], 0);
  // Each term is bracketed and joined by its row's Join, and the first row's Join is never
  // written: rows a, OR b, AND c give "(a) OR (b) AND (c)".
  std::string text;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TConditionRow& row = rows_[i];
    // A blank raw row is skipped without leaving a joiner behind.
    if (row.IsRaw() && text::TrimmedOf(row.Raw, " \t\n\v\f\r").empty()) continue;
    if (!text.empty()) text += row.Join == TConditionJoin::cjOr ? " OR " : " AND ";
    // Term throws EConditionError with the row index for any bad row, so expression() throws as
    // well.
    text += "(" + Term(row, static_cast<int>(i)) + ")";
  }
  return text;
}

std::string ConditionModel::statement() const {
  const std::string condition = expression();
  // With no condition, the head loses any dangling WHERE, AND or OR.
  if (condition.empty()) return WithTail(BareHead(head_), tail_);
  // Head "SELECT * FROM t", condition "(x = 1)" and tail "ORDER BY a" give "SELECT * FROM t where
  // ((x = 1)) ORDER BY a".
  return WithTail(std::string(text::TrimmedOf(head_, " \t\n\v\f\r")) + Joiner(head_) + "(" + condition + ")", tail_);
}

std::string ConditionModel::RowError(int index) const {
  try {
    // The row is rendered only to see whether it throws. The result is the error message, or empty
    // when it renders.
    Term(Row(index), index);
    return {};
  } catch (const EConditionError& error) {
    return error.what();
  }
}

// Turns a literal's source back into the value a row holds, or returns false when it does not suit
// the field's kind: text needs a single-quoted string, and numbers must not be one.
bool ConditionModel::ReadLiteral(const TConditionField& field, std::string_view source, std::string& value) const {
  switch (field.Kind) {
    case TFieldKind::fkString:
      if (!IsStringLiteral(source)) return false;
      value = Unquote(source);
      return true;
    case TFieldKind::fkInteger:
    case TFieldKind::fkFloat:
      if (IsStringLiteral(source)) return false;
      // Number text is kept as written; the round trip in parse then checks that it renders the
      // same.
      value = std::string(source);
      return true;
    case TFieldKind::fkDate: {
      if (!IsStringLiteral(source)) return false;
      TDateTime date = 0;
      std::int32_t day = 0, milliseconds = 0;
      const sys::FormatSettings sql = sys::FormatSettings().withShortDate(options_.SqlDateFormat, options_.SqlDateSeparator);
      // Dates are read in the SQL date format from the options and stored as DateToText gives
      // them.
      if (!sql.TryStrToDate(Unquote(source), date, sys::DefaultClock()) || !DateTimeToParts(date, day, milliseconds)) {
        return false;
      }
      value = DateToText(day);
      return true;
    }
    case TFieldKind::fkBoolean:
      // Booleans must equal TrueLiteral or FalseLiteral exactly, case included.
      if (source == field.TrueLiteral) value = "true";
      else if (source == field.FalseLiteral) value = "false";
      else return false;
      return true;
  }
  return false;
}

// Recognises only the shapes Term writes for a single row and fills row from them. Any other text
// gives false, and ParseRows then keeps it raw.
bool ConditionModel::ParseCondition(std::string_view text, TConditionRow& row) const {
  std::vector<TToken> tokens;
  if (!Scan(text, tokens)) return false;
  TCursor in(tokens);
  using O = TConditionOperator;
  std::string name;
  std::string_view literal;
  const TConditionField* field = nullptr;
  const auto takeField = [&](const std::string& fieldName) {
    field = FindField(fieldName);
    if (field != nullptr) row.Field = field->Name;
    return field != nullptr;
  };
  if (in.Word("POS")) {
    // POS('v' IN F) = 1 | > 0
    if (!in.Symbol("(") || !in.Literal(literal) || !IsStringLiteral(literal) || !in.Word("IN") ||
        !in.FieldName(name) || !in.Symbol(")") || !takeField(name)) {
      return false;
    }
    row.Value = Unquote(literal);
    // "= 1" means begins-with and "> 0" means contains; the number is then consumed by Literal
    // before the end check.
    if (in.Symbol("=") && in.Peek().Text == "1") row.Operator = O::coBeginsWith;
    else if (in.Symbol(">") && in.Peek().Text == "0") row.Operator = O::coContains;
    else return false;
    in.Literal(literal);
    return in.AtEnd();
  }
  if (in.Word("SUBSTRING")) {
    // SUBSTRING(F FROM LENGTH(F) - n + 1) = 'v'
    std::string again;
    std::string_view count;
    // Both field names must be written the same way, case included. The count is not compared with
    // the value's length here: the round trip in parse rejects a mismatch.
    if (!in.Symbol("(") || !in.FieldName(name) || !in.Word("FROM") || !in.Word("LENGTH") || !in.Symbol("(") ||
        !in.FieldName(again) || again != name || !in.Symbol(")") || !in.Symbol("-") || !in.Literal(count) ||
        !in.Symbol("+") || in.Peek().Text != "1" || !in.Literal(literal) || !in.Symbol(")") || !in.Symbol("=") ||
        !in.Literal(literal) || !IsStringLiteral(literal) || !in.AtEnd() || !takeField(name)) {
      return false;
    }
    row.Operator = O::coEndsWith;
    row.Value = Unquote(literal);
    return true;
  }
  // Every other shape starts with a field, and that field must exist.
  if (!in.FieldName(name) || !takeField(name)) return false;
  if (in.Word("IS")) {
    // IS NULL and IS NOT NULL map to the two emptiness operators.
    row.Operator = in.Word("NOT") ? O::coIsNotEmpty : O::coIsEmpty;
    return in.Word("NULL") && in.AtEnd();
  }
  if (in.Word("BETWEEN")) {
    row.Operator = O::coBetween;
    std::string_view upper;
    // Both bounds are read according to the field's kind.
    return in.Literal(literal) && in.Word("AND") && in.Literal(upper) && in.AtEnd() &&
           ReadLiteral(*field, literal, row.Value) && ReadLiteral(*field, upper, row.Value2);
  }
  if (in.Word("LIKE")) {
    if (!in.Literal(literal) || !IsStringLiteral(literal) || !in.AtEnd()) return false;
    // The outer % signs decide the operator: '%ab%' is contains, 'ab%' is begins-with, '%ab' is
    // ends-with. A pattern with no % at either end gives false.
    const std::string pattern = Unquote(literal);
    if (pattern.size() >= 2 && pattern.front() == '%' && pattern.back() == '%') {
      row.Operator = O::coContains;
      row.Value = pattern.substr(1, pattern.size() - 2);
    } else if (!pattern.empty() && pattern.back() == '%') {
      row.Operator = O::coBeginsWith;
      row.Value = pattern.substr(0, pattern.size() - 1);
    } else if (!pattern.empty() && pattern.front() == '%') {
      row.Operator = O::coEndsWith;
      row.Value = pattern.substr(1);
    } else {
      return false;
    }
    return true;
  }
  static const std::pair<const char*, O> kComparisons[] = {{"=", O::coEqual},         {"<>", O::coNotEqual},
                                                           {"<", O::coLess},          {"<=", O::coLessOrEqual},
                                                           {">", O::coGreater},       {">=", O::coGreaterOrEqual}};
  // Scan returns the two-character symbols as single tokens, so "<" never matches the start of
  // "<=".
  for (const auto& [symbol, op] : kComparisons) {
    if (in.Symbol(symbol)) {
      row.Operator = op;
      return in.Literal(literal) && in.AtEnd() && ReadLiteral(*field, literal, row.Value);
    }
  }
  return false;
}

// Splits text of the form "(t1) AND (t2) OR (t3)" exactly as expression() writes it. Each term's
// matching ")" is found with quotes and [names] skipped, and each joiner must be " AND " or " OR "
// followed by "(". A term that ParseCondition cannot read becomes a raw row.
bool ConditionModel::ParseRows(std::string_view text, std::vector<TConditionRow>& rows) const {
  std::size_t i = 0;
  TConditionJoin join = TConditionJoin::cjAnd;
  while (true) {
    // Text that does not begin a bracketed term, such as "a = 1", gives false.
    if (i >= text.size() || text[i] != '(') return false;
    // The bracketed term, quotes respected.
    int depth = 0;
    char quote = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t j = i; j < text.size(); ++j) {
      const char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        quote = ']';
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        close = j;
        break;
      }
    }
    if (close == std::string_view::npos) return false;
    const std::string_view inner = text.substr(i + 1, close - i - 1);
    TConditionRow row;
    row.Join = join;
    if (!ParseCondition(inner, row)) row = TConditionRow::MakeRaw(std::string(inner), join);
    rows.push_back(std::move(row));
    i = close + 1;
    if (i == text.size()) return true;
    // i moves onto the next "(", where the loop expects to start.
    if (text.substr(i, 6) == " AND (") join = TConditionJoin::cjAnd, i += 5;
    else if (text.substr(i, 5) == " OR (") join = TConditionJoin::cjOr, i += 4;
    else return false;
  }
}

bool ConditionModel::parse(std::string_view text) {
  text = text::TrimmedOf(text, " \t\n\v\f\r");
  rows_.clear();
  // Empty text leaves no rows and counts as parsed. Neither outcome calls Changed; setExpression
  // does that.
  if (text.empty()) return true;
  std::vector<TConditionRow> rows;
  if (ParseRows(text, rows)) {
    // A scratch model renders the candidate rows, so a throw or a difference leaves only the raw
    // fallback.
    ConditionModel check(fields_, options_);
    check.rows_ = rows;
    try {
      // Only a text that the rows write again unchanged is taken apart.
      if (check.expression() == text) {
        rows_ = std::move(rows);
        return true;
      }
    } catch (const EConditionError&) {
    }
  }
  // Text that cannot be taken apart is kept whole as one raw row, and false reports that.
  rows_.push_back(TConditionRow::MakeRaw(std::string(text)));
  return false;
}

void ConditionModel::setExpression(std::string_view text) {
  // The result is ignored: the rows are set either way, and one notification follows.
  parse(text);
  Changed();
}

}  // namespace lumora::ui
