#pragma once
// What the export tests share: records in memory, a run observer that
// records what the window is told and can press Stop, and reading a file
// back as lines.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/importexport/export/export_run.h"
#include "app/importexport/export/record_accessor.h"
#include "app/importexport/export/tagged_export.h"

namespace lumora::importexport::testing {

// The lines expGenTxt appends for one record in memory.
inline std::vector<std::string> Generated(std::string_view format, ColumnValues values,
                                          std::string_view keywords = "",
                                          sys::FormatSettings settings = sys::FormatSettings::fromLocale("en_US")) {
  std::vector<std::string> lines;
  expGenTxt(MemoryRecordAccessor(std::move(values), std::move(settings)), format, keywords, lines);
  return lines;
}

struct RecordingObserver : RunObserver {
  void SetListControlsEnabled(bool enabled) override { events.push_back(enabled ? "enable list" : "disable list"); }
  void SetRunning(bool running) override { events.push_back(running ? "running" : "idle"); }
  void SetProgressMax(int max) override { events.push_back("max " + std::to_string(max)); }
  void SetProgress(int position) override { events.push_back("at " + std::to_string(position)); }
  void ProcessPendingMessages() override {
    ++pumps;
    if (pumps == stopAtPump) expContinue = false;  // Stop pressed while messages ran
  }
  std::vector<std::string> events;
  int pumps = 0;
  int stopAtPump = -1;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's lines split at CR LF (a lone LF would stay inside a line).
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace lumora::importexport::testing
