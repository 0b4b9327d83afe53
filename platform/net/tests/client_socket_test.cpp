/*
 * Tests TClientSocket against a loopback listener from the testing helpers. The tests cover a ping
 * and pong exchange, the peer's close and service-name lookup. They also cover failures that come
 * back as false or -1 with an errno in SocketErrorNumber, including sends to a reset peer that
 * must not raise SIGPIPE.
 */
#include "platform/net/client_socket.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "testing/loopback_listener.h"

namespace lumora::net {
namespace {

using lumora::testing::LoopbackListener;

TEST(ClientSocket, TalksToALoopbackPeer) {
  LoopbackListener listener;
  TClientSocket socket;
  ASSERT_TRUE(socket.Open("127.0.0.1", "", listener.port()));
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);

  // Nothing has been sent yet, so a zero wait ends in Timeout.
  EXPECT_EQ(socket.WaitReadable(0), TWaitResult::Timeout);
  EXPECT_EQ(socket.Send("ping", 4, 1000), 4);
  char got[4] = {};
  ASSERT_TRUE(lumora::testing::ReadExactly(peer, got, 4));
  EXPECT_EQ(std::string(got, 4), "ping");

  ASSERT_TRUE(lumora::testing::WriteAll(peer, "pong", 4));
  ASSERT_EQ(socket.WaitReadable(1000), TWaitResult::Ready);
  char back[8] = {};
  EXPECT_EQ(socket.Receive(back, sizeof back), 4);

  // The peer's close reads as ready, then as 0 bytes.
  ::close(peer);
  ASSERT_EQ(socket.WaitReadable(1000), TWaitResult::Ready);
  EXPECT_EQ(socket.Receive(back, sizeof back), 0);
}

TEST(ClientSocket, ServicesAreLookedUpByName) {
  // The http check runs only where the system's service database knows the name.
  if (ServicePort("http") >= 0) {
    EXPECT_EQ(ServicePort("http"), 80);
  }
  EXPECT_EQ(ServicePort("no-such-service-here"), -1);
  EXPECT_EQ(ServicePort(""), -1);
}

TEST(ClientSocket, FailuresReportThroughTheErrorSlotAndNeverThrow) {
  std::uint16_t closedPort;
  {
    LoopbackListener listener;
    closedPort = listener.port();
  }
  struct Case {
    const char* name;
    const char* host;
    const char* service;
    // A 32-bit field lets a case pass 65536, one past the largest port.
    std::int32_t port;
    int error;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", "", closedPort, ECONNREFUSED},
      {"unknown service", "127.0.0.1", "no-such-service-here", 0, EAI_SERVICE},
      {"port 0", "127.0.0.1", "", 0, EINVAL},
      {"port too large", "127.0.0.1", "", 65536, EINVAL},
      {"empty host", "", "", 12005, EINVAL},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that a value left by an earlier case cannot make a check pass.
    SetSocketErrorNumber(0);
    TClientSocket socket;
    EXPECT_FALSE(socket.Open(c.host, c.service, c.port)) << c.name;
    EXPECT_FALSE(socket.IsOpen()) << c.name;
    EXPECT_EQ(SocketErrorNumber(), c.error) << c.name;
  }

  TClientSocket closed;
  char byte = 0;
  EXPECT_EQ(closed.Send(&byte, 1, 0), -1);
  EXPECT_EQ(closed.Receive(&byte, 1), -1);
  EXPECT_EQ(closed.WaitReadable(0), TWaitResult::Failed);
  // Checks the errno left by the last call.
  EXPECT_EQ(SocketErrorNumber(), EBADF);
}

TEST(ClientSocket, SendToAResetPeerFailsWithoutASignal) {
  LoopbackListener listener;
  TClientSocket socket;
  ASSERT_TRUE(socket.Open("127.0.0.1", "", listener.port()));
  lumora::testing::CloseWithReset(listener.Accept());
  ASSERT_EQ(socket.WaitReadable(1000), TWaitResult::Ready);
  char byte = 0;
  EXPECT_EQ(socket.Receive(&byte, 1), -1);
  EXPECT_EQ(SocketErrorNumber(), ECONNRESET);
  // Writing to the dead connection gives an error, not SIGPIPE.
  std::ptrdiff_t rc = 0;
  // Up to four sends, stopping at the first -1. The test passes only if one of them fails and no
  // SIGPIPE ends the process.
  for (int i = 0; i < 4 && rc >= 0; ++i) rc = socket.Send("x", 1, 1000);
  EXPECT_EQ(rc, -1);
}

}  // namespace
}  // namespace lumora::net
