#pragma once
// A forked child process that runs alongside the test and the other
// children: for tests of several processes on one table at once and of
// processes killed in the middle of their work.
//
// The child forgets the engine's file list inherited from the parent (as
// RunInChildProcess does), runs its body and leaves with _exit, so no exit
// handler of the test process runs twice. On the way it may send values to
// the parent through a pipe (Report); the parent reads them in order with
// Next, which waits on the pipe, never on a clock. The body's result, or
// the engine code of an exception it let out, goes last.
//
// Only the parent may use GoogleTest assertions. The destructor kills
// (SIGKILL) and reaps a child that is still running.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lumora::testing {

class TForkedChild {
 public:
  // Sends one value to the parent (child side).
  using TReport = std::function<void(std::int32_t value)>;
  using TBody = std::function<std::int32_t(const TReport& report)>;

  // How the child ended.
  struct TEnd {
    bool Exited = false;       // through _exit (else killed by Signal)
    int Signal = 0;
    bool HasResult = false;    // the body returned or raised
    std::int32_t Result = 0;   // its value, or the engine code raised
    // "result 0", "result 9729", "killed by signal 9", ...
    std::string Describe() const;
  };

  // Forks at once. A child that runs longer than alarmSeconds (0: no
  // limit) is ended by SIGALRM, so a process stuck in a lock never hangs
  // the test.
  explicit TForkedChild(const TBody& body, unsigned alarmSeconds = 0);
  ~TForkedChild();
  TForkedChild(const TForkedChild&) = delete;
  TForkedChild& operator=(const TForkedChild&) = delete;

  pid_t Pid() const { return pid_; }
  // The next value the child reported; false once it has ended and sent
  // nothing more (the result, when it came, is kept for Wait).
  bool Next(std::int32_t& value);
  // SIGKILL, at once.
  void Kill();
  // Reads what is left on the pipe and reaps the child.
  TEnd Wait();

 private:
  bool ReadMessage(std::int32_t& tag, std::int32_t& value);

  pid_t pid_ = -1;
  int pipe_ = -1;
  bool reaped_ = false;
  TEnd end_;
};

}  // namespace lumora::testing
