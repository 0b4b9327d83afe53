/*
 * Applies the table cipher in place; running the same XOR stream twice restores the bytes, so
 * decrypting simply calls EncryptBuffer.
 */
#include "engine/support/table_cipher.h"

namespace molvex {

void EncryptBuffer(void* buffer, std::uint32_t length, std::uint8_t keyA, std::uint8_t keyB) {
  if ((length & 0xFFFFu) == 0) return;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::uint8_t x = keyA;
  std::uint8_t y = keyB;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Example: with x=4 and y=1, the first three bytes are XORed with 5, 5 and then 249.
    p[i] ^= static_cast<std::uint8_t>(x ^ y);
    ++x;  // both wrap modulo 256
    --y;
  }
}

void DecryptBuffer(void* buffer, std::uint32_t length, std::uint8_t keyA, std::uint8_t keyB) {
  EncryptBuffer(buffer, length, keyA, keyB);
}

}  // namespace molvex
