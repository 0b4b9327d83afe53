/*
 * Starts LibreOffice through RunProgram with an argument vector, builds the file URL its profile
 * option needs, and reads the CI environment variable.
 */
#include "app/citation/conformance/peer_process.h"

#include <cctype>
#include <cstdlib>

namespace lumora::citation::conformance {

int ConvertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                           const std::string& outDir, const std::string& profileDir, const std::string& logPath) {
  // The profile goes in as a file URL, and the input files come after every option.
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore", "--nologo",
                                   "-env:UserInstallation=" + FileUrl(profileDir), "--convert-to", format,
                                   "--outdir", outDir};
  argv.insert(argv.end(), files.begin(), files.end());
  return RunProgram(argv, logPath, logPath + ".err");
}

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and "/-._~" are kept. Any other byte becomes "%" and two upper-case hex
    // digits, so a blank gives "%20".
    if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

bool InCi() {
  // A CI variable that is set but empty counts as not in CI.
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace lumora::citation::conformance
