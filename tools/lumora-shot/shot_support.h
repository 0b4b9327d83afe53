#pragma once
// What the demos on an installation tree share: the tree's database
// password found as lumora finds it (the environment, else the tree's own
// password file), and a data module that could not be made turned into an
// error that names the reason, instead of windows over closed tables.

#include <functional>
#include <string>

#include "app/core/database_secret.h"

namespace lumora::sys {
class InstallPaths;
}

// main.cpp sets it from --install-dir.
extern std::string ShotInstallDir;

// The password of the tree of paths.
std::string ShotDatabasePassword(const lumora::sys::InstallPaths& paths);
// A prompt log that keeps the text of the last prompt a demo answered.
std::function<void(const std::string&)> ShotPromptLog();
// Raises std::runtime_error with the last prompt's text when created is
// false.
void RequireDataModule(bool created);
