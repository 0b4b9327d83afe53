/*
 * Forks, runs the body in the child and sends its 32-bit result back through a pipe; the parent
 * reads that result, then reaps the child.
 */
#include "testing/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>

#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"

namespace lumora::testing {

namespace {

void WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    // Retries after a signal and carries on after a partial write; any other failure leaves the
    // result unsent.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int RunInChildProcess(const std::function<int()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return kChildFailed;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return kChildFailed;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::int32_t result;
    try {
      molvex::DiscardInheritedFileList();
      result = body();
    } catch (const std::exception& e) {
      result = molvex::ExceptionErrorCode(e);
    } catch (...) {
      result = molvex::MOLVEX_OSUNKNOWN;
    }
    WriteAll(fds[1], &result, sizeof result);
    // No exit handlers: the child shares the parent's test state.
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closed its write end above, so read sees end of file if the child ends without
  // writing.
  std::int32_t result = 0;
  std::size_t got = 0;
  while (got < sizeof result) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A short read, a death by signal or a non-zero exit all give kChildFailed, even if a full
  // result arrived.
  if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return kChildFailed;
  return result;
}

}  // namespace lumora::testing
