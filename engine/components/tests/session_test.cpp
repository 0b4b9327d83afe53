/*
 * Tests for the session component and its registry: engine errors with their code and context, the
 * defaults of a new session, writers that check whether the session is active, unique names,
 * auto-session naming, the default session's lifecycle, deferred activation while loading, the
 * nested session lock, threads each using their own session, and databases left behind by a freed
 * session. Sessions are found by name through the shared Sessions() list, and that lookup ignores
 * case. Opening any session first activates the default session and starts the engine. Closing the
 * default closes every other session and stops the engine.
 */
#include "engine/components/molvex_session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/tests/components_helpers.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_startup.h"
#include "engine/support/engine_error.h"
#include "platform/data/component.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

using testing::ComponentsTest;
using testing::DatabaseErrorText;

using SessionTest = ComponentsTest;

TEST_F(SessionTest, EngineErrorCarriesCodeMessageAndContext) {
  try {
    RaiseEngineError(MOLVEX_RECLOCKFAILED, "", "", "/data/", "refs");
    FAIL() << "nothing raised";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 10258);
    // rfind with a start position of 0 can only match at the very beginning, so this checks that
    // the message starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Molvex Engine Error # 10258 ", 0), 0u) << e.what();
    EXPECT_EQ(e.TableName(), "refs");
    EXPECT_EQ(e.DatabaseName(), "/data/");
    EXPECT_EQ(ExceptionErrorCode(e), 10258);
  }
  // An exception that is not an engine error still maps to a code, the fixed 11047.
  EXPECT_EQ(ExceptionErrorCode(std::runtime_error("callback failed")), 11047);
}

TEST_F(SessionTest, NewSessionHasThePublishedDefaults) {
  TMolvexSession session;
  EXPECT_EQ(session.EngineVersion(), "3.30");
  // The writer is accepted, but the engine version does not change.
  session.SetEngineVersion("9.99");
  EXPECT_EQ(session.EngineVersion(), "3.30");
  EXPECT_FALSE(session.Active());
  EXPECT_FALSE(session.AutoSessionName());
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_TRUE(session.KeepConnections());
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.LockProtocol(), lpPessimistic);
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(session.SessionName(), "");
  EXPECT_EQ(session.SessionType(), stLocal);
  EXPECT_EQ(session.RemoteType(), rtLAN);
  EXPECT_EQ(session.RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(session.RemotePort(), 12005);
  EXPECT_FALSE(session.IsDefault());
  // -1 marks a session that is not an auto-session.
  EXPECT_EQ(session.AutoSessionNumber(), -1);
}

TEST_F(SessionTest, DefaultSessionIsFoundBeforeItIsActive) {
  // The empty name stands for the default session, which is registered even while it is inactive.
  TMolvexSession* found = Sessions().FindSession("");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &DefaultSession());
  EXPECT_EQ(found->SessionName(), "Default");
  EXPECT_TRUE(found->IsDefault());
  EXPECT_FALSE(found->Active());
  EXPECT_EQ(Sessions().FindSession("DEFAULT"), found);
  EXPECT_EQ(Sessions().FindSession("Nowhere"), nullptr);
  EXPECT_EQ(DatabaseErrorText([] { Sessions().GetSession("Nowhere"); }), "Session name Nowhere is not valid.");
}

TEST_F(SessionTest, WritersCheckStateAndHandSettingsOver) {
  TMolvexSession session;
  session.SetSessionName("Writers");
  // 150 steps are not taken; the default of 20 stays both before and after activation.
  session.SetProgressSteps(150);
  EXPECT_EQ(session.ProgressSteps(), 20);
  session.SetLockRetryCount(3);
  session.Open();
  ASSERT_TRUE(session.Active());
  TDataSession* engine = session.EngineSession();
  EXPECT_EQ(engine->LockRetryCount(), 3);
  // The engine session gets these buffer sizes at open without any writer being called.
  EXPECT_EQ(engine->RecordBufferMemory(), 16384u);
  EXPECT_EQ(engine->MaxBlobBuffers(), 8192u);

  // Settings of an active session go to the engine at once.
  session.SetLockWaitTime(7);
  session.SetForceBufferFlush(true);
  session.SetProgressSteps(150);
  EXPECT_EQ(engine->LockWaitTime(), 7);
  EXPECT_TRUE(engine->ForceBufferFlush());
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(engine->ProgressSteps(), 20);

  // Connection settings and the name are fixed while active.
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  // Each writer must fail with the same message, and the checks after the loop confirm that no
  // failed write changed the port or the name.
  const Case cases[] = {
      {"RemotePort", [&] { session.SetRemotePort(4000); }},
      {"RemoteHost", [&] { session.SetRemoteHost("server"); }},
      {"SessionType", [&] { session.SetSessionType(stRemote); }},
      {"RemotePassword", [&] { session.SetRemotePassword("x"); }},
      {"SessionName", [&] { session.SetSessionName("Other"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseErrorText(c.write), "Cannot perform this operation on an active session.") << c.what;
  }
  EXPECT_EQ(session.RemotePort(), 12005);
  EXPECT_EQ(session.SessionName(), "Writers");
  session.Close();
  // Once the session is closed, the same writer succeeds.
  session.SetRemotePort(4000);
  EXPECT_EQ(session.RemotePort(), 4000);
}

TEST_F(SessionTest, NamesAreUniqueAndRequired) {
  TMolvexSession first;
  first.SetSessionName("Work");
  TMolvexSession second;
  // The duplicate check ignores case, so "work" clashes with "Work". Opening a session with no
  // name fails without creating an engine session.
  EXPECT_EQ(DatabaseErrorText([&] { second.SetSessionName("work"); }), "Session name work already exists.");
  EXPECT_EQ(DatabaseErrorText([&] { second.Open(); }), "Session name is missing.");
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(second.EngineSession(), nullptr);
  EXPECT_EQ(Sessions().FindSession("WORK"), &first);
}

TEST_F(SessionTest, AutoSessionNamesTakeTheLowestFreeNumber) {
  lumora::TComponent ownerA;
  lumora::TComponent ownerB;
  lumora::TComponent ownerC;
  auto* a = new TMolvexSession(&ownerA);
  auto* b = new TMolvexSession(&ownerB);
  auto* c = new TMolvexSession(&ownerC);
  a->SetName("Session1");
  b->SetName("Session1");
  c->SetName("Session1");
  // A database already on the owner follows the session's new name.
  auto* database = new TMolvexDatabase(&ownerA);
  // An auto-session is named after its component plus the lowest free suffix. a takes _1 and b
  // takes _2, even though each has its own owner.
  a->SetAutoSessionName(true);
  b->SetAutoSessionName(true);
  EXPECT_EQ(a->SessionName(), "Session1_1");
  EXPECT_EQ(b->SessionName(), "Session1_2");
  // The database created earlier on ownerA is moved to a's new name.
  EXPECT_EQ(database->SessionName(), "Session1_1");
  EXPECT_EQ(database->Session(), a);
  EXPECT_EQ(DatabaseErrorText([&] { a->SetSessionName("Mine"); }),
            "Cannot perform this operation on the active auto-session.");
  // A database made on the owner afterwards joins the auto-session.
  auto* later = new TMolvexDatabase(&ownerA);
  EXPECT_EQ(later->Session(), a);
  EXPECT_EQ(later->SessionName(), "Session1_1");

  // Leaving auto mode frees _1, so c, switched on later, reuses it.
  a->SetAutoSessionName(false);
  a->SetSessionName("Spare");
  c->SetAutoSessionName(true);
  EXPECT_EQ(c->SessionName(), "Session1_1");
  // The number is zero-based: suffix _1 is number 0.
  EXPECT_EQ(c->AutoSessionNumber(), 0);
  // Renaming the component renames the session.
  c->SetName("Work");
  EXPECT_EQ(c->SessionName(), "Work_1");

  // A second session on ownerB is refused, and the refused one is not left among the owner's
  // components.
  EXPECT_EQ(DatabaseErrorText([&] { new TMolvexSession(&ownerB); }), "This auto-session already exists.");
  EXPECT_EQ(ownerB.ComponentCount(), 1);
  // A session beside another one on an owner cannot become an auto-session.
  lumora::TComponent ownerD;
  auto* d1 = new TMolvexSession(&ownerD);
  new TMolvexSession(&ownerD);
  // The refusal leaves d1's AutoSessionName flag off.
  EXPECT_EQ(DatabaseErrorText([&] { d1->SetAutoSessionName(true); }),
            "The active auto-session can be the only active session.");
  EXPECT_FALSE(d1->AutoSessionName());
}

TEST_F(SessionTest, DefaultSessionComesFirstAndGoesLast) {
  TMolvexSession first;
  first.SetSessionName("First");
  TMolvexSession second;
  second.SetSessionName("Second");
  std::vector<std::string> stopped;
  ASSERT_FALSE(DefaultSession().Active());
  first.Open();
  EXPECT_TRUE(DefaultSession().Active());
  EXPECT_TRUE(EngineInitialized());
  // The first named session gets an engine session of its own, separate from the default's.
  EXPECT_NE(first.EngineSession(), DefaultSession().EngineSession());
  second.Open();
  ASSERT_TRUE(second.Active());

  // Closing the default session also closes both named sessions and shuts the engine down.
  DefaultSession().Close();
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_FALSE(EngineInitialized());
  // And the engine starts again with the next activation.
  second.Open();
  EXPECT_TRUE(EngineInitialized());
  second.Close();
  EXPECT_TRUE(DefaultSession().Active());
  EXPECT_EQ(DefaultEngineSession(), DefaultSession().EngineSession());
}

TEST_F(SessionTest, LoadingRecordsActiveAndLoadedAppliesIt) {
  lumora::TComponent owner;
  auto* session = new TMolvexSession(&owner);
  session->SetSessionName("Loaded");
  owner.BeginLoading();
  // While the owner is loading, the request is only recorded; EndLoading activates the session.
  session->SetActive(true);
  EXPECT_FALSE(session->Active());
  owner.EndLoading();
  EXPECT_TRUE(session->Active());
}

TEST_F(SessionTest, LockNestsAndTheThirdUnlockReleases) {
  TMolvexSession session;
  session.SetSessionName("Locked");
  // Here the locked session's engine session is also the one DefaultEngineSession returns.
  session.LockSession();  // activates an inactive session
  EXPECT_TRUE(session.Active());
  EXPECT_EQ(DefaultEngineSession(), session.EngineSession());
  session.LockSession();
  session.LockSession();
  EXPECT_EQ(session.LockCount(), 3);
  // TryEnter from a new thread shows whether this thread still holds the shared session lock. That
  // lock is only released when the lock count falls to zero.
  auto otherThreadGetsLock = [] {
    bool got = false;
    std::thread t([&] {
      got = Sessions().SessionLock().TryEnter();
      if (got) Sessions().SessionLock().Leave();
    });
    t.join();
    return got;
  };
  session.UnlockSession();
  session.UnlockSession();
  EXPECT_FALSE(otherThreadGetsLock());
  session.UnlockSession();
  EXPECT_EQ(session.LockCount(), 0);
  EXPECT_TRUE(otherThreadGetsLock());
  // An unlock at count zero neither goes negative nor disturbs the lock.
  session.UnlockSession();  // unpaired: nothing
  EXPECT_TRUE(otherThreadGetsLock());
}

TEST_F(SessionTest, ThreadsOpenAndCloseDatabasesOnTheirOwnSessions) {
  lumora::testing::TempDir dirA;
  lumora::testing::TempDir dirB;
  TMolvexSession a;
  a.SetSessionName("ThreadA");
  a.SetKeepConnections(false);
  TMolvexSession b;
  b.SetSessionName("ThreadB");
  b.SetKeepConnections(false);
  // Each thread opens and closes a database on its own session 1000 times. Every pass must see
  // exactly one use and a live connection.
  auto work = [](TMolvexSession* session, std::string directory, int* done) {
    for (int i = 0; i < 1000; ++i) {
      TMolvexDatabase* database = session->OpenDatabase(directory);
      if (database->UseCount() == 1 && database->Connected()) ++*done;
      session->CloseDatabase(database);
    }
  };
  int doneA = 0;
  int doneB = 0;
  std::thread ta(work, &a, dirA.path().string(), &doneA);
  std::thread tb(work, &b, dirB.path().string(), &doneB);
  ta.join();
  tb.join();
  EXPECT_EQ(doneA, 1000);
  EXPECT_EQ(doneB, 1000);
  // With KeepConnections off, closing the last use removes the database from the session, so both
  // counts end at zero.
  EXPECT_EQ(a.DatabaseCount(), 0);
  EXPECT_EQ(b.DatabaseCount(), 0);
  EXPECT_EQ(a.LockCount(), 0);
}

TEST_F(SessionTest, FreedSessionHandsItsDatabasesToTheDefault) {
  TMolvexDatabase database;
  {
    TMolvexSession session;
    session.SetSessionName("Going");
    database.SetSessionName("Going");
    database.SetDatabaseName("Stays");
    database.SetDirectory("");
    EXPECT_EQ(database.Session(), &session);
    database.Open();
    EXPECT_TRUE(database.Connected());
  }
  // Destroying the session disconnected the database, cleared its session name and moved it to the
  // default session, where it can be found by its database name.
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.SessionName(), "");
  EXPECT_EQ(database.Session(), &DefaultSession());
  EXPECT_EQ(DefaultSession().FindDatabase("Stays"), &database);
}

}  // namespace
}  // namespace molvex
