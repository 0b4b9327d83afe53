/*
 * Registers the program's file types and URL scheme. RegFileExtEntries builds the ordered table of
 * registry values for a program path. regFileExt picks and checks that path, tests write access on
 * the first key, then writes the table entry by entry, stopping at the first registry exception.
 * Only after the whole table is written does it run the desktop registration, given a throwaway
 * in-memory registry. Each failure goes through Failed, which logs it and returns the result with
 * Complete still false.
 */
#include "app/core/file_type_registration.h"

#include <unistd.h>

#include <climits>

#include "platform/sys/desktop_registration.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/sys/sys_error.h"

namespace lumora::core {

namespace {

constexpr sys::RegistryRoot CR = sys::RegistryRoot::kClassesRoot;
constexpr sys::RegistryRoot CU = sys::RegistryRoot::kCurrentUser;
constexpr const char* kSuffixes = "\\Software\\Netscape\\Netscape Navigator\\Suffixes";
constexpr const char* kTrusted = "\\Software\\Netscape\\Netscape Navigator\\User Trusted External Applications\\";
constexpr const char* kViewers = "\\Software\\Netscape\\Netscape Navigator\\Viewers\\";

// Logs and hands the same result back, so each failure path ends in a single return.
RegFileExtResult Failed(RegFileExtResult result) {
  sys::SysLog("File types not registered: " + result.Error);
  return result;
}

}  // namespace

std::string RunningProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length n. On an
  // error (-1) or a zero length the result is empty.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::vector<RegFileExtEntry> RegFileExtEntries(const std::string& program) {
  // Both the program and %1 are quoted, so paths with spaces stay single arguments.
  const std::string command = "\"" + program + "\" \"%1\"";
  const std::string icon = program + ",0";
  const std::string editFlags("\x00\x00\x01\x00", 4);  // the number 0x10000
  std::vector<RegFileExtEntry> entries;
  // Adds ten entries per import type: the extension key with its class and Content Type, the class
  // with its description, EditFlags and open command, the MIME database key with its extension,
  // then the three current-user entries.
  const auto importType = [&](const std::string& ext, const std::string& cls, const std::string& description,
                              const std::string& mime) {
    entries.push_back({CR, "\\." + ext, "", cls});
    entries.push_back({CR, "\\." + ext, "Content Type", mime});
    entries.push_back({CR, "\\" + cls, "", description});
    entries.push_back({CR, "\\" + cls, "EditFlags", editFlags, true});
    entries.push_back({CR, "\\" + cls + "\\Shell\\open\\command", "", command});
    entries.push_back({CR, "\\MIME\\Database\\Content Type\\" + mime, "", ""});
    entries.push_back({CR, "\\MIME\\Database\\Content Type\\" + mime, "Extension", "." + ext});
    entries.push_back({CU, kSuffixes, mime, ext});
    entries.push_back({CU, kTrusted, program, "Yes"});
    entries.push_back({CU, kViewers, mime, program});
  };
  importType("lrf", "Lumora.LRF", "Lumora Refer File", "application/x-lumora-refer");
  importType("ltf", "Lumora.LTF", "Lumora Tag File", "application/x-lumora-tag");
  // The extension is passed with its dot, so ".LSL" gives the key "\.LSL" under the classes root.
  const auto databaseType = [&](const std::string& ext, const std::string& cls, const std::string& description) {
    entries.push_back({CR, "\\" + ext, "", cls});
    entries.push_back({CR, "\\" + cls, "", description});
    entries.push_back({CR, "\\" + cls + "\\shell\\open\\command", "", command});
    entries.push_back({CR, "\\" + cls + "\\DefaultIcon", "", icon});
  };
  databaseType(".LSL", "Lumora.LocalDB", "Lumora Local Database");
  databaseType(".LSR", "Lumora.RemoteDB", "Lumora Remote Database");
  // The local machine's App Paths entries would stand here (see the header).
  entries.push_back({CR, "\\Applications\\Lumora.exe\\shell\\open\\command", "", command});
  entries.push_back({CR, "\\lumora", "", "URL: Lumora Protocol"});
  entries.push_back({CR, "\\lumora", "URL Protocol", ""});
  entries.push_back({CR, "\\lumora\\shell\\open\\command", "", command});
  entries.push_back({CR, "\\PROTOCOLS\\Handler\\lumora", "", "lumora: Lumora Protocol"});
  return entries;
}

RegFileExtResult regFileExt(const RegFileExtOptions& options) {
  RegFileExtResult result;
  const std::string program = options.ProgramPath.empty() ? RunningProgramPath() : options.ProgramPath;
  // A path no desktop entry can hold (a control character) is refused
  // before anything is written.
  if (program.empty() || program[0] != '/' || sys::DesktopExecValue(program).empty()) {
    result.Error = "The program's own path cannot be registered.";
    return Failed(result);
  }
  const std::vector<RegFileExtEntry> entries = RegFileExtEntries(program);
  sys::RegistryStore reg = options.Registry != nullptr ? sys::RegistryStore(*options.Registry, CR)
                                                       : sys::RegistryStore(CR);
  // Probe: the first key is opened, and made if missing, before any write. If that fails, nothing
  // at all is written.
  if (!reg.OpenKey(entries.front().Key, true)) {
    result.FailedKey = entries.front().Key;
    result.Error = "No right to register the file types (" + result.FailedKey + ").";
    return Failed(result);
  }
  reg.CloseKey();

  // Entries are grouped by key, so a key is reopened only when the root or key changes. The two
  // "\.lrf" entries share one open.
  const RegFileExtEntry* open = nullptr;
  for (const RegFileExtEntry& e : entries) {
    if (open == nullptr || open->Root != e.Root || open->Key != e.Key) {
      reg.CloseKey();
      reg.SetRootKey(e.Root);
      // A key that cannot be opened leaves none open, so the write below
      // fails with the registry's own error and ends the routine.
      reg.OpenKey(e.Key, true);
      open = &e;
    }
    try {
      // Only the EditFlags entries are binary; every other value is written as a string.
      if (e.Binary) reg.WriteBinary(e.Name, e.Value);
      else reg.WriteString(e.Name, e.Value);
    } catch (const sys::ERegistryException& error) {
      result.FailedKey = e.Key;
      // The message joins the registry's error text with the root's name and the key, for example
      // "<error> (" + root name + "\.lrf)."
      result.Error = std::string(error.what()) + " (" + std::string(sys::RegistryRootName(e.Root)) + e.Key + ").";
      return Failed(result);
    }
  }
  reg.CloseKey();

  // The desktop registration writes the classes-root part of the table as
  // well; ours is written above in the table's order, so its copy goes to
  // a scratch store rather than twice into the real one.
  sys::MemoryRegistryBackend scratch;
  sys::DesktopRegistrationOptions desktop;
  desktop.ProgramPath = program;
  desktop.DataHome = options.DataHome;
  desktop.ConfigHome = options.ConfigHome;
  desktop.Run = options.Run;
  desktop.HasTool = options.HasTool;
  desktop.Registry = &scratch;
  sys::DesktopRegistration registration(std::move(desktop));
  if (!registration.Register()) {
    result.Error = registration.Error();
    return Failed(result);
  }
  // Complete is set only here, after the table and the desktop registration both succeeded.
  result.Complete = true;
  return result;
}

}  // namespace lumora::core
