#pragma once
// TTambaSessions: the logged-in visitors, found again on every request
// through a cookie, renewed by every use and removed by a sweep once their
// idle time has run out or after logoff.
//
// Cookie and session ID:
//   - The cookie name is made once per sessions object: the digits of the
//     start time (year, month, day, hour, minute, second, millisecond,
//     each without leading zeros) and a number from 0 to 999 drawn from the
//     secure source, so cookies of an earlier run are never recognised.
//   - A session ID is 128 bits from the secure source as 32 lower-case hex
//     characters (drawn again on a collision); the cookie reads
//     "name=ID; path=/; HttpOnly; SameSite=Strict", with "secure" only when
//     SecureCookies is set (behind a TLS proxy). A session's Token is
//     another 128 random bits for the form checks of the pages.
//
// A session's states:
//   1. alive: made by NewSession with expiry now + IdleTimeOut; GetSession
//      renews the expiry to now + IdleTimeOut;
//   2. expired: the expiry has passed (idle, or Expire at logoff): it
//      counts as absent at once (HasSession false, GetSession none);
//   3. removed: the next sweep (every kSweepIntervalMs, on the sessions'
//      own thread, or SweepNow) unlinks it and fires OnIdleTimeOut.
//
// Locking: one process-wide lock (SessionLock) guards every session list
// and every session's values and objects. It is a leaf: nothing else is
// taken while it is held, and no event, destructor or object of the
// application runs under it. The sweep unlinks expired sessions under the
// lock and lets them go after it; the events run after the lock is
// released. Objects are handed out with shared ownership, so the sweep
// never frees an object a request still holds.
//
// A session never keeps a password: the application stores its user
// object without one.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/data/date_time.h"
#include "platform/data/object.h"
#include "platform/data/variant.h"
#include "webserver/web_lock.h"

namespace lumora::sys {
class Clock;
}

namespace lumora::web {

class TTambaRequest;
class TTambaResponse;

inline constexpr int kDefaultIdleTimeOutMinutes = 15;
inline constexpr int kSweepIntervalMs = 2000;

// The process-wide session lock (a leaf).
TWebLock& SessionLock();

class TTambaSession {
 public:
  TTambaSession(std::string id, std::string token, TDateTime expiry);
  ~TTambaSession();

  const std::string& ID() const { return id_; }
  // 32 random hex characters made with the session.
  const std::string& Token() const { return token_; }
  TDateTime Expiry() const;
  // Sets the expiry; logoff passes now less one day.
  void Expire(TDateTime time);

  // Objects and values by name, upper-cased. SetObject replaces (and lets
  // go of) an object stored under the name before.
  std::shared_ptr<TObject> GetObject(std::string_view name) const;
  void SetObject(std::string_view name, std::shared_ptr<TObject> object);
  Variant GetValue(std::string_view name) const;
  void SetValue(std::string_view name, Variant value);

 private:
  friend class TTambaSessions;
  const std::string id_;
  const std::string token_;
  TDateTime expiry_ LUMORA_GUARDED_BY(SessionLock());
  std::map<std::string, std::shared_ptr<TObject>> objects_ LUMORA_GUARDED_BY(SessionLock());
  std::map<std::string, Variant> values_ LUMORA_GUARDED_BY(SessionLock());
};

class TTambaSessions {
 public:
  // clock: the time of expiries (the process's clock unless given);
  // startSweep false leaves the sweep to SweepNow (tests).
  explicit TTambaSessions(sys::Clock* clock = nullptr, bool startSweep = true);
  ~TTambaSessions();  // stops the sweep
  TTambaSessions(const TTambaSessions&) = delete;
  TTambaSessions& operator=(const TTambaSessions&) = delete;

  // Minutes; created 15.
  int IdleTimeOut() const;
  void SetIdleTimeOut(int minutes);
  // The idle time in milliseconds (a test mode of the server).
  void SetIdleTimeOutMilliseconds(std::int64_t milliseconds);
  bool SecureCookies() const;
  void SetSecureCookies(bool value);
  const std::string& CookieName() const { return cookieName_; }

  // The request's cookie, else the one set on the response in this
  // request: whether it names a session that has not expired.
  bool HasSession(TTambaRequest& request, const TTambaResponse& response);
  // The response's cookie first, then the request's: the session, its
  // expiry renewed, or none.
  std::shared_ptr<TTambaSession> GetSession(TTambaRequest& request, const TTambaResponse& response);
  // A new session and its cookie on the response; none when that failed.
  std::shared_ptr<TTambaSession> NewSession(TTambaRequest& request, TTambaResponse& response);
  int Count() const;

  // One sweep now (the sweep thread calls it every kSweepIntervalMs).
  void SweepNow();
  // Fired by the sweep, outside the lock: for each session removed, and
  // for each one kept.
  std::function<void(TTambaSession& session)> OnIdleTimeOut;
  std::function<void(TTambaSession& session)> OnSessionCheck;

 private:
  std::string KeyOf(TTambaRequest& request, const TTambaResponse& response, bool responseFirst) const;
  TDateTime Now() const;
  void SweepLoop();

  sys::Clock* clock_;
  std::string cookieName_;
  std::unordered_map<std::string, std::shared_ptr<TTambaSession>> sessions_ LUMORA_GUARDED_BY(SessionLock());
  std::int64_t idleMilliseconds_ LUMORA_GUARDED_BY(SessionLock());
  bool secureCookies_ LUMORA_GUARDED_BY(SessionLock()) = false;

  // The sweep thread's stop signal (its own lock, never held with the
  // session lock).
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool sweepStop_ = false;
  std::thread sweepThread_;
};

}  // namespace lumora::web
