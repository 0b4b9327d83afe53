#pragma once
// UTF-8 basics shared by the dataset framework and the engine (which takes
// these names into its own namespace).
//
// Text is UTF-8 throughout. Sizes count bytes; whenever text is cut to a
// size the cut backs up to the start of a sequence, so no text ever ends in
// half a character. Case mapping is simple, one code point to one code
// point, and a code point whose mapped form has a different UTF-8 length
// stays as it is: lengths never change, so mapping in place is safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora {

// Short strings (names, paths, context texts) keep at most this many bytes.
inline constexpr std::size_t kShortStringMax = 255;

// The replacement for an ill-formed byte when decoding.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Largest length <= maxBytes that does not split a UTF-8 sequence of s.
std::size_t Utf8CutLength(std::string_view s, std::size_t maxBytes);

// s cut to at most maxBytes bytes, never splitting a sequence.
std::string ShortString(std::string_view s, std::size_t maxBytes = kShortStringMax);

// Cuts s in place to at most maxBytes bytes, never splitting a sequence.
void Utf8Truncate(std::string& s, std::size_t maxBytes);

// Decodes the code point at pos and advances pos past it. An ill-formed,
// overlong, surrogate or truncated sequence gives U+FFFD and advances by
// one byte, the same way every time.
char32_t Utf8Decode(std::string_view s, std::size_t& pos);

// Position of the code point after the one at pos (s.size() at most).
std::size_t Utf8Next(std::string_view s, std::size_t pos);

// Number of code points in s (each ill-formed byte counts as one).
std::size_t Utf8CodePointCount(std::string_view s);

// Byte offset of code point number index (0-based), or s.size() past the end.
std::size_t Utf8OffsetOfCodePoint(std::string_view s, std::size_t index);

// Bytes needed to encode c (1-4), 0 for a surrogate or a value past U+10FFFF.
std::size_t Utf8EncodedLength(char32_t c);

// Appends the UTF-8 form of c (U+FFFD for a value that cannot be encoded).
void Utf8Append(std::string& out, char32_t c);

// Simple case mapping in place over n bytes; well-formed sequences whose
// mapping keeps the UTF-8 length are mapped, everything else is kept.
void Utf8UpperCaseInPlace(char* p, std::size_t n);
void Utf8LowerCaseInPlace(char* p, std::size_t n);
std::string Utf8UpperCase(std::string_view s);
std::string Utf8LowerCase(std::string_view s);

// Simple one-to-one mapping of one code point, kept when the mapped form has
// another UTF-8 length.
char32_t SimpleUpper(char32_t c);
char32_t SimpleLower(char32_t c);

// The byte order of the simple upper-case forms of a and b: -1, 0 or 1.
// Compares in place while both are ASCII and upper-cases copies only from
// the first other byte on (an ASCII run ends at a sequence start, so the
// rest maps as it does inside the whole text).
int CompareUpperCased(std::string_view a, std::string_view b);

// Whether a and b have the same simple lower-case form; compared in place
// while both are ASCII, as CompareUpperCased does.
bool SameLowerCased(std::string_view a, std::string_view b);

// Compares names without regard to case: both upper-cased with the simple
// mapping, then compared as bytes. Negative, zero or positive.
int CompareNameText(std::string_view a, std::string_view b);
bool SameNameText(std::string_view a, std::string_view b);

}  // namespace lumora
