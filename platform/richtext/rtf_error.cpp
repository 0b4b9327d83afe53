/*
 * what() gives the message followed by its byte offset; Message() keeps it bare.
 */
#include "platform/richtext/rtf_error.h"

namespace lumora::rtf {

RtfError::RtfError(const std::string& message, std::uint64_t offset)
    : std::runtime_error(message + " at byte " + std::to_string(offset)), message_(message), offset_(offset) {}

}  // namespace lumora::rtf
