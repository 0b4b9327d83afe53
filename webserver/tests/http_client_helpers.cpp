/*
 * Gives tests a raw HTTP client over loopback TCP: Connect opens the socket, SendRaw writes every
 * byte, and ReadToClose gathers the answer until close or a deadline. Exchange chains these and
 * closes the descriptor, and StatusOf, HeaderOf and BodyOf pick parts out of the raw answer text.
 */
#include "webserver/tests/http_client_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace lumora::web::testing {

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendRaw(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE; the loop
    // resends the rest after partial writes.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ReadToClose(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string out;
  char buffer[8192];
  for (;;) {
    // The time left is recomputed on every turn, so timeoutMs bounds the whole read, not each
    // poll.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the peer's orderly close and a negative value a reset; both end the read with what
    // was gathered.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string Exchange(int port, std::string_view request, int timeoutMs) {
  const int fd = Connect(port);
  if (fd < 0) return "<no connection>";
  SendRaw(fd, request);
  std::string answer = ReadToClose(fd, timeoutMs);
  ::close(fd);
  return answer;
}

int StatusOf(std::string_view answer) {
  if (answer.size() < 12 || answer.substr(0, 5) != "HTTP/") return -1;
  // The size check guarantees three characters at offset 9: "HTTP/1.0 404 Not Found" gives "404",
  // so 404.
  return std::atoi(std::string(answer.substr(9, 3)).c_str());
}

std::string HeaderOf(std::string_view answer, std::string_view name) {
  const std::size_t end = answer.find("\r\n\r\n");
  const std::string_view head = answer.substr(0, end);
  // The leading CR LF keeps the status line from matching, and the name must match in exact case.
  const std::string key = "\r\n" + std::string(name) + ": ";
  const std::size_t at = head.find(key);
  if (at == std::string_view::npos) return "<none>";
  const std::size_t from = at + key.size();
  // A last header with no CR LF after it runs to the end of the head, because substr clamps the
  // length.
  return std::string(head.substr(from, head.find("\r\n", from) - from));
}

std::string BodyOf(std::string_view answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

}  // namespace lumora::web::testing
