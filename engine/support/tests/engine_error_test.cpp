/*
 * Checks the engine error machinery. RaiseEngineError throws an EMolvexEngineError whose message
 * is "Molvex Engine Error # <code> " followed by the code's template, with each placeholder filled
 * from a context slot, errno or the last socket error. The same data is stored as the last error,
 * which GetLastErrorCode and GetErrorContext read. Further tests cover the sorted code table, byte
 * limits that never split a UTF-8 character, the code mapping for arbitrary exceptions, the
 * separation of errors raised by two threads, and the reentrant last-error lock.
 */
#include "engine/support/engine_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace molvex {
namespace {

// Returns the caught error by value. When nothing is thrown it records a failure and returns a
// code-0 error, so the caller's checks still run.
EMolvexEngineError Catch(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const EMolvexEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no engine error raised";
  return EMolvexEngineError(0);
}

TEST(EngineError, DuplicateKeyFillsIndexThenTable) {
  // The arguments are positional slots: server, user, database, table, field, index and detail.
  // The message names the index before the table, so the template order need not follow the
  // argument order.
  auto e = Catch([] { RaiseEngineError(MOLVEX_KEYVIOL, "", "", "", "refs", "", "ByName", ""); });
  EXPECT_STREQ(e.what(),
               "Molvex Engine Error # 9729 Duplicate key found in the index 'ByName' of the table 'refs'");
  EXPECT_EQ(e.ErrorCode(), 9729);
  EXPECT_EQ(e.TableName(), "refs");
  EXPECT_EQ(e.IndexName(), "ByName");
  for (int slot : {ecServer, ecUser, ecDatabase, ecField, ecDetail}) EXPECT_EQ(e.Context(slot), "");
  EXPECT_EQ(GetLastErrorCode(), 9729);
}

TEST(EngineError, UnknownOSErrorCarriesErrno) {
  auto e = Catch([] {
    // errno at the moment of the raise becomes the OS error code, shown in the message and in
    // context slot 7; index 9 and -1 both read as empty.
    errno = 5;
    RaiseEngineError(MOLVEX_OSUNKNOWN, "", "", "", "t");
  });
  EXPECT_STREQ(e.what(),
               "Molvex Engine Error # 11047 An unknown operating system error 5 occurred with the table 't'");
  EXPECT_EQ(e.OSErrorCode(), 5);
  EXPECT_EQ(GetErrorContext(7), "5");
  EXPECT_EQ(GetErrorContext(9), "");
  EXPECT_EQ(GetErrorContext(-1), "");
}

TEST(EngineError, SocketErrorIsRecorded) {
  // The socket error is process state that is read at the raise, so it is reset to 0 at once to
  // keep it out of later tests.
  SetLastSocketError(111);
  auto e = Catch([] { RaiseEngineError(MOLVEX_REMOTECONNECT, "db.example:12005"); });
  SetLastSocketError(0);
  EXPECT_EQ(e.SocketErrorCode(), 111);
  EXPECT_EQ(GetErrorContext(8), "111");
  EXPECT_STREQ(e.what(),
               "Molvex Engine Error # 11280 A connection to the database server at "
               "'db.example:12005' cannot be established");
}

// Every listed code: its name and its message with each slot filled by a
// marker naming the slot, so the order of the placeholders is checked too.
TEST(EngineError, CodeTableNamesAndMessages) {
  std::size_t count = 0;
  const TErrorCodeInfo* table = ErrorCodeTable(count);
  // The count is pinned, so adding or removing a code means updating this check.
  ASSERT_EQ(count, 92u);
  std::set<std::uint16_t> seen;
  for (std::size_t i = 0; i < count; ++i) {
    const TErrorCodeInfo& info = table[i];
    SCOPED_TRACE(info.Code);
    EXPECT_TRUE(seen.insert(info.Code).second);
    if (i > 0) {
      EXPECT_LT(table[i - 1].Code, info.Code);
    }
    EXPECT_EQ(ErrorName(info.Code), info.Name);
    // Slots holds one letter per %s, in order. 'O' takes the OS error code, 42 here from errno,
    // and any other letter takes the marker of that letter. For example, "table '%s'" with Slots
    // "T" expands to "table '<T>'".
    errno = 42;
    auto e = Catch([&] { RaiseEngineError(info.Code, "<S>", "<U>", "<B>", "<T>", "<F>", "<I>", "<D>"); });
    std::string expected;
    if (info.Message == nullptr) {
      expected = "An unknown error occurred";
    } else {
      const char* slot = info.Slots;
      for (const char* p = info.Message; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
          expected += *slot == 'O' ? std::string("42") : std::string("<") + *slot + ">";
          ++slot;
          ++p;
        } else {
          expected += *p;
        }
      }
    }
    EXPECT_EQ(ErrorMessageText(info.Code), expected);
    EXPECT_EQ(std::string(e.what()), "Molvex Engine Error # " + std::to_string(info.Code) + " " + expected);
  }
}

TEST(EngineError, SpotChecksOfTheTable) {
  const std::map<std::uint16_t, std::pair<const char*, const char*>> rows = {
      {MOLVEX_EOF, {"MOLVEX_EOF", "End of table '%s' unexpectedly encountered"}},
      {MOLVEX_INVALIDIDXDESC,
       {"MOLVEX_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'"}},
      {MOLVEX_SQLPARSE, {"MOLVEX_SQLPARSE", "SQL error - %s"}},
      {MOLVEX_CANNOTLOADLDDRV,
       {"MOLVEX_CANNOTLOADLDDRV", "The language driver for the table '%s' is not available or installed"}},
  };
  for (const auto& [code, row] : rows) {
    EXPECT_EQ(ErrorName(code), row.first);
    EXPECT_STREQ(ErrorMessageTemplate(code), row.second);
  }
}

TEST(EngineError, CodesWithoutMessage) {
  // Named codes without a message (11284, 0) and unknown codes fall back to the same text;
  // ErrorName is empty only for codes that are not in the table.
  for (std::uint16_t code : {0, 11284, 1, 9999, 65535}) {
    auto e = Catch([&] { RaiseEngineError(code); });
    EXPECT_EQ(ErrorMessageText(code), "An unknown error occurred");
    EXPECT_EQ(std::string(e.what()), "Molvex Engine Error # " + std::to_string(code) + " An unknown error occurred");
  }
  EXPECT_EQ(ErrorName(11284), "MOLVEX_REMOTECALLBACK");
  EXPECT_EQ(ErrorName(0), "MOLVEX_NONE");
  EXPECT_EQ(ErrorName(9999), "");
}

TEST(EngineError, ContextAndMessageLengthsCountBytes) {
  // The detail is cut to 255 bytes and the stored message to 254 bytes.
  auto e = Catch([] { RaiseEngineError(MOLVEX_SQLPARSE, "", "", "", "", "", "", std::string(300, 'x')); });
  EXPECT_EQ(e.Detail().size(), 255u);
  EXPECT_EQ(ErrorMessageText(MOLVEX_SQLPARSE).size(), 254u);

  std::string twoByte;
  for (int i = 0; i < 200; ++i) twoByte += "\xC3\xA9";  // é
  e = Catch([&] { RaiseEngineError(MOLVEX_SQLPARSE, "", "", "", "", "", "", twoByte); });
  // Cutting at 255 bytes would split the 128th two-byte character, so only 254 bytes (127
  // characters) are kept.
  EXPECT_EQ(e.Detail().size(), 254u);  // 127 whole characters
  std::string message = ErrorMessageText(MOLVEX_SQLPARSE);
  EXPECT_LE(message.size(), 254u);
  // "SQL error - " is 12 bytes; the rest must be whole two-byte characters.
  EXPECT_EQ((message.size() - 12) % 2, 0u);
}

TEST(EngineError, ExceptionErrorCodeOfAnyException) {
  // Foreign exceptions, a non-exception payload and a null exception_ptr all map to 11047; an
  // engine error keeps its own code, whether passed directly or wrapped.
  EXPECT_EQ(ExceptionErrorCode(std::runtime_error("x")), 11047);
  auto e = Catch([] { RaiseEngineError(MOLVEX_LOCKED, "", "", "", "t"); });
  EXPECT_EQ(ExceptionErrorCode(e), 10241);
  EXPECT_EQ(ExceptionErrorCode(std::make_exception_ptr(e)), 10241);
  EXPECT_EQ(ExceptionErrorCode(std::make_exception_ptr(42)), 11047);
  EXPECT_EQ(ExceptionErrorCode(std::exception_ptr()), 11047);
  // The engine error is a database error of the dataset framework.
  const lumora::EDatabaseError& base = e;
  EXPECT_NE(std::string(base.what()).find("10241"), std::string::npos);
}

TEST(EngineError, ThreadsNeverMixTheirContexts) {
  // Each thread checks only the exception it caught, so any cross-thread mixing would show up as a
  // wrong table or index name.
  auto worker = [](std::uint16_t code, std::string table, int* failures) {
    for (int i = 0; i < 10000; ++i) {
      try {
        RaiseEngineError(code, "", "", "", table, "", table + "-index");
      } catch (const EMolvexEngineError& e) {
        if (e.ErrorCode() != code || e.TableName() != table || e.IndexName() != table + "-index")
          ++*failures;
      }
    }
  };
  int failuresA = 0, failuresB = 0;
  std::thread a(worker, MOLVEX_KEYVIOL, "alpha", &failuresA);
  std::thread b(worker, MOLVEX_INVALIDINDEXNAME, "beta", &failuresB);
  a.join();
  b.join();
  EXPECT_EQ(failuresA, 0);
  EXPECT_EQ(failuresB, 0);
}

TEST(EngineError, LockIsReentrantAndClearEmptiesTheRecord) {
  // The same thread enters twice without blocking and must leave twice. ClearLastError resets the
  // code and the context slots, and the reset is still seen after the lock is released.
  EnterLastErrorLock();
  EnterLastErrorLock();
  StoreLastError(MOLVEX_TABLEOPEN, 0, 0, "", "", "", "x", "", "", "");
  EXPECT_EQ(GetLastErrorCode(), MOLVEX_TABLEOPEN);
  ClearLastError();
  LeaveLastErrorLock();
  LeaveLastErrorLock();
  EXPECT_EQ(GetLastErrorCode(), 0);
  EXPECT_EQ(GetErrorContext(ecTable), "");
}

}  // namespace
}  // namespace molvex
