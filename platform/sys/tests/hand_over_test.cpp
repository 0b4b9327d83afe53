/*
 * Checks the single-instance hand-over, in which a second launch's arguments travel as one framed
 * message over the running instance's local socket. The fixture acquires an InstanceGuard in a
 * private runtime folder and builds a HandOverReceiver on its listener. The receiver's callbacks
 * record every delivered count and text and every raise. Exchange and Raw run a sender or a raw
 * writer on a thread while the test thread serves exactly one connection. Tests cover argument
 * packing, the limits, malformed frames, peers of another user, a late receiver and the sender's
 * retry schedule.
 */
#include "platform/sys/hand_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/net/frame_codec.h"
#include "platform/net/listen_socket.h"
#include "platform/net/local_socket.h"
#include "platform/sys/instance_guard.h"
#include "platform/sys/sys_error.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace {

using namespace std::chrono_literals;

// Discards log lines so refused frames do not clutter the test output.
void QuietLog(const std::string&) {}

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldSink_ = SetSysLogSink(QuietLog);
    runtime_ = dir_.file("run");
    // The runtime folder must be new and private to the user, since the guard's socket is made in
    // it.
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    guard_ = std::make_unique<InstanceGuard>("Lumonet", runtime_);
    // The receiver is built on the guard's listener, so acquisition must succeed first.
    ASSERT_EQ(guard_->tryAcquire(), InstanceGuard::TResult::kAcquired);
    receiver_ = std::make_unique<HandOverReceiver>(
        guard_->Listener(),
        [this](std::uint32_t count, const std::string& text) {
          counts_.push_back(count);
          texts_.push_back(text);
        },
        [this] { ++raises_; });
    receiver_->setIoTimeout(2000ms);
  }
  void TearDown() override { SetSysLogSink(oldSink_); }

  // One attempt and a no-op sleep make a failed send return at once, without retrying or pausing.
  static HandOverOptions Quick() {
    HandOverOptions options;
    options.Attempts = 1;
    options.Sleep = [](std::chrono::milliseconds) {};
    return options;
  }

  // Runs send on a thread while the receiver serves one connection.
  HandOverResult Exchange(const std::function<HandOverResult(HandOverSender&)>& send) {
    HandOverResult result = HandOverResult::kNotFound;
    // The thread captures result and send by reference; joining before returning keeps them alive
    // while it runs.
    std::thread sender([&] {
      HandOverSender s(guard_->SocketPath(), Quick());
      result = send(s);
    });
    // serveOnce handles a single connection, so each Exchange must open exactly one.
    receiver_->serveOnce(5000);
    sender.join();
    return result;
  }

  // Writes raw bytes on a fresh connection and closes it; the receiver
  // serves it.
  void Raw(const std::string& bytes) {
    std::thread writer([&] {
      const int fd = net::ConnectLocal(guard_->SocketPath(), 1000);
      ASSERT_GE(fd, 0);
      net::TConnectionSocket socket(fd);
      socket.SendAll(bytes.data(), bytes.size(), std::chrono::steady_clock::now() + 2s);
      // Shutting down the write side marks the end of input, so a truncated frame can be judged.
      // The one-byte read then waits for the receiver's answer or close.
      socket.ShutdownWrite();
      char ack = 0;
      std::size_t got = 0;
      socket.Receive(&ack, 1, std::chrono::steady_clock::now() + 2s, got);
    });
    receiver_->serveOnce(5000);
    writer.join();
  }

  lumora::testing::TempDir dir_;
  std::string runtime_;
  std::unique_ptr<InstanceGuard> guard_;
  std::unique_ptr<HandOverReceiver> receiver_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::string> texts_;
  int raises_ = 0;
  SysLogSink oldSink_ = nullptr;
};

// One argument is sent as it stands. With several, each is followed by CRLF, so an empty argument
// still takes a line.
TEST(HandOverText, OneArgumentAsItStandsSeveralEachWithCrLf) {
  EXPECT_EQ(HandOverText({"C:\\a&b.ris"}), "C:\\a&b.ris");
  EXPECT_EQ(HandOverText({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(HandOverText({"", "x"}), "\r\nx\r\n");
}

// The count decides the split. With 1 the text is one command, CRLF included. With more, the text
// breaks at CRLF or a lone LF, and the final empty line is dropped. A text without a break stays
// whole.
TEST(HandOverCommands, OneArgumentWholeSeveralByLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(HandOverCommands(1, "a\r\nb"), V{"a\r\nb"});
  EXPECT_EQ(HandOverCommands(2, "a\r\nb\r\n"), V({"a", "b"}));
  EXPECT_EQ(HandOverCommands(3, "\r\nx\ny\r\n"), V({"", "x", "y"}));
  EXPECT_EQ(HandOverCommands(2, "no break"), V{"no break"});
}

TEST_F(HandOverTest, LimitsAreDeliveredAndOnePastIsRefused) {
  const std::vector<std::string> thousand(kMaxHandOverArguments, "a");
  const std::string mebibyte(kMaxHandOverTextBytes, 'x');
  struct Case {
    const char* name;
    std::function<HandOverResult(HandOverSender&)> send;
    HandOverResult expected;
  };
  // The over-limit cases go through sendPayload because send refuses them itself, as the direct
  // calls below show. The last case proves the receiver keeps serving after refusals.
  const Case cases[] = {
      {"1000 arguments", [&](HandOverSender& s) { return s.send(thousand); }, HandOverResult::kDelivered},
      {"1001 arguments",
       [&](HandOverSender& s) { return s.sendPayload(EncodeHandOver(1001, HandOverText(thousand) + "a\r\n")); },
       HandOverResult::kRefused},
      {"1 MiB of text", [&](HandOverSender& s) { return s.send({mebibyte}); }, HandOverResult::kDelivered},
      {"1 MiB and a byte", [&](HandOverSender& s) { return s.sendPayload(EncodeHandOver(1, mebibyte + "y")); },
       HandOverResult::kRefused},
      {"after the refusals", [&](HandOverSender& s) { return s.send({"next"}); }, HandOverResult::kDelivered},
  };
  for (const Case& c : cases) EXPECT_EQ(Exchange(c.send), c.expected) << c.name;
  // Only the three in-limit sends reach the callback, and the two refusals are counted by the
  // receiver.
  ASSERT_EQ(counts_.size(), 3u);
  EXPECT_EQ(counts_[0], 1000u);
  // Each of the 1000 one-byte arguments adds itself and a CRLF, 3 bytes each, making 3000.
  EXPECT_EQ(texts_[0].size(), 3000u);
  EXPECT_EQ(texts_[1], mebibyte);
  EXPECT_EQ(texts_[2], "next");
  EXPECT_EQ(receiver_->refusedCount(), 2);
  // The sender itself never sends past the limits.
  HandOverSender direct(guard_->SocketPath(), Quick());
  EXPECT_EQ(direct.send(std::vector<std::string>(kMaxHandOverArguments + 1, "a")), HandOverResult::kRefused);
  EXPECT_EQ(direct.send({mebibyte + "y"}), HandOverResult::kRefused);
  // An empty argument list is refused as well.
  EXPECT_EQ(direct.send({}), HandOverResult::kRefused);
}

TEST_F(HandOverTest, MalformedFramesAreRefusedAndTheReceiverGoesOn) {
  const std::string good = EncodeHandOver(1, "ok");
  std::string badLength = good;
  // Changing this byte makes the declared length disagree with the text that follows.
  badLength[8] = 9;
  std::string embeddedZero = EncodeHandOver(2, std::string("a\0b", 3));
  std::string noZero = good;
  // Overwriting the last byte removes the zero the payload must end with.
  noZero.back() = 'z';
  std::string raiseWithText = EncodeRaise() + "x";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated frame", net::EncodeFrame(good).substr(0, 9)},
      {"truncated header", net::EncodeFrame(good).substr(0, 2)},
      {"nothing", ""},
      {"random bytes", std::string("\x13\x37\xfe\xff\x00\x10garbage", 13)},
      {"unknown magic", net::EncodeFrame("XXXX" + good.substr(4))},
      {"short payload", net::EncodeFrame("LHO1")},
      {"length mismatch", net::EncodeFrame(badLength)},
      {"zero inside", net::EncodeFrame(embeddedZero)},
      {"no terminating zero", net::EncodeFrame(noZero)},
      {"no arguments", net::EncodeFrame(EncodeHandOver(0, "x"))},
      {"raise with text", net::EncodeFrame(raiseWithText)},
  };
  int refused = 0;
  for (const auto& c : cases) {
    Raw(c.bytes);
    // Every case, even an empty connection, must add exactly one refusal and deliver nothing.
    EXPECT_EQ(receiver_->refusedCount(), ++refused) << c.name;
    EXPECT_TRUE(counts_.empty()) << c.name;
  }
  // A well-formed send afterwards proves the receiver was left usable.
  EXPECT_EQ(Exchange([](HandOverSender& s) { return s.send({"still here"}); }), HandOverResult::kDelivered);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0], "still here");
}

TEST_F(HandOverTest, RaiseAndForeignPeers) {
  EXPECT_EQ(Exchange([](HandOverSender& s) { return s.sendRaise(); }), HandOverResult::kDelivered);
  EXPECT_EQ(raises_, 1);
  EXPECT_TRUE(counts_.empty());

  // The receiver now expects a uid different from this process's, so it refuses its own peer, and
  // the refusal text says so.
  receiver_->setExpectedUid(::getuid() + 1);
  EXPECT_EQ(Exchange([](HandOverSender& s) { return s.send({"x"}); }), HandOverResult::kRefused);
  EXPECT_TRUE(counts_.empty());
  EXPECT_NE(receiver_->lastRefusal().find("another user"), std::string::npos);
}

TEST_F(HandOverTest, AnInstanceStillStartingIsWaitedForPastTheIoTime) {
  // The running instance accepts only after the sender's I/O time has gone
  // by (its window is not up yet); the frame is still delivered.
  HandOverOptions options = Quick();
  options.IoTimeout = 200ms;
  HandOverResult result = HandOverResult::kNotFound;
  std::thread sender([&] { result = HandOverSender(guard_->SocketPath(), options).send({"late"}); });
  // The wait is three times the sender's 200 ms I/O timeout, so delivery shows that waiting to be
  // accepted is not cut off by that timeout.
  std::this_thread::sleep_for(600ms);
  receiver_->serveOnce(5000);
  sender.join();
  EXPECT_EQ(result, HandOverResult::kDelivered);
  ASSERT_EQ(counts_.size(), 1u);
}

TEST_F(HandOverTest, SenderTriesElevenTimesAndSendsOnce) {
  // Releasing the guard removes the listener, so every attempt finds no instance.
  guard_.reset();  // nobody listens
  std::vector<std::chrono::milliseconds> pauses;
  HandOverOptions options;
  options.Sleep = [&](std::chrono::milliseconds ms) { pauses.push_back(ms); };
  EXPECT_EQ(HandOverSender(dir_.file("run/Lumonet.sock"), options).send({"a"}), HandOverResult::kNotFound);
  // Default options give eleven attempts and ten one-second pauses between them before kNotFound.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(10, 1000ms));

  // The running instance appears during the third pause.
  InstanceGuard late("Lumonet", runtime_);
  std::unique_ptr<HandOverReceiver> receiver;
  std::thread server;
  std::string got;
  pauses.clear();
  options.Sleep = [&](std::chrono::milliseconds ms) {
    pauses.push_back(ms);
    if (pauses.size() == 3) {
      ASSERT_EQ(late.tryAcquire(), InstanceGuard::TResult::kAcquired);
      receiver = std::make_unique<HandOverReceiver>(late.Listener(),
                                                    [&](std::uint32_t, const std::string& t) { got = t; });
      // The server thread is joined after the send returns, which makes got safe to read.
      server = std::thread([&] { receiver->serveOnce(5000); });
    }
  };
  EXPECT_EQ(HandOverSender(dir_.file("run/Lumonet.sock"), options).send({"late"}), HandOverResult::kDelivered);
  server.join();
  // No pause follows the successful attempt.
  EXPECT_EQ(pauses.size(), 3u);
  EXPECT_EQ(got, "late");
}

}  // namespace
}  // namespace lumora::sys
