/*
 * Keeps the web sessions, each filed under a random ID that travels in a cookie whose name is made
 * once per sessions object. NewSession files a session and adds its cookie to the response.
 * HasSession and GetSession find the key through that cookie, and GetSession also moves the expiry
 * forward by the idle time. A background thread calls SweepNow at a fixed interval to unlink
 * sessions whose expiry has passed, then fires the events. The session maps, every expiry and
 * every session's values and objects share the lock from SessionLock; replaced entries and
 * unlinked sessions are released only after that lock is dropped.
 */
#include "webserver/tamba_sessions.h"

#include <vector>

#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/secure_random.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"

namespace lumora::web {

namespace {

// Milliseconds per minute; it is 64-bit, so minute counts multiplied by it are computed in 64
// bits.
constexpr std::int64_t kMinuteMs = 60 * 1000;
// Random bytes drawn for the ID and for the token; both are 16.
constexpr int kSessionIdBytes = 16;
constexpr int kTokenBytes = 16;

// TDateTime counts days, so the milliseconds become a fraction of a day: 15 minutes is 900000 /
// kMSecsPerDay, about 0.0104 day.
TDateTime AddMilliseconds(TDateTime time, std::int64_t milliseconds) {
  return time + static_cast<double>(milliseconds) / kMSecsPerDay;
}

// The digits of the time's year, month, day, hour, minute, second and
// millisecond, each without leading zeros, and a random number 0-999.
std::string MakeCookieName(TDateTime now) {
  // When DateTimeToParts fails, no time digits are added and the name is only the random number.
  std::int32_t dayNumber = 0, ms = 0;
  std::string name;
  if (DateTimeToParts(now, dayNumber, ms)) {
    int year = 0, month = 0, day = 0;
    DecodeDayNumber(dayNumber, year, month, day);
    // The parts come from the milliseconds of the day, without padding: ms = 32700007 gives hour
    // 9, minute 5, second 0 and millisecond 7, which append "9", "5", "0" and "7".
    for (const int part : {year, month, day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000}) {
      name += std::to_string(part);
    }
  }
  return name + std::to_string(sys::SecureRandomBelow(1000));
}

}  // namespace

// A function-local static, built on first use and shared by every TTambaSessions and TTambaSession
// in the process.
TWebLock& SessionLock() {
  static TWebLock lock;
  return lock;
}

// No lock is needed here because the session is not yet reachable from any map.
TTambaSession::TTambaSession(std::string id, std::string token, TDateTime expiry)
    : id_(std::move(id)), token_(std::move(token)), expiry_(expiry) {}

TTambaSession::~TTambaSession() = default;

TDateTime TTambaSession::Expiry() const {
  TWebLockGuard guard(SessionLock());
  return expiry_;
}

// Any time is accepted; a time at or before now makes HasSession false and GetSession return none
// at once, although the entry stays until a sweep unlinks it.
void TTambaSession::Expire(TDateTime time) {
  TWebLockGuard guard(SessionLock());
  expiry_ = time;
}

// The name is upper-cased before the lock is taken, so the conversion never runs under it. An
// unknown name gives nullptr.
std::shared_ptr<TObject> TTambaSession::GetObject(std::string_view name) const {
  const std::string key = Utf8UpperCase(name);
  TWebLockGuard guard(SessionLock());
  const auto it = objects_.find(key);
  return it != objects_.end() ? it->second : nullptr;
}

// operator[] makes an empty slot for a new name. The old object moves into previous, whose
// destructor runs when the function returns, after the guard's block has closed.
void TTambaSession::SetObject(std::string_view name, std::shared_ptr<TObject> object) {
  const std::string key = Utf8UpperCase(name);
  // The object stored before is let go after the lock.
  std::shared_ptr<TObject> previous;
  {
    TWebLockGuard guard(SessionLock());
    std::shared_ptr<TObject>& slot = objects_[key];
    previous = std::move(slot);
    slot = std::move(object);
  }
}

// Returns a copy of the stored Variant, or an empty Variant when the name was never set.
Variant TTambaSession::GetValue(std::string_view name) const {
  const std::string key = Utf8UpperCase(name);
  TWebLockGuard guard(SessionLock());
  const auto it = values_.find(key);
  return it != values_.end() ? it->second : Variant();
}

// Works the same way as SetObject: the old value is destroyed only after the lock is released.
void TTambaSession::SetValue(std::string_view name, Variant value) {
  const std::string key = Utf8UpperCase(name);
  Variant previous;
  {
    TWebLockGuard guard(SessionLock());
    Variant& slot = values_[key];
    previous = std::move(slot);
    slot = std::move(value);
  }
}

// clock_ is declared before cookieName_, so it is already set when MakeCookieName reads the clock.
// The thread is started last, after every member is ready.
TTambaSessions::TTambaSessions(sys::Clock* clock, bool startSweep)
    : clock_(clock != nullptr ? clock : &sys::DefaultClock()),
      cookieName_(MakeCookieName(clock_->Now())),
      idleMilliseconds_(kDefaultIdleTimeOutMinutes * kMinuteMs) {
  if (startSweep) sweepThread_ = std::thread([this] { SweepLoop(); });
}

// The stop flag is set under sweepMutex_ so SweepLoop's predicate sees it. The join comes first so
// that no sweep is running while the map is emptied. The swapped-out sessions are destroyed at the
// end of the function, after the session lock is released.
TTambaSessions::~TTambaSessions() {
  {
    std::lock_guard<std::mutex> lock(sweepMutex_);
    sweepStop_ = true;
  }
  sweepWake_.notify_all();
  if (sweepThread_.joinable()) sweepThread_.join();
  // The sessions are let go outside the lock.
  std::unordered_map<std::string, std::shared_ptr<TTambaSession>> sessions;
  {
    TWebLockGuard guard(SessionLock());
    sessions.swap(sessions_);
  }
}

// Integer division truncates: 90000 ms reports 1 minute, and anything below 60000 reports 0.
int TTambaSessions::IdleTimeOut() const {
  TWebLockGuard guard(SessionLock());
  return static_cast<int>(idleMilliseconds_ / kMinuteMs);
}

void TTambaSessions::SetIdleTimeOut(int minutes) { SetIdleTimeOutMilliseconds(minutes * kMinuteMs); }

void TTambaSessions::SetIdleTimeOutMilliseconds(std::int64_t milliseconds) {
  TWebLockGuard guard(SessionLock());
  idleMilliseconds_ = milliseconds;
}

bool TTambaSessions::SecureCookies() const {
  TWebLockGuard guard(SessionLock());
  return secureCookies_;
}

void TTambaSessions::SetSecureCookies(bool value) {
  TWebLockGuard guard(SessionLock());
  secureCookies_ = value;
}

TDateTime TTambaSessions::Now() const { return clock_->Now(); }

// Every response cookie is scanned and the last one with the name wins. With responseFirst, a
// non-empty response value is used, else the request's. Otherwise the request's value is used if
// it is present and non-empty, else the response's. For example, GetSession after NewSession in
// the same request picks the new ID over a stale request cookie.
std::string TTambaSessions::KeyOf(TTambaRequest& request, const TTambaResponse& response, bool responseFirst) const {
  std::string fromResponse;
  for (const TCookie& cookie : response.Cookies()) {
    if (cookie.Name == cookieName_) fromResponse = cookie.Value;
  }
  bool found = false;
  std::string fromRequest = FindField(request.CookieFields(), cookieName_, &found);
  if (responseFirst) return fromResponse.empty() ? fromRequest : fromResponse;
  return found && !fromRequest.empty() ? fromRequest : fromResponse;
}

// Looks the session up without renewing it; the expiry must be strictly later than now. Any
// exception counts as no session.
bool TTambaSessions::HasSession(TTambaRequest& request, const TTambaResponse& response) {
  try {
    const std::string key = KeyOf(request, response, false);
    if (key.empty()) return false;
    const TDateTime now = Now();
    TWebLockGuard guard(SessionLock());
    const auto it = sessions_.find(key);
    return it != sessions_.end() && it->second->expiry_ > now;
  } catch (...) {
    return false;
  }
}

std::shared_ptr<TTambaSession> TTambaSessions::GetSession(TTambaRequest& request, const TTambaResponse& response) {
  try {
    const std::string key = KeyOf(request, response, true);
    if (key.empty()) return nullptr;
    // Now is read before the lock, so the clock is never called while the lock is held.
    const TDateTime now = Now();
    TWebLockGuard guard(SessionLock());
    const auto it = sessions_.find(key);
    if (it == sessions_.end() || !(it->second->expiry_ > now)) return nullptr;
    // Each successful lookup renews the session: the new expiry is now plus the current idle time.
    it->second->expiry_ = AddMilliseconds(now, idleMilliseconds_);
    return it->second;
  } catch (...) {
    return nullptr;
  }
}

// Each pass draws the ID and token before taking the lock. The guard lives inside the loop body,
// so continue releases it before the next draw. secureCookies_ is read under the same lock, and
// the cookie is built and added after the lock is gone.
std::shared_ptr<TTambaSession> TTambaSessions::NewSession(TTambaRequest&, TTambaResponse& response) {
  try {
    const TDateTime now = Now();
    std::shared_ptr<TTambaSession> session;
    bool secure = false;
    for (;;) {
      std::string id = sys::SecureRandomHex(kSessionIdBytes);
      std::string token = sys::SecureRandomHex(kTokenBytes);
      TWebLockGuard guard(SessionLock());
      if (sessions_.count(id) != 0) continue;  // a collision: draw again
      session = std::make_shared<TTambaSession>(id, std::move(token), AddMilliseconds(now, idleMilliseconds_));
      sessions_.emplace(std::move(id), session);
      secure = secureCookies_;
      break;
    }
    TCookie cookie;
    cookie.Name = cookieName_;
    // Only the ID goes in the cookie; the token stays on the server side.
    cookie.Value = session->ID();
    cookie.Path = "/";
    cookie.Secure = secure;
    cookie.HttpOnly = true;
    cookie.SameSite = "Strict";
    response.AddCookie(cookie);
    return session;
  } catch (...) {
    return nullptr;
  }
}

int TTambaSessions::Count() const {
  TWebLockGuard guard(SessionLock());
  return static_cast<int>(sessions_.size());
}

// Unlinks every session whose expiry_ is earlier than now. An expiry exactly equal to now is
// already absent for HasSession, but it is only removed by a later sweep. The kept list is filled
// only when OnSessionCheck is set.
void TTambaSessions::SweepNow() {
  std::vector<std::shared_ptr<TTambaSession>> removed;
  std::vector<std::shared_ptr<TTambaSession>> kept;
  const TDateTime now = Now();
  {
    TWebLockGuard guard(SessionLock());
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (it->second->expiry_ < now) {
        removed.push_back(std::move(it->second));
        it = sessions_.erase(it);
      } else {
        if (OnSessionCheck) kept.push_back(it->second);
        ++it;
      }
    }
  }
  // Events and destructors after the lock.
  try {
    // Events run without the lock. The removed sessions' last references are held by removed, so
    // they are destroyed when the function returns, after their events.
    if (OnIdleTimeOut) {
      for (const auto& session : removed) OnIdleTimeOut(*session);
    }
    if (OnSessionCheck) {
      for (const auto& session : kept) OnSessionCheck(*session);
    }
  } catch (...) {
    // An event that raised ends this sweep's events; the next sweep runs.
  }
}

// wait_for returns true only when sweepStop_ is set and false on a timeout, which triggers a
// sweep. sweepMutex_ is released around SweepNow so the destructor can set the flag while a sweep
// runs, and so that it is never held together with the session lock.
void TTambaSessions::SweepLoop() {
  std::unique_lock<std::mutex> lock(sweepMutex_);
  while (!sweepStop_) {
    if (sweepWake_.wait_for(lock, std::chrono::milliseconds(kSweepIntervalMs), [this] { return sweepStop_; })) break;
    lock.unlock();
    SweepNow();
    lock.lock();
  }
}

}  // namespace lumora::web
