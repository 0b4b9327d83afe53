#pragma once
// The facts "&System Info..." of the about box shows in place of a system
// information tool: operating system, toolkit, ICU and engine versions, and
// the program and instance folders, one "label: value" line each.

#include <string>

namespace lumora::sys {

class InstallPaths;

// toolkitVersion: the Qt version of the window code that asks ("" leaves
// the line out).
std::string SystemInfoText(const InstallPaths& paths, const std::string& toolkitVersion);

}  // namespace lumora::sys
