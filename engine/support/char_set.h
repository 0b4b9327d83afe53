#pragma once
// Sets of byte values and the character classes of the expression scanner
// and the full-text word splitter.
//
// A TCharSet is the 32-byte form that table files store and the remote
// protocol sends: value c is bit (c mod 8) of byte (c div 8), least
// significant bit first. The classes below look at single bytes; every byte
// from 0x80 on belongs to a UTF-8 sequence and counts as a letter, so a
// multi-byte character is never taken apart by a class test.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace molvex {

struct TCharSet {
  std::array<std::uint8_t, 32> Bits{};

  constexpr bool Contains(std::uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  constexpr void Include(std::uint8_t c) { Bits[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }
  constexpr void Exclude(std::uint8_t c) { Bits[c >> 3] &= static_cast<std::uint8_t>(~(1u << (c & 7))); }
  constexpr bool operator==(const TCharSet&) const = default;
};
static_assert(sizeof(TCharSet) == 32, "TCharSet is stored in table files as 32 bytes");

// May start an identifier or a field name: A-Z, a-z, "_" and 128-254.
constexpr bool IsIdentStartChar(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
constexpr bool IsDigitChar(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsIdentChar(std::uint8_t c) { return IsIdentStartChar(c) || IsDigitChar(c); }
// Allowed inside an identifier after its first character.
constexpr bool IsIdentExtraChar(std::uint8_t c) { return c == '!' || c == '$' || c == '@'; }
// The punctuation that ends a word by default (besides the bytes 1-32).
constexpr bool IsDefaultSpaceChar(std::uint8_t c) {
  return std::string_view("*+,-./:;<=>\\`").find(static_cast<char>(c)) != std::string_view::npos;
}

namespace detail {
constexpr TCharSet MakeDefaultSpaceChars() {
  TCharSet s;
  for (int c = 1; c <= 255; ++c)
    if (c <= 32 || IsDefaultSpaceChar(static_cast<std::uint8_t>(c))) s.Include(static_cast<std::uint8_t>(c));
  return s;
}
constexpr TCharSet MakeDefaultIncludeChars() {
  TCharSet s;
  for (int c = 33; c <= 255; ++c)
    if (IsIdentChar(static_cast<std::uint8_t>(c))) s.Include(static_cast<std::uint8_t>(c));
  return s;
}
}  // namespace detail

// Characters that end a word in a text index unless the index says otherwise:
// the bytes 1 to 32 and * + , - . / : ; < = > \ `.
inline constexpr TCharSet DefaultSpaceChars = detail::MakeDefaultSpaceChars();
// Characters kept in words by default: letters, digits, "_" and 128-254.
inline constexpr TCharSet DefaultIncludeChars = detail::MakeDefaultIncludeChars();

// The members 1 to 255 as a text of bytes in ascending order (0 is never
// listed). This is how SPACE CHARS and INCLUDE CHARS travel and are shown.
std::string CharSetToString(const TCharSet& set);
// The set of the bytes of text, starting from the empty set.
TCharSet StringToCharSet(std::string_view text);

}  // namespace molvex
