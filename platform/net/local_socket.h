#pragma once
// Unix-domain stream sockets between processes of the same user: a
// listener on a socket file and the client's connect with a time-out. The
// accepted and connected descriptors are plain stream sockets; wrap them in
// TConnectionSocket (listen_socket.h) for reads and writes that end at a
// deadline, and frame what they carry with frame_codec.h.
//
// A local socket is a door into the program, so the listener's file gets
// mode 0600 and the side that serves checks the peer's user id
// (PeerUserId): a process of another user is dropped. The folder the file
// lives in is the caller's to make private (InstanceGuard does).
//
// Like the TCP layer nothing here raises; failures come back as results
// with the errno in the per-thread SocketErrorNumber slot. Every descriptor
// is close-on-exec, so a program we start never inherits one.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lumora::net {

// The longest path a Unix-domain socket address holds (sun_path less its
// terminating zero).
inline constexpr std::size_t kMaxLocalSocketPath = 107;

class TLocalListener {
 public:
  TLocalListener() = default;
  ~TLocalListener();
  TLocalListener(const TLocalListener&) = delete;
  TLocalListener& operator=(const TLocalListener&) = delete;

  // Binds path, gives the socket file mode, and listens. The path must not
  // exist (a stale file is the caller's to remove, under its own lock).
  // The listening descriptor does not block. False on failure (a path
  // longer than kMaxLocalSocketPath gives ENAMETOOLONG).
  bool Listen(const std::string& path, mode_t mode = 0600, int backlog = 16);
  bool IsListening() const { return fd_ >= 0; }
  // The listening descriptor, for poll or an event loop's notifier.
  int Handle() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Takes one waiting connection without blocking: its descriptor
  // (close-on-exec), or -1 when none waits (SocketErrorNumber EAGAIN) or
  // on an error.
  int TryAccept();
  // Waits up to timeoutMs (-1: no limit) for a connection and takes it;
  // -1 on time-out (ETIMEDOUT) or an error.
  int Accept(int timeoutMs);
  // Stops listening; removes the socket file when unlinkPath is set.
  void Close(bool unlinkPath = true);

 private:
  int fd_ = -1;
  std::string path_;
};

// Connects to the listener at path within timeoutMs. A connected
// descriptor (close-on-exec) or -1: ENOENT when there is no socket file,
// ECONNREFUSED when nobody listens on it, ETIMEDOUT when its queue stayed
// full, ENAMETOOLONG for a path that does not fit.
int ConnectLocal(const std::string& path, int timeoutMs);

// The user id of the process at the other end of a connected local socket,
// as the kernel recorded it at connect time (SO_PEERCRED); false when it
// cannot be learnt.
bool PeerUserId(int fd, uid_t& uid);

}  // namespace lumora::net
