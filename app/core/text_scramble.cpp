/*
 * Implements the byte-flip scramble and the swap between blanks and middle dots; both swap
 * functions share ReplaceAll and skip it while the double-byte format is on.
 */
#include "app/core/text_scramble.h"

namespace lumora::core {

std::string myEncrypt(std::string_view text) {
  std::string out(text);
  // Casting through unsigned char keeps each byte in 0..255, so 'a' (97) becomes 255 - 97 = 158,
  // which is 0x9E.
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}

std::string myDecrypt(std::string_view text) { return myEncrypt(text); }

namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // Text between matches is copied unchanged, each match is written as to, and the search resumes
  // just past the match.
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out.append(to);
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::string returnSpace(std::string_view text, bool formatDoubleByte) {
  if (formatDoubleByte) return std::string(text);
  return ReplaceAll(text, " ", kMiddleDot);
}

std::string returnAnsi(std::string_view text, bool formatDoubleByte) {
  if (formatDoubleByte) return std::string(text);
  return ReplaceAll(text, kMiddleDot, " ");
}

}  // namespace lumora::core
