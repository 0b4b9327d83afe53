#pragma once
// The hand-over of a later start's arguments to the running instance, in
// place of the WM_COPYDATA message, over the owner's socket of
// InstanceGuard. One connection carries one frame (frame_codec.h) and its
// one-byte acknowledgement.
//
// Payload of a frame:
//
//   offset  size  meaning
//   0       4     magic: "LHO1" arguments, "LHR1" raise
//   4       4     argument count, unsigned little-endian (0 for raise)
//   8       4     text length n, the terminating zero counted (0 for raise)
//   12      n     the UTF-8 text and its terminating zero: the single
//                 argument as it stands, or every argument followed by
//                 CR LF
//
// The running side answers kHandOverAck once the frame was read whole and
// is sound, then gives it to its handler. It never runs what it receives:
// the handler (the desktop program's start-up code) decides.
//
// A "raise" frame asks a running web server in desktop mode to bring its
// window to the front.
//
// Limits (named, tested at the limit and one past it): kMaxHandOverArguments
// arguments, kMaxHandOverTextBytes of text without the zero. A frame past
// them, a malformed one and one from a process of another user are refused
// and the connection closed; the receiver goes on with the next sender.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::net {
class TLocalListener;
}

namespace lumora::sys {

inline constexpr std::size_t kMaxHandOverArguments = 1000;
inline constexpr std::size_t kMaxHandOverTextBytes = 1 << 20;
inline constexpr std::size_t kHandOverHeaderBytes = 12;
// The largest payload a receiver reads.
inline constexpr std::size_t kMaxHandOverPayload = kHandOverHeaderBytes + kMaxHandOverTextBytes + 1;
inline constexpr char kHandOverAck = 0x06;

struct HandOverMessage {
  enum class TKind { kArguments, kRaise };
  TKind Kind = TKind::kArguments;
  std::uint32_t Count = 0;
  std::string Text;  // without the terminating zero
};

// The text for args: the single argument, or each followed by CR LF.
std::string HandOverText(const std::vector<std::string>& args);
// The commands a received frame holds, as the running instance takes them:
// with a count of 1 the whole text, otherwise its lines (split at CR LF or
// LF; the empty rest after the last break is no line).
std::vector<std::string> HandOverCommands(std::uint32_t count, const std::string& text);
// The payload for count and text (the zero is added). No limit is checked:
// the sender checks, and tests build frames past the limits with it.
std::string EncodeHandOver(std::uint32_t count, std::string_view text);
std::string EncodeRaise();
// Reads a payload; false with the reason in why when it is malformed or
// past the limits.
bool DecodeHandOver(std::string_view payload, HandOverMessage& message, std::string& why);

struct HandOverOptions {
  // Connection attempts and the pause after each failed one but the last.
  int Attempts = 11;
  std::chrono::milliseconds Pause{1000};
  // How to wait the pause (tests pass one that does not sleep).
  std::function<void(std::chrono::milliseconds)> Sleep;
  // Time for the connect and the send.
  std::chrono::milliseconds IoTimeout{5000};
  // Time the running instance has to acknowledge a frame it was sent. An
  // instance that is still starting (opening its database, asking a
  // question) serves its socket only once its main window exists, so the
  // wait for its answer is longer than the wait for the connection.
  std::chrono::milliseconds AnswerTimeout{60000};
};

enum class HandOverResult {
  kDelivered,  // the running instance acknowledged the frame
  kNotFound,   // nobody listened in any attempt
  kRefused,    // connected, but the frame was not acknowledged (or was too
               // large to send)
};

class HandOverSender {
 public:
  explicit HandOverSender(std::string socketPath, HandOverOptions options = {});
  // Sends the arguments once a connection is made; no arguments: nothing
  // is sent (kRefused).
  HandOverResult send(const std::vector<std::string>& args);
  HandOverResult sendRaise();
  // Sends a payload as it stands (tests of the receiver's limits).
  HandOverResult sendPayload(std::string_view payload);

 private:
  std::string socketPath_;
  HandOverOptions options_;
};

class HandOverReceiver {
 public:
  using THandler = std::function<void(std::uint32_t count, const std::string& text)>;
  using TRaiseHandler = std::function<void()>;

  HandOverReceiver(net::TLocalListener& listener, THandler handler, TRaiseHandler raise = {});

  // Serves every connection that waits now, without blocking for new ones:
  // what an event loop calls when the listener is readable. The number of
  // frames handed to the handlers.
  int serveReady();
  // Waits up to timeoutMs for a connection and serves what waits then
  // (programs and tests without an event loop).
  int serveOnce(int timeoutMs);

  // The user id a peer must have (this process's by default).
  void setExpectedUid(uid_t uid) { expectedUid_ = uid; }
  // How long one sender may take to send its frame.
  void setIoTimeout(std::chrono::milliseconds timeout) { ioTimeout_ = timeout; }
  // Frames refused so far, and why the last one was.
  int refusedCount() const { return refused_; }
  const std::string& lastRefusal() const { return lastRefusal_; }

 private:
  bool ServeConnection(int fd);
  void Refuse(const std::string& why);

  net::TLocalListener& listener_;
  THandler handler_;
  TRaiseHandler raise_;
  uid_t expectedUid_;
  std::chrono::milliseconds ioTimeout_{2000};
  int refused_ = 0;
  std::string lastRefusal_;
};

}  // namespace lumora::sys
