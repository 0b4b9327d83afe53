#pragma once
// A scriptable TTableOwner for tests of the table files: every answer is a
// public field, and every call the files make is counted or recorded.

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/table_owner.h"

namespace lumora::testing {

class TFakeTableOwner : public molvex::TTableOwner {
 public:
  TFakeTableOwner();

  std::string TableName = "refs";
  std::string DatabaseName = "Main";
  molvex::TSessionSettings SessionSettings;
  bool Remote = false;
  bool Written = false;
  bool HeaderIsLocked = false;
  bool Exclusive = false;
  bool InternalPrimary = false;
  // The table's fields, field 1 first.
  std::vector<molvex::TFieldDesc> Fields;

  // The cursor's change check: answers ChangedAnswer, or calls OnChangeCheck
  // when it is set.
  bool ChangedAnswer = false;
  std::function<bool()> OnChangeCheck;
  int ChangeChecks = 0;

  // The cursor's read-ahead count; 0 means "limit".
  std::int32_t ReadAheadAnswer = 0;
  int ReadAheadQueries = 0;
  // Whether the cursor is stepping through its order.
  bool SteppingAnswer = false;

  int WrittenMarks = 0;
  std::vector<std::string> LogLines;
  // Milliseconds the lock loops asked to sleep, one entry per sleep.
  std::vector<std::uint32_t> Sleeps;

  std::string_view OwnerTableName() const override { return TableName; }
  std::string_view OwnerDatabaseName() const override { return DatabaseName; }
  const molvex::TSessionSettings& Settings() const override { return SessionSettings; }
  bool IsRemote() const override { return Remote; }
  bool HasWritten() const override { return Written; }
  void MarkWritten() override;
  bool HeaderLocked() const override { return HeaderIsLocked; }
  bool IsExclusive() const override { return Exclusive; }
  bool CursorChangedBeforeRead(molvex::TDataCursor* cursor) override;
  std::int32_t CursorReadAheadCount(molvex::TDataCursor* cursor, std::int32_t recordNumber,
                                    std::int32_t limit, bool backward) override;
  bool CursorStepping(molvex::TDataCursor*) const override { return SteppingAnswer; }
  bool InternalPrimaryIndex() const override { return InternalPrimary; }
  bool TableFieldDesc(std::uint16_t number, molvex::TFieldDesc& out) const override;
  void VerifyLog(molvex::TDataCursor* cursor, std::string_view message) override;
};

}  // namespace lumora::testing
