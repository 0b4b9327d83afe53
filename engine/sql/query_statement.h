#pragma once
// TQueryStatement: one prepared SQL text on a local database. It owns the
// expression parser that scans the whole text, every query of the current
// statement (the master first, then the others in the order the parser
// creates them) and the list of "?" parameter markers in the order written
// (the markers are nodes of the queries' trees; the list does not own
// them).
//
// Parse builds the master query of the text's first statement:
//   1. the parser raises 11949 under the context name "SQL statement",
//      takes a copy of the text and reads the first token;
//   2. the markers are cleared and a new master query, registered first,
//      parses one statement (TDataQuery::ParseStatement);
//   3. the statement takes the master's kind; a SELECT master takes the
//      request-live setting as its open-for-update flag and the statement's
//      row limit, every other kind true and -1.
// The scanner is left on the first token of the next statement of a
// script (end of text when there is none). A parse error propagates; the
// queries made so far stay with the statement until it is freed.
//
// Prepare parses, then prepares every query from the last registered to
// the first (sub-selects and UNION parts before the queries that use
// them), copies the live flags and select star from the master and calls
// the prepared hook. Execute runs every query but the master from the last
// registered to the second, then the master; the elapsed times add up and
// the affected rows are the master's.
//
// Life: the statement registers with its database (and holds it open) when
// made. When freed, the markers and the parser go, the statement
// unregisters and lets its database go, and then every query is freed
// (each closing its result table and source cursors, which hold their
// databases themselves).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/support/engine_callbacks.h"
#include "engine/support/query_services.h"

namespace molvex {

class TDataCursor;
class TDataDirectory;
class TExpressionParser;
class TFieldDesc;

namespace sql {

class TDataQuery;

inline constexpr std::string_view kStatementContextName = "SQL statement";

// Queries one statement may nest inside each other (sub-selects inside
// sub-selects, the source query of INSERT ... SELECT) before the text is
// refused instead of overflowing the stack. UNION members do not nest.
inline constexpr int kMaxQueryNesting = 200;

class TQueryStatement final : public molvex::TQueryStatement {
 public:
  // A statement on database (may be nil for a parse without a database:
  // plain table names then lie in no directory).
  explicit TQueryStatement(TDataDirectory* database = nullptr);
  ~TQueryStatement() override;

  // molvex::TQueryStatement: a new query of this statement, open for
  // update (every query but the master keeps that), not yet registered.
  std::unique_ptr<molvex::TDataQuery> NewQuery() override;

  // Creates a query and registers it; the statement owns it.
  TDataQuery* CreateQuery();

  // Parses the first statement of text into a new master query.
  void Parse(std::string_view text);
  // Parse, then every query prepared (see above).
  void Prepare(std::string_view text);
  // Runs the prepared statement: the result cursor of a SELECT (owned by
  // the statement's queries), else nil.
  TDataCursor* Execute();

  // ---- the driver (statement_driver.cpp) ----
  // Binds the parameter values (Bind), runs the prepared statement and,
  // when more text follows its ";", every further statement of the script
  // (see statement_driver.cpp): the result cursor of the last statement
  // when it is a SELECT, else nil. AffectedRows and Elapsed are the
  // script's totals. A script that has run (or failed) past its first
  // statement is prepared again from its first, so every Run runs it
  // whole.
  TDataCursor* Run(std::span<const TFieldDesc> descriptors = {}, std::span<const std::uint8_t> buffer = {},
                   std::span<const std::string> blobValues = {});
  // The values of the parameter markers, one 768-byte field descriptor
  // each (number, name, engine type, subtype, value size, scale, and the
  // offset of its slot in buffer): as many as there are markers. A slot
  // is a null byte (1 = a value) and the value; a BLOB (type 3) slot holds
  // the value's length (32-bit) and its index in blobValues (32-bit). A
  // slot or index outside what is given raises 11949.
  void Bind(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
            std::span<const std::string> blobValues);
  // Stores the row limit and hands it to a prepared SELECT master.
  void SetMaximumRows(std::int32_t n);
  std::int32_t ParameterCount() const { return static_cast<std::int32_t>(Parameters().size()); }

  TDataDirectory* Database() const { return database_; }
  TExpressionParser& Parser() { return *parser_; }
  TDataQuery* MasterQuery() const { return master_; }

  std::uint8_t Kind = 0;
  bool RequestLive = false;
  std::int32_t MaximumRows = -1;
  bool SelectStar = false;
  // Asks the session for a table password while a source table opens.
  TPasswordCallback PasswordHook;
  // Queries being parsed inside each other right now (the parser's count).
  int ParseDepth = 0;
  // Receives the percentage done and a cancel flag while a result fills.
  std::function<void(int percent, bool& cancel)> ProgressHook;
  // Receives kind, select star, live flag B and live flag A after Prepare.
  std::function<void(std::uint8_t kind, bool selectStar, bool liveB, bool liveA)> PreparedHook;
  bool LiveResultA = false;
  bool LiveResultB = false;
  std::int32_t AffectedRows = 0;
  double Elapsed = 0;  // seconds
  // Receives a number a database server sends; never called locally.
  std::function<void(std::int32_t)> NotificationHook;
  // Set while the statements after the first of a script run.
  bool ScriptContinued = false;

 private:
  // Steps 2 and 3 of Parse from the parser's current token: a new
  // registered master query parses one statement and the statement takes
  // its kind and settings.
  void ParseMaster();
  // Every query prepared from the last registered to the first, then the
  // master's live flags and select star taken and the prepared hook called.
  void PrepareQueries();
  // The statement after the one run last, parsed and prepared.
  void PrepareNext();

  TDataDirectory* database_;
  std::unique_ptr<TExpressionParser> parser_;
  // The text Prepare was given, and whether a script has moved on from its
  // first statement since: the next Run then starts again from the first.
  std::string text_;
  bool movedOn_ = false;
  TDataQuery* master_ = nullptr;
};

}  // namespace sql
}  // namespace molvex
