#pragma once
// The error the system store raises when a file it must write cannot be
// written. Reads never raise: a missing or damaged file reads as far as it
// goes.

#include <stdexcept>
#include <string>

namespace lumora::sys {

class ESysFileError : public std::runtime_error {
 public:
  explicit ESysFileError(const std::string& message);
  ~ESysFileError() override;
};

// Raises ESysFileError "Cannot create file "<path>". <reason of errnum>".
[[noreturn]] void RaiseCannotCreate(const std::string& path, int errnum);

// Writes a diagnostic line of the store (a damaged file read only in part);
// standard error unless a sink is set. Never shown to the user as a message.
void SysLog(const std::string& line);
using SysLogSink = void (*)(const std::string& line);
// The previous sink; nullptr restores standard error.
SysLogSink SetSysLogSink(SysLogSink sink);

}  // namespace lumora::sys
