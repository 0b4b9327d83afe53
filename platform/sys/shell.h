#pragma once
// Opening addresses and files and starting programs, in place of the
// platform's shell execution: IShell, its policy by origin, our rules for
// splitting a configured command line, and the system's implementation
// over xdg-open.
//
// No shell string, ever: every start is an argument vector handed to
// posix_spawnp, never to /bin/sh. A path given to the opener is made
// absolute, so it can never begin with "-" and be read as an option; an
// address must carry a scheme.
//
// Policy (ShellPolicy), by where the request came from:
//
//   origin            http/https/mailto  other scheme  file or file:    a program file
//   kUserClick        open               open          open             ask, then run
//   kDataLink         open               ask           open             ask, then run
//   kExternalCommand  open               refuse        refuse           refuse
//
// kUserClick: the user clicked a link or command in our own window;
// kDataLink: a "Web" or "File" link stored in a record; kExternalCommand:
// a lumora: URL or a hand-over from another process. A lumora:// link on a
// web page must never start a program on the user's machine, so commands
// from outside open web and mail addresses only; a refusal is logged and
// never opened. A program file is one with an execute bit, an ELF binary,
// a script starting with "#!", a .desktop entry or a Windows program name.
//
// Shell failures are silent towards the user (the callers do not test
// them): the system shell logs them, the recording fake records them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {

enum class ShellOrigin { kUserClick, kExternalCommand, kDataLink };
enum class ShellResult {
  kOpened,    // handed to the opener or started
  kRefused,   // the policy refused it (logged)
  kDeclined,  // the user answered No to the question
  kIgnored,   // nothing to do ("hiwords=" reaching the shell)
  kFailed,    // the opener or program could not be started (logged)
};
const char* ShellOriginName(ShellOrigin origin);

class IShell {
 public:
  virtual ~IShell();
  virtual ShellResult openUrl(const std::string& url, ShellOrigin origin) = 0;
  virtual ShellResult openDocument(const std::string& path, ShellOrigin origin) = 0;
  // Starts a program with its arguments in workingDir (empty: ours). For
  // commands the user configured and our own programs; no policy applies.
  virtual ShellResult startProgram(const std::vector<std::string>& argv, const std::string& workingDir) = 0;
  // A configured command line ("default word processor") in words, for
  // startProgram: SplitCommandLine below.
  static std::vector<std::string> splitCommandLine(std::string_view text);
};

// A configured command line in words: blanks (spaces and tabs) separate,
// double quotes group, and a doubled quote inside quotes is one quote
// character. An unterminated quote runs to the end.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The lower-case scheme of an address ("https"), or "" when text is no
// address: a scheme is a letter followed by letters, digits, "+", "-" or
// ".", then ":"; a single letter is a drive ("C:\..."), not a scheme.
std::string UrlScheme(std::string_view text);

// Whether the file at path is a program by the rule above.
bool IsProgramFile(const std::string& path);

// The target of a "File" link: a target with ":" (a drive or an address)
// or an absolute path stays as it is; any other is relative to the folder
// of the database file databasePath. "\" becomes "/".
std::string ResolveFileLink(std::string_view target, std::string_view databasePath);

// The last rule of the command interface: text that is no command goes to
// the shell: "hiwords=..." does nothing, an address opens as one, anything
// else as a document, each under origin's policy.
ShellResult OpenShellCommand(IShell& shell, const std::string& text, ShellOrigin origin);

class ShellPolicy {
 public:
  enum class TDecision { kOpen, kAsk, kRefuse };
  static TDecision ForUrl(std::string_view scheme, ShellOrigin origin);
  static TDecision ForDocument(bool isProgram, ShellOrigin origin);
};

using SpawnFunction = std::function<bool(const std::vector<std::string>& argv, const std::string& workingDir)>;
// Asks a Yes/No question; true for Yes.
using QuestionFunction = std::function<bool(const std::string& question)>;
using ShellLogFunction = std::function<void(const std::string& line)>;

// Starts argv[0] (looked up in PATH) with argv, detached in its own
// session with default signal handling, in workingDir when not empty. An
// intermediate child starts it and leaves at once, so the program is
// reaped by the system and never stays a zombie of ours, and the
// process-wide SIGCHLD handling is not touched. False when it could not
// be started (no such program, a working folder that is missing).
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workingDir);

// The path of the program name on PATH (a regular, executable file), else
// empty. A name holding "/" is never looked up.
std::string FindProgram(const std::string& name);

// Runs argv[0] (looked up on PATH) with argv and waits for it: standard
// input from /dev/null, standard output written to outPath and error
// output to errPath (empty: discarded), in workingDir when not empty. The
// exit code, or -1 when it could not be started or did not exit normally.
// Never a shell: the arguments reach the program as they are.
int RunProgram(const std::vector<std::string>& argv, const std::string& outPath,
               const std::string& errPath = {}, const std::string& workingDir = {});

struct SystemShellOptions {
  SpawnFunction Spawn;         // default SpawnDetached
  QuestionFunction Ask;        // default: every question answers No
  ShellLogFunction Log;        // default SysLog
  std::string Opener = "xdg-open";
};

class SystemShell : public IShell {
 public:
  explicit SystemShell(SystemShellOptions options = {});
  ShellResult openUrl(const std::string& url, ShellOrigin origin) override;
  ShellResult openDocument(const std::string& path, ShellOrigin origin) override;
  ShellResult startProgram(const std::vector<std::string>& argv, const std::string& workingDir) override;

  // The question asked before a program file is run.
  static std::string ProgramQuestion(const std::string& path);

 private:
  ShellResult Refuse(const std::string& target, ShellOrigin origin, const std::string& why);
  ShellResult Run(const std::vector<std::string>& argv, const std::string& workingDir);

  SystemShellOptions options_;
};

// A shell for tests: records every call as a line and answers Result.
//   "url <origin> <url>", "document <origin> <path>",
//   "program <workingDir> <argv joined by '|'>"
// where origin is ShellOriginName's word.
class RecordingShell : public IShell {
 public:
  ShellResult openUrl(const std::string& url, ShellOrigin origin) override;
  ShellResult openDocument(const std::string& path, ShellOrigin origin) override;
  ShellResult startProgram(const std::vector<std::string>& argv, const std::string& workingDir) override;

  std::vector<std::string> Calls;
  ShellResult Result = ShellResult::kOpened;
};

}  // namespace lumora::sys
