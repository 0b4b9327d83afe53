#pragma once
// TTamba: the HTTP/1.0 server of the web server program.
//
// One accept thread takes connections from the listening socket and hands
// each to a worker of a pool of at most MaxThread threads, made on demand
// and kept for later connections; a worker serves its connection from
// accept to close (TTambaThread): it reads one request, runs the events and
// the processor seam, writes the answer and closes. There is no queue: when
// every worker is busy and the pool is full, the accept thread answers the
// 503 page itself and closes.
//
// Lock order: the pool lock and the connection lock are leaves; neither is
// held while the other is taken, and no event or processor runs under
// either. The settings are copied into each connection at accept (a shared,
// never changed snapshot), so a setter never races a request.
//
// Events and the processor are set before the server is activated and are
// not changed while it runs; they run on the connection threads, many at
// once.

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/sys/format_settings.h"
#include "webserver/request_parser.h"
#include "webserver/web_lock.h"

namespace lumora {
class TDataSet;
}
namespace lumora::net {
class TListenSocket;
}

namespace lumora::web {

class IQueryCloner;
class ITambaProcessor;
class TTambaActionItems;
class TTambaRequest;
class TTambaResponse;
class TTambaThread;

// Raised by Active, ServerPort and ActivateWithFallback when listening
// cannot be started or stopped.
class ETambaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every setting a connection copies at accept.
struct TTambaSettings {
  std::string defaultFile = "index.htm";
  bool directoryListing = true;
  std::string directoryMask = "*.*";
  int maxThread = 100;
  int serverPort = 80;
  std::string serverRoot;  // with a trailing "/" when not empty
  int timeout = 100;  // seconds; below 6 the life limit is 100 s
  std::string bindAddress = "0.0.0.0";
  std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
  int headerTimeout = 10;  // seconds for the request line and headers
  // Millisecond overrides of timeout and headerTimeout (0: not set), so
  // that tests of the deadlines run in milliseconds.
  int timeoutMs = 0;
  int headerTimeoutMs = 0;
  bool legacyErrorStatus = false;  // error pages with "200 OK" as of old
  std::string footerAddress;  // the maker's address in page footers
  // The date and time forms of the listing and of pages (en_US unless the
  // program sets the user's).
  sys::FormatSettings formatSettings;
  std::vector<std::string> staticExtensions = {"htm", "html", "gif", "jpg", "jpeg",
                                               "png", "css",  "js",  "txt", "ico"};

  std::chrono::milliseconds LifeLimit() const;
  std::chrono::milliseconds HeaderLimit() const;
};

class TTamba {
 public:
  TTamba();
  ~TTamba();  // Stop with no grace
  TTamba(const TTamba&) = delete;
  TTamba& operator=(const TTamba&) = delete;

  // Listening on or off. Turning on listens on BindAddress and ServerPort;
  // a failure raises "Unable to activate listening on port [N]". Turning
  // off stops accepting; connections already accepted finish (answered
  // with the 503 page when they reach the built-in answers).
  bool Active() const;
  void SetActive(bool value);
  // Turns listening on; when the port is taken, tries once more on the
  // fallback port (80 -> 8001, N -> N + 1) and returns the message that
  // says so ("Port  N  is not available, Lumonet server will use port  M
  // instead."), else an empty text. Raises when the fallback fails too.
  std::string ActivateWithFallback();
  // Stops listening, lets open connections finish within grace, then shuts
  // the rest and joins every thread. The server can be activated again.
  void Stop(std::chrono::milliseconds grace);

  // Properties. A setter takes effect for connections accepted after it.
  std::string DefaultFile() const { return settings_->defaultFile; }
  void SetDefaultFile(std::string value);
  bool DirectoryListing() const { return settings_->directoryListing; }
  void SetDirectoryListing(bool value);
  std::string DirectoryMask() const { return settings_->directoryMask; }
  void SetDirectoryMask(std::string value);
  int MaxThread() const { return settings_->maxThread; }
  void SetMaxThread(int value);  // at least 1
  int ServerPort() const { return settings_->serverPort; }
  // Stores a different port; an active server listens on it at once
  // (failure: the activation error with the new port, and the server is
  // left inactive).
  void SetServerPort(int value);
  std::string ServerRoot() const { return settings_->serverRoot; }
  void SetServerRoot(std::string value);  // "/" appended when missing
  int Timeout() const { return settings_->timeout; }
  void SetTimeout(int seconds);

  // A snapshot of every setting.
  TTambaSettings Settings() const { return *settings_; }
  // Changes any other setting (bind address, limits, overrides, allow-list).
  void UpdateSettings(const std::function<void(TTambaSettings&)>& change);

  // The processor seam: the server's own action dispatch unless another
  // processor is put in its place (not owned; nullptr: built-in answers
  // only).
  void SetProcessor(ITambaProcessor* processor) { processor_ = processor; }
  ITambaProcessor* Processor() const { return processor_; }

  // The action items, set up before the server is activated.
  TTambaActionItems& Actions() { return *actions_; }
  // Runs the action dispatch; whether an action handled the request.
  bool DispatchRequest(TTambaRequest& request, TTambaResponse& response);

  // Query clones: every request runs its queries on clones of the data
  // module's, made here and freed with FreeQuery by the request that made
  // them. DupQuery counts the clone under the clone lock, asks the query
  // cloner (not owned; set before the server runs) for an unopened copy
  // named by the source's name and the counter, fires OnDupQuery and opens
  // the copy when the source is open; none when a step fails. FreeQuery
  // fires OnFreeQuery, closes and frees the clone, ignoring errors.
  void SetQueryCloner(IQueryCloner* cloner) { queryCloner_ = cloner; }
  IQueryCloner* QueryCloner() const { return queryCloner_; }
  TDataSet* DupQuery(TDataSet* query);
  void FreeQuery(TDataSet* query);
  std::function<void(TTamba& sender, TDataSet& query)> OnDupQuery;
  std::function<void(TTamba& sender, TDataSet& query)> OnFreeQuery;
  // Clones made and not yet freed.
  int LiveQueryClones() const { return liveClones_.load(); }

  // The program's main loop, when it has one: runs a function there and
  // returns when it has run. TTambaRequest::Synchronize goes through it;
  // without it, functions run on the connection's thread.
  std::function<void(const std::function<void()>& fn)> RunOnMainLoop;

  // Events. The four progress events get the open-connection count first.
  std::function<void(int open, const std::string& remoteAddress, const std::string& path)> OnRequest;
  std::function<void(int open, std::uint64_t receivedBytes)> OnRequestDone;
  std::function<void(int open, std::string_view bytes)> OnResponse;
  std::function<void(int open, std::uint64_t sentBytes)> OnResponseDone;
  std::function<void(TTamba& sender, TTambaThread& thread)> OnBeforeProcess;
  std::function<void(TTamba& sender, TTambaThread& thread)> OnAfterProcess;
  std::function<void(TTamba& sender, const std::string& extension, std::string& mimeType)> OnGetMimeType;

  int OpenConnections() const;
  int WorkerThreads() const;  // workers made so far and still alive
  // Whether accepted requests get their answers: while active, and during
  // the grace of Stop.
  bool Serving() const { return active_.load() || stopping_.load(); }
  // The local host name sent as "Server".
  const std::string& ServerName() const { return serverName_; }

 private:
  friend class TTambaThread;
  struct TPending {
    int fd;
    std::string peer;
    std::chrono::steady_clock::time_point accepted;
  };

  void Change(const std::function<void(TTambaSettings&)>& change);
  bool StartListening(int port);
  void StopListening();
  void AcceptLoop();
  void Dispatch(int fd, std::string peer, std::chrono::steady_clock::time_point accepted);
  void Refuse(int fd, const TTambaSettings& settings);
  void ServiceRefused(bool closeAll);
  void WorkerLoop();
  void ConnectionOpened(TTambaThread* thread);
  void ConnectionClosed(TTambaThread* thread);

  std::shared_ptr<const TTambaSettings> settings_;  // replaced whole by setters
  mutable TWebLock settingsLock_;  // guards the pointer swap against readers at accept
  std::string serverName_;
  std::unique_ptr<TTambaActionItems> actions_;
  std::unique_ptr<ITambaProcessor> actionProcessor_;
  ITambaProcessor* processor_ = nullptr;
  IQueryCloner* queryCloner_ = nullptr;
  // The clone counter (names clones) under its own leaf lock.
  TWebLock cloneLock_;
  int cloneCounter_ LUMORA_GUARDED_BY(cloneLock_) = 0;
  std::atomic<int> liveClones_{0};

  // Listening (changed only by the owner's thread; read by the accept thread).
  std::unique_ptr<net::TListenSocket> listener_;
  std::thread acceptThread_;
  std::atomic<bool> active_{false};
  std::atomic<bool> acceptStop_{false};
  std::atomic<bool> stopping_{false};  // within Stop: accepted requests are still served
  // Refused connections draining after the 503 page (accept thread only).
  struct TRefused {
    int fd;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<TRefused> refused_;

  // The worker pool.
  mutable TWebLock poolLock_;
  std::condition_variable_any poolWake_;
  std::vector<TPending> handoff_ LUMORA_GUARDED_BY(poolLock_);
  int idle_ LUMORA_GUARDED_BY(poolLock_) = 0;
  int starting_ LUMORA_GUARDED_BY(poolLock_) = 0;
  int workers_ LUMORA_GUARDED_BY(poolLock_) = 0;
  bool poolStop_ LUMORA_GUARDED_BY(poolLock_) = false;
  std::vector<std::thread> workerThreads_ LUMORA_GUARDED_BY(poolLock_);

  // Open connections.
  mutable TWebLock connectionLock_;
  std::condition_variable_any connectionsDone_;
  int openConnections_ LUMORA_GUARDED_BY(connectionLock_) = 0;
  std::unordered_set<TTambaThread*> live_ LUMORA_GUARDED_BY(connectionLock_);
};

}  // namespace lumora::web
