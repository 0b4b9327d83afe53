/*
 * Builds ESysFileError messages and sends diagnostic lines to the installed sink, or to standard
 * error when none is set.
 */
#include "platform/sys/sys_error.h"

#include <atomic>
#include <cstdio>
#include <system_error>

namespace lumora::sys {

ESysFileError::ESysFileError(const std::string& message) : std::runtime_error(message) {}
ESysFileError::~ESysFileError() = default;

void RaiseCannotCreate(const std::string& path, int errnum) {
  throw ESysFileError("Cannot create file \"" + path + "\". " + std::error_code(errnum, std::generic_category()).message());
}

namespace {
// Atomic, so SetSysLogSink can swap the sink while other threads log; null means standard error.
std::atomic<SysLogSink> gSink{nullptr};
}  // namespace

void SysLog(const std::string& line) {
  // Loaded once, so the sink that is called is the one that was tested.
  if (const SysLogSink sink = gSink.load()) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// exchange returns the previous sink, so the caller can put it back.
SysLogSink SetSysLogSink(SysLogSink sink) { return gSink.exchange(sink); }

}  // namespace lumora::sys
