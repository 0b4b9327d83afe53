/*
 * Holds the state of one session: its settings, a default and a private directory, the passwords
 * known locally, and the open databases, each shared by reference count. The remote_ flag picks
 * the mode: remote calls go through link_ (RequireLink raises when there is none), local ones work
 * on the members here. Remote mode and compression can change only while no connection is up.
 * OpenDirectory either shares a matching entry or adds a new one, and CloseDirectory frees an
 * entry when its last reference goes. The destructor disconnects, or wipes the local passwords,
 * before it frees every database.
 */
#include "engine/storage/data_session.h"

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/storage/data_directory.h"
#include "engine/support/engine_error.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// The first server version that takes the lock protocol among the session
// parameters.
constexpr std::int64_t kLockProtocolServerVersion = 30400;

// Trimmed, "\" turned into "/", with a trailing "/"; empty stays empty.
// Directory texts are never cut: a cut path would name another directory.
std::string DirectoryText(std::string_view directory) {
  return IncludeTrailingBackslash(NormalizePathDelimiters(directory));
}

std::string_view TrimmedText(std::string_view text) {
  // Every byte up to and including space counts as blank, control bytes too; UTF-8 bytes (128 and
  // up) do not, because of the unsigned cast.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Two directory texts name the same directory: the same text, or two
// existing directories that are one (another spelling, a link).
bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // An empty text never matches a non-empty one, even though both might stand for the current
  // directory.
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  // The error_code overload reports a missing path or a failed lookup in error rather than
  // throwing, and any error means "not the same".
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

// --- Secrets ------------------------------------------------------------------

TDataSession::TSecret::~TSecret() { Wipe(); }

void TDataSession::TSecret::Assign(std::string_view text) {
  // Wiping first zeroes the tail that a longer earlier secret left behind in bytes_.
  Wipe();
  // Uses at most bytes_.size() - 1 bytes, as Utf8CutLength gives them; the rest of the text is
  // dropped.
  length_ = Utf8CutLength(text, bytes_.size() - 1);
  std::copy_n(text.data(), length_, bytes_.data());
}

void TDataSession::TSecret::Wipe() {
  // explicit_bzero is never optimised away, though the block is freed next.
  ::explicit_bzero(bytes_.data(), bytes_.size());
  length_ = 0;
}

// --- Life cycle ---------------------------------------------------------------

TDataSession::TDataSession(bool hostSession)
    : hostSession_(hostSession),
      defaultDirectory_(DirectoryText(CurrentDirectoryName())),
      privateDirectory_(TempDirectoryName()) {
  // Set only once both directories exist; if TempDirectoryName gave an empty text, the default
  // directory is used.
  settings_.PrivateDirectory = GetPrivateDirectory();
}

TDataSession::~TDataSession() {
  // A remote session's passwords are kept by the server, so only a local session wipes them here;
  // in both cases the databases are closed afterwards.
  if (remote_) {
    if (link_) link_->Disconnect();
  } else {
    RemoveAllPasswords();
  }
  CloseAllDirectories();
}

// --- Settings -----------------------------------------------------------------

void TDataSession::SettingsChanged() {
  // The server gets the parameters only when remote and logged in; local tables read settings_
  // directly.
  if (remote_ && LoggedIn()) RequireLink().SendSessionParams();
}

void TDataSession::SetProgressSteps(std::uint16_t steps) {
  // Returns early when the value is unchanged, so the server gets no message.
  if (settings_.ProgressSteps == steps) return;
  settings_.ProgressSteps = steps;
  SettingsChanged();
}

void TDataSession::SetForceBufferFlush(bool on) {
  if (settings_.ForceBufferFlush == on) return;
  settings_.ForceBufferFlush = on;
  SettingsChanged();
}

void TDataSession::SetStrictChangeDetection(bool on) {
  if (settings_.StrictChangeDetection == on) return;
  settings_.StrictChangeDetection = on;
  SettingsChanged();
}

void TDataSession::SetLockRetryCount(std::uint8_t count) {
  if (settings_.LockRetryCount == count) return;
  settings_.LockRetryCount = count;
  SettingsChanged();
}

void TDataSession::SetLockWaitTime(std::uint16_t milliseconds) {
  if (settings_.LockWaitTime == milliseconds) return;
  settings_.LockWaitTime = milliseconds;
  SettingsChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol protocol) {
  if (settings_.LockProtocol == protocol) return;
  settings_.LockProtocol = protocol;
  // Older servers have no lock protocol among the session parameters.
  if (ServerVersion() >= kLockProtocolServerVersion) SettingsChanged();
}

std::uint16_t TDataSession::GetProgressInterval() const {
  // Worked values: 0 steps gives 100, 3 gives 33, and 200 gives 100/200 = 0, which max raises to
  // 1.
  if (settings_.ProgressSteps == 0) return 100;
  return static_cast<std::uint16_t>(std::max(100 / settings_.ProgressSteps, 1));
}

void TDataSession::SetShortLockTiming(std::uint16_t attempts, std::uint32_t sleepMilliseconds) {
  // Not followed by SettingsChanged, so these two values never reach the server.
  settings_.ShortLockAttempts = attempts;
  settings_.ShortLockSleep = sleepMilliseconds;
}

// --- Directories --------------------------------------------------------------

const std::string& TDataSession::GetPrivateDirectory() const {
  // Returns a reference to a member, which stays valid only until that member changes.
  return privateDirectory_.empty() ? defaultDirectory_ : privateDirectory_;
}

void TDataSession::SetPrivateDirectory(std::string_view directory) {
  std::string text = DirectoryText(directory);
  // Compared after normalising, so a second spelling that normalises to the same text changes
  // nothing.
  if (text == privateDirectory_) return;
  privateDirectory_ = std::move(text);
  // The tables read the directory in effect from the settings.
  settings_.PrivateDirectory = GetPrivateDirectory();
}

// --- Passwords ----------------------------------------------------------------

void TDataSession::AddPassword(std::string_view password) {
  if (remote_) {
    RequireLink().AddPassword(password);
    return;
  }
  // Empty passwords and duplicates, compared after the same cut, are ignored, so at most one entry
  // matches any text.
  if (password.empty() || HasPassword(password)) return;
  passwords_.push_back(std::make_unique<TSecret>(password));
}

void TDataSession::RemovePassword(std::string_view password) {
  if (remote_) {
    RequireLink().RemovePassword(password);
    return;
  }
  // The probe is cut the same way as the entries, so a long password finds the entry that
  // AddPassword stored.
  TSecret probe(password);
  auto found = std::find_if(passwords_.begin(), passwords_.end(),
                            [&](const auto& entry) { return entry->View() == probe.View(); });
  if (found != passwords_.end()) passwords_.erase(found);
}

void TDataSession::RemoveAllPasswords() {
  if (remote_) {
    RequireLink().RemoveAllPasswords();
    return;
  }
  while (!passwords_.empty()) passwords_.pop_back();
}

bool TDataSession::HasPassword(std::string_view password) const {
  // The probe is cut the way a kept password was, so a long password
  // finds its own entry.
  TSecret probe(password);
  return std::any_of(passwords_.begin(), passwords_.end(),
                     [&](const auto& entry) { return entry->View() == probe.View(); });
}

// --- Databases ----------------------------------------------------------------

std::vector<std::unique_ptr<TDataDirectory>>::iterator TDataSession::FindDirectory(
    const TDataDirectory* database) {
  // Matches by pointer identity alone; names play no part.
  return std::find_if(directories_.begin(), directories_.end(),
                      [&](const auto& entry) { return entry.get() == database; });
}

TDataDirectory* TDataSession::ShareOrAdd(std::string_view databaseName, const std::string& directory,
                                         bool byName) {
  for (const auto& entry : directories_) {
    // Remote sharing compares trimmed database names; local sharing compares directories, so two
    // database names for one directory share a single entry.
    bool same = byName ? SameNameText(TrimmedText(entry->DatabaseName()), databaseName)
                       : SameDirectory(entry->DirectoryName(), directory);
    if (same) {
      entry->IncRef();
      return entry.get();
    }
  }
  // A new entry is counted once for its caller and placed at the end of the list.
  auto database = std::make_unique<TDataDirectory>(*this);
  database->SetDatabaseName(databaseName);
  database->SetDirectoryName(directory);
  database->IncRef();
  directories_.push_back(std::move(database));
  return directories_.back().get();
}

TDataDirectory* TDataSession::OpenDirectory(std::string_view databaseName, std::string_view directory,
                                            bool localOnly) {
  if (!remote_) {
    std::string path = DirectoryText(directory);
    // An empty directory turns into the default one, except for the memory database, which keeps
    // its empty path.
    if (path.empty() && !SameNameText(TrimmedText(databaseName), kMemoryDatabaseName)) {
      path = defaultDirectory_;
    }
    return ShareOrAdd(databaseName, path, false);
  }
  std::string_view name = TrimmedText(databaseName);
  // localOnly shares or adds by name only, with no directory and no call to the server.
  if (localOnly) return ShareOrAdd(name, std::string(), true);
  TRemoteSessionLink& link = RequireLink();
  link.CheckConnected();
  for (const auto& entry : directories_) {
    // An open database is shared by name without opening it on the server again.
    if (SameNameText(TrimmedText(entry->DatabaseName()), name)) {
      entry->IncRef();
      return entry.get();
    }
  }
  // The server opens the database before any entry exists, so if this call throws, the list stays
  // unchanged.
  std::int32_t handle = link.OpenDatabase(name);
  auto database = std::make_unique<TDataDirectory>(*this);
  database->SetDatabaseName(name);
  database->SetRemoteHandle(handle);
  database->IncRef();
  directories_.push_back(std::move(database));
  return directories_.back().get();
}

void TDataSession::CloseDirectory(TDataDirectory* database, bool localOnly) noexcept {
  auto found = FindDirectory(database);
  // Returns without change for an unknown pointer or a count that is already zero.
  if (found == directories_.end() || (*found)->RefCount() == 0) return;
  (*found)->DecRef();
  if ((*found)->RefCount() > 0) return;
  // Only the last close of a remote database that is not local-only tells the server; its errors
  // are swallowed because the method is noexcept.
  if (remote_ && !localOnly && link_) {
    try {
      link_->CloseDatabase((*found)->RemoteHandle());
    } catch (...) {
      // The server forgets the database with the session anyway.
    }
  }
  // Taken out of the list before it is freed, so that nothing it does on
  // its way out finds it there.
  std::unique_ptr<TDataDirectory> gone = std::move(*found);
  directories_.erase(found);
}

void TDataSession::CloseAllDirectories() noexcept {
  while (!directories_.empty()) {
    // Frees entries from back to front whatever their counts are, and never tells the server; each
    // entry leaves the list before it is freed.
    std::unique_ptr<TDataDirectory> gone = std::move(directories_.back());
    directories_.pop_back();
  }
}

// --- Remote -------------------------------------------------------------------

void TDataSession::SetRemote(bool on) {
  // A change made while connected is dropped without notice.
  if (!Connected()) remote_ = on;
}

void TDataSession::SetCompressionOff(bool on) {
  if (!Connected()) compressionOff_ = on;
}

bool TDataSession::Connected() const { return link_ && link_->Connected(); }

bool TDataSession::LoggedIn() const { return link_ && link_->LoggedIn(); }

std::int32_t TDataSession::SessionId() const { return link_ ? link_->SessionId() : 0; }

// Without a link the version is 0, which is below 30400, so SetLockProtocol sends nothing.
std::int64_t TDataSession::ServerVersion() const { return link_ ? link_->ServerVersion() : 0; }

void TDataSession::SetRemoteHost(std::string_view host) { remoteHost_ = ShortString(host); }

void TDataSession::SetRemoteAddress(std::string_view address) { remoteAddress_ = ShortString(address); }

void TDataSession::SetRemoteService(std::string_view service) { remoteService_ = ShortString(service); }

void TDataSession::SetRemoteUser(std::string_view user) { remoteUser_ = ShortString(user); }

std::string_view TDataSession::RemotePassword() const { return remotePassword_.View(); }

void TDataSession::SetRemotePassword(std::string_view password) { remotePassword_.Assign(password); }

void TDataSession::SetRemoteLink(std::unique_ptr<TRemoteSessionLink> link) {
  // The old link is disconnected before it is replaced and freed.
  if (link_) link_->Disconnect();
  link_ = std::move(link);
}

TRemoteSessionLink& TDataSession::RequireLink() const {
  if (!link_) RaiseEngineError(MOLVEX_REMOTECONNECT, ServerName());
  return *link_;
}

const std::string& TDataSession::ServerName() const {
  // The host wins; the address is used only when the host is empty.
  return remoteHost_.empty() ? remoteAddress_ : remoteHost_;
}

}  // namespace molvex
