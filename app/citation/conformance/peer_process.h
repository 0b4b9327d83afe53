#pragma once
// Starting the outside programs of the conformance test and the benchmark
// (node, pandoc): always an argument vector handed to posix_spawnp, never a
// shell string.

#include <string>
#include <vector>

namespace lumora::citation::conformance {

// The program's path when it is on PATH, else empty.
std::string FindProgram(const std::string& name);

// Runs argv[0] (looked up on PATH) with its standard output written to
// outPath and its error output to errPath (empty: both discarded). The
// exit code, or -1 when it could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::string& outPath, const std::string& errPath = {});

// True when the tests run in CI (the environment variable CI is set and not
// empty): a missing outside tool is then a failure, not a skip.
bool InCi();

}  // namespace lumora::citation::conformance
