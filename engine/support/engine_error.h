#pragma once
// Engine errors: the code table, the process-wide last-error record and the
// one exception type of the engine.
//
// Every failure inside the engine is raised through RaiseEngineError with a
// 16-bit code and seven context strings. The call records the error as the
// process-wide last error and throws EMolvexEngineError, whose text is the
// code's message with its "%s" slots filled from the context.
//
// The error lock (ErrorLock) is re-entrant and process-wide. It is held from
// the clearing of the record until the exception object has been built, so
// two threads raising at once never mix their context strings.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/data/database_error.h"

namespace molvex {

// Named constants for every code, generated from engine_error_codes.def.
enum : std::uint16_t {
#define MOLVEX_ERROR(code, name, message, slots) name = code,
#include "engine/support/engine_error_codes.def"
#undef MOLVEX_ERROR
};

// Roles of the seven context strings of an error.
enum TErrorContextSlot : int {
  ecServer = 0,  // address of the database server (remote errors)
  ecUser,        // user name (remote errors)
  ecDatabase,    // database name
  ecTable,       // table name as the caller knows it
  ecField,       // field name or number
  ecIndex,       // index name
  ecDetail,      // free detail text
  ecSlotCount
};

// The last error of the process. The operating-system slot carries errno
// values of this platform, not Windows error numbers.
struct TLastErrorRecord {
  std::uint16_t Code = 0;
  std::int32_t OSError = 0;
  std::int32_t SocketError = 0;
  std::string Context[ecSlotCount];
};

// The engine exception. Built while the error lock is held, from the code's
// message and the nine context values of the last-error record.
class EMolvexEngineError : public lumora::EDatabaseError {
 public:
  explicit EMolvexEngineError(std::uint16_t code);
  ~EMolvexEngineError() override;

  std::uint16_t ErrorCode() const { return code_; }
  // Context text of a slot (ecServer ... ecDetail); empty for another index.
  const std::string& Context(int slot) const;
  const std::string& ServerName() const { return context_[ecServer]; }
  const std::string& UserName() const { return context_[ecUser]; }
  const std::string& DatabaseName() const { return context_[ecDatabase]; }
  const std::string& TableName() const { return context_[ecTable]; }
  const std::string& FieldName() const { return context_[ecField]; }
  const std::string& IndexName() const { return context_[ecIndex]; }
  const std::string& Detail() const { return context_[ecDetail]; }
  std::int32_t OSErrorCode() const { return osError_; }
  std::int32_t SocketErrorCode() const { return socketError_; }

 private:
  std::uint16_t code_;
  std::string context_[ecSlotCount];
  std::int32_t osError_ = 0;
  std::int32_t socketError_ = 0;
};

// Records the error and throws EMolvexEngineError. Context strings keep at
// most 255 bytes each, cut back to a UTF-8 sequence start.
[[noreturn]] void RaiseEngineError(std::uint16_t code, std::string_view server = {},
                                   std::string_view user = {}, std::string_view database = {},
                                   std::string_view table = {}, std::string_view field = {},
                                   std::string_view index = {}, std::string_view detail = {});

// Throws EMolvexEngineError for the code over the current last-error record.
[[noreturn]] void RaiseEngineException(std::uint16_t code);

// The message of code with its slots filled from the current last-error
// record: at most 254 bytes, never ending in half a character. Codes without
// a message give "An unknown error occurred". Takes no lock.
std::string ErrorMessageText(std::uint16_t code);

// One value of the current last error: 0-6 a context slot, 7 the OS error
// and 8 the socket error in decimal, anything else empty. Takes no lock.
std::string GetErrorContext(int index);

// Code of the last error, read under the error lock. It is process-wide and
// may name another thread's error: engine code that caught an
// EMolvexEngineError uses that exception's ErrorCode instead.
std::uint16_t GetLastErrorCode();

// The engine code of any exception; 11047 for anything but an engine error.
std::uint16_t ExceptionErrorCode(const std::exception& e);
std::uint16_t ExceptionErrorCode(std::exception_ptr e);

// Symbolic name of a code ("MOLVEX_KEYVIOL"); empty for unlisted codes.
std::string ErrorName(std::uint16_t code);

// The raw message template of a code, or nullptr when it has none.
const char* ErrorMessageTemplate(std::uint16_t code);

void EnterLastErrorLock();
void LeaveLastErrorLock();
void ClearLastError();
void StoreLastError(std::uint16_t code, std::int32_t osError, std::int32_t socketError,
                    std::string_view server, std::string_view user, std::string_view database,
                    std::string_view table, std::string_view field, std::string_view index,
                    std::string_view detail);

// The errno left by the failing system call.
int LastOSError();
// The socket layer's last error number (a thread-local it sets).
int LastSocketError();
void SetLastSocketError(int error);

// Every listed code in table order, for tests and tools.
struct TErrorCodeInfo {
  std::uint16_t Code;
  const char* Name;
  const char* Message;  // nullptr when the code has no message
  const char* Slots;    // one letter per "%s": S U B T F I D O
};
const TErrorCodeInfo* ErrorCodeTable(std::size_t& count);

}  // namespace molvex
