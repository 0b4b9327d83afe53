/*
 * Finds and validates the database password. The sources come from the environment and, through
 * DatabaseSecretSourcesFor, from the installation's own file. ReadDatabaseSecret takes the first
 * configured source, in this order: environment value, named file, installation file.
 * ReadPasswordFile opens the file first and checks its type, mode and size on the open descriptor;
 * it then reads to the end under a byte cap and accepts a single line. Every value ends in
 * Checked, whose errors name the source but never the value.
 */
#include "app/core/database_secret.h"

#include "engine/storage/table_definition_check.h"
#include "platform/sys/install_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumora::core {

// Compilation fails if this limit and the engine's drift apart.
static_assert(kDatabasePasswordMaxBytes == molvex::kMaxPasswordBytes);

namespace {

// Closes the descriptor on every path out of the reader.
struct FileDescriptor {
  // -1 means there is nothing to close, which is the state when open fails.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Checks a password taken from source (named in the error, the value never).
std::string Checked(std::string value, const std::string& source) {
  // The source text, not the value, goes into every message below.
  if (value.empty()) throw DatabaseSecretError("The database password in " + source + " is empty.");
  if (value.size() > kDatabasePasswordMaxBytes) {
    throw DatabaseSecretError("The database password in " + source + " is longer than " +
                              std::to_string(kDatabasePasswordMaxBytes) + " bytes.");
  }
  // Example: " abc" and "abc " are refused, while "a b" is accepted.
  if (value.front() == ' ' || value.back() == ' ') {
    throw DatabaseSecretError("The database password in " + source + " begins or ends with a blank.");
  }
  for (unsigned char c : value) {
    // Bytes below 0x20 and DEL are refused; bytes from 0x80 up, such as UTF-8, pass.
    if (c < 0x20 || c == 0x7F) {
      throw DatabaseSecretError("The database password in " + source + " holds a control character.");
    }
  }
  return value;
}

std::string ReadPasswordFile(const std::string& path) {
  const std::string source = "the password file " + Quoted(path);
  FileDescriptor file;
  // O_NONBLOCK keeps the open from waiting on a FIFO before the regular-file check. O_NOCTTY keeps
  // a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor out of child
  // programs.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd < 0) {
    const int error = errno;
    throw DatabaseSecretError("The database password file " + Quoted(path) + " cannot be opened: " +
                              std::strerror(error) + ".");
  }
  // The checks run on the opened file, so a file swapped after them is not
  // the one read.
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw DatabaseSecretError("The database password file " + Quoted(path) + " is not a regular file.");
  }
  // All permission and special bits are compared. Example: 0644, 0660 and 04600 are all refused.
  const unsigned mode = status.st_mode & 07777;
  if (mode != 0600 && mode != 0640) {
    char octal[8];
    // Four octal digits and the terminator fit in the eight-byte buffer.
    std::snprintf(octal, sizeof octal, "%04o", mode);
    throw DatabaseSecretError("The database password file " + Quoted(path) + " has mode " + octal +
                              "; it must have mode 0600 or 0640 so that other users cannot read it.");
  }
  // st_size is checked first. The read loop checks again, because the file may grow after fstat.
  if (static_cast<std::size_t>(status.st_size) > kDatabasePasswordFileMaxBytes) {
    throw DatabaseSecretError("The database password file " + Quoted(path) + " is larger than " +
                              std::to_string(kDatabasePasswordFileMaxBytes) + " bytes.");
  }
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR) continue;
      const int error = errno;
      throw DatabaseSecretError("The database password file " + Quoted(path) + " cannot be read: " +
                                std::strerror(error) + ".");
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kDatabasePasswordFileMaxBytes) {
      throw DatabaseSecretError("The database password file " + Quoted(path) + " is larger than " +
                                std::to_string(kDatabasePasswordFileMaxBytes) + " bytes.");
    }
  }
  // The first line is the password; one line end after it is allowed.
  const std::size_t end = text.find('\n');
  // Example: "secret" followed by CR LF, or by two LFs, gives secret. "secret", LF, "more" is
  // refused, because something other than CR or LF follows the first LF.
  if (end != std::string::npos) {
    if (text.find_first_not_of("\r\n", end) != std::string::npos) {
      throw DatabaseSecretError("The database password file " + Quoted(path) +
                                " holds more than one line.");
    }
    text.erase(end);
    // A CR just before the LF is dropped. A CR with no LF after it stays in the text, and Checked
    // refuses it as a control character.
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return Checked(std::move(text), source);
}

}  // namespace

DatabaseSecretSources DatabaseSecretSourcesFromEnvironment() {
  DatabaseSecretSources sources;
  // A variable that is set but empty is kept as an empty value, which ReadDatabaseSecret then
  // skips.
  if (const char* value = std::getenv(kDatabasePasswordVariable)) sources.environment = value;
  if (const char* file = std::getenv(kDatabasePasswordFileVariable)) sources.file = file;
  return sources;
}

DatabaseSecretSources DatabaseSecretSourcesFor(const sys::InstallPaths& paths) {
  DatabaseSecretSources sources = DatabaseSecretSourcesFromEnvironment();
  try {
    const std::string own = paths.resolve(kInstallationPasswordFile, sys::InstallPaths::Read);
    struct stat status {};
    // lstat counts any entry, even a dangling link, as present. ReadPasswordFile then reports the
    // problem instead of the lookup falling through to "no password configured".
    if (::lstat(own.c_str(), &status) == 0) sources.installationFile = own;
  } catch (const std::exception&) {
    // No usable name: the installation has no password file of its own.
  }
  return sources;
}

std::string ReadDatabaseSecret(const DatabaseSecretSources& sources) {
  // An empty environment value falls through to the files.
  if (sources.environment && !sources.environment->empty()) {
    return Checked(*sources.environment, std::string("the environment variable ") + kDatabasePasswordVariable);
  }
  // A named file that fails raises at once; the installation file is then not tried.
  if (!sources.file.empty()) return ReadPasswordFile(sources.file);
  if (!sources.installationFile.empty()) return ReadPasswordFile(sources.installationFile);
  throw DatabaseSecretError(std::string("No database password is configured: set ") + kDatabasePasswordVariable +
                            " or name a password file (mode 0600 or 0640) in " + kDatabasePasswordFileVariable +
                            ", or keep it in the installation's file \"" + std::string(kInstallationPasswordFile) + "\".");
}

}  // namespace lumora::core
