#pragma once
// Registering the desktop program as the opener of its files and of the
// lumora: URL scheme, the desktop's way (freedesktop.org), and the same in
// the registry store so that the program's registration table is kept:
//
//   $XDG_DATA_HOME/applications/lumora.desktop   the desktop entry: Exec is
//       the program's absolute path, quoted by the desktop-entry rules, and
//       %u; MimeType lists every type below and the scheme
//   $XDG_DATA_HOME/mime/packages/lumora.xml      the MIME package, one type
//       per extension (kRegisteredFileTypes)
//   $XDG_CONFIG_HOME/mimeapps.list               "[Default Applications]"
//       lines making lumora.desktop the default for those types and for
//       x-scheme-handler/lumora; our lines are added or replaced, every
//       other line stays as it was
//
// then update-mime-database and update-desktop-database when they are on
// the PATH (argument vectors; their failures are ignored), and last the
// classes-root entries of the file types and the URL scheme in the
// registry store. The local machine hive is read-only here, so its two
// entries (the program's App Paths) are not written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/shell.h"

namespace lumora::sys {

class RegistryBackend;

struct RegisteredFileType {
  const char* Extension;  // ".lsl"
  const char* MimeType;
  const char* Description;
};
inline constexpr std::size_t kRegisteredFileTypeCount = 8;
extern const RegisteredFileType kRegisteredFileTypes[kRegisteredFileTypeCount];

inline constexpr const char* kDesktopEntryName = "lumora.desktop";
inline constexpr const char* kSchemeMimeType = "x-scheme-handler/lumora";

struct DesktopRegistrationOptions {
  std::string ProgramPath;  // absolute path of the desktop program
  std::string DataHome;     // empty: $XDG_DATA_HOME, else ~/.local/share
  std::string ConfigHome;   // empty: $XDG_CONFIG_HOME, else ~/.config
  SpawnFunction Run;        // for the update tools; default SpawnDetached
  // Whether a tool is on the PATH; default: a search of PATH.
  std::function<bool(const std::string& tool)> HasTool;
  RegistryBackend* Registry = nullptr;  // nullptr: the default back end
};

// The Exec value for a program path: the path as one quoted argument
// (", `, $ and \ escaped inside the quotes, % doubled), then " %u", with
// the value's own "\" escaping applied. Empty for a path with a control
// character, which no desktop entry can hold.
std::string DesktopExecValue(std::string_view programPath);

// mimeapps.list text with our default lines set in "[Default
// Applications]": a line of ours is replaced where it stands, a missing
// one added at the end of that section (made when missing); everything
// else is kept byte for byte.
std::string MergeMimeAppsList(std::string_view existing, const std::vector<std::string>& mimeTypes,
                              std::string_view desktopEntry);

class DesktopRegistration {
 public:
  explicit DesktopRegistration(DesktopRegistrationOptions options);
  // Writes everything above; false with Error() when a file cannot be
  // written (what was written before stays).
  bool Register();
  const std::string& Error() const { return error_; }

  std::string DesktopEntryText() const;
  static std::string MimePackageText();
  // The MIME types of the entry: every file type, then the scheme.
  static std::vector<std::string> MimeTypes();
  const std::string& DataHome() const { return dataHome_; }
  const std::string& ConfigHome() const { return configHome_; }

 private:
  bool WriteFile(const std::string& path, const std::string& text);
  void WriteRegistry();

  DesktopRegistrationOptions options_;
  std::string dataHome_;
  std::string configHome_;
  std::string error_;
};

}  // namespace lumora::sys
