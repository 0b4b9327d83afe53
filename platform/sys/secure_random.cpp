#include "platform/sys/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace lumora::sys {

void SecureRandomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // Without GRND_NONBLOCK the call waits until the pool is seeded, which
    // happens once early in boot.
    const ssize_t got = ::getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ESecureRandomError(std::string("No secure random bytes: ") + std::strerror(errno));
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::string SecureRandomHex(std::size_t bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string raw(bytes, '\0');
  SecureRandomBytes(raw.data(), raw.size());
  std::string text;
  text.reserve(2 * bytes);
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::uint32_t SecureRandomBelow(std::uint32_t bound) {
  if (bound <= 1) return 0;
  // Draws at or above the largest multiple of bound are drawn again, so
  // every result is equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  std::uint32_t value = 0;
  do {
    SecureRandomBytes(&value, sizeof value);
  } while (value >= limit);
  return value % bound;
}

}  // namespace lumora::sys
