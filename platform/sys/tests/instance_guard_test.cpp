/*
 * Tests InstanceGuard, which lets one process per name own a lock file and a listening socket in a
 * runtime folder, and the hand-over by which a second start sends its arguments to the owner. Each
 * process is a TForkedChild that streams int32 reports back to the test. The order is: the owner
 * acquires and reports ready, then each sender runs and exits, and then the owner reports what it
 * received. Further tests check that a killed owner's leftover socket does not block the name, and
 * that unfit folders and names are refused with an error text.
 */
#include "platform/sys/instance_guard.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sys/hand_over.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace instance_guard_test {

using lumora::testing::TForkedChild;

class InstanceGuardTest : public ::testing::Test {
 protected:
  // Each test gets a new runtime folder; mkdir is asked for mode 0700, which the tests below rely
  // on.
  void SetUp() override {
    runtime_ = dir_.file("run");
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
  }

  // No pause and a sleep that returns at once, so a sender with nobody answering finishes quickly.
  static HandOverOptions Quick() {
    HandOverOptions options;
    options.Pause = std::chrono::milliseconds(0);
    options.Sleep = [](std::chrono::milliseconds) {};
    return options;
  }

  lumora::testing::TempDir dir_;
  std::string runtime_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link reports its own mode; the mask keeps the permission and
  // special bits, and 0 means the path could not be read.
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(InstanceGuardTest, SecondStartHandsOverToTheFirst) {
  // Copied into a local, so the child lambda captures a string by value rather than the fixture.
  const std::string runtime = runtime_;
  TForkedChild first(
      [runtime](const TForkedChild::TReport& report) {
        InstanceGuard guard(kDesktopInstanceName, runtime);
        if (guard.tryAcquire() != InstanceGuard::TResult::kAcquired) return -1;
        std::uint32_t count = 0;
        std::string text;
        // The callback stores the argument count and joined text of each hand-over for the loop
        // below.
        HandOverReceiver receiver(guard.Listener(), [&](std::uint32_t c, const std::string& t) {
          count = c;
          text = t;
        });
        // Reports 1 once the guard is held and the receiver exists, so the test starts senders
        // only after that.
        report(1);
        // Two arguments arrive each followed by "\r\n", while a single argument arrives as it is.
        for (const char* expected : {"a\r\nb\r\n", "only one"}) {
          // Waits for one hand-over with a limit of 10'000; any result other than 1 ends the child
          // with -2.
          if (receiver.serveOnce(10'000) != 1) return -2;
          report(static_cast<std::int32_t>(count));
          report(text == expected ? 1 : 0);
        }
        return 0;
      },
      30);
  std::int32_t value = 0;
  ASSERT_TRUE(first.Next(value));
  ASSERT_EQ(value, 1);

  for (const std::vector<std::string>& args : {std::vector<std::string>{"a", "b"}, {"only one"}}) {
    TForkedChild second([&](const TForkedChild::TReport&) {
      InstanceGuard guard(kDesktopInstanceName, runtime);
      if (guard.tryAcquire() != InstanceGuard::TResult::kRunning) return -1;
      // The child's exit result is the HandOverResult of send, compared in the parent.
      return static_cast<std::int32_t>(HandOverSender(guard.SocketPath(), Quick()).send(args));
    }, 30);
    // Waiting first makes sure the sender has finished before the owner's reports are read.
    EXPECT_EQ(second.Wait().Result, static_cast<std::int32_t>(HandOverResult::kDelivered));
    ASSERT_TRUE(first.Next(value));
    EXPECT_EQ(value, static_cast<std::int32_t>(args.size()));
    ASSERT_TRUE(first.Next(value));
    EXPECT_EQ(value, 1) << "text of " << args.size() << " argument(s)";
  }
  EXPECT_EQ(first.Wait().Result, 0);
}

TEST_F(InstanceGuardTest, KilledOwnerNeverBlocksTheNextStart) {
  const std::string runtime = runtime_;
  TForkedChild owner(
      [runtime](const TForkedChild::TReport& report) {
        InstanceGuard guard(kDesktopInstanceName, runtime);
        report(guard.tryAcquire() == InstanceGuard::TResult::kAcquired ? 1 : 0);
        // Holds the guard until it is killed.
        for (;;) ::pause();
        return 0;
      },
      30);
  std::int32_t value = 0;
  ASSERT_TRUE(owner.Next(value));
  ASSERT_EQ(value, 1);
  EXPECT_TRUE(InstanceGuard::IsHeldElsewhere(kDesktopInstanceName, runtime));
  // Killing stops the owner without release, leaving its files behind.
  owner.Kill();
  owner.Wait();

  InstanceGuard probe(kDesktopInstanceName, runtime);
  // locate finds the name's paths without taking the lock.
  ASSERT_TRUE(probe.locate());
  // The dead owner's socket is still there, and nobody answers on it.
  EXPECT_EQ(::access(probe.SocketPath().c_str(), F_OK), 0);
  // The socket file is there but nobody listens, so send gives kNotFound rather than kDelivered.
  EXPECT_EQ(HandOverSender(probe.SocketPath(), Quick()).send({"x"}), HandOverResult::kNotFound);
  EXPECT_FALSE(InstanceGuard::IsHeldElsewhere(kDesktopInstanceName, runtime));

  InstanceGuard next(kDesktopInstanceName, runtime);
  // The next start takes over despite the leftover socket; Error explains any failure.
  ASSERT_EQ(next.tryAcquire(), InstanceGuard::TResult::kAcquired) << next.Error();
  EXPECT_TRUE(next.Listener().IsListening());
}

TEST_F(InstanceGuardTest, OneOwnerAtATimeAndReleaseFreesTheName) {
  InstanceGuard a("Lumonet", runtime_);
  InstanceGuard b("Lumonet", runtime_);
  ASSERT_EQ(a.tryAcquire(), InstanceGuard::TResult::kAcquired);
  // A second tryAcquire on the same guard reports kAcquired again.
  EXPECT_EQ(a.tryAcquire(), InstanceGuard::TResult::kAcquired);  // again: still ours
  EXPECT_EQ(b.tryAcquire(), InstanceGuard::TResult::kRunning);
  // A guard that lost the race has no listener.
  EXPECT_FALSE(b.Listener().IsListening());
  // The lock file and the socket are both created with mode 0600.
  EXPECT_EQ(ModeOf(a.LockPath()), 0600u);
  EXPECT_EQ(ModeOf(a.SocketPath()), 0600u);
  a.release();
  // release removes the socket file, and b can then acquire the name.
  EXPECT_NE(::access(a.SocketPath().c_str(), F_OK), 0);
  EXPECT_EQ(b.tryAcquire(), InstanceGuard::TResult::kAcquired);
}

// Sets or clears an environment variable for one scope and restores its old value, or its absence,
// on destruction; name_ must outlive it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(InstanceGuardTest, WithoutRuntimeDirTheTmpFolderServes) {
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  // The pid makes the name unique, as /tmp is shared with other runs.
  const std::string name = "guard-test-" + std::to_string(::getpid());
  InstanceGuard guard(name);
  ASSERT_EQ(guard.tryAcquire(), InstanceGuard::TResult::kAcquired) << guard.Error();
  // Without XDG_RUNTIME_DIR the folder is /tmp/lumora-<uid>/, ending in a slash.
  const std::string expected = "/tmp/lumora-" + std::to_string(::getuid()) + "/";
  EXPECT_EQ(guard.RuntimeFolder(), expected);
  // The trailing slash is cut so lstat looks at the folder itself.
  EXPECT_EQ(ModeOf(expected.substr(0, expected.size() - 1)), 0700u);
  EXPECT_EQ(ModeOf(guard.LockPath()), 0600u);
  EXPECT_EQ(ModeOf(guard.SocketPath()), 0600u);
  guard.release();
  ::unlink(guard.LockPath().c_str());

  // With XDG_RUNTIME_DIR, its lumora folder.
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.path().string());
  InstanceGuard inRuntime(name);
  ASSERT_EQ(inRuntime.tryAcquire(), InstanceGuard::TResult::kAcquired) << inRuntime.Error();
  // With XDG_RUNTIME_DIR set, the folder is "lumora" inside it.
  EXPECT_EQ(inRuntime.RuntimeFolder(), dir_.path().string() + "/lumora/");
}

TEST_F(InstanceGuardTest, UnsafeFoldersAndNamesAreRefused) {
  // Group read and execute on the runtime folder are enough for a refusal, and the error names the
  // folder and the mode 0700 it asks for.
  ASSERT_EQ(::chmod(runtime_.c_str(), 0750), 0);
  InstanceGuard group("Lumonet", runtime_);
  EXPECT_EQ(group.tryAcquire(), InstanceGuard::TResult::kFailed);
  EXPECT_NE(group.Error().find(runtime_), std::string::npos) << group.Error();
  EXPECT_NE(group.Error().find("0700"), std::string::npos) << group.Error();
  ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);

  const std::string link = dir_.file("link");
  // A link to a valid folder is refused as well.
  ASSERT_EQ(::symlink(runtime_.c_str(), link.c_str()), 0);
  EXPECT_EQ(InstanceGuard("Lumonet", link).tryAcquire(), InstanceGuard::TResult::kFailed);

  // An empty name, ".." and a name holding "/" are each refused with an error text.
  for (const char* bad : {"", "..", "a/b"}) {
    InstanceGuard guard(bad, runtime_);
    EXPECT_EQ(guard.tryAcquire(), InstanceGuard::TResult::kFailed) << bad;
    EXPECT_FALSE(guard.Error().empty());
  }

  // A folder of another user (needs the right to give it away).
  if (::chown(runtime_.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot change the owner here";
  // Reached only when chown could give the folder away; a folder of another user is refused even
  // with mode 0700.
  InstanceGuard foreign("Lumonet", runtime_);
  EXPECT_EQ(foreign.tryAcquire(), InstanceGuard::TResult::kFailed);
  EXPECT_NE(foreign.Error().find("0700"), std::string::npos) << foreign.Error();
}

}  // namespace instance_guard_test
}  // namespace lumora::sys
