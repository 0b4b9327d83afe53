/*
 * Tests the Unix-domain listener and connect in a temporary folder, then the frame functions over
 * a socketpair. The listener tests check the file's mode and removal, the peer's user id, the
 * errors of ConnectLocal and the accept time-out. The frame tests round-trip payloads with
 * WriteFrame and ReadFrame, and check the size cap, a truncated frame and silence. They also feed
 * TFrameReader the frame whole, byte by byte and in threes.
 */
#include "platform/net/local_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <thread>
#include <string>

#include "platform/net/client_socket.h"
#include "platform/net/frame_codec.h"
#include "platform/net/listen_socket.h"
#include "testing/temp_dir.h"

namespace lumora::net {
namespace local_socket_test {

using namespace std::chrono_literals;

TDeadline In(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

TEST(LocalSocket, ListenerFileIsPrivateAndPeerIsThisUser) {
  testing::TempDir dir;
  const std::string path = dir.file("a.sock");
  TLocalListener listener;
  ASSERT_TRUE(listener.Listen(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Listen's default mode leaves permission bits for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(listener.TryAccept(), -1);  // nobody waits yet
  EXPECT_EQ(SocketErrorNumber(), EAGAIN);
  const int client = ConnectLocal(path, 1000);
  ASSERT_GE(client, 0);
  const int served = listener.Accept(1000);
  ASSERT_GE(served, 0);
  // Preset to a value that PeerUserId must overwrite.
  uid_t uid = 12345;
  ASSERT_TRUE(PeerUserId(served, uid));
  EXPECT_EQ(uid, ::getuid());
  ::close(client);
  ::close(served);

  // The default Close unlinks the socket file.
  listener.Close();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);  // the file went with it
}

TEST(LocalSocket, ConnectFailuresSayWhy) {
  testing::TempDir dir;
  EXPECT_EQ(ConnectLocal(dir.file("missing.sock"), 100), -1);
  EXPECT_EQ(SocketErrorNumber(), ENOENT);

  // A socket file nobody listens on any more (its owner died).
  const std::string stale = dir.file("stale.sock");
  {
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(stale));
    // Close(false) keeps the file, so a later connect finds a socket file that nobody listens on.
    listener.Close(false);
  }
  EXPECT_EQ(ConnectLocal(stale, 100), -1);
  EXPECT_EQ(SocketErrorNumber(), ECONNREFUSED);

  // longest has 107 characters, exactly kMaxLocalSocketPath; tooLong has 108 and is refused before
  // any socket is made.
  const std::string longest = "/" + std::string(kMaxLocalSocketPath - 1, 'x');
  const std::string tooLong = longest + "x";
  TLocalListener listener;
  EXPECT_FALSE(listener.Listen(tooLong));
  EXPECT_EQ(SocketErrorNumber(), ENAMETOOLONG);
  EXPECT_EQ(ConnectLocal(tooLong, 10), -1);
  EXPECT_EQ(SocketErrorNumber(), ENAMETOOLONG);
  // At the limit the path is taken (and fails only because "/" is not ours).
  EXPECT_EQ(ConnectLocal(longest, 10), -1);
  EXPECT_EQ(SocketErrorNumber(), ENOENT);
}

TEST(LocalSocket, AcceptTimesOut) {
  testing::TempDir dir;
  TLocalListener listener;
  ASSERT_TRUE(listener.Listen(dir.file("t.sock")));
  EXPECT_EQ(listener.Accept(20), -1);
  EXPECT_EQ(SocketErrorNumber(), ETIMEDOUT);
}

// A socket pair stands in for a connection in the frame tests.
struct Pair {
  // Both ends are wrapped as connections, each closed when its TConnectionSocket is destroyed.
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = std::make_unique<TConnectionSocket>(fds[0]);
    b = std::make_unique<TConnectionSocket>(fds[1]);
  }
  std::unique_ptr<TConnectionSocket> a, b;
};

TEST(FrameCodec, FramesRoundTripAndStopAtTheirEnd) {
  Pair pair;
  const std::string big(100'000, 'q');
  // The writer runs ahead of the reader only as far as the socket buffer
  // allows, so the big frame goes last.
  for (const std::string& payload : {std::string(), std::string("x"), std::string("two\0zeros\0", 10)})
    ASSERT_TRUE(WriteFrame(*pair.a, payload, In(1s)));
  for (const std::string& payload : {std::string(), std::string("x"), std::string("two\0zeros\0", 10)}) {
    // Prefilled so that the check shows ReadFrame replaced the contents.
    std::string got = "junk";
    ASSERT_EQ(ReadFrame(*pair.b, 1000, In(1s), got), TFrameResult::Ok);
    EXPECT_EQ(got, payload);
  }
  // The 100,000-byte frame is written on another thread while this thread reads it.
  std::thread writer([&] { WriteFrame(*pair.a, big, In(5s)); });
  std::string got;
  EXPECT_EQ(ReadFrame(*pair.b, big.size(), In(5s), got), TFrameResult::Ok);
  writer.join();
  EXPECT_EQ(got, big);
}

TEST(FrameCodec, CapTruncationAndSilence) {
  {
    Pair pair;
    ASSERT_TRUE(WriteFrame(*pair.a, std::string(11, 'a'), In(1s)));
    std::string got;
    // An 11-byte payload over a cap of 10 gives TooLarge.
    EXPECT_EQ(ReadFrame(*pair.b, 10, In(1s), got), TFrameResult::TooLarge);
  }
  {
    Pair pair;
    const std::string frame = EncodeFrame("hello");
    // Sends the frame one byte short and then closes, so ReadFrame reports Closed.
    ASSERT_TRUE(pair.a->SendAll(frame.data(), frame.size() - 1, In(1s)));
    pair.a->Close();
    std::string got;
    EXPECT_EQ(ReadFrame(*pair.b, 10, In(1s), got), TFrameResult::Closed);
  }
  {
    Pair pair;
    std::string got;
    // Nothing is sent, so the read ends at its 20 ms deadline.
    EXPECT_EQ(ReadFrame(*pair.b, 10, In(20ms), got), TFrameResult::Timeout);
  }
}

TEST(FrameReader, ByteByByteAndWhole) {
  const std::string frame = EncodeFrame("payload") + "next";
  struct Case {
    const char* name;
    std::size_t chunk;
  };
  for (const Case c : {Case{"whole", frame.size()}, Case{"bytes", 1}, Case{"threes", 3}}) {
    TFrameReader reader(7);
    std::size_t at = 0;
    // Feeds chunks of the case's size until the reader stops needing more; used moves at forward.
    while (reader.State() == TFrameReader::TState::NeedMore && at < frame.size()) {
      std::size_t used = 0;
      const std::size_t n = std::min(c.chunk, frame.size() - at);
      reader.Feed(reinterpret_cast<const std::uint8_t*>(frame.data()) + at, n, used);
      at += used;
    }
    EXPECT_EQ(reader.State(), TFrameReader::TState::Complete) << c.name;
    EXPECT_EQ(reader.Payload(), "payload") << c.name;
    EXPECT_EQ(frame.substr(at), "next") << c.name;  // the rest is left alone
  }
  TFrameReader small(6);
  std::size_t used = 0;
  // A cap of 6 is below the 7-byte payload.
  EXPECT_EQ(small.Feed(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(), used),
            TFrameReader::TState::TooLarge);
}

}  // namespace local_socket_test
}  // namespace lumora::net
