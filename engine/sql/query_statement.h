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
// On a remote database (remote_statement.cpp) nothing is parsed here:
// Create, Prepare, Run and the destructor are requests to the server, whose
// replies may call back for passwords, progress and the kinds of a
// script's statements, and a SELECT's result is a cursor the server keeps.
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
class TRemoteConnection;
class TRemoteMessage;

namespace sql {

class TDataQuery;

inline constexpr std::string_view kStatementContextName = "SQL statement";
// The name of a remote statement's result unless the server gives one.
inline constexpr std::string_view kRemoteResultName = "Remote_Query";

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
  // The markers of the prepared statement; remote: what a server from
  // 32800 on tells, else -1 (unknown).
  std::int32_t ParameterCount() const {
    return remote_ ? RemoteParameterCount : static_cast<std::int32_t>(Parameters().size());
  }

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

  // ---- remote (remote_statement.cpp) ----
  // Whether the statement runs on a database server.
  bool IsRemote() const { return remote_; }
  // The server's id of the statement.
  std::int32_t RemoteHandle = 0;
  std::int32_t RemoteParameterCount = -1;
  // The name of the server's result table; "Remote_Query" unless a server
  // from 30600 on names a live result.
  std::string RemoteResultName;
  // The client's side of the server's result (none until a SELECT ran or,
  // from 30900, was prepared).
  TDataCursor* RemoteResultCursor() const { return remoteCursor_.get(); }
  TDataDirectory* RemoteResultDatabase() const { return remoteDatabase_; }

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

  // ---- remote forms ----
  void CreateRemote();
  void PrepareRemote(std::string_view text);
  TDataCursor* RunRemote(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
                         std::span<const std::string> blobValues);
  // REQUEST_FREESTMT and the result closed; errors end the steps unseen.
  void FreeRemote() noexcept;
  TRemoteConnection& Connection();
  void BeginRequest(std::uint16_t code);
  // Sends the request and receives replies, serving server callbacks,
  // until the final one, whose error status is raised. repeatable: the
  // request can run twice without harm, so a connection lost after it was
  // sent is reconnected and the request sent once more; otherwise only a
  // request whose sending failed is sent again.
  void CompleteRequest(bool repeatable);
  void ReceiveFinalReply();
  void ServeCallback();
  void Answer(std::uint8_t value);
  // The parameter block of requests 78 and 79.
  void AddParameterBlock(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
                         std::span<const std::string> blobValues);
  // Kind, live flags and (from 30600) select star as a prepare reply or
  // callback 13 gives them.
  void ReadPreparedValues(bool withParameterCount);
  // The remote result from the reply being read: closed, then made again.
  void OpenRemoteResult();
  void CloseRemoteResult() noexcept;
  // The client's record of the transaction after a transaction statement
  // of that kind ran on the server.
  void MirrorTransaction(std::uint8_t kind);

  bool remote_ = false;
  // The kind, flags and select star the prepare reply gave: where every
  // run of a script starts.
  std::uint8_t preparedKind_ = 0;
  bool preparedLiveA_ = false;
  bool preparedLiveB_ = false;
  bool preparedSelectStar_ = false;
  // Set when a callback or its values failed: the server is in the middle
  // of the request and only a new connection brings both sides in step.
  bool callbackFailed_ = false;
  std::unique_ptr<TRemoteMessage> answer_;
  TDataDirectory* remoteDatabase_ = nullptr;
  std::unique_ptr<TDataCursor> remoteCursor_;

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
