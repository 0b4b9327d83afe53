/*
 * Forks a child that runs a body and talks back over a one-way pipe of 8-byte messages, each a tag
 * and a value. The parent pulls reported values with Next. Wait drains the rest of the pipe and
 * reaps the child with waitpid. The result message is stored in end_ as Next passes over it, so
 * Wait's draining captures it even when the test stopped reading early. The destructor kills and
 * reaps an unreaped child before closing the pipe.
 */
#include "testing/forked_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"

namespace lumora::testing {

namespace {

// Each message on the pipe: a tag and a value, 32 bits each.
constexpr std::int32_t kValueTag = 1;
constexpr std::int32_t kResultTag = 2;

// Loops until both 32-bit words are out and retries on EINTR. On any other error, or a zero-byte
// write, it gives up without a word, and the parent then sees a short message and treats the pipe
// as ended.
void WriteMessage(int fd, std::int32_t tag, std::int32_t value) {
  const std::int32_t message[2] = {tag, value};
  const char* p = reinterpret_cast<const char*>(message);
  std::size_t left = sizeof message;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string TForkedChild::TEnd::Describe() const {
  if (!Exited) return "killed by signal " + std::to_string(Signal);
  if (!HasResult) return "ended without a result";
  return "result " + std::to_string(Result);
}

TForkedChild::TForkedChild(const TBody& body, unsigned alarmSeconds) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    ::close(fds[0]);
    // The child's alarm ends it with SIGALRM, which Wait then reports as a signal rather than an
    // exit.
    if (alarmSeconds > 0) ::alarm(alarmSeconds);
    const int out = fds[1];
    std::int32_t result;
    try {
      molvex::DiscardInheritedFileList();
      result = body([out](std::int32_t value) { WriteMessage(out, kValueTag, value); });
    } catch (const std::exception& e) {
      result = molvex::ExceptionErrorCode(e);
    } catch (...) {
      result = molvex::MOLVEX_OSUNKNOWN;
    }
    // Sent after every Report call, so Next reaches it only once all reported values have been
    // read.
    WriteMessage(out, kResultTag, result);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent's copy of the write end is closed just above; without that, ReadMessage would never
  // see end of file after the child exits, and Next and Wait would block forever.
  pipe_ = fds[0];
}

TForkedChild::~TForkedChild() {
  if (pid_ > 0 && !reaped_) {
    Kill();
    Wait();
  }
  if (pipe_ >= 0) ::close(pipe_);
}

bool TForkedChild::ReadMessage(std::int32_t& tag, std::int32_t& value) {
  if (pipe_ < 0) return false;
  std::int32_t message[2];
  std::size_t got = 0;
  while (got < sizeof message) {
    const ssize_t n = ::read(pipe_, reinterpret_cast<char*>(message) + got, sizeof message - got);
    if (n < 0 && errno == EINTR) continue;
    // A zero read means end of file, because the child has exited or been killed. A partly read
    // message at that point is dropped.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  tag = message[0];
  value = message[1];
  return true;
}

bool TForkedChild::Next(std::int32_t& value) {
  std::int32_t tag = 0;
  // Result messages are stored, not returned, so a caller looping on Next stops at end of file
  // with end_ already holding the result.
  while (ReadMessage(tag, value)) {
    if (tag == kValueTag) return true;
    if (tag == kResultTag) {
      end_.HasResult = true;
      end_.Result = value;
    }
  }
  return false;
}

void TForkedChild::Kill() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

TForkedChild::TEnd TForkedChild::Wait() {
  // The pipe or the fork failed, so there is nothing to drain or reap, and end_ keeps its
  // defaults: not exited, no result.
  if (pid_ <= 0) return end_;
  std::int32_t ignored = 0;
  while (Next(ignored)) {
  }
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // Exited holds only for a normal exit. A SIGALRM or Kill's SIGKILL shows in Signal instead,
    // e.g. 9 for SIGKILL, which Describe prints as "killed by signal 9".
    end_.Exited = WIFEXITED(status);
    end_.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return end_;
}

}  // namespace lumora::testing
