/*
 * Keeps the engine's error code table, the process-wide last-error record and the engine
 * exception. RaiseEngineError reads errno and the socket error first. Then, under the re-entrant
 * error lock, it clears and fills the record and throws EMolvexEngineError. That exception's
 * constructor copies its message and context back out of the record. Message text comes from
 * filling each "%s" of a code's template in order, using the code's slot letters. A single stored
 * record serves every thread, so it is only consistent while the lock is held.
 */
#include "engine/support/engine_error.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// One entry for each MOLVEX_ERROR line of the .def file. FindCode searches it with lower_bound, so
// the file must list codes in ascending order or some codes are never found.
constexpr TErrorCodeInfo kCodes[] = {
#define MOLVEX_ERROR(code, name, message, slots) {code, #name, message, slots},
#include "engine/support/engine_error_codes.def"
#undef MOLVEX_ERROR
};

constexpr const char* kUnknownError = "An unknown error occurred";
constexpr std::size_t kMessageMax = 254;

// Function-local statics are built on first use, whatever order other files' statics start in. The
// lock is recursive because RaiseEngineError holds it while ClearLastError and StoreLastError take
// it again.
std::recursive_mutex& ErrorLock() {
  static std::recursive_mutex lock;
  return lock;
}

TLastErrorRecord& LastErrorRecord() {
  static TLastErrorRecord record;
  return record;
}

// Per thread, unlike the last-error record.
thread_local int tLastSocketError = 0;

const TErrorCodeInfo* FindCode(std::uint16_t code) {
  auto it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                             [](const TErrorCodeInfo& e, std::uint16_t c) { return e.Code < c; });
  return it != std::end(kCodes) && it->Code == code ? it : nullptr;
}

// 'O' is not a slot and gives -1 here. ErrorMessageText handles it before asking. An unknown
// letter also gives -1, so its "%s" expands to nothing.
int SlotOfLetter(char letter) {
  switch (letter) {
    case 'S': return ecServer;
    case 'U': return ecUser;
    case 'B': return ecDatabase;
    case 'T': return ecTable;
    case 'F': return ecField;
    case 'I': return ecIndex;
    case 'D': return ecDetail;
    default: return -1;
  }
}

}  // namespace

// Reads the record without locking. The copy is coherent only when the caller holds the error
// lock, as RaiseEngineError does.
EMolvexEngineError::EMolvexEngineError(std::uint16_t code)
    : lumora::EDatabaseError("Molvex Engine Error # " + std::to_string(code) + " " +
                             ErrorMessageText(code)),
      code_(code) {
  for (int i = 0; i < ecSlotCount; ++i) context_[i] = GetErrorContext(i);
  // Slots 7 and 8 come back as decimal text and are turned into numbers again here.
  osError_ = std::atoi(GetErrorContext(7).c_str());
  socketError_ = std::atoi(GetErrorContext(8).c_str());
}

EMolvexEngineError::~EMolvexEngineError() = default;

// An index out of range returns a static empty string, so the returned reference stays valid.
const std::string& EMolvexEngineError::Context(int slot) const {
  static const std::string empty;
  return slot >= 0 && slot < ecSlotCount ? context_[slot] : empty;
}

void EnterLastErrorLock() { ErrorLock().lock(); }
void LeaveLastErrorLock() { ErrorLock().unlock(); }

void ClearLastError() {
  std::lock_guard guard(ErrorLock());
  TLastErrorRecord& r = LastErrorRecord();
  r.Code = 0;
  r.OSError = 0;
  r.SocketError = 0;
  for (auto& s : r.Context) s.clear();
}

void StoreLastError(std::uint16_t code, std::int32_t osError, std::int32_t socketError,
                    std::string_view server, std::string_view user, std::string_view database,
                    std::string_view table, std::string_view field, std::string_view index,
                    std::string_view detail) {
  std::lock_guard guard(ErrorLock());
  TLastErrorRecord& r = LastErrorRecord();
  r.Code = code;
  r.OSError = osError;
  r.SocketError = socketError;
  const std::string_view values[ecSlotCount] = {server, user, database, table, field, index, detail};
  for (int i = 0; i < ecSlotCount; ++i) r.Context[i] = ShortString(values[i]);
}

void RaiseEngineError(std::uint16_t code, std::string_view server, std::string_view user,
                      std::string_view database, std::string_view table, std::string_view field,
                      std::string_view index, std::string_view detail) {
  // Read errno before anything here can change it.
  const int osError = LastOSError();
  const int socketError = LastSocketError();
  // The guard releases the lock as the exception leaves this function; the
  // exception object is complete by then.
  std::lock_guard guard(ErrorLock());
  ClearLastError();
  StoreLastError(code, osError, socketError, server, user, database, table, field, index, detail);
  throw EMolvexEngineError(code);
}

// Takes no lock and stores nothing, so the exception carries whatever the record holds now.
void RaiseEngineException(std::uint16_t code) { throw EMolvexEngineError(code); }

const char* ErrorMessageTemplate(std::uint16_t code) {
  const TErrorCodeInfo* info = FindCode(code);
  return info ? info->Message : nullptr;
}

std::string ErrorMessageText(std::uint16_t code) {
  const TErrorCodeInfo* info = FindCode(code);
  if (info == nullptr || info->Message == nullptr) return kUnknownError;
  const TLastErrorRecord& r = LastErrorRecord();
  std::string out;
  const char* slots = info->Slots;
  // Each "%s" uses the next slot letter. Once the letters run out, a "%s" expands to nothing. A
  // '%' not followed by 's' is copied as it stands.
  for (const char* p = info->Message; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      char letter = *slots ? *slots++ : '\0';
      if (letter == 'O') {
        out += std::to_string(r.OSError);
      } else if (int slot = SlotOfLetter(letter); slot >= 0) {
        out += r.Context[slot];
      }
      // Steps over the 's' of the "%s" just filled.
      ++p;
    } else {
      out += *p;
    }
  }
  // Each cut lands on the start of a UTF-8 sequence, so the result never ends in half a character.
  Utf8Truncate(out, kShortStringMax);
  Utf8Truncate(out, kMessageMax);
  return out;
}

std::string GetErrorContext(int index) {
  const TLastErrorRecord& r = LastErrorRecord();
  if (index >= 0 && index < ecSlotCount) return r.Context[index];
  if (index == 7) return std::to_string(r.OSError);
  if (index == 8) return std::to_string(r.SocketError);
  return {};
}

std::uint16_t GetLastErrorCode() {
  std::lock_guard guard(ErrorLock());
  return LastErrorRecord().Code;
}

std::uint16_t ExceptionErrorCode(const std::exception& e) {
  if (auto* engine = dynamic_cast<const EMolvexEngineError*>(&e)) return engine->ErrorCode();
  return MOLVEX_OSUNKNOWN;
}

// A null pointer and exceptions not derived from std::exception both give MOLVEX_OSUNKNOWN.
std::uint16_t ExceptionErrorCode(std::exception_ptr e) {
  if (!e) return MOLVEX_OSUNKNOWN;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ExceptionErrorCode(ex);
  } catch (...) {
    return MOLVEX_OSUNKNOWN;
  }
}

std::string ErrorName(std::uint16_t code) {
  const TErrorCodeInfo* info = FindCode(code);
  return info ? info->Name : std::string();
}

// errno is per thread, so this reads the calling thread's last failure.
int LastOSError() { return errno; }
int LastSocketError() { return tLastSocketError; }
void SetLastSocketError(int error) { tLastSocketError = error; }

const TErrorCodeInfo* ErrorCodeTable(std::size_t& count) {
  count = std::size(kCodes);
  return kCodes;
}

}  // namespace molvex
