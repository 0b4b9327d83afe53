#pragma once
// Random bytes for secrets (session IDs, form tokens) from the kernel's
// generator, getrandom(2). There is no fallback: when the kernel cannot
// give them, ESecureRandomError is raised, never a clock- or counter-based
// value an attacker could guess.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumora::sys {

class ESecureRandomError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills size bytes at buffer.
void SecureRandomBytes(void* buffer, std::size_t size);
// bytes random bytes as lower-case hexadecimal (2 x bytes characters).
std::string SecureRandomHex(std::size_t bytes);
// A uniformly drawn number from 0 to bound - 1 (bound at least 1).
std::uint32_t SecureRandomBelow(std::uint32_t bound);

}  // namespace lumora::sys
