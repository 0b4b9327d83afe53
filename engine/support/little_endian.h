/*
 * Converts between host integers or doubles and little-endian byte sequences. Wider and signed
 * forms build on the narrower unsigned ones: a 64-bit value is two 32-bit halves, low half first,
 * and a double travels as its raw 64-bit pattern. Callers supply at least 2, 4 or 8 valid bytes at
 * p.
 */
#pragma once
// Little-endian integers and doubles in file headers, descriptors and
// records. Reads and writes go byte by byte, so they need no alignment and
// give the same bytes on every host.

#include <bit>
#include <cstdint>
#include <cstring>

namespace molvex {

inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetLE32(const std::uint8_t* p) {
  // Each byte is widened to 32 bits before shifting, because p[3] << 24 done as int would overflow
  // for bytes of 0x80 or more.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t GetLE64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetLE32(p)) | (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}

// The cast wraps modulo 2^32, so the bytes FF FF FF FF read as -1.
inline std::int32_t GetLEInt32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLE32(p)); }

inline std::int16_t GetLEInt16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetLE16(p)); }

inline double GetLEDouble(const std::uint8_t* p) { return std::bit_cast<double>(GetLE64(p)); }

inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void PutLE64(std::uint8_t* p, std::uint64_t v) {
  PutLE32(p, static_cast<std::uint32_t>(v));
  PutLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void PutLEInt32(std::uint8_t* p, std::int32_t v) { PutLE32(p, static_cast<std::uint32_t>(v)); }

inline void PutLEInt16(std::uint8_t* p, std::int16_t v) { PutLE16(p, static_cast<std::uint16_t>(v)); }

inline void PutLEDouble(std::uint8_t* p, double v) { PutLE64(p, std::bit_cast<std::uint64_t>(v)); }

}  // namespace molvex
