#pragma once
// TDataSession: the engine's session, the root under which databases
// (TDataDirectory), shared tables and cursors live.
//
// It holds the settings that govern locking, buffering and progress
// reporting (kept in a TSessionSettings that the session's tables read),
// the private directory for temporary files, the table passwords and the
// databases opened in it, each shared within the session and counted.
//
// A session is local (tables are files on disk or in the in-memory store)
// or remote (every database operation goes to a server through the
// TRemoteSessionLink the session owns; remote_session_link.h).
//
// Passwords are held in fixed blocks that are wiped when they are removed
// or the session goes; they are never logged, shown or written anywhere.
//
// Remote state: Remote and CompressionOff may change only while not
// Connected. Connected, LoggedIn, SessionId and ServerVersion are the
// link's (false and 0 without one).
//
// No critical section: a session and everything opened through it serve one
// thread at a time. Sessions of one process meet only through the file
// list and the byte-range locks of the shared files.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/remote_session_link.h"
#include "engine/storage/session_settings.h"

namespace molvex {

class TDataDirectory;

// The reserved name of the in-memory database.
inline constexpr std::string_view kMemoryDatabaseName = "Memory";

inline constexpr std::uint32_t kDefaultRemotePort = 12005;
inline constexpr std::uint32_t kDefaultRemoteTimeout = 300;  // seconds
inline constexpr std::string_view kDefaultRemoteAddress = "127.0.0.1";

class TDataSession {
 public:
  // hostSession: a session of a program that hosts the engine as a server;
  // it keeps per-database cursor and statement lists. Always false in
  // these programs. The private directory starts as the per-user
  // directory (TempDirectoryName), which raises 11013 when it is unsafe.
  explicit TDataSession(bool hostSession = false);
  // Remote: disconnects. Local: wipes the passwords. Then frees every
  // database (each rolls back a running transaction).
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  bool HostSession() const { return hostSession_; }

  // --- Settings -------------------------------------------------------------
  // What the session's tables read. Each setter does nothing when the value
  // is unchanged; a remote session that is logged in sends its parameters
  // to the server again (the lock protocol only to servers from 30400 on).
  const TSessionSettings& Settings() const { return settings_; }

  std::uint16_t ProgressSteps() const { return settings_.ProgressSteps; }
  void SetProgressSteps(std::uint16_t steps);
  bool ForceBufferFlush() const { return settings_.ForceBufferFlush; }
  void SetForceBufferFlush(bool on);
  bool StrictChangeDetection() const { return settings_.StrictChangeDetection; }
  void SetStrictChangeDetection(bool on);
  std::uint8_t LockRetryCount() const { return settings_.LockRetryCount; }
  void SetLockRetryCount(std::uint8_t count);
  std::uint16_t LockWaitTime() const { return settings_.LockWaitTime; }
  void SetLockWaitTime(std::uint16_t milliseconds);
  TLockProtocol LockProtocol() const { return settings_.LockProtocol; }
  void SetLockProtocol(TLockProtocol protocol);

  // The percentage between two progress callbacks: 100 div ProgressSteps,
  // 100 when ProgressSteps is 0, and at least 1 (more than 100 steps would
  // otherwise give 0, a callback for every unit of work).
  std::uint16_t GetProgressInterval() const;

  // The cache sizes (the session component copies its own in).
  std::uint32_t RecordBufferMemory() const { return settings_.RecordBufferMemory; }
  void SetRecordBufferMemory(std::uint32_t bytes) { settings_.RecordBufferMemory = bytes; }
  std::uint32_t MaxRecordBuffers() const { return settings_.MaxRecordBuffers; }
  void SetMaxRecordBuffers(std::uint32_t count) { settings_.MaxRecordBuffers = count; }
  std::uint32_t IndexBufferMemory() const { return settings_.IndexBufferMemory; }
  void SetIndexBufferMemory(std::uint32_t bytes) { settings_.IndexBufferMemory = bytes; }
  std::uint32_t BlobBufferMemory() const { return settings_.BlobBufferMemory; }
  void SetBlobBufferMemory(std::uint32_t bytes) { settings_.BlobBufferMemory = bytes; }
  std::uint32_t MaxBlobBuffers() const { return settings_.MaxBlobBuffers; }
  void SetMaxBlobBuffers(std::uint32_t count) { settings_.MaxBlobBuffers = count; }

  // How the lock loops of the session's tables sleep, and the attempts and
  // sleep of the short-wait loops. Tests inject both so that no wait is
  // real.
  void SetSleepFunction(TSleepFunction sleep) { settings_.Sleep = std::move(sleep); }
  void SetShortLockTiming(std::uint16_t attempts, std::uint32_t sleepMilliseconds);

  // --- Directories ----------------------------------------------------------
  // The current directory when the session was made, with a trailing "/".
  const std::string& DefaultDirectory() const { return defaultDirectory_; }
  // As set: empty, or trimmed with "/" delimiters and a trailing "/".
  const std::string& PrivateDirectory() const { return privateDirectory_; }
  // Where temporary files and tables go: PrivateDirectory, or
  // DefaultDirectory when it is empty. Settings().PrivateDirectory always
  // holds this value for the tables.
  const std::string& GetPrivateDirectory() const;
  // Empty (or blank) text empties PrivateDirectory; other text is trimmed,
  // "\" turned into "/" and a trailing "/" added.
  void SetPrivateDirectory(std::string_view directory);

  // --- Passwords ------------------------------------------------------------
  // Compared byte for byte (case counts). At most 255 bytes are kept of
  // each, cut at a character boundary, the same way for every call.
  // Remote: Add and Remove go to the server and nothing is kept here;
  // HasPassword asks the local list only.
  void AddPassword(std::string_view password);
  void RemovePassword(std::string_view password);
  void RemoveAllPasswords();
  bool HasPassword(std::string_view password) const;
  std::size_t PasswordCount() const { return passwords_.size(); }

  // --- Databases ------------------------------------------------------------
  // The database of that name and directory, shared: its RefCount is raised.
  // Local: the directory is the given one (trimmed, "/" delimiters and a
  // trailing "/"), or without one DefaultDirectory, except for "Memory"
  // (case ignored), which then has none. An open database of the same
  // directory is shared: same text, or both naming one existing directory.
  // Remote: shared by name (trimmed, case ignored); with localOnly no
  // request is sent (results of statements run on the server).
  // A local open never fails; a missing directory shows when a table in it
  // is opened.
  TDataDirectory* OpenDirectory(std::string_view databaseName, std::string_view directory,
                                bool localOnly);
  // Lowers the database's RefCount; at 0 the database is freed (it rolls a
  // running transaction back) and leaves the list. A database that is not
  // listed, or whose RefCount is already 0, is left alone. Never raises.
  void CloseDirectory(TDataDirectory* database, bool localOnly) noexcept;
  // Frees every database, whatever its RefCount.
  void CloseAllDirectories() noexcept;
  const std::vector<std::unique_ptr<TDataDirectory>>& Directories() const { return directories_; }

  // --- Remote ---------------------------------------------------------------
  bool Remote() const { return remote_; }
  void SetRemote(bool on);
  bool CompressionOff() const { return compressionOff_; }
  void SetCompressionOff(bool on);
  bool Connected() const;
  bool LoggedIn() const;
  std::int32_t SessionId() const;
  std::int64_t ServerVersion() const;

  const std::string& RemoteHost() const { return remoteHost_; }
  void SetRemoteHost(std::string_view host);
  const std::string& RemoteAddress() const { return remoteAddress_; }
  void SetRemoteAddress(std::string_view address);
  std::uint32_t RemotePort() const { return remotePort_; }
  void SetRemotePort(std::uint32_t port) { remotePort_ = port; }
  const std::string& RemoteService() const { return remoteService_; }
  void SetRemoteService(std::string_view service);
  const std::string& RemoteUser() const { return remoteUser_; }
  void SetRemoteUser(std::string_view user);
  // Kept for the login only; never logged or shown.
  std::string_view RemotePassword() const;
  void SetRemotePassword(std::string_view password);
  bool RemoteTrace() const { return remoteTrace_; }
  void SetRemoteTrace(bool on) { remoteTrace_ = on; }
  std::uint32_t RemoteTimeout() const { return remoteTimeout_; }
  void SetRemoteTimeout(std::uint32_t seconds) { remoteTimeout_ = seconds; }

  // The connection to the server; the session owns it. Replacing a link
  // disconnects the old one.
  void SetRemoteLink(std::unique_ptr<TRemoteSessionLink> link);
  TRemoteSessionLink* RemoteLink() const { return link_.get(); }
  // The link, for a request; raises 11280 with the server's name when the
  // session has none.
  TRemoteSessionLink& RequireLink() const;
  // The server's name for messages: RemoteHost, else RemoteAddress.
  const std::string& ServerName() const;

  // --- Host hooks -----------------------------------------------------------
  // Hooks of a program hosting the engine as a server. Nothing installs
  // them in these programs: each call does nothing and leaves its out
  // values as the caller set them.
  void CallHostNameHook(std::string& /*directory*/) const {}
  void CallHostResolveHook(std::string_view /*databaseName*/, std::string& /*directory*/) const {}
  void CallHostFlagHook(std::string_view /*databaseName*/, bool& /*flag*/) const {}
  void CallHostNotifyHook(void* /*object*/, std::int32_t /*code*/) const {}

 private:
  // A password in its own block, wiped when it goes.
  class TSecret {
   public:
    TSecret() = default;
    explicit TSecret(std::string_view text) { Assign(text); }
    ~TSecret();
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    void Assign(std::string_view text);
    void Wipe();
    std::string_view View() const { return {bytes_.data(), length_}; }

   private:
    std::array<char, 256> bytes_{};
    std::size_t length_ = 0;
  };

  // After a setting changed: a logged-in remote session tells the server.
  void SettingsChanged();
  std::vector<std::unique_ptr<TDataDirectory>>::iterator FindDirectory(const TDataDirectory* database);
  TDataDirectory* ShareOrAdd(std::string_view databaseName, const std::string& directory,
                             bool byName);

  bool hostSession_;
  TSessionSettings settings_;
  std::string defaultDirectory_;
  std::string privateDirectory_;
  std::vector<std::unique_ptr<TSecret>> passwords_;
  std::vector<std::unique_ptr<TDataDirectory>> directories_;

  bool remote_ = false;
  bool compressionOff_ = true;
  std::string remoteHost_;
  std::string remoteAddress_{kDefaultRemoteAddress};
  std::uint32_t remotePort_ = kDefaultRemotePort;
  std::string remoteService_;
  std::string remoteUser_;
  TSecret remotePassword_;
  bool remoteTrace_ = false;
  std::uint32_t remoteTimeout_ = kDefaultRemoteTimeout;
  std::unique_ptr<TRemoteSessionLink> link_;
};

}  // namespace molvex
