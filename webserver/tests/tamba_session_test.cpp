// Sessions over a stepped clock: finding a session through the request's
// or the response's cookie, renewal, expiry, logoff, the sweep and its
// events, objects shared with a request the sweep outlives, and the form
// of cookie names, IDs and cookie lines.
#include "webserver/tamba_sessions.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/sys/clock.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"

namespace lumora::web {
namespace {

// The tests drive a TTambaSessions that reads time from a SteppingClock, so expiry moves with
// Advance rather than with waiting; kMinute is in the milliseconds Advance takes. A fixture
// exchange pairs a parsed request, optionally carrying one Cookie header, with its response;
// NewSession puts its cookie on the response, and GetSession or HasSession find a session either
// through that response or through the request's cookie. An expired session stays counted until
// SweepNow removes it. Values and objects are looked up regardless of case and held through shared
// pointers, so a caller's copy keeps an object alive after the sweep.
constexpr std::int64_t kMinute = 60 * 1000;

// True only for a non-empty text made wholly of the given characters; the emptiness check matters
// because find_first_not_of on an empty string returns npos.
bool AllOf(const std::string& text, std::string_view characters) {
  return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}
// A session ID as the tests expect it: exactly 32 lowercase hex digits.
bool IsId(const std::string& text) { return text.size() == 32 && AllOf(text, "0123456789abcdef"); }

// Counts its own destruction through the shared counter, so a test sees when the last shared_ptr
// to it goes.
struct TUserObject : TObject {
  explicit TUserObject(int* destroyed) : destroyed(destroyed) {}
  ~TUserObject() override { ++*destroyed; }
  int* destroyed;
};

class tamba_session : public ::testing::Test {
 protected:
  // A request carrying cookie (empty: none), with its response.
  struct TExchange {
    THttpRequestParser parsed;
    std::unique_ptr<TTambaRequest> request;
    std::unique_ptr<TTambaResponse> response;
  };
  // Held by unique_ptr so parser, request and response keep their addresses once returned; the
  // request is built from parsed and the response from the request.
  std::unique_ptr<TExchange> Request(const std::string& cookie = "") {
    auto e = std::make_unique<TExchange>();
    // HTTP/1.0 throughout; an empty cookie adds no Cookie line at all.
    e->parsed.Feed("GET / HTTP/1.0\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n");
    e->request = std::make_unique<TTambaRequest>(e->parsed, "127.0.0.1");
    e->response = std::make_unique<TTambaResponse>(*e->request);
    return e;
  }
  // The cookie a browser would send back: the set's cookie name, "=" and the session ID.
  std::string CookieOf(const TTambaSession& session) { return sessions_.CookieName() + "=" + session.ID(); }
  // A fresh request each time, so only the given cookie decides, never a cookie set on an earlier
  // response.
  bool Check(const std::string& cookie) {
    auto e = Request(cookie);
    return sessions_.GetSession(*e->request, *e->response) != nullptr;
  }

  // Day 739000 at 9:00:00.000; the cookie-name test reads this start time back from the name.
  sys::SteppingClock clock_{DateTimeFromParts(739000, 9 * 3600 * 1000)};
  TTambaSessions sessions_{&clock_, false};
};

TEST_F(tamba_session, FoundThroughTheRequestOrTheResponse) {
  auto none = Request();
  EXPECT_FALSE(sessions_.HasSession(*none->request, *none->response));
  EXPECT_EQ(sessions_.GetSession(*none->request, *none->response), nullptr);

  // Login and the first page in one request: the response's cookie counts.
  auto login = Request();
  const auto session = sessions_.NewSession(*login->request, *login->response);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(sessions_.HasSession(*login->request, *login->response));
  EXPECT_EQ(sessions_.GetSession(*login->request, *login->response), session);
  EXPECT_EQ(sessions_.Count(), 1);

  EXPECT_TRUE(Check(CookieOf(*session)));
  std::string forged = session->ID();
  // Changing one hex digit keeps the ID well formed, so the lookup fails on an unknown ID rather
  // than on its shape.
  forged[5] = forged[5] == '0' ? '1' : '0';
  EXPECT_FALSE(Check(sessions_.CookieName() + "=" + forged));
  // The right ID under a cookie name the set does not use is not found.
  EXPECT_FALSE(Check("other=" + session->ID()));
  // A cookie of another run has another name.
  TTambaSessions earlierRun(&clock_, false);
  EXPECT_NE(earlierRun.CookieName(), sessions_.CookieName());
  // The ID exists in sessions_, yet the other set's cookie name does not reach it, even though
  // both sets use the same clock.
  EXPECT_FALSE(Check(earlierRun.CookieName() + "=" + session->ID()));
}

TEST_F(tamba_session, IdleSessionsExpireAndTheSweepRemovesThem) {
  // Thirty against 20-minute steps: the lookup at 20 renews used to expire at 50, so it is still
  // live at 40, while left expired at 30.
  sessions_.SetIdleTimeOut(30);
  EXPECT_EQ(sessions_.IdleTimeOut(), 30);
  std::vector<std::string> idle, checked;
  sessions_.OnIdleTimeOut = [&idle](TTambaSession& s) { idle.push_back(s.ID()); };
  sessions_.OnSessionCheck = [&checked](TTambaSession& s) { checked.push_back(s.ID()); };
  auto a = Request();
  auto b = Request();
  const auto used = sessions_.NewSession(*a->request, *a->response);
  const auto left = sessions_.NewSession(*b->request, *b->response);

  clock_.Advance(20 * kMinute);
  EXPECT_TRUE(Check(CookieOf(*used)));  // renewed to now + 30 minutes
  clock_.Advance(20 * kMinute);
  EXPECT_FALSE(Check(CookieOf(*left)));  // 40 minutes idle: absent at once
  EXPECT_EQ(sessions_.Count(), 2);  // until the sweep
  sessions_.SweepNow();
  EXPECT_EQ(sessions_.Count(), 1);
  // The sweep reported the removed session to OnIdleTimeOut and the kept one to OnSessionCheck,
  // each once.
  EXPECT_EQ(idle, std::vector<std::string>{left->ID()});
  EXPECT_EQ(checked, std::vector<std::string>{used->ID()});
  EXPECT_TRUE(Check(CookieOf(*used)));
}

TEST_F(tamba_session, LogoffEndsTheSessionAtOnce) {
  auto login = Request();
  const auto session = sessions_.NewSession(*login->request, *login->response);
  const std::string cookie = CookieOf(*session);
  auto logoff = Request(cookie);
  // Expiring at a time just before the clock's now ends the session for the very next lookup,
  // before any sweep.
  sessions_.GetSession(*logoff->request, *logoff->response)->Expire(clock_.Now() - 1);
  auto after = Request(cookie);
  EXPECT_FALSE(sessions_.HasSession(*after->request, *after->response));
  EXPECT_FALSE(Check(cookie));
  sessions_.SweepNow();
  EXPECT_EQ(sessions_.Count(), 0);
}

TEST_F(tamba_session, ObjectsAndValuesOutliveTheSweepWhileARequestHoldsThem) {
  int destroyed = 0;
  auto login = Request();
  auto session = sessions_.NewSession(*login->request, *login->response);
  session->SetObject("loginPwd", std::make_shared<TUserObject>(&destroyed));
  session->SetValue("Count", Variant(3));
  // Names ignore case: Count is read back as COUNT, as loginPwd is later as LOGINPWD; a missing
  // name gives a null Variant or nullptr.
  EXPECT_EQ(session->GetValue("COUNT").AsString(), "3");
  EXPECT_TRUE(session->GetValue("missing").IsNull());
  EXPECT_EQ(session->GetObject("missing"), nullptr);

  // inUse plays a request still holding the object when the session is swept.
  std::shared_ptr<TObject> inUse = session->GetObject("LOGINPWD");
  ASSERT_NE(inUse, nullptr);
  session->Expire(clock_.Now() - 1);
  // The test drops its own session pointer, so the set is the only holder the sweep can release.
  session.reset();
  sessions_.SweepNow();
  EXPECT_EQ(sessions_.Count(), 0);
  EXPECT_EQ(destroyed, 0);  // the request still holds it
  inUse.reset();
  EXPECT_EQ(destroyed, 1);

  // Replacing an object lets go of the one before.
  auto again = sessions_.NewSession(*login->request, *login->response);
  again->SetObject("o", std::make_shared<TUserObject>(&destroyed));
  // Null under the same name in other case replaces the first object and releases it, taking the
  // count from 1 to 2.
  again->SetObject("O", nullptr);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(tamba_session, CookieNameIdsAndTheCookieLine) {
  // The cookie name is all decimal digits with no leading zero.
  EXPECT_TRUE(AllOf(sessions_.CookieName(), "0123456789") && sessions_.CookieName()[0] != '0');
  // The start time's digits lead the name: 9:00:00.000 on the clock's day.
  int year = 0, month = 0, day = 0;
  DecodeDayNumber(739000, year, month, day);
  // Year, month and day joined without padding, then 9000 for 9:00:00.000.
  const std::string start = std::to_string(year) + std::to_string(month) + std::to_string(day) + "9000";
  EXPECT_EQ(sessions_.CookieName().substr(0, start.size()), start);

  std::set<std::string> ids;
  // Ten thousand sessions must give no repeated ID, each in the IsId form and each with a Token
  // different from its ID.
  for (int i = 0; i < 10000; ++i) {
    auto e = Request();
    const auto session = sessions_.NewSession(*e->request, *e->response);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(IsId(session->ID())) << session->ID();
    ASSERT_NE(session->Token(), session->ID());
    ids.insert(session->ID());
    if (i == 0) {
      e->response->SendResponse();
      // The default cookie line: path=/, HttpOnly and SameSite=Strict, with no secure.
      const std::string line = "\r\nSet-Cookie: " + sessions_.CookieName() + "=" + session->ID() +
                               "; path=/; HttpOnly; SameSite=Strict\r\n";
      EXPECT_NE(e->response->Answer().find(line), std::string::npos) << e->response->Answer();
    }
  }
  EXPECT_EQ(ids.size(), 10000u);
  EXPECT_EQ(sessions_.Count(), 10000);

  // Sessions made after SetSecureCookies get secure between path and HttpOnly.
  sessions_.SetSecureCookies(true);
  auto secure = Request();
  sessions_.NewSession(*secure->request, *secure->response);
  secure->response->SendResponse();
  EXPECT_NE(secure->response->Answer().find("; path=/; secure; HttpOnly; SameSite=Strict\r\n"), std::string::npos);
}

// Requests on several threads against the sweep: every object stays alive
// while a thread uses it (run under the sanitizers).
TEST_F(tamba_session, ThreadsAndTheSweepShareTheLock) {
  std::vector<std::string> cookies;
  for (int i = 0; i < 8; ++i) {
    auto e = Request();
    auto session = sessions_.NewSession(*e->request, *e->response);
    session->SetObject("user", std::make_shared<TObject>());
    cookies.push_back(CookieOf(*session));
  }
  std::atomic<bool> stop{false};
  // Sweeps without pause until the workers are done, so every lookup below races with a sweep.
  std::thread sweeper([&] {
    while (!stop) sessions_.SweepNow();
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each worker starts at its own offset in the 8 cookies, so threads share sessions.
        auto e = Request(cookies[(t + i) % cookies.size()]);
        if (auto session = sessions_.GetSession(*e->request, *e->response)) {
          auto user = session->GetObject("USER");
          session->SetValue("hits", Variant(i));
          // Expire(0) ends the session for later lookups while this thread and others still hold
          // it; user, taken before, must stay non-null.
          if (i % 50 == 0) session->Expire(0);  // some end while others use them
          EXPECT_NE(user, nullptr);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  stop = true;
  sweeper.join();
  // Expired sessions may or may not be swept before the sweeper stops, so only an upper bound
  // holds.
  EXPECT_LE(sessions_.Count(), 8);
}

TEST(tamba_session_sweep, TheSweepThreadStopsWithItsSessions) {
  // Made and ended at once: the destructor wakes the thread without
  // waiting out its interval.
  const auto started = std::chrono::steady_clock::now();
  { TTambaSessions sessions; }
  // The set built with defaults runs its own sweep thread; a destructor that waited for the
  // thread's next tick would take kSweepIntervalMs and fail.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kSweepIntervalMs));
}

}  // namespace
}  // namespace lumora::web
