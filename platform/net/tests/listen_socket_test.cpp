/*
 * Tests TListenSocket and TConnectionSocket over loopback. The listener tests cover accepting with
 * the peer's address and close-on-exec, a refused second listener, a bad address, and Wake from
 * another thread. The connection tests cover deadline-bound reads and sends, sends to a closed
 * peer, and a file range sent with SendFile. In builds a deadline a given time from now.
 */
#include "platform/net/listen_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/net/client_socket.h"
#include "testing/loopback_listener.h"

namespace lumora::net {
namespace listen_socket_test {

using namespace std::chrono_literals;

TDeadline In(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

TEST(ListenSocket, AcceptsWithPeerAddressAndCloseOnExec) {
  TListenSocket listener;
  // Port 0 lets the system choose, and Port reports the choice.
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  ASSERT_NE(listener.Port(), 0);
  TClientSocket client;
  ASSERT_TRUE(client.Open("127.0.0.1", "", listener.Port()));
  int fd = -1;
  std::string peer;
  ASSERT_EQ(listener.Accept(fd, peer, 2000), TListenSocket::TAcceptResult::Accepted);
  EXPECT_EQ(peer, "127.0.0.1");
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

TEST(ListenSocket, SecondListenerOnTheSamePortIsRefused) {
  TListenSocket first;
  ASSERT_TRUE(first.Listen("127.0.0.1", 0));
  TListenSocket second;
  EXPECT_FALSE(second.Listen("127.0.0.1", first.Port()));
  // SO_REUSEADDR does not let a second socket take a port already in use, so bind fails with
  // EADDRINUSE.
  EXPECT_EQ(SocketErrorNumber(), EADDRINUSE);
  EXPECT_FALSE(second.IsListening());
  // Once the first has closed, the port can be taken again at once.
  first.Close();
  // first.Port still reports the closed listener's port, since Close leaves it unchanged.
  EXPECT_TRUE(second.Listen("127.0.0.1", first.Port()));
}

TEST(ListenSocket, RefusesABadAddress) {
  TListenSocket listener;
  EXPECT_FALSE(listener.Listen("not-an-address", 0));
  int fd = -1;
  std::string peer;
  // The failed Listen left no socket, so Accept returns Failed.
  EXPECT_EQ(listener.Accept(fd, peer, 0), TListenSocket::TAcceptResult::Failed);
}

TEST(ListenSocket, WakeEndsAWaitingAcceptFromAnotherThread) {
  TListenSocket listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  int fd = -1;
  std::string peer;
  EXPECT_EQ(listener.Accept(fd, peer, 10), TListenSocket::TAcceptResult::Timeout);
  std::thread waker([&] {
    // The delay lets the main thread enter its 5,000 ms Accept before Wake is called.
    std::this_thread::sleep_for(20ms);
    listener.Wake();
  });
  EXPECT_EQ(listener.Accept(fd, peer, 5000), TListenSocket::TAcceptResult::Woken);
  waker.join();
  // The wake-up is used up.
  EXPECT_EQ(listener.Accept(fd, peer, 10), TListenSocket::TAcceptResult::Timeout);
}

TEST(ConnectionSocket, ReadsSendsAndEndsAtItsDeadline) {
  testing::LoopbackListener peerListener;
  TClientSocket client;
  ASSERT_TRUE(client.Open("127.0.0.1", "", peerListener.port()));
  TConnectionSocket connection(peerListener.Accept());
  ASSERT_GE(connection.Handle(), 0);

  char buffer[16];
  std::size_t got = 0;
  // No data has been sent yet, so the read ends at its 30 ms deadline.
  EXPECT_EQ(connection.Receive(buffer, sizeof buffer, In(30ms), got), TReadResult::Timeout);
  ASSERT_EQ(client.Send("abc", 3, 1000), 3);
  ASSERT_EQ(connection.Receive(buffer, sizeof buffer, In(2000ms), got), TReadResult::Data);
  EXPECT_EQ(std::string(buffer, got), "abc");

  EXPECT_TRUE(connection.SendAll("xyz", 3, In(1000ms)));
  // Once the write side is shut, the client reads the three bytes and then 0.
  connection.ShutdownWrite();
  char back[8] = {};
  ASSERT_EQ(client.WaitReadable(1000), TWaitResult::Ready);
  EXPECT_EQ(client.Receive(back, sizeof back), 3);
  ASSERT_EQ(client.WaitReadable(1000), TWaitResult::Ready);
  EXPECT_EQ(client.Receive(back, sizeof back), 0);  // the end of the answer

  client.Close();
  EXPECT_EQ(connection.Receive(buffer, sizeof buffer, In(1000ms), got), TReadResult::Closed);
}

TEST(ConnectionSocket, SendingToAGonePeerFailsWithoutASignal) {
  testing::LoopbackListener peerListener;
  TClientSocket client;
  ASSERT_TRUE(client.Open("127.0.0.1", "", peerListener.port()));
  TConnectionSocket connection(peerListener.Accept());
  client.Close();
  const std::string block(1 << 16, 'x');
  bool ok = true;
  // Up to 64 blocks of 65,536 bytes, stopping at the first false; a SIGPIPE would end the test
  // process.
  for (int i = 0; i < 64 && ok; ++i) ok = connection.SendAll(block.data(), block.size(), In(1000ms));
  EXPECT_FALSE(ok);
}

TEST(ConnectionSocket, SendsAFileRange) {
  char name[] = "/tmp/lumora-sendfile-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  std::string content;
  for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
  ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));

  testing::LoopbackListener peerListener;
  TClientSocket client;
  ASSERT_TRUE(client.Open("127.0.0.1", "", peerListener.port()));
  TConnectionSocket connection(peerListener.Accept());
  std::uint64_t sent = 0;
  // From offset 5, the 20,000-byte file leaves 19,995 bytes, the same range that content.substr(5)
  // holds.
  ASSERT_TRUE(connection.SendFile(file, 5, content.size() - 5, In(2000ms), sent));
  EXPECT_EQ(sent, content.size() - 5);
  std::string got;
  char chunk[4096];
  // Reads until every byte has come or a 2,000 ms wait ends without data.
  while (got.size() < content.size() - 5 && client.WaitReadable(2000) == TWaitResult::Ready) {
    const auto n = client.Receive(chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, content.substr(5));
  ::close(file);
}

}  // namespace listen_socket_test
}  // namespace lumora::net
