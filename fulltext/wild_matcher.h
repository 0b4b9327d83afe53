#pragma once
// TWildMatcher: the whole-word wildcard match that wildcard and like
// searches apply to each scanned word.
//
// The mask is kept normalised: an AnyChar directly after another AnyChar is
// left out (so "A**B" is "A*B"), and without the case flag every other
// character is upper-cased with the simple mapping, as the text is before
// it is compared. OneChar matches exactly one character (one UTF-8
// sequence); AnyChar matches any run of characters, the empty one too.
// Limits count bytes: a mask keeps at most kMaxMaskBytes, a text is looked
// at up to kMaxMatchTextBytes (cut back to a sequence start).

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumora::fulltext {

// "Mask Length too long", "AnyChar = OneChar".
class EWildCard : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxMaskBytes = 127;
inline constexpr std::size_t kMaxMatchTextBytes = 255;

class TWildMatcher {
 public:
  explicit TWildMatcher(std::string_view mask = "", char oneChar = '?', char anyChar = '*',
                        bool caseSensitive = false);

  const std::string& Mask() const { return mask_; }
  // Raises "Mask Length too long" for a mask of more than kMaxMaskBytes;
  // an unchanged mask is not processed again.
  void SetMask(std::string_view mask);
  // The mask as matched: normalised, without the end marker.
  const std::string& NormalizedMask() const { return normalized_; }

  char AnyChar() const { return anyChar_; }
  char OneChar() const { return oneChar_; }
  // Either raises "AnyChar = OneChar" when given the other's value.
  void SetAnyChar(char c);
  void SetOneChar(char c);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  // Whether the whole text matches the whole mask.
  bool Match(std::string_view text) const;

 private:
  void Normalize();

  std::string mask_;
  std::string normalized_;
  char oneChar_;
  char anyChar_;
  bool caseSensitive_;
};

}  // namespace lumora::fulltext
