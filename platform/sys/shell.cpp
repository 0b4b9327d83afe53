/*
 * Opens addresses and files and starts programs, each as an argument vector handed to
 * posix_spawnp. OpenShellCommand sends text to an IShell's openUrl or openDocument depending on
 * whether UrlScheme finds a scheme. SystemShell asks ShellPolicy for a decision by scheme or by
 * whether the file is a program, and by origin. It asks the user through options_.Ask where told
 * to, then hands the target to the opener or runs it through Run, which calls options_.Spawn and
 * logs failures through options_.Log. A file: URL becomes a local path and goes back through
 * openDocument, so the program question applies to it as well. RecordingShell only writes each
 * call down as a line for tests.
 */
#include "platform/sys/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/data/text.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/sys_error.h"

// Handed to posix_spawnp, so started programs inherit this process's environment.
extern char** environ;

namespace lumora::sys {

namespace {

// The schemes that open whatever the origin.
bool IsWebOrMail(std::string_view scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

// Only the tail of text is lower-cased, so tail must already be lower case: "SETUP.EXE" matches
// ".exe".
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text::AsciiLowerCase(text.substr(text.size() - tail.size())) == tail;
}

// The local path of a file: URL ("file:///a%20b" or "file://localhost/a"),
// or "" when it names another host or is not one.
std::string FileUrlPath(std::string_view url) {
  std::string_view rest = url.substr(5);  // after "file:"
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string host = text::AsciiLowerCase(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return {};
    rest.remove_prefix(slash);
  }
  // "file:a" leaves "a", with no leading slash, so it is no local path.
  if (rest.empty() || rest[0] != '/') return {};
  // The query and fragment are no part of the path; an encoded "?" or "#"
  // is.
  return text::PercentDecoded(rest.substr(0, rest.find_first_of("?#")));
}

// Resolved against the current working folder; on error the path comes back unchanged.
// lexically_normal works on the text alone: "/home/u/../x" becomes "/home/x" without following
// links.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

// Words used in log lines and in RecordingShell's records.
const char* ShellOriginName(ShellOrigin origin) {
  switch (origin) {
    case ShellOrigin::kUserClick:
      return "click";
    case ShellOrigin::kExternalCommand:
      return "external";
    case ShellOrigin::kDataLink:
      return "link";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

IShell::~IShell() = default;

std::vector<std::string> IShell::splitCommandLine(std::string_view text) { return SplitCommandLine(text); }

// Trace: "w.exe -n \"a \"\"b\"\"\"" gives w.exe, -n, and a "b". A quote inside a word opens
// quoting without ending the word, so ab"c d"e gives the single word abc de.
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Trailing blanks end the loop without adding an empty word.
    if (i >= text.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            word.push_back('"');
            ++i;
          } else {
            quoted = false;
          }
        } else {
          word.push_back(c);
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ' ' || c == '\t') {
        break;
      } else {
        word.push_back(c);
      }
    }
    // "" on its own gives an empty word, so an empty argument can be passed.
    words.push_back(std::move(word));
  }
  return words;
}

// colon < 2 rejects a drive such as "C:\x" (colon at 1) and text starting with ":". Example:
// "Mailto:me" gives "mailto".
std::string UrlScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(text[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    // Any other character, such as the space in "a b:c", means there is no scheme.
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return text::AsciiLowerCase(text.substr(0, colon));
}

// The checks run from cheapest to costliest: stat, mode bits, name, then the first four bytes. A
// missing file or one that is not a regular file is no program, and any execute bit (owner, group
// or other) makes it one.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 0111) != 0) return true;
  for (const char* ext : {".desktop", ".exe", ".com", ".bat", ".cmd", ".msi", ".jar"})
    if (EndsWithNoCase(path, ext)) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A file that cannot be opened for reading counts as no program.
  if (fd < 0) return false;
  unsigned char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  // "#!" needs only two bytes read; the ELF test needs all four.
  if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
  // The literal is split so the hex escape ends after 7f instead of taking the hex digit E with
  // it.
  return n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
}

// Example: target "notes/a.txt" with database "/data/db/main.lum" gives "/data/db/notes/a.txt". A
// database path without "/" leaves the link as it is.
std::string ResolveFileLink(std::string_view target, std::string_view databasePath) {
  const std::string link = NormalizePathDelimiters(target);
  if (link.find(':') != std::string::npos || (!link.empty() && link[0] == '/')) return link;
  const std::string database = NormalizePathDelimiters(databasePath);
  const std::size_t slash = database.rfind('/');
  if (slash == std::string::npos) return link;
  return database.substr(0, slash + 1) + link;
}

ShellResult OpenShellCommand(IShell& shell, const std::string& text, ShellOrigin origin) {
  // Compared without regard to case, so "HIWORDS=x" is ignored too; text shorter than eight
  // characters is compared whole.
  if (text::AsciiLowerCase(text.substr(0, 8)) == "hiwords=") return ShellResult::kIgnored;
  // "C:\doc" has no scheme by UrlScheme's rule, so it goes to openDocument.
  if (!UrlScheme(text).empty()) return shell.openUrl(text, origin);
  return shell.openDocument(text, origin);
}

// Web and mail addresses are settled first, for every origin; the origin decides only for other
// schemes. A file address from a data link opens here because openDocument then asks about
// programs.
ShellPolicy::TDecision ShellPolicy::ForUrl(std::string_view scheme, ShellOrigin origin) {
  if (IsWebOrMail(scheme)) return TDecision::kOpen;
  switch (origin) {
    case ShellOrigin::kExternalCommand:
      return TDecision::kRefuse;
    case ShellOrigin::kDataLink:
      return scheme == "file" ? TDecision::kOpen : TDecision::kAsk;
    case ShellOrigin::kUserClick:
      return TDecision::kOpen;
  }
  // Reached only for an origin outside the enumerators.
  return TDecision::kRefuse;
}

ShellPolicy::TDecision ShellPolicy::ForDocument(bool isProgram, ShellOrigin origin) {
  // Refused before isProgram is looked at.
  if (origin == ShellOrigin::kExternalCommand) return TDecision::kRefuse;
  return isProgram ? TDecision::kAsk : TDecision::kOpen;
}

// Works in two steps: a forked middle child calls posix_spawnp and exits at once with 0 on
// success, and this process waits only for that middle child, never for the program itself.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workingDir) {
  if (argv.empty() || argv[0].empty()) return false;
  // Everything the child needs is made before the fork: after it only
  // posix_spawnp and _exit run there.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // const_cast only because the spawn API takes char*; the strings in argv outlive every call that
  // uses args.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // An empty mask and default handlers for every signal, so the program inherits neither our
  // blocked signals nor our handlers; SETSID puts it in a new session.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A missing folder makes posix_spawnp fail, so the middle child exits 1 and this returns false.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

  const pid_t middle = ::fork();
  if (middle == 0) {
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::_exit(rc == 0 ? 0 : 1);
  }
  // The middle child has its own copies, so the parent can destroy these straight after fork.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (middle < 0) return false;
  int status = 0;
  pid_t waited;
  do {
    // Retried when a signal interrupts the wait.
    waited = ::waitpid(middle, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // With SIGCHLD ignored by the program the child reaps itself and the
  // outcome is unknown: count it as started.
  if (waited < 0) return errno == ECHILD;
  // Exit code 0 is only reported when posix_spawnp succeeded in the middle child.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Example: PATH "/usr/bin::/bin" tries "/usr/bin/name", "./name" and "/bin/name" in that order;
// the first match wins.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return {};
  const std::string dirs = path;
  std::size_t start = 0;
  // <= also visits the empty entry after a trailing ":": "/bin:" tries "/bin/name" and then
  // "./name".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end == start ? std::string(".") : dirs.substr(start, end - start)) + "/" + name;
    struct stat st {};
    // access checks execute permission for this process, not only the mode bits.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The child's standard streams are opened by file actions. Output files are created or truncated
// with mode 0644, less the umask.
int RunProgram(const std::vector<std::string>& argv, const std::string& outPath, const std::string& errPath,
               const std::string& workingDir) {
  if (argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* out = outPath.empty() ? "/dev/null" : outPath.c_str();
  const char* err = errPath.empty() ? "/dev/null" : errPath.c_str();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // No spawn attributes, so the child keeps this process's signal mask, unlike SpawnDetached.
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // Retried on EINTR; any other wait error gives -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program killed by a signal gives -1; an exit code of 255 stays 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each unset callback is given its default, so later code calls them without checks. With the
// default Ask every question answers No, so each kAsk decision ends in kDeclined.
SystemShell::SystemShell(SystemShellOptions options) : options_(std::move(options)) {
  if (!options_.Spawn) options_.Spawn = SpawnDetached;
  if (!options_.Ask) options_.Ask = [](const std::string&) { return false; };
  if (!options_.Log) options_.Log = SysLog;
}

std::string SystemShell::ProgramQuestion(const std::string& path) {
  return "\"" + path + "\" is a program. Do you want to run it?";
}

// Logs, for example: Shell: refused to open "x" (external): reason.
ShellResult SystemShell::Refuse(const std::string& target, ShellOrigin origin, const std::string& why) {
  options_.Log(std::string("Shell: refused to open \"") + target + "\" (" + ShellOriginName(origin) + "): " + why);
  return ShellResult::kRefused;
}

// Every start of SystemShell goes through here; a false from Spawn is logged with argv[0] and
// reported as kFailed.
ShellResult SystemShell::Run(const std::vector<std::string>& argv, const std::string& workingDir) {
  if (options_.Spawn(argv, workingDir)) return ShellResult::kOpened;
  options_.Log("Shell: could not start \"" + (argv.empty() ? std::string() : argv[0]) + "\"");
  return ShellResult::kFailed;
}

// Order: scheme, policy, question, then the file branch, so a file: URL may face the address
// question and later the program question.
ShellResult SystemShell::openUrl(const std::string& url, ShellOrigin origin) {
  const std::string scheme = UrlScheme(url);
  if (scheme.empty()) return Refuse(url, origin, "not an address with a scheme");
  switch (ShellPolicy::ForUrl(scheme, origin)) {
    case ShellPolicy::TDecision::kRefuse:
      // Among the shown origins only kExternalCommand gets kRefuse from ForUrl, which is what this
      // message names.
      return Refuse(url, origin, "only http, https and mailto addresses are opened on a command from outside");
    case ShellPolicy::TDecision::kAsk:
      if (!options_.Ask("Do you want to open \"" + url + "\"?")) return ShellResult::kDeclined;
      break;
    case ShellPolicy::TDecision::kOpen:
      break;
  }
  if (scheme == "file") {
    // A local file goes through the document rules (programs are asked
    // about); a file on another host is not opened.
    const std::string path = FileUrlPath(url);
    if (path.empty()) return Refuse(url, origin, "not a local file");
    // The origin is kept, so the document rules for that same origin decide.
    return openDocument(path, origin);
  }
  // The address reaches the opener as one argument; because it starts with a scheme letter, it
  // cannot begin with "-".
  return Run({options_.Opener, url}, {});
}

ShellResult SystemShell::openDocument(const std::string& path, ShellOrigin origin) {
  // Refused before the path is examined at all.
  if (origin == ShellOrigin::kExternalCommand)
    return Refuse(path, origin, "local files and programs are not opened on a command from outside");
  if (path.empty()) return ShellResult::kFailed;
  const std::string absolute = Absolute(NormalizePathDelimiters(path));
  // A missing file is logged and never handed to the opener.
  if (::access(absolute.c_str(), F_OK) != 0) {
    options_.Log("Shell: \"" + absolute + "\" does not exist");
    return ShellResult::kFailed;
  }
  const bool program = IsProgramFile(absolute);
  if (ShellPolicy::ForDocument(program, origin) == ShellPolicy::TDecision::kAsk) {
    if (!options_.Ask(ProgramQuestion(absolute))) return ShellResult::kDeclined;
    struct stat st {};
    // After a Yes, a file with an execute bit is run directly in its own folder; a program file
    // without one, such as a .exe, a .desktop entry or a script without the bit, falls through to
    // the opener.
    if (::stat(absolute.c_str(), &st) == 0 && (st.st_mode & 0111) != 0) {
      const std::string folder = std::filesystem::path(absolute).parent_path().string();
      return Run({absolute}, folder);
    }
  }
  return Run({options_.Opener, absolute}, {});
}

// No policy applies here; only an empty command is turned away.
ShellResult SystemShell::startProgram(const std::vector<std::string>& argv, const std::string& workingDir) {
  if (argv.empty() || argv[0].empty()) {
    options_.Log("Shell: an empty command line was not started");
    return ShellResult::kFailed;
  }
  return Run(argv, workingDir);
}

namespace {
// Example: {"a", "b c"} gives "a|b c"; an empty vector gives "".
std::string JoinArguments(const std::vector<std::string>& argv) {
  std::string out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) out += '|';
    out += argv[i];
  }
  return out;
}
}  // namespace

ShellResult RecordingShell::openUrl(const std::string& url, ShellOrigin origin) {
  Calls.push_back(std::string("url ") + ShellOriginName(origin) + " " + url);
  return Result;
}

ShellResult RecordingShell::openDocument(const std::string& path, ShellOrigin origin) {
  Calls.push_back(std::string("document ") + ShellOriginName(origin) + " " + path);
  return Result;
}

ShellResult RecordingShell::startProgram(const std::vector<std::string>& argv, const std::string& workingDir) {
  // An empty workingDir leaves two spaces: "program  a|b".
  Calls.push_back("program " + workingDir + " " + JoinArguments(argv));
  return Result;
}

}  // namespace lumora::sys
