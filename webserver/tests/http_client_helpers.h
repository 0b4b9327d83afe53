#pragma once
// A small HTTP client for the server tests: connects to 127.0.0.1, sends
// raw bytes and reads the answer until the server closes. Every wait is
// bounded.

#include <string>
#include <string_view>

namespace lumora::web::testing {

// A connected descriptor, or -1.
int Connect(int port);
bool SendRaw(int fd, std::string_view bytes);
// Everything until the peer closes (or timeoutMs passes, or a reset).
std::string ReadToClose(int fd, int timeoutMs = 5000);
// Connect, send, read to close, close.
std::string Exchange(int port, std::string_view request, int timeoutMs = 5000);
// The code of the status line ("HTTP/1.0 404 ..." -> 404), -1 if none.
int StatusOf(std::string_view answer);
// The value of a header in the answer's head, or "<none>".
std::string HeaderOf(std::string_view answer, std::string_view name);
// The content after the empty line.
std::string BodyOf(std::string_view answer);

}  // namespace lumora::web::testing
