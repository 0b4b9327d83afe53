#pragma once
// Small text transforms of the application core.
//
// myEncrypt and myDecrypt are the keyless scramble of the password stored
// in a remote description file (.lsr): every byte b becomes 255 - b, so
// either function undoes the other and "abc" becomes 9E 9D 9C. It hides the
// password from a glance and nothing more; the format is kept because
// description files are exchanged with other installations. The bytes are
// scrambled as they are, without any transcoding, so a file written
// elsewhere reads back the same password.
//
// returnSpace and returnAnsi show the blanks of tags as middle dots
// (U+00B7) and back, for the import-filter editor; while the double-byte
// format is on both give the text unchanged.

#include <string>
#include <string_view>

namespace lumora::core {

std::string myEncrypt(std::string_view text);
std::string myDecrypt(std::string_view text);

// The middle dot, U+00B7, in UTF-8.
inline constexpr std::string_view kMiddleDot = "\xC2\xB7";

std::string returnSpace(std::string_view text, bool formatDoubleByte);
std::string returnAnsi(std::string_view text, bool formatDoubleByte);

}  // namespace lumora::core
