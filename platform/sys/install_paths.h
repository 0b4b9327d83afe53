#pragma once
// Where the programs find their installation files and write their own.
//
// The three programs share one installation folder (the program folder):
// the desktop program's folder, the web server's folder's parent, the
// companion's folder less its "Tools" part; --install-dir or LUMORA_HOME
// name it instead. Files the programs write (Global\, index\, temp\ ...) go
// to the instance root (InstanceRoot::Choose):
//  1. LUMORA_HOME when set;
//  2. else the program folder when it is writable (the build tree and
//     portable installations);
//  3. else $XDG_DATA_HOME/Lumora (~/.local/share/Lumora), seeded from the
//     shipped Global/, refTypes/, import/, Reports/, Template/, Sample/ and
//     index/ of the program folder, with a version file. A newer program
//     adds the files that are missing and never overwrites one.
//
// Installation-relative names ("Global\fields.txt", "temp\linkHypLnks.htm")
// are resolved by InstallPaths::resolve: "\" becomes "/", every component is
// found without regard to case (the exact name first, else the smallest in
// byte order), reads try the instance root and then the program folder,
// writes go to the instance root with the missing folders made. A name is
// always relative to the installation: an absolute name, a drive letter, a
// ".." component or a NUL byte is refused, so a name built from user input
// (a grid view's name) can never reach outside it.

#include <string>
#include <string_view>

namespace lumora::sys {

enum class ProgramKind { kDesktop, kWebServer, kCompanion };

// The folder of the running executable; empty when it cannot be learnt.
std::string RunningProgramFolder();
// The installation folder of a program whose executable lies in exeFolder.
std::string InstallationFolderFor(const std::string& exeFolder, ProgramKind kind);

struct InstanceRoot {
  // The name of the version file in a seeded instance root.
  static constexpr const char* kVersionFileName = "Lumora.version";

  // The instance root for programFolder by the rules above; seeds the
  // per-user folder when it is the one chosen (version: the program's).
  static std::string Choose(const std::string& programFolder, std::string_view version);
  // Copies the shipped folders of programFolder into instanceRoot, adding
  // only missing files, when instanceRoot holds no version or an older one
  // than version; then records version. False when the version file cannot
  // be written.
  static bool Seed(const std::string& programFolder, const std::string& instanceRoot,
                   std::string_view version);
};

// The version of this build of the programs.
std::string_view ProgramVersion();

class InstallPaths {
 public:
  enum Access { Read, Write };

  InstallPaths(std::string programFolder, std::string instanceRoot);
  // The paths of a program: installDir (the --install-dir argument) when not
  // empty, else $LUMORA_HOME, else the installation folder of the running
  // program; the instance root by InstanceRoot::Choose.
  static InstallPaths ForProgram(ProgramKind kind, std::string_view installDir = {});

  const std::string& ProgramFolder() const { return programFolder_; }
  const std::string& InstanceRootFolder() const { return instanceRoot_; }

  // The file name to use for an installation-relative name (see above).
  // Raises ESysFileError for a name that would leave the installation, or
  // (Write) when a folder cannot be made.
  std::string resolve(std::string_view name, Access access) const;
  // A program-only asset (help, web-root pictures, icons): looked up in the
  // program folder alone.
  std::string ProgramFile(std::string_view name) const;

 private:
  std::string programFolder_;
  std::string instanceRoot_;
};

}  // namespace lumora::sys
