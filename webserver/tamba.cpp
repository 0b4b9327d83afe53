/*
 * Runs the server. One accept thread takes connections from the listening socket and hands each to
 * a worker pool through a queue guarded by poolLock_, starting workers up to maxThread.
 * Connections beyond that get a 503 page and are drained and closed on the accept thread. Settings
 * are immutable snapshots behind a shared pointer, replaced whole by Change under settingsLock_,
 * so each connection keeps the snapshot it started with. ConnectionOpened and ConnectionClosed
 * keep the set of live connections that Stop waits for and aborts. DupQuery and FreeQuery pair up
 * to hand out numbered dataset copies.
 */
#include "webserver/tamba.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/net/listen_socket.h"
#include "webserver/action_processor.h"
#include "webserver/builtin_answers.h"
#include "webserver/tamba_actions.h"
#include "webserver/tamba_thread.h"
#include "webserver/templates/query_clone.h"
#include "platform/data/dataset/dataset.h"

namespace lumora::web {

namespace {

using Clock = std::chrono::steady_clock;

// A refused connection's input is drained this long before it is closed,
// so that the client reads the 503 page instead of a reset.
constexpr auto kRefusedDrain = std::chrono::seconds(1);

std::string LocalHostName() {
  char name[256] = {};
  // One byte of the buffer is held back so the name stays NUL-terminated even if gethostname
  // truncates it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::chrono::milliseconds TTambaSettings::LifeLimit() const {
  if (timeoutMs > 0) return std::chrono::milliseconds(timeoutMs);
  // A positive timeoutMs takes precedence. Otherwise a timeout under 6 seconds, zero or negative
  // included, gives 100 seconds: 5 gives 100 s and 30 gives 30 s.
  return std::chrono::seconds(timeout < 6 ? 100 : timeout);
}

std::chrono::milliseconds TTambaSettings::HeaderLimit() const {
  if (headerTimeoutMs > 0) return std::chrono::milliseconds(headerTimeoutMs);
  // A positive headerTimeoutMs takes precedence, then a positive headerTimeout in seconds, then 10
  // seconds.
  return std::chrono::seconds(headerTimeout > 0 ? headerTimeout : 10);
}

TTamba::TTamba()
    : settings_(std::make_shared<TTambaSettings>()),
      serverName_(LocalHostName()),
      actions_(std::make_unique<TTambaActionItems>()),
      actionProcessor_(std::make_unique<TTambaActionProcessor>()),
      processor_(actionProcessor_.get()) {
  // The web root starts as the process's current folder.
  char cwd[4096] = {};
  if (::getcwd(cwd, sizeof cwd) != nullptr) SetServerRoot(cwd);
}

TTamba::~TTamba() { Stop(std::chrono::milliseconds(0)); }

TDataSet* TTamba::DupQuery(TDataSet* query) {
  if (query == nullptr || queryCloner_ == nullptr) return nullptr;
  int number = 0;
  {
    TWebLockGuard guard(cloneLock_);
    // The counter under cloneLock_ gives every clone a distinct name: copies of "Orders" become
    // "Orders1", "Orders2" and so on.
    number = ++cloneCounter_;
  }
  std::unique_ptr<TDataSet> clone;
  try {
    clone = queryCloner_->CloneQuery(*query, query->Name() + std::to_string(number));
    // The clone is counted only once it exists, so the FreeQuery in the failure path keeps
    // liveClones_ balanced.
    ++liveClones_;
    if (OnDupQuery) OnDupQuery(*this, *clone);
    if (query->Active()) clone->Open();
  } catch (...) {
    if (clone) FreeQuery(clone.release());
    return nullptr;
  }
  return clone.release();
}

void TTamba::FreeQuery(TDataSet* query) {
  if (query == nullptr) return;
  // Each step has its own catch, so a throwing handler or Close still lets the query be deleted
  // and the count drop.
  try {
    if (OnFreeQuery) OnFreeQuery(*this, *query);
  } catch (...) {
  }
  try {
    query->Close();
  } catch (...) {
  }
  try {
    delete query;
  } catch (...) {
  }
  --liveClones_;
}

bool TTamba::DispatchRequest(TTambaRequest& request, TTambaResponse& response) {
  return actions_->Dispatch(request, response);
}

void TTamba::Change(const std::function<void(TTambaSettings&)>& change) {
  // The copy is edited outside the lock, and only the pointer swap is locked. A reader that took
  // the old snapshot keeps it alive through its shared pointer.
  auto next = std::make_shared<TTambaSettings>(*settings_);
  change(*next);
  TWebLockGuard guard(settingsLock_);
  settings_ = std::move(next);
}

void TTamba::UpdateSettings(const std::function<void(TTambaSettings&)>& change) { Change(change); }

void TTamba::SetDefaultFile(std::string value) {
  Change([&](TTambaSettings& s) { s.defaultFile = std::move(value); });
}
void TTamba::SetDirectoryListing(bool value) {
  Change([&](TTambaSettings& s) { s.directoryListing = value; });
}
void TTamba::SetDirectoryMask(std::string value) {
  Change([&](TTambaSettings& s) { s.directoryMask = std::move(value); });
}
void TTamba::SetMaxThread(int value) {
  Change([&](TTambaSettings& s) { s.maxThread = std::max(1, value); });
}
void TTamba::SetTimeout(int seconds) {
  Change([&](TTambaSettings& s) { s.timeout = seconds; });
}
void TTamba::SetServerRoot(std::string value) {
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  if (!value.empty() && value.back() != '/') value += '/';
  Change([&](TTambaSettings& s) { s.serverRoot = std::move(value); });
}

void TTamba::SetServerPort(int value) {
  if (value == settings_->serverPort) return;
  Change([&](TTambaSettings& s) { s.serverPort = value; });
  // While the server is active, listening moves to the new port at once. If that fails, the new
  // port stays in the settings and the server is left not listening.
  if (!Active()) return;
  StopListening();
  if (!StartListening(value)) {
    throw ETambaError("Unable to activate listening on port [" + std::to_string(value) + "]");
  }
}

bool TTamba::Active() const { return active_.load(); }

void TTamba::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    if (!StartListening(settings_->serverPort)) {
      throw ETambaError("Unable to activate listening on port [" + std::to_string(settings_->serverPort) + "]");
    }
  } else {
    StopListening();
  }
}

std::string TTamba::ActivateWithFallback() {
  const int port = settings_->serverPort;
  try {
    SetActive(true);
    return {};
  } catch (const ETambaError&) {
  }
  // Port 80 falls back to 8001, and any other port falls back to the next one: 8080 gives 8081.
  const int fallback = port == 80 ? 8001 : port + 1;
  SetServerPort(fallback);
  SetActive(true);  // raises when the fallback port is taken too
  return "Port  " + std::to_string(port) + "  is not available, Lumonet server will use port  " +
         std::to_string(fallback) + "  instead.";
}

bool TTamba::StartListening(int port) {
  if (port < 0 || port > 65535) return false;
  auto listener = std::make_unique<net::TListenSocket>();
  if (!listener->Listen(settings_->bindAddress, static_cast<std::uint16_t>(port))) return false;
  listener_ = std::move(listener);
  // Port 0 asks the system for a port: the one it gave becomes ServerPort.
  if (port == 0) Change([&](TTambaSettings& s) { s.serverPort = listener_->Port(); });
  {
    TWebLockGuard guard(poolLock_);
    poolStop_ = false;
  }
  acceptStop_ = false;
  active_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TTamba::StopListening() {
  active_ = false;
  if (acceptThread_.joinable()) {
    acceptStop_ = true;
    // Wake unblocks a waiting Accept so the join cannot hang. The listener is closed only after
    // the join, since the accept thread reads listener_.
    listener_->Wake();
    acceptThread_.join();
  }
  if (listener_) listener_->Close();
  listener_.reset();
}

void TTamba::AcceptLoop() {
  while (!acceptStop_.load()) {
    int fd = -1;
    std::string peer;
    // While refused connections drain, the wait is short so they are
    // closed on time.
    const auto result = listener_->Accept(fd, peer, refused_.empty() ? -1 : 50);
    if (result == net::TListenSocket::TAcceptResult::Accepted) {
      Dispatch(fd, std::move(peer), Clock::now());
    } else if (result == net::TListenSocket::TAcceptResult::Failed) {
      // Out of descriptors, say: wait a little instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // refused_ is used only on this thread (Refuse runs from Dispatch, which runs from here), so
    // it needs no lock.
    ServiceRefused(false);
  }
  ServiceRefused(true);
}

void TTamba::Dispatch(int fd, std::string peer, Clock::time_point accepted) {
  std::shared_ptr<const TTambaSettings> settings;
  {
    TWebLockGuard guard(settingsLock_);
    settings = settings_;
  }
  {
    TWebLockGuard guard(poolLock_);
    // More idle or starting workers than queued connections means one of them will take this
    // connection. Example: 2 idle, 0 starting and 1 queued gives 2 > 1, so it is queued without a
    // new thread.
    if (idle_ + starting_ > static_cast<int>(handoff_.size())) {
      handoff_.push_back({fd, std::move(peer), accepted});
      poolWake_.notify_one();
      return;
    }
    if (workers_ < settings->maxThread) {
      // The connection is queued before the thread starts so the new worker finds it. starting_
      // counts that worker until it reaches WorkerLoop.
      handoff_.push_back({fd, std::move(peer), accepted});
      try {
        workerThreads_.emplace_back([this] { WorkerLoop(); });
        ++workers_;
        ++starting_;
        return;
      } catch (const std::system_error&) {
        // No thread to be had (a process limit): refused like a full pool.
        handoff_.pop_back();
      }
    }
  }
  Refuse(fd, *settings);
}

void TTamba::Refuse(int fd, const TTambaSettings& s) {
  // With legacyErrorStatus the status line says 200, while the body is still the 503 page.
  const std::string page =
      StatusHead(s.legacyErrorStatus ? 200 : 503, serverName_, std::time(nullptr)) + "\r\n" + ErrorPageBody(503, s.footerAddress);
  // The page fits the new socket's send buffer: one send that never waits.
  [[maybe_unused]] const ssize_t n = ::send(fd, page.data(), page.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  // The descriptor is kept until its deadline so that ServiceRefused can read away what the client
  // still sends.
  refused_.push_back({fd, Clock::now() + kRefusedDrain});
}

void TTamba::ServiceRefused(bool closeAll) {
  const auto now = Clock::now();
  char scratch[4096];
  for (auto it = refused_.begin(); it != refused_.end();) {
    // A connection is closed when closeAll is set, its deadline has passed, the client has closed
    // (recv gives 0), or recv fails other than by would-block or interrupt. Otherwise everything
    // readable is discarded, and the connection waits for the next call.
    bool done = closeAll || now >= it->until;
    while (!done) {
      const ssize_t n = ::recv(it->fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) continue;
      done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      break;
    }
    if (done) {
      ::close(it->fd);
      it = refused_.erase(it);
    } else {
      ++it;
    }
  }
}

void TTamba::WorkerLoop() {
  std::unique_lock<TWebLock> lock(poolLock_);
  // The worker now counts as idle rather than starting, which is what the queuing test in Dispatch
  // relies on.
  --starting_;
  ++idle_;
  for (;;) {
    poolWake_.wait(lock, [this]() LUMORA_NO_THREAD_SAFETY_ANALYSIS { return poolStop_ || !handoff_.empty(); });
    // The worker exits only when the queue is empty, so queued connections are served first.
    if (handoff_.empty()) break;  // stopping, nothing left to serve
    TPending pending = std::move(handoff_.front());
    handoff_.erase(handoff_.begin());
    --idle_;
    std::shared_ptr<const TTambaSettings> settings;
    {
      TWebLockGuard guard(settingsLock_);
      // The snapshot is taken per connection, so a settings change applies from the next
      // connection on.
      settings = settings_;
    }
    // poolLock_ is released while the connection is served, so Dispatch and the other workers are
    // not held up.
    lock.unlock();
    {
      TTambaThread connection(*this, pending.fd, std::move(pending.peer), std::move(settings), pending.accepted);
      connection.Run();
    }
    lock.lock();
    ++idle_;
  }
  --idle_;
  --workers_;
}

void TTamba::ConnectionOpened(TTambaThread* thread) {
  TWebLockGuard guard(connectionLock_);
  ++openConnections_;
  live_.insert(thread);
}

void TTamba::ConnectionClosed(TTambaThread* thread) {
  TWebLockGuard guard(connectionLock_);
  --openConnections_;
  live_.erase(thread);
  connectionsDone_.notify_all();
}

int TTamba::OpenConnections() const {
  TWebLockGuard guard(connectionLock_);
  return openConnections_;
}

int TTamba::WorkerThreads() const {
  TWebLockGuard guard(poolLock_);
  return workers_;
}

void TTamba::Stop(std::chrono::milliseconds grace) {
  // Requests already accepted are answered as usual during the grace, not
  // with the page of an inactive server.
  stopping_ = true;
  StopListening();
  {
    std::unique_lock<TWebLock> lock(connectionLock_);
    connectionsDone_.wait_for(lock, grace, [this]() LUMORA_NO_THREAD_SAFETY_ANALYSIS {
      return openConnections_ == 0;
    });
    // Aborting under connectionLock_ keeps ConnectionClosed from removing any thread from live_
    // during the loop.
    for (TTambaThread* thread : live_) thread->Abort();
  }
  std::vector<std::thread> threads;
  {
    TWebLockGuard guard(poolLock_);
    poolStop_ = true;
    // The threads are joined after poolLock_ is released, since each exiting worker needs that
    // lock.
    threads.swap(workerThreads_);
    // Connections handed over but not yet taken are closed unanswered.
    for (const TPending& pending : handoff_) ::close(pending.fd);
    handoff_.clear();
  }
  poolWake_.notify_all();
  for (std::thread& t : threads) t.join();
  stopping_ = false;
}

}  // namespace lumora::web
