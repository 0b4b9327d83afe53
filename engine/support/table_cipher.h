#pragma once
// The table cipher of encrypted tables: a byte-wise XOR with two running
// key bytes. It hides table contents from casual reading and nothing more.
// The table's password does not key it (every encrypted table uses the
// same two key-byte pairs below), so it is not protection against anyone
// who has this code.
//
// For each byte in order: byte ^= x ^ y, then x = x + 1 and y = y - 1
// (modulo 256), x and y starting at the pair's A and B. Applying the
// transform twice restores the data, so EncryptBuffer and DecryptBuffer are
// the same function.
//
// A buffer whose length is a multiple of 65,536 (0 included) is left as it
// is: only the low 16 bits of the length decide whether the transform runs.
// The table files are an external format written under that rule (for
// example the descriptor block of a table with 256, 512, 768 or 1,024
// fields stays plain), so every reader and writer keeps it.

#include <cstdint>

namespace molvex {

struct TCipherKeyBytes {
  std::uint8_t A;
  std::uint8_t B;
};

// The two fixed pairs. They are part of the file format: changing either
// makes every existing encrypted table unreadable. In each pair A and B
// differ by an odd number, so x and y never meet and x ^ y is never 0:
// every byte of an enciphered buffer changes.
// DataKeyBytes: field descriptors and records of the data file, the index
// file's header and pages, the BLOB file's header and blocks.
inline constexpr TCipherKeyBytes DataKeyBytes{0x6D, 0xA4};
// CheckKeyBytes: the password check and the description texts in the data
// file's header.
inline constexpr TCipherKeyBytes CheckKeyBytes{0x3B, 0xD2};

void EncryptBuffer(void* buffer, std::uint32_t length, std::uint8_t keyA, std::uint8_t keyB);
void DecryptBuffer(void* buffer, std::uint32_t length, std::uint8_t keyA, std::uint8_t keyB);

inline void EncryptBuffer(void* buffer, std::uint32_t length, TCipherKeyBytes key) {
  EncryptBuffer(buffer, length, key.A, key.B);
}
inline void DecryptBuffer(void* buffer, std::uint32_t length, TCipherKeyBytes key) {
  DecryptBuffer(buffer, length, key.A, key.B);
}

}  // namespace molvex
