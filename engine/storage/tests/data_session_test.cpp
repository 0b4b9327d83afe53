/*
 * Tests the data session: its default settings, how it normalizes the private directory and keeps
 * passwords, and how it shares and reference-counts open databases. Local sessions resolve
 * directory spellings to one database. Remote sessions run through a recording link that lists
 * each request it receives; they share databases by name, forward settings and passwords, and send
 * requests carrying the server's handle.
 */
#include "engine/storage/data_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/storage/data_directory.h"
#include "engine/storage/tests/remote_link_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/os_wrappers.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::TempDir;

TEST(DataSession, NewSessionHasTheEngineDefaults) {
  TDataSession session;
  EXPECT_FALSE(session.HostSession());
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.ProgressSteps(), 20);
  // 100 divided by the default 20 progress steps.
  EXPECT_EQ(session.GetProgressInterval(), 5);
  EXPECT_EQ(session.LockProtocol(), lpPessimistic);
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_FALSE(session.StrictChangeDetection());
  EXPECT_EQ(session.RecordBufferMemory(), 16384u);
  EXPECT_EQ(session.MaxRecordBuffers(), 8192u);
  EXPECT_EQ(session.IndexBufferMemory(), 16384u);
  EXPECT_EQ(session.BlobBufferMemory(), 32768u);
  EXPECT_EQ(session.MaxBlobBuffers(), 8192u);

  EXPECT_FALSE(session.Remote());
  EXPECT_TRUE(session.CompressionOff());
  EXPECT_FALSE(session.Connected());
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_EQ(session.ServerVersion(), 0);
  EXPECT_EQ(session.RemotePort(), 12005u);
  EXPECT_EQ(session.RemoteTimeout(), 300u);
  EXPECT_EQ(session.RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(session.RemoteHost(), "");

  EXPECT_EQ(session.DefaultDirectory(), std::filesystem::current_path().string() + "/");
  // The private directory is the per-user one, never a shared /tmp.
  EXPECT_EQ(session.PrivateDirectory(), TempDirectoryName());
  EXPECT_EQ(session.GetPrivateDirectory(), session.PrivateDirectory());
  EXPECT_EQ(session.Settings().PrivateDirectory, session.PrivateDirectory());
}

// The interval is 100 divided by the step count, with 0 steps treated as 1 and the result never
// below 1. So 3 steps give 33 by integer division, and 101 steps give 1 rather than 0.
TEST(DataSession, ProgressInterval) {
  struct Case {
    std::uint16_t Steps, Interval;
  } const cases[] = {{0, 100}, {1, 100}, {3, 33}, {20, 5}, {100, 1}, {101, 1}, {65535, 1}};
  TDataSession session;
  for (const Case& c : cases) {
    session.SetProgressSteps(c.Steps);
    EXPECT_EQ(session.GetProgressInterval(), c.Interval) << c.Steps;
  }
}

// The directory is trimmed, backslashes become slashes, and one trailing slash is kept. A blank
// entry is stored empty, and GetPrivateDirectory and the settings then fall back to the default
// directory.
TEST(DataSession, PrivateDirectoryIsTrimmedAndBlankFallsBackToTheDefault) {
  struct Case {
    const char* Given;
    const char* Kept;
  } const cases[] = {
      {"", ""},
      {"    ", ""},
      {" /data/work ", "/data/work/"},
      {"/data/work/", "/data/work/"},
      {"\\\\server\\share\\temp", "//server/share/temp/"},
  };
  TDataSession session;
  for (const Case& c : cases) {
    session.SetPrivateDirectory(c.Given);
    EXPECT_EQ(session.PrivateDirectory(), c.Kept) << c.Given;
    EXPECT_EQ(session.GetPrivateDirectory(), *c.Kept ? std::string(c.Kept) : session.DefaultDirectory());
    EXPECT_EQ(session.Settings().PrivateDirectory, session.GetPrivateDirectory());
  }
}

// Local passwords are stored once and compared byte for byte, including case; an empty one is
// ignored, and removing an unknown one does nothing.
TEST(DataSession, PasswordsAreKeptOnceAndCompareByExactBytes) {
  TDataSession session;
  session.AddPassword("Secret");
  session.AddPassword("Secret");
  session.AddPassword("secret");
  session.AddPassword("");
  EXPECT_EQ(session.PasswordCount(), 2u);
  EXPECT_TRUE(session.HasPassword("Secret"));
  EXPECT_TRUE(session.HasPassword("secret"));
  EXPECT_FALSE(session.HasPassword("SECRET"));
  EXPECT_FALSE(session.HasPassword(""));

  session.RemovePassword("SECRET");  // not known: nothing
  EXPECT_EQ(session.PasswordCount(), 2u);
  session.RemovePassword("Secret");
  EXPECT_FALSE(session.HasPassword("Secret"));
  EXPECT_TRUE(session.HasPassword("secret"));

  // A password past the 255-byte limit is cut the same way when it is
  // kept and when it is looked for.
  std::string longPassword(300, 'p');
  session.AddPassword(longPassword);
  EXPECT_TRUE(session.HasPassword(longPassword));
  session.RemoveAllPasswords();
  EXPECT_EQ(session.PasswordCount(), 0u);
}

// Memory matches without case and needs no directory. A second open returns the same object with
// its count raised and keeps the first spelling of the name. Only the close that brings the count
// to zero removes it from Directories.
TEST(DataSession, MemoryOpenedTwiceIsOneDatabaseFreedByTheSecondClose) {
  TDataSession session;
  TDataDirectory* first = session.OpenDirectory("Memory", "", false);
  TDataDirectory* second = session.OpenDirectory("memory", "  ", false);
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_EQ(first->DirectoryName(), "");
  EXPECT_EQ(first->DatabaseName(), "Memory");

  session.CloseDirectory(first, false);
  ASSERT_EQ(session.Directories().size(), 1u);
  EXPECT_EQ(first->RefCount(), 1u);
  session.CloseDirectory(first, false);
  EXPECT_TRUE(session.Directories().empty());
}

// Directory spellings are resolved before databases are compared, so blanks, either delimiter,
// dot-dot segments and symbolic links all reach the first database under any name. Its count
// becomes 5: the first open plus four.
TEST(DataSession, NamesResolvingToOneDirectoryShareOneDatabase) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "link");
  const std::string root = dir.path().string();

  TDataSession session;
  TDataDirectory* library = session.OpenDirectory("Library", root, false);
  EXPECT_EQ(library->DirectoryName(), root + "/");
  const std::string spellings[] = {
      " " + root + "/ ",      // blanks and a trailing delimiter
      root + "\\",            // a backslash delimiter
      root + "/sub/..",       // another path to it
      root + "/link",         // a symbolic link to it
  };
  for (const std::string& spelling : spellings) {
    EXPECT_EQ(session.OpenDirectory("Other", spelling, false), library) << spelling;
  }
  EXPECT_EQ(library->RefCount(), 5u);
  EXPECT_NE(session.OpenDirectory("Sub", root + "/sub", false), library);
  // Without a directory: the default directory, named as given.
  TDataDirectory* plain = session.OpenDirectory("", "", false);
  EXPECT_EQ(plain->DirectoryName(), session.DefaultDirectory());
  EXPECT_EQ(plain->GetDatabaseName(), session.DefaultDirectory());
  // Library, Sub and the default-directory database.
  EXPECT_EQ(session.Directories().size(), 3u);
}

// Closing a database this session did not open, or null, leaves its count unchanged.
TEST(DataSession, CloseLeavesUnlistedDatabasesAlone) {
  TDataSession session;
  TDataSession other;
  TDataDirectory* foreign = other.OpenDirectory("Memory", "", false);
  session.CloseDirectory(foreign, false);
  session.CloseDirectory(nullptr, false);
  EXPECT_EQ(foreign->RefCount(), 1u);
}

// --- Remote sessions, through a recording link ---------------------------

struct RemoteSession : ::testing::Test {
  // The session owns the recording link. link is a raw pointer to it, valid while session lives,
  // used for reading the requests and steering its answers.
  TDataSession session;
  TRecordingLink* link = nullptr;

  void SetUp() override {
    session.SetRemote(true);
    session.SetRemoteHost("server");
    auto recording = std::make_unique<TRecordingLink>();
    link = recording.get();
    session.SetRemoteLink(std::move(recording));
  }
};

// While logged in, each changed setting becomes one request, so six changes give six requests and
// repeating a value gives none. A server of version 30300 gets no lock-protocol request, and after
// logging out, settings change only locally.
TEST_F(RemoteSession, ChangedSettingsAreSentAtOnceWhenLoggedIn) {
  session.SetLockWaitTime(250);
  session.SetLockWaitTime(250);  // unchanged: nothing
  session.SetLockRetryCount(3);
  session.SetProgressSteps(10);
  session.SetForceBufferFlush(true);
  session.SetStrictChangeDetection(true);
  session.SetLockProtocol(lpOptimistic);
  EXPECT_EQ(link->Requests.size(), 6u);

  link->Requests.clear();
  link->Version = 30300;  // older servers take no lock protocol
  session.SetLockProtocol(lpPessimistic);
  link->IsLoggedIn = false;
  session.SetLockWaitTime(100);
  EXPECT_TRUE(link->Requests.empty());
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.LockProtocol(), lpPessimistic);
}

// While the link reports a connection, both setters leave their values unchanged; once
// disconnected, compression can change.
TEST_F(RemoteSession, RemoteAndCompressionChangeOnlyWhileNotConnected) {
  session.SetCompressionOff(false);
  session.SetRemote(false);
  EXPECT_TRUE(session.CompressionOff());
  EXPECT_TRUE(session.Remote());
  link->IsConnected = false;
  session.SetCompressionOff(false);
  EXPECT_FALSE(session.CompressionOff());
}

// Remote passwords are sent as requests, and none is kept in the session.
TEST_F(RemoteSession, PasswordsGoToTheServerAndAreNotKept) {
  session.AddPassword("Secret");
  session.RemovePassword("Secret");
  session.RemoveAllPasswords();
  EXPECT_EQ(link->Requests, (std::vector<std::string>{"AddPassword", "RemovePassword", "RemoveAllPasswords"}));
  EXPECT_EQ(session.PasswordCount(), 0u);
}

// Remote databases match by trimmed, case-insensitive name, the directory is ignored, and the
// handle 7 comes from the link. Opening with the last argument true makes a local result database
// with no OpenDatabase request.
TEST_F(RemoteSession, DatabasesAreSharedByNameAndClosedOnTheServer) {
  TDataDirectory* first = session.OpenDirectory("Library", "ignored", false);
  TDataDirectory* second = session.OpenDirectory(" LIBRARY ", "", false);
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->RemoteHandle(), 7);
  EXPECT_EQ(first->DirectoryName(), "");
  EXPECT_EQ(first->GetDatabaseName(), "Library");
  // A result of a statement run on the server: no request.
  TDataDirectory* local = session.OpenDirectory("Results", "", true);
  EXPECT_EQ(local->RemoteHandle(), 0);
  EXPECT_EQ(link->Requests,
            (std::vector<std::string>{"CheckConnected", "OpenDatabase Library", "CheckConnected"}));

  link->Requests.clear();
  // Dropping the first of two references sends nothing. The last close sends CloseDatabase with
  // the handle, and the database is removed even though that request fails.
  session.CloseDirectory(first, false);
  EXPECT_TRUE(link->Requests.empty());
  link->FailRequest = "CloseDatabase";  // the error is ignored
  session.CloseDirectory(first, false);
  session.CloseDirectory(local, true);
  EXPECT_EQ(link->Requests, (std::vector<std::string>{"CloseDatabase 7"}));
  EXPECT_TRUE(session.Directories().empty());
}

// Each request carries the handle 7. GetTableNames replaces the caller's list rather than
// appending to it. A second StartTransaction while one runs sends nothing, and
// StartTransaction(true) and Rollback(true) send nothing either.
TEST_F(RemoteSession, DatabaseRequestsCarryTheServersHandle) {
  TDataDirectory* database = session.OpenDirectory("Library", "", false);
  link->Requests.clear();
  link->TableNames = {"bib", "notes"};
  link->Exists = true;
  std::vector<std::string> names{"stale"};
  database->GetTableNames(names);
  EXPECT_EQ(names, link->TableNames);
  EXPECT_TRUE(database->TableExists("bib", true));
  database->StartTransaction(false);
  database->StartTransaction(false);  // running already: nothing
  database->Commit(true, false, false);
  database->StartTransaction(true);   // mirrored: no request
  database->Rollback(false);
  database->Rollback(true);
  EXPECT_EQ(link->Requests,
            (std::vector<std::string>{"GetTableNames 7", "TableExists 7 bib 1", "StartTransaction 7",
                                      "Commit 7 1 0", "Rollback 7"}));
}

// Destroying the session disconnects its link. disconnected is declared first, so it outlives the
// link that writes to it.
TEST(DataSession, DestroyingARemoteSessionDisconnects) {
  bool disconnected = false;
  auto session = std::make_unique<TDataSession>();
  session->SetRemote(true);
  auto link = std::make_unique<TRecordingLink>();
  link->DisconnectSeen = &disconnected;
  session->SetRemoteLink(std::move(link));
  session->OpenDirectory("Library", "", false);
  session.reset();
  EXPECT_TRUE(disconnected);
}

// With remote set and no link, server requests fail with MOLVEX_REMOTECONNECT, and the message
// names the remote address.
TEST(DataSession, ARemoteSessionWithoutALinkCannotConnect) {
  TDataSession session;
  session.SetRemote(true);
  session.SetRemoteAddress("10.0.0.9");
  EXPECT_EQ(RaisedCode([&] { session.OpenDirectory("Library", "", false); }), MOLVEX_REMOTECONNECT);
  EXPECT_EQ(RaisedCode([&] { session.AddPassword("x"); }), MOLVEX_REMOTECONNECT);
  try {
    session.OpenDirectory("Library", "", false);
  } catch (const EMolvexEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("10.0.0.9"), std::string::npos) << e.what();
  }
  // Local-only opens need no connection.
  EXPECT_NE(session.OpenDirectory("Results", "", true), nullptr);
}

}  // namespace
}  // namespace molvex
