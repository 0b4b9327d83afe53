#pragma once
// Text in RTF's 8-bit code pages turned into UTF-8.
//
// A document names its code page with \ansicpgN (Windows-1252 when it does
// not), and a font may name another through \fcharsetN. Windows-1252 is
// decoded here directly; every other code page goes through an ICU
// converter, opened on first use and kept for the decoder's life. A code
// page that ICU does not know decodes as Windows-1252, so text is never
// lost, only shown with the wrong letters.

#include <memory>
#include <string>
#include <string_view>

namespace lumora::rtf {

inline constexpr int kDefaultCodePage = 1252;

// The code page of a \fcharset value; 0 when the character set has none of
// its own (ANSI, default, symbol), so that the document's code page holds.
int CodePageOfCharset(int charset);

// Appends code point cp as UTF-8; a surrogate or a value past U+10FFFF
// becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

class TextDecoder {
 public:
  TextDecoder();
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Appends bytes, read in codePage, as UTF-8. Bytes that the code page
  // does not map, and a lead byte without its trail byte, become U+FFFD.
  void Append(std::string& out, std::string_view bytes, int codePage);

 private:
  struct Converters;
  std::unique_ptr<Converters> converters_;
};

}  // namespace lumora::rtf
