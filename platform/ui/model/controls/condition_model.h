#pragma once
// The condition builder's model: rows of {field, operator, values} joined
// by AND or OR, written as the engine's SQL condition text and read back.
//
// Canonical text (what expression() writes and parse() reads):
//
//   expression := term { (" AND " | " OR ") term }      one term per row
//   term       := "(" condition ")"
//   condition  := F op literal                 = <> < <= > >=
//               | F "BETWEEN" literal "AND" literal
//               | F "IS NULL" | F "IS NOT NULL"            is (not) empty
//               | F "LIKE" 'v%' | '%v%' | '%v'             begins, contains,
//                                                          ends with
//               | "POS(" 'v' " IN " F ") = 1"              begins with, and
//               | "POS(" 'v' " IN " F ") > 0"              contains, when v
//               | "SUBSTRING(" F " FROM LENGTH(" F ") - " n " + 1) = " 'v'
//                                                          (ends with) holds
//                                                          "%" or "_"
//
// The engine's LIKE has no escape character, so a value holding "%" or "_"
// is matched with POS and SUBSTRING instead, unless the model is told that
// the user's "%" and "_" are wildcards (the filter dialog's option).
//
// A field name that is no plain identifier, or is a word of the SQL, is
// written in brackets ([Note text]).
//
// Safe by construction: field names come only from the field list; values
// are always literals (strings quoted with quotes doubled, integers and
// floats validated and written with ".", dates in the SQL date form,
// Booleans as the field stores them). Nothing typed in a value changes the
// statement's shape.
//
// Text outside the canonical subset (typed through "View SQL", or stored by
// an older version) is kept as one raw row, verbatim, so it still runs and
// comes back unchanged. parse() accepts a text only when writing its rows
// gives the very same text back; anything else is a raw row. A raw row is
// refused by expression() when its quotes or brackets are not balanced or
// it holds ";" outside quotes: it could otherwise close the brackets the
// statement puts around it.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/format_settings.h"

namespace lumora::ui {

enum class TFieldKind { fkString, fkInteger, fkFloat, fkDate, fkBoolean };

struct TConditionField {
  std::string Label;  // shown in the field box
  std::string Name;   // the SQL field name
  TFieldKind Kind = TFieldKind::fkString;
  // Booleans: the SQL literals the field stores for true and false, as
  // "'T'" and "''" for a text flag, or TRUE and FALSE for a Boolean column.
  std::string TrueLiteral = "TRUE";
  std::string FalseLiteral = "FALSE";
};

enum class TConditionOperator {
  coEqual,
  coNotEqual,
  coLess,
  coLessOrEqual,
  coGreater,
  coGreaterOrEqual,
  coBeginsWith,
  coContains,
  coEndsWith,
  coIsEmpty,
  coIsNotEmpty,
  coBetween,
};
// "=", "<>", ..., "begins with", "contains", "ends with", "is empty",
// "is not empty", "between".
const char* OperatorCaption(TConditionOperator op);
// The operators offered for a kind of field, in the box's order.
std::vector<TConditionOperator> OperatorsFor(TFieldKind kind);
// How many values the operator takes (0, 1 or 2).
int OperatorValueCount(TConditionOperator op);

enum class TConditionJoin { cjAnd, cjOr };

// Values are texts: strings as typed; integers and floats in digits with
// "." (a "," is read as the decimal mark too); dates as "yyyy-mm-dd" (the
// typed short date form is read as well); Booleans "true" or "false".
struct TConditionRow {
  TConditionJoin Join = TConditionJoin::cjAnd;  // to the previous row
  std::string Field;  // a Name of the field list; empty in a raw row
  TConditionOperator Operator = TConditionOperator::coEqual;
  std::string Value;
  std::string Value2;  // the upper bound of "between"
  std::string Raw;     // a raw row's text, verbatim

  bool IsRaw() const { return Field.empty(); }
  static TConditionRow MakeRaw(std::string text, TConditionJoin join = TConditionJoin::cjAnd);
  bool operator==(const TConditionRow& other) const = default;
};

struct TConditionOptions {
  // The form of date literals, in FormatSettings letters ("/" standing for
  // SqlDateSeparator), written in quotes: the engine reads year-month-day.
  std::string SqlDateFormat = "yyyy-mm-dd";
  char SqlDateSeparator = '-';
  // The user's "%" and "_" stay wildcards in the pattern operators.
  bool UserWildcards = false;
  // New rows on a string field start with "contains" instead of "=".
  bool MatchAnyPart = false;
};

// A value that cannot be written, or a raw row that cannot run; Row is the
// row's index.
class EConditionError : public std::runtime_error {
 public:
  EConditionError(int row, const std::string& message) : std::runtime_error(message), Row(row) {}
  int Row;
};

class ConditionModel {
 public:
  explicit ConditionModel(std::vector<TConditionField> fields = {}, TConditionOptions options = {});

  const std::vector<TConditionField>& Fields() const { return fields_; }
  void SetFields(std::vector<TConditionField> fields);
  // The field of a name, without regard to case; nullptr when missing.
  const TConditionField* FindField(std::string_view name) const;
  // The field new rows start with ("Task" for the task list); the first of
  // the list when empty or unknown.
  void SetDefaultField(std::string name) { defaultField_ = std::move(name); }
  const TConditionOptions& Options() const { return options_; }
  void SetOptions(TConditionOptions options);
  // Reads typed dates (the program's short date form).
  void SetTypedDates(const sys::FormatSettings& settings) { typed_ = settings; }

  // The statement around the conditions: head, then " where " or " and "
  // (as the head demands: nothing when it ends in WHERE, AND or OR), the
  // expression in brackets, then " " and the tail.
  void SetHead(std::string head) { head_ = std::move(head); }
  void SetTail(std::string tail) { tail_ = std::move(tail); }
  const std::string& Head() const { return head_; }
  const std::string& Tail() const { return tail_; }

  const std::vector<TConditionRow>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TConditionRow& Row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  // A row on the default field with the default operator; its index.
  int AddRow();
  int AddRow(TConditionRow row);
  void SetRow(int index, TConditionRow row);
  void RemoveRow(int index);
  void Clear();

  // The canonical condition text; "" without rows. Raises EConditionError.
  std::string expression() const;
  // The whole statement; head and tail alone without rows.
  std::string statement() const;
  // Replaces the rows with those of text; false when it was kept as one
  // raw row. An empty text leaves no rows.
  bool parse(std::string_view text);
  // parse, reported as a change.
  void setExpression(std::string_view text);
  // Why row index cannot be written; "" when it can.
  std::string RowError(int index) const;

  // Set by every change that leaves conditions; cleared by the window.
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  std::string Term(const TConditionRow& row, int index) const;
  std::string Literal(const TConditionField& field, const std::string& value, int index) const;
  std::string DateLiteral(const std::string& value, int index, const TConditionField& field) const;
  bool ParseRows(std::string_view text, std::vector<TConditionRow>& rows) const;
  bool ParseCondition(std::string_view text, TConditionRow& row) const;
  bool ReadLiteral(const TConditionField& field, std::string_view source, std::string& value) const;
  void Changed();

  std::vector<TConditionField> fields_;
  TConditionOptions options_;
  sys::FormatSettings typed_;
  std::string defaultField_;
  std::string head_;
  std::string tail_;
  std::vector<TConditionRow> rows_;
  bool dirty_ = false;
  std::function<void()> onChange_;
};

// Whether text can stand in brackets inside a statement: quotes (and
// bracketed names) closed, brackets balanced and never closed before they open, no ";" outside
// quotes.
bool IsSelfContainedCondition(std::string_view text);

// The condition of statement when it is head and tail around conditions
// as ConditionModel::statement() writes them (the brackets taken off); ""
// for head and tail alone; false when statement has another shape.
bool ExtractCondition(std::string_view statement, std::string_view head, std::string_view tail,
                      std::string& condition);

}  // namespace lumora::ui
