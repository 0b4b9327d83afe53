/*
 * Builds, encodes and decodes the hand-over frames and runs both ends of the local socket
 * connection. A sender joins the arguments into one text (HandOverText) and wraps it with magic,
 * count and length (EncodeHandOver). sendPayload then retries the connect, writes one frame and
 * waits for the one-byte acknowledgement. The receiver accepts from its listener and checks the
 * peer's user id. It reads one frame within ioTimeout_, decodes it, and acknowledges and closes
 * before calling a handler; each refusal is counted and logged with its reason.
 */
#include "platform/sys/hand_over.h"

#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/net/client_socket.h"
#include "platform/net/frame_codec.h"
#include "platform/net/listen_socket.h"
#include "platform/net/local_socket.h"
#include "platform/sys/sys_error.h"

namespace lumora::sys {

namespace {

// Four characters with no terminating zero; the encoders copy exactly 4 bytes and the decoder
// compares exactly 4.
constexpr char kArgumentsMagic[4] = {'L', 'H', 'O', '1'};
constexpr char kRaiseMagic[4] = {'L', 'H', 'R', '1'};

// Little-endian: byte i holds bits 8i to 8i+7, so 0x0102 is appended as 02 01 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must guarantee at + 4 <= in.size(); DecodeHandOver checks the header length before
// its two reads.
std::uint32_t GetU32(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

net::TDeadline After(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

}  // namespace

// A single argument goes out without CR LF, and the receiver splits nothing when the count is 1;
// {"a","b"} gives "a\r\nb\r\n".
std::string HandOverText(const std::vector<std::string>& args) {
  if (args.size() == 1) return args[0];
  std::string text;
  for (const std::string& a : args) {
    text += a;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> HandOverCommands(std::uint32_t count, const std::string& text) {
  if (count == 1) return {text};
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Trace of "a\r\nb\r\n": nl=2, end=1 gives "a"; at=3, nl=5, end=4 gives "b"; at=6 equals the
  // size, so no empty third line follows.
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::size_t end = nl;
    // A CR is dropped only right before a LF or at the end of the text; a CR elsewhere stays in
    // the line.
    if (end > at && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(at, end - at));
    at = nl + 1;
  }
  return lines;
}

std::string EncodeHandOver(std::uint32_t count, std::string_view text) {
  std::string payload(kArgumentsMagic, 4);
  PutU32(payload, count);
  // The length counts the zero, so even an empty text has length 1; the decoder refuses length 0
  // for argument frames.
  PutU32(payload, static_cast<std::uint32_t>(text.size() + 1));
  payload.append(text);
  payload.push_back('\0');
  return payload;
}

std::string EncodeRaise() {
  std::string payload(kRaiseMagic, 4);
  PutU32(payload, 0);
  PutU32(payload, 0);
  return payload;
}

bool DecodeHandOver(std::string_view payload, HandOverMessage& message, std::string& why) {
  if (payload.size() < kHandOverHeaderBytes) {
    why = "a frame shorter than its header";
    return false;
  }
  const std::uint32_t count = GetU32(payload, 4);
  const std::uint32_t length = GetU32(payload, 8);
  // A raise frame must be exactly the 12-byte header with count and length both 0.
  if (std::memcmp(payload.data(), kRaiseMagic, 4) == 0) {
    if (count != 0 || length != 0 || payload.size() != kHandOverHeaderBytes) {
      why = "a raise frame with arguments";
      return false;
    }
    message = {HandOverMessage::TKind::kRaise, 0, {}};
    return true;
  }
  if (std::memcmp(payload.data(), kArgumentsMagic, 4) != 0) {
    why = "an unknown frame";
    return false;
  }
  if (count == 0 || count > kMaxHandOverArguments) {
    why = "an argument count of " + std::to_string(count) + " (1 to " + std::to_string(kMaxHandOverArguments) +
          " are taken)";
    return false;
  }
  if (length == 0 || length - 1 > kMaxHandOverTextBytes) {
    why = "a text of " + std::to_string(length) + " bytes with its zero (at most " +
          std::to_string(kMaxHandOverTextBytes) + " are taken)";
    return false;
  }
  // The bytes after the header must be exactly length; text "ab" gives length 3 and a 15-byte
  // payload.
  if (payload.size() - kHandOverHeaderBytes != length) {
    why = "a text length that does not match the frame";
    return false;
  }
  const std::string_view text = payload.substr(kHandOverHeaderBytes, length - 1);
  // The last byte must be the zero and the text before it may hold none, so the handler gets
  // exactly length - 1 bytes.
  if (payload.back() != '\0' || text.find('\0') != std::string_view::npos) {
    why = "a text that is not one zero-terminated string";
    return false;
  }
  message = {HandOverMessage::TKind::kArguments, count, std::string(text)};
  return true;
}

HandOverSender::HandOverSender(std::string socketPath, HandOverOptions options)
    : socketPath_(std::move(socketPath)), options_(std::move(options)) {
  // A default sleep is set so that sendPayload can always call Sleep.
  if (!options_.Sleep) options_.Sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

HandOverResult HandOverSender::send(const std::vector<std::string>& args) {
  // Limits are checked here because EncodeHandOver checks none; a zero byte in the text would make
  // the receiver refuse the frame.
  if (args.empty() || args.size() > kMaxHandOverArguments) return HandOverResult::kRefused;
  const std::string text = HandOverText(args);
  if (text.size() > kMaxHandOverTextBytes || text.find('\0') != std::string::npos) return HandOverResult::kRefused;
  return sendPayload(EncodeHandOver(static_cast<std::uint32_t>(args.size()), text));
}

HandOverResult HandOverSender::sendRaise() { return sendPayload(EncodeRaise()); }

HandOverResult HandOverSender::sendPayload(std::string_view payload) {
  const int timeout = static_cast<int>(options_.IoTimeout.count());
  // The pause follows only a failed attempt that is not the last, so the defaults wait at most 10
  // pauses before returning kNotFound.
  for (int attempt = 1; attempt <= options_.Attempts; ++attempt) {
    const int fd = net::ConnectLocal(socketPath_, timeout);
    if (fd < 0) {
      if (attempt < options_.Attempts) options_.Sleep(options_.Pause);
      continue;
    }
    // Connected: the frame is sent once, whatever the answer.
    net::TConnectionSocket socket(fd);
    const auto deadline = After(options_.IoTimeout);
    // Once connected there is no retry: a failed write or a missing acknowledgement ends in
    // kRefused.
    if (!net::WriteFrame(socket, payload, deadline)) return HandOverResult::kRefused;
    char ack = 0;
    std::size_t got = 0;
    if (socket.Receive(&ack, 1, After(options_.AnswerTimeout), got) == net::TReadResult::Data && got == 1 && ack == kHandOverAck)
      return HandOverResult::kDelivered;
    return HandOverResult::kRefused;
  }
  return HandOverResult::kNotFound;
}

HandOverReceiver::HandOverReceiver(net::TLocalListener& listener, THandler handler, TRaiseHandler raise)
    : listener_(listener), handler_(std::move(handler)), raise_(std::move(raise)), expectedUid_(::getuid()) {}

int HandOverReceiver::serveReady() {
  int served = 0;
  for (;;) {
    // TryAccept does not block; the loop stops at the first negative fd and counts only frames
    // that were handed on.
    const int fd = listener_.TryAccept();
    if (fd < 0) return served;
    if (ServeConnection(fd)) ++served;
  }
}

int HandOverReceiver::serveOnce(int timeoutMs) {
  const int fd = listener_.Accept(timeoutMs);
  if (fd < 0) return 0;
  const int first = ServeConnection(fd) ? 1 : 0;
  return first + serveReady();
}

void HandOverReceiver::Refuse(const std::string& why) {
  ++refused_;
  lastRefusal_ = why;
  SysLog("Hand-over refused: " + why + ".");
}

bool HandOverReceiver::ServeConnection(int fd) {
  net::TConnectionSocket socket(fd);
  uid_t uid = 0;
  // The peer's user id is checked before any byte is read, so a refused peer's frame is never
  // parsed.
  if (!net::PeerUserId(fd, uid) || uid != expectedUid_) {
    Refuse("a connection from another user");
    return false;
  }
  std::string payload;
  const auto deadline = After(ioTimeout_);
  switch (net::ReadFrame(socket, kMaxHandOverPayload, deadline, payload)) {
    case net::TFrameResult::Ok:
      break;
    case net::TFrameResult::TooLarge:
      Refuse("a frame larger than " + std::to_string(kMaxHandOverPayload) + " bytes");
      return false;
    case net::TFrameResult::Timeout:
      Refuse("a sender that did not finish its frame in time");
      return false;
    // Any other read result is reported as a truncated frame.
    default:
      Refuse("a truncated frame");
      return false;
  }
  HandOverMessage message;
  std::string why;
  if (!DecodeHandOver(payload, message, why)) {
    Refuse(why);
    return false;
  }
  // The acknowledgement is sent and the socket closed before a handler runs, so the sender's wait
  // does not include the handler's work; the result of SendAll is not checked, and the handler
  // runs either way.
  const char ack = kHandOverAck;
  socket.SendAll(&ack, 1, deadline);
  socket.Close();
  if (message.Kind == HandOverMessage::TKind::kRaise) {
    if (raise_) raise_();
  } else if (handler_) {
    handler_(message.Count, message.Text);
  }
  return true;
}

}  // namespace lumora::sys
