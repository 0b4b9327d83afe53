/*
 * Collects one "label: value" line each from uname, the given toolkit version, the ICU library,
 * the engine version and the install folders; a fact that is unavailable or empty is left out.
 */
#include "platform/sys/system_info.h"

#include <sys/utsname.h>
#include <unicode/uversion.h>

#include "platform/sys/install_paths.h"

namespace lumora::sys {

std::string SystemInfoText(const InstallPaths& paths, const std::string& toolkitVersion) {
  std::string text;
  utsname name{};
  // If uname fails, the operating system line is left out.
  if (::uname(&name) == 0)
    text += std::string("Operating system: ") + name.sysname + " " + name.release + " " + name.machine + "\n";
  if (!toolkitVersion.empty()) text += "Qt: " + toolkitVersion + "\n";
  // The version of the ICU library loaded at run time, not the one in the headers.
  UVersionInfo icu;
  u_getVersion(icu);
  // Sized and zeroed for the longest dotted version string ICU writes.
  char icuText[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(icu, icuText);
  text += std::string("ICU: ") + icuText + "\n";
  text += "Engine: " + std::string(ProgramVersion()) + "\n";
  text += "Program folder: " + paths.ProgramFolder() + "\n";
  text += "Instance folder: " + paths.InstanceRootFolder() + "\n";
  return text;
}

}  // namespace lumora::sys
