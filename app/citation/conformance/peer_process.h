#pragma once
// Starting the outside programs of the conformance test and the benchmark
// (node, pandoc, LibreOffice, pdftotext, xmllint): always an argument
// vector handed to posix_spawnp, never a shell string.

#include <string>
#include <vector>

#include "platform/sys/shell.h"

namespace lumora::citation::conformance {

// The process runner of the system layer: an argument vector, never a
// shell string.
using lumora::sys::FindProgram;
using lumora::sys::RunProgram;

// Converts every file in one headless LibreOffice run to format (the
// --convert-to argument: "pdf", "rtf"), written to outDir under the file's
// name with the format's extension. The run gets its own user profile in
// profileDir, so that runs at the same time never share one (LibreOffice
// hands a document to a running instance of the same profile). Its output
// goes to logPath, its error output to logPath + ".err". The exit code as RunProgram's; 0 does not promise that
// every file was converted.
int ConvertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                           const std::string& outDir, const std::string& profileDir, const std::string& logPath);

// The file URL of an absolute path, every byte outside the unreserved
// characters and "/" percent-encoded.
std::string FileUrl(const std::string& path);

// True when the tests run in CI (the environment variable CI is set and not
// empty): a missing outside tool is then a failure, not a skip.
bool InCi();

}  // namespace lumora::citation::conformance
