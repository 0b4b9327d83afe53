#pragma once
// The data module's scratch query (Query_misc) and the link table
// (Table_link_rec) as the citation texts and the note scan use them, behind
// small interfaces, with adapters over the engine's query and table
// components. Values travel as text: the callers read Ref_IDs and flags,
// never dates or numbers of other kinds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace molvex {
class TMolvexDatabase;
class TMolvexQuery;
class TMolvexTable;
}  // namespace molvex

namespace lumora::references {

// The rows of a select, every value as its text (empty for null).
struct QueryRows {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;

  // The index of the column of that name (without regard to case), or -1.
  int Column(std::string_view name) const;
  // The value of a row's named column; empty when there is no such column.
  std::string Value(std::size_t row, std::string_view name) const;
};

class IScratchQuery {
 public:
  virtual ~IScratchQuery();
  // Runs a statement that gives no rows (delete, insert, update).
  virtual void Exec(const std::string& statement) = 0;
  virtual QueryRows Select(const std::string& statement) = 0;
};

// One row of link_rec as the note scan writes it. An absent tag is null.
struct LinkRow {
  std::string linkFrom;
  long long linkFromId = 0;
  std::string linkTo;
  long long linkToId = 0;
  std::optional<long long> linkFromTag;
  std::optional<long long> linkToTag;
  std::string relationship;
  std::string linkToRec;
  std::string linkFromRec;
  std::string description;
  std::string createdBy;
  // Today: a date field takes the date, a text field the text (the
  // locale's short date form).
  double dateCreated = 0;
  std::string dateCreatedText;
  long long linkParent = -1;
};

// The primary key of link_rec.
std::string LinkRowKey(const LinkRow& row);

class ILinkRowWriter {
 public:
  virtual ~ILinkRowWriter();
  // Appends and posts the row; false, with nothing written, when a row of
  // that primary key is already in the table.
  virtual bool Append(const LinkRow& row) = 0;
};

// A transaction of the user database. Start joins a transaction that is
// already active (the caller's), and then Commit and Rollback leave it to
// its owner.
class IUserTransaction {
 public:
  virtual ~IUserTransaction();
  virtual void Start() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// Query_misc: the data module's query component, or one of our own on the
// named database; closed after each statement.
class TQueryScratch : public IScratchQuery {
 public:
  explicit TQueryScratch(std::string databaseName);
  explicit TQueryScratch(molvex::TMolvexQuery& query);
  void Exec(const std::string& statement) override;
  QueryRows Select(const std::string& statement) override;

 private:
  std::string databaseName_;
  molvex::TMolvexQuery* query_ = nullptr;
};

// Table_link_rec: a table component on link_rec (opened on first use). A
// key violation cancels the append and reads as "already present".
class TLinkRecTableWriter : public ILinkRowWriter {
 public:
  explicit TLinkRecTableWriter(molvex::TMolvexTable& table);
  bool Append(const LinkRow& row) override;

 private:
  molvex::TMolvexTable& table_;
};

class TDatabaseTransaction : public IUserTransaction {
 public:
  explicit TDatabaseTransaction(molvex::TMolvexDatabase& database);
  void Start() override;
  void Commit() override;
  void Rollback() override;

 private:
  molvex::TMolvexDatabase& database_;
  bool owned_ = false;
};

}  // namespace lumora::references
