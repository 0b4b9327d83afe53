// The statements of kinds 5 to 12 after the dispatcher has told the kind
// and read the words that tell it: CREATE TABLE, CREATE INDEX, ALTER
// TABLE, DROP TABLE, DROP INDEX, START TRANSACTION, ROLLBACK and COMMIT.
//
//   CREATE TABLE [IF NOT EXISTS] [MEMORY] name [\ name] ( [column {, column}
//     [,]] [key] [table options] )
//   CREATE [UNIQUE] [ASC|DESC] [NOCASE] INDEX [IF NOT EXISTS] name ON
//     [MEMORY] table [\ name] ( column {, column} ) [COMPRESS c]
//   ALTER TABLE [MEMORY] name [\ name] [item {, item}] [table options]
//     item: ADD [COLUMN] column | REDEFINE [COLUMN] name [new name] [type]
//           options | ADD key | REDEFINE key | DROP [COLUMN] name |
//           DROP [CONSTRAINT name] PRIMARY KEY
//   DROP TABLE [IF EXISTS] [MEMORY] name [\ name]
//   DROP INDEX [IF EXISTS] [MEMORY] [database \] table.index
//   START TRANSACTION | ROLLBACK [WORK] | COMMIT [WORK] [FLUSH]
//   column: name type [AT n] [DESCRIPTION text] [NOT NULL] [DEFAULT c]
//           [MIN c] [MAX c] [CHARCASE UPPER|LOWER|NOCHANGE]
//   key: [CONSTRAINT name] [UNIQUE] [ASC|DESC] [NOCASE] PRIMARY KEY
//        ( column {, column} ) [COMPRESS FULL|DUPBYTE|TRAILBYTE|NONE]
//   table options, in this order: TEXT INDEX (columns) [STOP WORDS s]
//     [SPACE CHARS s] [INCLUDE CHARS s], DESCRIPTION text, BLOB BLOCK SIZE
//     n, LANGUAGE l [SORT s], ENCRYPTED WITH p, USER MAJOR|MINOR VERSION n
//     (twice at most), LAST AUTOINC n, NOBACKUP (ALTER only).
//
// The password after ENCRYPTED WITH is never quoted in a message.

#include <memory>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_parser.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// Context name used for the column's TContextScope and passed to CheckDataTypeArguments, so both
// report a column definition in the same terms.
constexpr std::string_view kTableColumnContext = "table column";

// Texts of descriptors keep 50 bytes, names 30.
std::string Cut(std::string text, std::size_t bytes) {
  // The text is taken by value, so the caller's string is left as it was and only this copy is
  // truncated to the given byte count.
  Utf8Truncate(text, bytes);
  return text;
}

}  // namespace

// Builds a TStatementParser over this query and delegates to it, so the parse results land in this
// query's fields.
void TDataQuery::ParseDefinitionStatement() { TStatementParser(*this).ParseDefinition(); }

void TStatementParser::ParseDefinition() {
  // The dispatcher has already set Kind. START TRANSACTION has nothing more to read, and ROLLBACK
  // and COMMIT only take an optional WORK.
  switch (query_.Kind) {
    case skCreateTable:
      ParseCreateTable();
      break;
    case skCreateIndex:
      ParseCreateIndex();
      break;
    case skAlterTable:
      ParseAlterTable();
      break;
    case skDropTable:
      ParseDropTable();
      break;
    case skDropIndex:
      ParseDropIndex();
      break;
    case skStartTransaction:
      break;
    case skRollback:
      if (IsKeyword("WORK")) Next();
      break;
    case skCommit:
      if (IsKeyword("WORK")) Next();
      // FLUSH is checked only after the optional WORK, so COMMIT FLUSH WORK leaves WORK unread for
      // ParseEndOfStatement.
      if (IsKeyword("FLUSH")) {
        query_.CommitFlush = true;
        Next();
      }
      break;
    default:
      break;
  }
  // Every kind, the default included, ends here, so any token that a branch leaves unread reaches
  // ParseEndOfStatement.
  ParseEndOfStatement();
}

void TStatementParser::ParseIfNotExists() {
  // The clause is optional, but once IF is seen both NOT and EXISTS are required. IfNotExists is
  // set only after both have been read.
  if (!IsKeyword("IF")) return;
  Next();
  ExpectKeyword("NOT", "NOT keyword expected after IF keyword, instead found '");
  ExpectKeyword("EXISTS", "EXISTS keyword expected after NOT keyword, instead found '");
  query_.IfNotExists = true;
}

void TStatementParser::ParseIfExists() {
  if (!IsKeyword("IF")) return;
  Next();
  ExpectKeyword("EXISTS", "EXISTS keyword expected after IF keyword, instead found '");
  query_.IfExists = true;
}

// ParseTableName reports a MEMORY prefix through the flag and uses the given message when no name
// follows. The name is stored as a ShortString.
void TStatementParser::ParseTarget(std::string_view missing) {
  bool memory = false;
  query_.TargetName = ShortString(ParseTableName(memory, missing, {}));
  query_.MemoryTarget = memory;
}

bool TStatementParser::IsKeyStart() const {
  // These are the words a key definition can begin with. CREATE TABLE and the ADD/REDEFINE items
  // of ALTER TABLE use them to tell a key from a column.
  return IsAnyKeyword({"CONSTRAINT", "PRIMARY", "UNIQUE", "ASC", "ASCENDING", "DESC", "DESCENDING", "NOCASE"});
}

void TStatementParser::ParseCreateTable() {
  ParseIfNotExists();
  ParseTarget("Table name expected after CREATE TABLE keywords, instead found '");
  ExpectToken('(', "Left parentheses expected before list of table columns, instead found '");
  // The key-start words plus the first word of each table option. A column list ends at any of
  // them, so a column named, for example, TEXT or USER cannot be declared here.
  const TWords stops = {"CONSTRAINT", "PRIMARY",    "UNIQUE", "ASC",      "ASCENDING", "DESC",      "DESCENDING",
                        "NOCASE",     "TEXT",       "DESCRIPTION", "BLOB", "LANGUAGE",  "ENCRYPTED", "USER"};
  // The loop tests again after each comma, so a trailing comma is accepted. For example, ( a
  // INTEGER, ) and ( a INTEGER, PRIMARY KEY (a) ) both end the list cleanly.
  while (!parser_.TokenIs(')') && !IsAnyKeyword(stops)) {
    ParseColumnDefinition(false, false);
    // Without a comma the list ends. A key or a table option may then follow the last column with
    // no separator.
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  // At most one key definition is read, and only after all the columns.
  if (IsKeyStart()) ParseKeyDefinition(false, false);
  ParseTableOptions(false);
  ExpectToken(')', "Right parentheses expected after CREATE TABLE statement, instead found '");
}

void TStatementParser::ParseCreateIndex() {
  // The index options before INDEX are read here, which is why INDEX itself is expected only after
  // them.
  auto index = std::make_unique<TCreateIndex>(&query_);
  ParseIndexOptions(*index);
  ExpectKeyword("INDEX", "INDEX keyword expected, instead found '");
  ParseIfNotExists();
  // Only a name token is accepted as the index name, unlike column names, which may also be
  // quoted.
  if (!parser_.IsNameToken()) RaiseFound("Index name expected after INDEX keyword, instead found '");
  // The cut name is kept both on the definition and on the query.
  index->IndexName = Cut(parser_.TokenText(), kFieldNameMax);
  query_.IndexName = index->IndexName;
  Next();
  ExpectKeyword("ON", "ON keyword expected after index name, instead found '");
  ParseTarget("Table name expected after ON keyword, instead found '");
  // true makes a qualified column such as t.a an error.
  ParseIndexColumns(*index, true);
  ParseCompression(*index);
  // The query takes ownership of the definition.
  query_.IndexDefinitions.push_back(std::move(index));
}

void TStatementParser::ParseAlterTable() {
  ParseTarget("Table name expected after ALTER TABLE keywords, instead found '");
  // Items are separated by commas. The loop stops at the first word that is not ADD, REDEFINE or
  // DROP, or at a missing comma, and table options follow.
  while (IsAnyKeyword({"ADD", "REDEFINE", "DROP"})) {
    if (IsKeyword("DROP")) {
      Next();
      if (IsKeyword("CONSTRAINT")) {
        Next();
        Next();  // the constraint's name is not kept
        if (!IsKeyword("PRIMARY")) RaiseFound("PRIMARY keyword expected, instead found '");
      }
      // DROP PRIMARY KEY is recorded as an index definition whose only setting is DropPrimaryKey.
      if (IsKeyword("PRIMARY")) {
        Next();
        ExpectKeyword("KEY", "KEY keyword expected after PRIMARY keyword, instead found '");
        auto index = std::make_unique<TCreateIndex>(&query_);
        index->DropPrimaryKey = true;
        query_.IndexDefinitions.push_back(std::move(index));
      } else {
        if (IsKeyword("COLUMN")) Next();
        if (!parser_.IsNameToken()) RaiseFound("Column name expected, instead found '");
        auto field = std::make_unique<TCreateField>(&query_);
        field->Drop = true;
        field->Name = Cut(parser_.TokenText(), kFieldNameMax);
        // A dropped column's definition text is its name alone.
        field->DefinitionText = field->Name;
        Next();
        query_.ColumnDefinitions.push_back(std::move(field));
      }
    } else {
      // ADD and REDEFINE share one path. Add is passed as !redefine and Redefine as redefine, so
      // exactly one of the two flags is set on the new definition.
      const bool redefine = IsKeyword("REDEFINE");
      Next();
      // A word from IsKeyStart, such as ASC or UNIQUE, is always read as the start of a key, never
      // as a column name.
      if (IsKeyStart()) {
        ParseKeyDefinition(!redefine, redefine);
      } else {
        if (IsKeyword("COLUMN")) Next();
        ParseColumnDefinition(true, redefine);
      }
    }
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  // true allows NOBACKUP, which is read only for ALTER TABLE.
  ParseTableOptions(true);
}

void TStatementParser::ParseDropTable() {
  ParseIfExists();
  ParseTarget("Table name expected after DROP TABLE keywords, instead found '");
}

// The reference is parsed as a column expression, so table.index splits into its TableName and
// ColumnName parts.
void TStatementParser::ParseDropIndex() {
  ParseIfExists();
  constexpr std::string_view kMissing = "Table name expected after DROP INDEX keywords, instead found '";
  bool memory = false;
  if (IsKeyword("MEMORY")) {
    memory = true;
    Next();
  }
  if (!parser_.IsNameToken()) RaiseFound(kMissing);
  auto readReference = [&]() {
    TExpTreeGuard node(ParseClauseExpression("index name expression", 0, "Index name expression is empty", true));
    // Anything other than a plain column reference is refused with this message.
    if (node->Kind != nkColumn) Raise("Index name expression is empty");
    return std::make_pair(node->TableName, node->ColumnName);
  };
  // t.i gives the table t and the index i. A bare i gives an empty table and the index i.
  auto [table, index] = readReference();
  if (parser_.TokenIs('\\')) {
    // The first name was the database.
    Next();
    if (!parser_.IsNameToken()) RaiseFound(kMissing);
    const std::string database = table.empty() ? index : table + "." + index;
    auto [table2, index2] = readReference();
    table = database + "\\" + table2;
    index = index2;
  }
  query_.TargetName = ShortString(table);
  query_.MemoryTarget = memory;
  // The index name is cut to the field-name limit, as in CREATE INDEX.
  query_.IndexName = Cut(index, kFieldNameMax);
}

// ---- pieces ----

void TStatementParser::ParseColumnDefinition(bool alter, bool redefine) {
  // Marks the start of the column, so that MarkedText later returns the whole definition from its
  // name onward as DefinitionText.
  parser_.MarkStart();
  if (!parser_.IsNameToken() && !parser_.TokenIs(tkSingleQuoted) && !parser_.TokenIs(tkDoubleQuoted)) {
    RaiseFound("Column name expected, instead found '");
  }
  auto field = std::make_unique<TCreateField>(&query_);
  // CREATE TABLE passes false for both, so neither Add nor Redefine is set there.
  field->Add = alter && !redefine;
  field->Redefine = redefine;
  // The column node receives the name and then the type from ParseDataType. The guard frees it on
  // any error until Release hands it to the field.
  TExpTreeGuard node(NewExpressionNode());
  node->Kind = nkColumn;
  node->ColumnName = Cut(parser_.TokenText(), kFieldNameMax);
  node->Text = node->ColumnName;
  field->Name = node->ColumnName;
  Next();
  {
    TContextScope scope(parser_, kTableColumnContext);
    if (redefine) {
      // With REDEFINE the type is parsed with true, and a DataType of 0 afterwards means no type
      // was given. That case is the only one in which a rename is looked for.
      parser_.ParseDataType(node.get(), 0, true);
      // A rename: a new name (and an optional type) after the old one.
      if (node->DataType == 0 && (parser_.IsNameToken() || parser_.TokenIs(tkSingleQuoted)) &&
          !IsAnyKeyword({"AT", "DESCRIPTION", "NOT", "DEFAULT", "MIN", "MINIMUM", "MAX", "MAXIMUM", "CHARCASE"})) {
        // The old name moves to a child column node on Left, and the node itself takes the new
        // name. Left is the sign of a rename read below.
        TExpToken* old = NewExpressionNode();
        old->Kind = nkColumn;
        old->ColumnName = node->ColumnName;
        old->Text = node->ColumnName;
        old->Parent = node.get();
        node->Left = old;
        node->ColumnName = Cut(parser_.TokenText(), kFieldNameMax);
        node->Text = node->ColumnName;
        Next();
        // The optional type is looked for again after the new name.
        parser_.ParseDataType(node.get(), 0, true);
      }
    } else {
      parser_.ParseDataType(node.get(), 0, false);
    }
    // Arguments such as size and scale are checked only when a type was given.
    if (node->DataType != 0) {
      CheckDataTypeArguments(parser_.ErrorCode, parser_.DatabaseName, parser_.TableName, node.get(),
                             kTableColumnContext);
    }
  }
  field->Type = node->DataType;
  field->SubType = node->SubType;
  if (node->DataType == dtString) {
    // A string node's ValueSize is one more than the stored Length. For example, a ValueSize of 31
    // gives a Length of 30.
    field->Length = static_cast<std::uint8_t>(node->ValueSize - 1);
  } else if (TypeHasSize(node->DataType)) {
    // Other sized types store ValueSize as it is. Types without a size leave Length unchanged.
    field->Length = static_cast<std::uint8_t>(node->ValueSize);
  }
  field->Scale = node->Decimals;
  // Left is set only by a rename. Name then holds the old name and NewName the new one.
  if (node->Left != nullptr) {
    field->NewName = node->ColumnName;
    field->Name = node->Left->ColumnName;
  }
  field->ColumnNode = node.Release();
  if (!parser_.TokenIs(',')) ParseColumnOptions(*field, alter);
  // The text from the mark to the current token, which covers the name, the type and all the
  // options.
  field->DefinitionText = ShortString(parser_.MarkedText());
  query_.ColumnDefinitions.push_back(std::move(field));
}

void TStatementParser::ParseColumnOptions(TCreateField& field, bool alter) {
  // Options are read in this fixed order, each at most once. One that comes out of order is not
  // read here and is left to the caller.
  if (alter && IsKeyword("AT")) {
    Next();
    const std::int32_t at = ParseInteger("Integer value expected after AT keyword, instead found '");
    // AT is read only when altering. The value is clamped into 16 bits, so -5 becomes 0 and 70000
    // becomes 65535.
    field.Position = static_cast<std::uint16_t>(std::clamp<std::int32_t>(at, 0, 65535));
  }
  if (IsKeyword("DESCRIPTION")) {
    Next();
    // The token after DESCRIPTION is taken whatever its kind and cut to the description limit.
    field.Description = Cut(parser_.TokenText(), kFieldDescriptionMax);
    field.DescriptionGiven = true;
    Next();
  }
  if (IsKeyword("NOT")) {
    Next();
    ExpectKeyword("NULL", "NULL keyword expected after NOT keyword, instead found '");
    field.Required = true;
    // Each *Given flag records that the option appeared, separately from the value it set.
    field.RequiredGiven = true;
  }
  if (IsKeyword("DEFAULT")) {
    Next();
    field.Default = ParseValueConstant("Default expression expected after DEFAULT keyword, instead found '");
    field.DefaultGiven = true;
  }
  if (IsAnyKeyword({"MIN", "MINIMUM"})) {
    Next();
    field.Minimum = ParseValueConstant("Minimum expression expected after MIN or MINIMUM keyword, instead found '");
    field.MinimumGiven = true;
  }
  if (IsAnyKeyword({"MAX", "MAXIMUM"})) {
    Next();
    field.Maximum = ParseValueConstant("Maximum expression expected after MAX or MAXIMUM keyword, instead found '");
    field.MaximumGiven = true;
  }
  if (IsKeyword("CHARCASE")) {
    Next();
    if (IsKeyword("UPPER")) {
      field.CharacterCase = ccUpper;
    } else if (IsKeyword("LOWER")) {
      field.CharacterCase = ccLower;
    } else if (IsKeyword("NOCHANGE")) {
      field.CharacterCase = ccNoChange;
    } else {
      RaiseFound("UPPER, LOWER, or NOCHANGE keyword expected after CHARCASE keyword, instead found '");
    }
    field.CharacterCaseGiven = true;
    Next();
  }
}

// Returns the source text of the constant, cut to kFieldValueTextMax, without evaluating it. For
// example, DEFAULT -5 yields "-5" and DEFAULT CURRENT_DATE yields the keyword's text.
std::string TStatementParser::ParseValueConstant(std::string_view message) {
  std::string text;
  if (IsAnyKeyword({"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "TRUE", "FALSE"}) ||
      parser_.TokenIs(tkSingleQuoted) || parser_.TokenIs(tkInteger) || parser_.TokenIs(tkNumber)) {
    text = parser_.TokenText();
    Next();
  } else if (parser_.TokenIs('+') || parser_.TokenIs('-')) {
    text = parser_.TokenText();
    Next();
    // After a sign only the end of the statement is refused. The next token is appended whatever
    // its kind.
    if (parser_.TokenIs(tkEnd)) RaiseFound(message);
    text += parser_.TokenText();
    Next();
  } else {
    RaiseFound(message);
  }
  return Cut(std::move(text), kFieldValueTextMax);
}

void TStatementParser::ParseIndexOptions(TCreateIndex& index) {
  // Read in order: UNIQUE, then a direction, then NOCASE, each optional. Without a direction,
  // Descending keeps the value the definition was created with.
  if (IsKeyword("UNIQUE")) {
    index.Unique = true;
    Next();
  }
  if (IsAnyKeyword({"ASC", "ASCENDING"})) {
    index.Descending = false;
    Next();
  } else if (IsAnyKeyword({"DESC", "DESCENDING"})) {
    index.Descending = true;
    Next();
  }
  if (IsKeyword("NOCASE")) {
    index.NoCase = true;
    Next();
  }
}

// CREATE TABLE passes false for both flags. ALTER passes add for ADD and redefine for REDEFINE.
void TStatementParser::ParseKeyDefinition(bool add, bool redefine) {
  auto index = std::make_unique<TCreateIndex>(&query_);
  index->Add = add;
  index->Redefine = redefine;
  if (IsKeyword("CONSTRAINT")) {
    Next();
    // The token after CONSTRAINT is skipped without checking that it is a name.
    Next();  // the constraint's name is not kept
  }
  ParseIndexOptions(*index);
  ExpectKeyword("PRIMARY", "PRIMARY keyword expected, instead found '");
  ExpectKeyword("KEY", "KEY keyword expected after PRIMARY keyword, instead found '");
  ParseIndexColumns(*index, true);
  ParseCompression(*index);
  query_.IndexDefinitions.push_back(std::move(index));
}

void TStatementParser::ParseIndexColumns(TCreateIndex& index, bool checkCorrelation) {
  ExpectToken('(', "Left parentheses expected, instead found '");
  // The mark is set after '(' so that ColumnText holds only the column list, without the
  // parentheses.
  parser_.MarkStart();
  TExpToken* last = nullptr;
  for (;;) {
    TExpToken* column = ParseClauseExpression("index column", 0, "Index column name is empty", true);
    // The column expressions form a chain: each links to the next through Right and back through
    // Parent, with Columns as the head.
    if (last == nullptr) {
      index.Columns = column;
    } else {
      last->Right = column;
      column->Parent = last;
    }
    last = column;
    // With the check on, a qualified column such as t.a raises an error. Both callers in this file
    // pass true.
    if (checkCorrelation && column->Kind == nkColumn && !column->TableName.empty()) {
      Raise("Invalid use of table correlation name '" + column->TableName + "' specified in indexed columns");
    }
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  index.ColumnText = ShortString(parser_.MarkedText());
  ExpectToken(')', "Right parentheses expected, instead found '");
}

void TStatementParser::ParseCompression(TCreateIndex& index) {
  // Without COMPRESS, Compression keeps its initial value.
  if (!IsKeyword("COMPRESS")) return;
  Next();
  if (IsKeyword("FULL")) {
    index.Compression = icFull;
  } else if (IsKeyword("DUPBYTE")) {
    index.Compression = icDupByte;
  } else if (IsKeyword("TRAILBYTE")) {
    index.Compression = icTrailByte;
  } else if (IsKeyword("NONE")) {
    index.Compression = icNone;
  } else {
    RaiseFound("FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, instead found '");
  }
  Next();
}

// A constant string expression (strings may be joined with ||), evaluated
// at once.
std::string TStatementParser::ParseConstantText(std::string_view context, std::string_view emptyMessage) {
  // The scope names the clause in messages. Parsing at the additive level lets || join strings,
  // and evaluation happens with no record at hand.
  TContextScope scope(parser_, context);
  if (parser_.TokenIs(tkEnd)) Raise(std::string(emptyMessage));
  TExpTreeGuard tree(parser_.ParseAdditive(0));
  if (tree.get() == nullptr) Raise(std::string(emptyMessage));
  CheckExpressionTypes(parser_.ErrorCode, parser_.DatabaseName, parser_.TableName, context, tree.get(), nullptr,
                       nullptr, nullptr, false, false);
  TPooledNode value(EvaluateExpression(tree.get(), nullptr, nullptr, nullptr, 0, 0));
  // A NULL result gives an empty string. A non-string result raises the empty message.
  if (!value || value->IsNull) return {};
  if (value->DataType != dtString) Raise(std::string(emptyMessage));
  const char* text = reinterpret_cast<const char*>(value->Value);
  // The length stops at the first NUL or at ValueSize, whichever comes first. A negative ValueSize
  // counts as 0.
  return std::string(text, strnlen(text, static_cast<std::size_t>(std::max(value->ValueSize, 0))));
}

void TStatementParser::ParseTableOptions(bool alter) {
  // Options are read in the fixed order of the grammar. One that comes out of order stays unread,
  // so the caller's closing ')' or the end of the statement then fails.
  if (IsKeyword("TEXT")) {
    Next();
    ExpectKeyword("INDEX", "INDEX keyword expected after TEXT keyword, instead found '");
    if (!parser_.TokenIs('(')) RaiseFound("Left parentheses expected after TEXTINDEX keyword, instead found '");
    // The columns are chained as in ParseIndexColumns but without the correlation check. Any
    // earlier text index definition on the query is replaced.
    auto index = std::make_unique<TCreateIndex>(&query_);
    Next();
    parser_.MarkStart();
    TExpToken* last = nullptr;
    for (;;) {
      TExpToken* column = ParseClauseExpression("index column", 0, "Index column name is empty", true);
      if (last == nullptr) {
        index->Columns = column;
      } else {
        last->Right = column;
        column->Parent = last;
      }
      last = column;
      if (!parser_.TokenIs(',')) break;
      Next();
    }
    index->ColumnText = ShortString(parser_.MarkedText());
    ExpectToken(')', "Right parentheses expected after TEXT INDEX clause, instead found '");
    query_.TextIndexDefinition = std::move(index);
    if (IsKeyword("STOP")) {
      Next();
      ExpectKeyword("WORDS", "WORDS keyword expected after STOP keyword, instead found '");
      const std::string words = ParseConstantText("stop words", "Stop words are empty");
      query_.StopWords.clear();
      // Splits on spaces and skips runs of them. "a  the of" gives a, the and of, with no empty
      // words. The list is cleared first, so it replaces any earlier one.
      std::size_t at = 0;
      while (at < words.size()) {
        const std::size_t start = words.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const std::size_t end = words.find(' ', start);
        query_.StopWords.push_back(words.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? words.size() : end;
      }
      query_.StopWordsGiven = true;
    }
    // SPACE, then INCLUDE, each optional. Each one resets its set and then adds every byte of the
    // text.
    for (auto [first, set] : {std::pair{"SPACE", &query_.SpaceChars}, std::pair{"INCLUDE", &query_.IncludeChars}}) {
      if (!IsKeyword(first)) continue;
      Next();
      ExpectKeyword("CHARS", std::string("CHARS keyword expected after ") + first + " keyword, instead found '");
      const std::string chars = ParseConstantText("character set", "Character set is empty");
      *set = TCharSet{};
      // Bytes are added one at a time, so a multibyte UTF-8 character adds each of its bytes.
      for (char c : chars) set->Include(static_cast<std::uint8_t>(c));
    }
  }
  if (IsKeyword("DESCRIPTION")) {
    Next();
    query_.Description = Cut(parser_.TokenText(), kFieldDescriptionMax);
    query_.OptionGiven[ogDescription] = true;
    Next();
  }
  if (IsKeyword("BLOB")) {
    Next();
    ExpectKeyword("BLOCK", "BLOCK keyword expected after BLOB keyword, instead found '");
    ExpectKeyword("SIZE", "SIZE keyword expected after BLOCK keyword, instead found '");
    query_.BlobBlockSize = ParseInteger("Integer value expected after SIZE keyword, instead found '");
    query_.OptionGiven[ogBlobBlockSize] = true;
  }
  // LANGUAGE is still the current token when ParseLanguage is called, whereas ENCRYPTED is
  // consumed here before ParsePassword.
  if (IsKeyword("LANGUAGE")) ParseLanguage();
  if (IsKeyword("ENCRYPTED")) {
    Next();
    ParsePassword();
  }
  // At most two USER clauses are read. Naming the same one twice overwrites it, and a third is
  // left unread.
  for (int i = 0; i < 2 && IsKeyword("USER"); ++i) {
    Next();
    bool major = false;
    if (IsKeyword("MAJOR")) {
      major = true;
    } else if (!IsKeyword("MINOR")) {
      RaiseFound("MAJOR or MINOR keyword expected after USER keyword, instead found '");
    }
    Next();
    ExpectKeyword("VERSION", major ? "VERSION keyword expected after MAJOR keyword, instead found '"
                                   : "VERSION keyword expected after MINOR keyword, instead found '");
    const std::int32_t version = ParseInteger("Integer value expected after VERSION keyword, instead found '");
    (major ? query_.UserMajorVersion : query_.UserMinorVersion) = static_cast<std::uint16_t>(version);
    query_.OptionGiven[major ? ogUserMajorVersion : ogUserMinorVersion] = true;
  }
  if (IsKeyword("LAST")) {
    Next();
    ExpectKeyword("AUTOINC", "AUTOINC keyword expected after LAST keyword, instead found '");
    TContextScope scope(parser_, "next auto-increment number");
    if (parser_.TokenIs(tkEnd)) Raise("Next auto-increment number is empty");
    parser_.MarkStart();
    // A unary expression is parsed so that one leading sign is accepted. The mark lets the error
    // message quote the source text.
    TExpTreeGuard tree(parser_.ParseUnary(0));
    if (tree.get() == nullptr) Raise("Next auto-increment number is empty");
    const TExpToken* number = tree.get();
    bool negative = false;
    // One sign node is unwrapped. The constant under it must be a non-NULL INTEGER, SMALLINT or
    // WORD.
    if (number->Kind == nkUnary && (number->Code == ocNegate || number->Code == ocUnaryPlus)) {
      negative = number->Code == ocNegate;
      number = number->Left;
    }
    const std::string text = parser_.MarkedText();
    if (number == nullptr || number->Kind != nkConstant || number->IsNull ||
        (number->DataType != dtInteger && number->DataType != dtSmallInt && number->DataType != dtWord)) {
      Raise("Integer constant expected after AUTOINC keyword, instead found '" + text + "'");
    }
    std::int64_t value = 0;
    // The constant is read from its little-endian storage by its type. WORD is read as unsigned
    // and the other two as signed.
    if (number->DataType == dtInteger) {
      value = static_cast<std::int32_t>(GetLE32(number->Value));
    } else if (number->DataType == dtSmallInt) {
      value = static_cast<std::int16_t>(GetLE16(number->Value));
    } else {
      value = GetLE16(number->Value);
    }
    // The sign is applied in 64 bits before narrowing. For example, -7 parses as a negation over
    // the constant 7 and gives -7.
    query_.LastAutoInc = static_cast<std::int32_t>(negative ? -value : value);
  }
  // Outside ALTER, NOBACKUP is left unread, so CREATE TABLE then fails at its closing ')'.
  if (alter && IsKeyword("NOBACKUP")) {
    query_.NoBackup = true;
    Next();
  }
}

}  // namespace molvex::sql
