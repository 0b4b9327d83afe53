/*
 * Exercises ConditionModel over the FolderFields list. Rows go in with AddRow, expression() writes
 * them as SQL, and RowError() and statement() check them. parse() reads the text back into rows,
 * and statement() places the condition into a head and tail, which ExtractCondition undoes.
 * Round-trip tests compare Rows() of a second model built on the same fields. Options, typed dates
 * and the change callback are set before the calls they affect.
 */
#include "platform/ui/model/controls/condition_model.h"

#include <gtest/gtest.h>

#include <random>
#include <map>

namespace lumora::ui {
// Prints a TConditionRow when an EXPECT_EQ on rows fails. It sits in lumora::ui itself, outside
// the unnamed namespace, because argument-dependent lookup searches only the type's own namespace.
void PrintTo(const TConditionRow& row, std::ostream* out) {
  *out << "{" << (row.Join == TConditionJoin::cjOr ? "OR " : "AND ") << row.Field << " "
       << OperatorCaption(row.Operator) << " '" << row.Value << "' '" << row.Value2 << "' raw '" << row.Raw << "'}";
}

namespace {

using O = TConditionOperator;
using J = TConditionJoin;

// Each entry gives the caption, the SQL name rows refer to and the kind that decides how values
// are checked and written. The Boolean entry also carries the stored forms for true and false, so
// 'true' is written as 'T' and 'no' as ''.
std::vector<TConditionField> FolderFields() {
  return {
      {"Type", "Fld_type", TFieldKind::fkString},
      {"Folder", "Folder", TFieldKind::fkString},
      {"Year", "Year_pub", TFieldKind::fkInteger},
      {"Number", "Custom_Number", TFieldKind::fkFloat},
      {"Date created", "Date_created", TFieldKind::fkDate},
      {"Web post hide", "Web_post_hide", TFieldKind::fkBoolean, "'T'", "''"},
      {"Note text", "Note text", TFieldKind::fkString},
      {"Position", "Pos", TFieldKind::fkInteger},
  };
}

// The join defaults to AND, which the first row keeps. Value2 is filled only for between.
TConditionRow Row(std::string field, O op, std::string value = "", std::string value2 = "", J join = J::cjAnd) {
  TConditionRow row;
  row.Field = std::move(field);
  row.Operator = op;
  row.Value = std::move(value);
  row.Value2 = std::move(value2);
  row.Join = join;
  return row;
}

// Every row becomes one parenthesised term, and each later row is joined by its own Join. Values
// are normalised by kind, so ' +2001 ' becomes 2001 and '2,5' becomes 2.5. A text value holding %
// or _ leaves LIKE for POS or SUBSTRING, so those characters match literally; 'é_1' counts three
// characters, so the suffix starts at LENGTH(Folder) - 3 + 1.
TEST(ConditionModel, RowsToSql) {
  struct Case {
    const char* name;
    std::vector<TConditionRow> rows;
    const char* expected;
  };
  const Case cases[] = {
      {"equals and begins with",
       {Row("Fld_type", O::coEqual, "Notes"), Row("Folder", O::coBeginsWith, "Th")},
       "(Fld_type = 'Notes') AND (Folder LIKE 'Th%')"},
      {"apostrophe doubled", {Row("Folder", O::coEqual, "O'Brien")}, "(Folder = 'O''Brien')"},
      {"date between",
       {Row("Date_created", O::coBetween, "2024-01-03", "2024-01-05")},
       "(Date_created BETWEEN '2024-01-03' AND '2024-01-05')"},
      {"is empty, or", {Row("Folder", O::coIsEmpty), Row("Year_pub", O::coIsNotEmpty, "", "", J::cjOr)},
       "(Folder IS NULL) OR (Year_pub IS NOT NULL)"},
      {"integer normalised", {Row("Year_pub", O::coGreaterOrEqual, " +2001 ")}, "(Year_pub >= 2001)"},
      {"float with a comma", {Row("Custom_Number", O::coLess, "2,5")}, "(Custom_Number < 2.5)"},
      {"Boolean as stored", {Row("Web_post_hide", O::coEqual, "true"), Row("Web_post_hide", O::coNotEqual, "no")},
       "(Web_post_hide = 'T') AND (Web_post_hide <> '')"},
      {"contains, ends with", {Row("Folder", O::coContains, "ab"), Row("Folder", O::coEndsWith, "z")},
       "(Folder LIKE '%ab%') AND (Folder LIKE '%z')"},
      // The engine's LIKE has no escape: the user's % and _ match literally.
      {"wildcards in a value",
       {Row("Folder", O::coBeginsWith, "50%"), Row("Folder", O::coContains, "a_b"),
        Row("Folder", O::coEndsWith, "é_1")},
       "(POS('50%' IN Folder) = 1) AND (POS('a_b' IN Folder) > 0) AND "
       "(SUBSTRING(Folder FROM LENGTH(Folder) - 3 + 1) = 'é_1')"},
      {"names in brackets", {Row("Note text", O::coContains, "x]"), Row("Pos", O::coLess, "3")},
       "([Note text] LIKE '%x]%') AND ([Pos] < 3)"},
      {"an injection attempt stays a literal", {Row("Folder", O::coEqual, "x') OR (1=1")},
       "(Folder = 'x'') OR (1=1')"},
  };
  for (const Case& c : cases) {
    ConditionModel model(FolderFields());
    for (const TConditionRow& row : c.rows) model.AddRow(row);
    EXPECT_EQ(model.expression(), c.expected) << c.name;
  }
}

// A field named after a function or aggregate of the engine's SQL (COUNT,
// TRIM, IF) is written in brackets, so that the engine reads a field, and
// the condition reads back as the same rows.
TEST(ConditionModel, FieldsNamedAfterKeywordsAreBracketed) {
  // Counter, which only begins with a function name, stays bare, so brackets follow whole names.
  // AND and OR terms are written flat, and parse must still give back the same rows.
  ConditionModel model({{"Count", "Count", TFieldKind::fkInteger},
                        {"Trim", "Trim", TFieldKind::fkString},
                        {"If", "If", TFieldKind::fkString},
                        {"Counter", "Counter", TFieldKind::fkInteger}});
  model.AddRow(Row("Count", O::coGreater, "2"));
  model.AddRow(Row("Trim", O::coContains, "a"));
  model.AddRow(Row("If", O::coIsEmpty, "", "", J::cjOr));
  model.AddRow(Row("Counter", O::coEqual, "1"));
  const std::string text = model.expression();
  EXPECT_EQ(text, "([Count] > 2) AND ([Trim] LIKE '%a%') OR ([If] IS NULL) AND (Counter = 1)");
  ConditionModel back(model.Fields());
  EXPECT_TRUE(back.parse(text));
  EXPECT_EQ(back.Rows(), model.Rows());
}

// Each bad row sits at index 1 behind a valid one, so the error must name that row and not the
// first. RowError() returns the message without throwing, while statement() throws EConditionError
// with the same message and row. 2023-02-29 fails because 2023 is no leap year.
TEST(ConditionModel, InvalidValuesAreRefused) {
  struct Case {
    TConditionRow row;
    const char* message;
  };
  const Case cases[] = {
      {Row("Year_pub", O::coEqual, "20O1"), "\"20O1\" is not a valid integer for \"Year\"."},
      {Row("Year_pub", O::coEqual, ""), "\"\" is not a valid integer for \"Year\"."},
      {Row("Custom_Number", O::coEqual, "1.5.2"), "\"1.5.2\" is not a valid number for \"Number\"."},
      {Row("Date_created", O::coEqual, "2023-02-29"), "\"2023-02-29\" is not a valid date for \"Date created\"."},
      {Row("Web_post_hide", O::coEqual, "maybe"), "\"maybe\" is not a valid Boolean value for \"Web post hide\"."},
      {Row("Year_pub", O::coContains, "1"), "\"contains\" needs a text field."},
      {Row("Nowhere", O::coEqual, "1"), "There is no field \"Nowhere\" to search."},
      {TConditionRow::MakeRaw("A = 1) OR (1 = 1"), "The condition \"A = 1) OR (1 = 1\" is not complete."},
      {TConditionRow::MakeRaw("A = 1; delete from bib"), "The condition \"A = 1; delete from bib\" is not complete."},
  };
  for (const Case& c : cases) {
    ConditionModel model(FolderFields());
    model.AddRow(Row("Folder", O::coEqual, "x"));
    model.AddRow(c.row);
    EXPECT_EQ(model.RowError(1), c.message);
    // Reaching ADD_FAILURE means statement() returned, so the bad row was accepted.
    try {
      model.statement();
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const EConditionError& error) {
      EXPECT_EQ(error.Row, 1);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// The typed m/d/yyyy value is kept as ISO text, as the final parse shows. The output follows
// SqlDateFormat together with SqlDateSeparator, so changing only the format keeps '-' and the same
// text.
TEST(ConditionModel, TypedDatesAreReadInTheUsersForm) {
  ConditionModel model(FolderFields());
  model.SetTypedDates(sys::FormatSettings());  // m/d/yyyy
  model.AddRow(Row("Date_created", O::coLess, "12/31/2001"));
  EXPECT_EQ(model.expression(), "(Date_created < '2001-12-31')");
  TConditionOptions options;
  options.SqlDateFormat = "YYYY/MM/DD";  // the folder filters' form, "-" between
  model.SetOptions(options);
  EXPECT_EQ(model.expression(), "(Date_created < '2001-12-31')");
  options.SqlDateFormat = "mm/dd/yyyy";
  options.SqlDateSeparator = '/';
  model.SetOptions(options);
  EXPECT_EQ(model.expression(), "(Date_created < '12/31/2001')");
  ASSERT_TRUE(model.parse("(Date_created < '12/31/2001')"));
  EXPECT_EQ(model.Row(0).Value, "2001-12-31");
}

// statement() wraps the condition in one more pair of parentheses. After a head with WHERE it
// joins with ' and', a head without one gets ' where', and a head ending in AND takes it directly;
// the tail follows after a space. With no rows, the dangling AND is dropped and ExtractCondition
// gives an empty condition.
TEST(ConditionModel, StatementJoinsTheHeadAsItDemands) {
  struct Case {
    const char* head;
    const char* tail;
    const char* withRow;
    const char* withoutRows;
  };
  const Case cases[] = {
      {"select bib.* from bib where Deleted=''", "",
       "select bib.* from bib where Deleted='' and ((Year_pub = 2000))", "select bib.* from bib where Deleted=''"},
      {"select bib.* from bib", "", "select bib.* from bib where ((Year_pub = 2000))", "select bib.* from bib"},
      {"select folder.* from folder where Deleted <> 'T' AND", "order by Parent_order",
       "select folder.* from folder where Deleted <> 'T' AND ((Year_pub = 2000)) order by Parent_order",
       "select folder.* from folder where Deleted <> 'T' order by Parent_order"},
      {"select t.* from t where Note = 'somewhere'", "", "select t.* from t where Note = 'somewhere' and ((Year_pub = 2000))",
       "select t.* from t where Note = 'somewhere'"},
  };
  for (const Case& c : cases) {
    ConditionModel model(FolderFields());
    model.SetHead(c.head);
    model.SetTail(c.tail);
    EXPECT_EQ(model.statement(), c.withoutRows);
    model.AddRow(Row("Year_pub", O::coEqual, "2000"));
    EXPECT_EQ(model.statement(), c.withRow);
    std::string condition;
    ASSERT_TRUE(ExtractCondition(c.withRow, c.head, c.tail, condition));
    EXPECT_EQ(condition, "(Year_pub = 2000)");
    ASSERT_TRUE(ExtractCondition(c.withoutRows, c.head, c.tail, condition));
    EXPECT_EQ(condition, "");
  }
  // A head without WHERE whose text merely holds "where" in quotes.
  ConditionModel model(FolderFields());
  model.SetHead("select t.* from t where Note = 'where'");
  model.AddRow(Row("Year_pub", O::coEqual, "1"));
  EXPECT_EQ(model.statement(), "select t.* from t where Note = 'where' and ((Year_pub = 1))");
  // Changing only the head re-decides the join: the same row now opens a WHERE clause.
  model.SetHead("select * from bib");
  EXPECT_EQ(model.statement(), "select * from bib where ((Year_pub = 1))");
  // Statements of another shape are not taken apart.
  std::string condition;
  // ExtractCondition refuses text after the head that is not the single parenthesised condition
  // statement() writes: here two flat terms, then an order by that no tail covers.
  EXPECT_FALSE(ExtractCondition("select bib.* from bib where Deleted='' and (A = 1) or (B = 2)",
                                "select bib.* from bib where Deleted=''", "", condition));
  EXPECT_FALSE(ExtractCondition("select * from task order by Task", "select * from task", "", condition));
}

// Rows of every field kind and operator, values with quotes, wildcards and
// other scripts; each set written and read back.
TEST(ConditionModel, ParseReadsBackWhatExpressionWrites) {
  // Operators come from OperatorsFor the field's kind and values from that kind's list, so every
  // random row is valid and must survive expression() and then parse().
  const std::vector<TConditionField> fields = FolderFields();
  const std::map<TFieldKind, std::vector<std::string>> values = {
      {TFieldKind::fkString, {"Notes", "O'Brien", "", "50% off", "a_b", "Ünïcode 名前", "x') OR (1=1", "''"}},
      {TFieldKind::fkInteger, {"0", "-7", "2001", "123456789012"}},
      {TFieldKind::fkFloat, {"1.5", "-0.25", "3e+20", "0"}},
      {TFieldKind::fkDate, {"2024-02-29", "1999-12-31", "0001-01-01"}},
      {TFieldKind::fkBoolean, {"true", "false"}},
  };
  // The fixed seed makes all 400 rounds identical on every run, so a failing text can be
  // reproduced.
  std::mt19937 random(62);
  const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  for (int round = 0; round < 400; ++round) {
    ConditionModel model(fields);
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      const TConditionField& field = pick(fields);
      const O op = pick(OperatorsFor(field.Kind));
      const auto& list = values.at(field.Kind);
      TConditionRow row = Row(field.Name, op);
      if (OperatorValueCount(op) >= 1) row.Value = pick(list);
      // An empty pattern matches every value whichever end it is tied to,
      // and reads back as "begins with".
      if (row.Value.empty() && (op == O::coBeginsWith || op == O::coContains || op == O::coEndsWith)) row.Value = "x";
      if (OperatorValueCount(op) == 2) row.Value2 = pick(list);
      // The first row's join is never written, so leaving it at AND keeps Rows() equal after
      // parse.
      if (i > 0) row.Join = random() % 2 ? J::cjOr : J::cjAnd;
      model.AddRow(row);
    }
    const std::string text = model.expression();
    ConditionModel back(fields);
    EXPECT_TRUE(back.parse(text)) << text;
    EXPECT_EQ(back.Rows(), model.Rows()) << text;
    // Writing the parsed rows again must give the same text, so the form is stable after one
    // round.
    EXPECT_EQ(back.expression(), text);
  }
}

// Any text not in exactly the form expression() writes makes parse return false and keeps the
// whole text as one raw row; this includes a lowercased name, other spacing, a leading zero or
// double quotes. Alone, that row is written verbatim, and statement() wraps it in one pair of
// parentheses.
TEST(ConditionModel, TextOutsideTheSubsetIsOneRawRowKeptVerbatim) {
  const char* texts[] = {
      "Year_pub + 1 > 2000",
      "(Year_pub = 2000 OR Folder = 'x')",
      "(year_pub = 2000)",                        // another case than the list's name
      "(Fld_type='Notes')",                       // other spacing
      "(Year_pub = 02000)",                       // a number not as we write it
      "textsearch('x' IN Categories)",
      "(Folder LIKE 'a%b')",                      // a pattern of the user's own
      "(Folder = 'x') and (Folder = 'y')",
      "(Folder = \"x\")",                          // a double-quoted string
      "([Note text)] = 1)",
  };
  for (const char* text : texts) {
    ConditionModel model(FolderFields());
    EXPECT_FALSE(model.parse(text)) << text;
    ASSERT_EQ(model.RowCount(), 1) << text;
    EXPECT_TRUE(model.Row(0).IsRaw()) << text;
    EXPECT_EQ(model.expression(), text);
    model.SetHead("select bib.* from bib");
    EXPECT_EQ(model.statement(), std::string("select bib.* from bib where (") + text + ")");
  }
  // A raw row among built rows is bracketed like any other, and a term of
  // such a text that is not ours is a raw row of its own.
  ConditionModel model(FolderFields());
  model.parse("Year_pub + 1 > 2000");
  model.AddRow(Row("Folder", O::coEqual, "x", "", J::cjOr));
  EXPECT_EQ(model.expression(), "(Year_pub + 1 > 2000) OR (Folder = 'x')");
  ConditionModel back(FolderFields());
  EXPECT_TRUE(back.parse(model.expression()));
  EXPECT_EQ(back.Rows(), model.Rows());
  // One unknown term does not fail the parse; that term alone becomes a raw row holding the text
  // inside its parentheses.
  EXPECT_TRUE(back.parse("(Unknown = 1) AND (Folder = 'x')"));
  ASSERT_EQ(back.RowCount(), 2);
  EXPECT_EQ(back.Row(0).Raw, "Unknown = 1");
  EXPECT_EQ(back.Row(1).Value, "x");
}

// With UserWildcards the user's % stays a pattern character, so no POS form is written.
// MatchAnyPart makes a new default-field row start as contains, which adds % at both ends. The
// reading model needs the same options.
TEST(ConditionModel, UserWildcardsStayPatterns) {
  TConditionOptions options;
  options.UserWildcards = true;
  options.MatchAnyPart = true;
  ConditionModel model(FolderFields(), options);
  model.SetDefaultField("Folder");
  const int row = model.AddRow();
  EXPECT_EQ(model.Row(row).Operator, O::coContains);
  TConditionRow edited = model.Row(row);
  edited.Value = "Th%sis";
  model.SetRow(row, edited);
  EXPECT_EQ(model.expression(), "(Folder LIKE '%Th%sis%')");
  ConditionModel back(FolderFields(), options);
  EXPECT_TRUE(back.parse(model.expression()));
  EXPECT_EQ(back.Rows(), model.Rows());
}

// The callback runs once per real change. An equal row neither signals nor marks dirty. An empty
// setExpression signals (the third change) yet leaves Dirty false.
TEST(ConditionModel, ChangesSignalAndMarkDirty) {
  ConditionModel model(FolderFields());
  int changes = 0;
  model.SetOnChange([&] { ++changes; });
  EXPECT_FALSE(model.Dirty());
  const int row = model.AddRow();
  EXPECT_EQ(model.Row(row).Field, "Fld_type");
  EXPECT_TRUE(model.Dirty());
  EXPECT_EQ(changes, 1);
  model.ClearDirty();
  model.SetRow(row, model.Row(row));  // no change
  EXPECT_FALSE(model.Dirty());
  EXPECT_EQ(changes, 1);
  model.SetRow(row, Row("Folder", O::coEqual, "x"));
  EXPECT_TRUE(model.Dirty());
  model.ClearDirty();
  // An expression that becomes empty is no change worth saving.
  model.setExpression("");
  EXPECT_FALSE(model.Dirty());
  EXPECT_EQ(changes, 3);
  model.setExpression("Year_pub + 1 > 2000");
  EXPECT_TRUE(model.Dirty());
}

}  // namespace
}  // namespace lumora::ui
