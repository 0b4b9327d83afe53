/*
 * Checks the wildcard characters and the mask limit, keeps the mask in normalised form and matches
 * texts against it. Every setter that can change the normalised form calls Normalize, and Match
 * reads only normalized_, so the two stay in step. Matching walks mask and text one UTF-8 sequence
 * at a time and backtracks only to the last AnyChar seen.
 */
#include "fulltext/wild_matcher.h"

#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

TWildMatcher::TWildMatcher(std::string_view mask, char oneChar, char anyChar, bool caseSensitive)
    : oneChar_(oneChar), anyChar_(anyChar), caseSensitive_(caseSensitive) {
  if (oneChar_ == anyChar_) throw EWildCard("AnyChar = OneChar");
  if (mask.size() > kMaxMaskBytes) throw EWildCard("Mask Length too long");
  mask_ = mask;
  Normalize();
}

void TWildMatcher::SetMask(std::string_view mask) {
  if (mask.size() > kMaxMaskBytes) throw EWildCard("Mask Length too long");
  if (mask == mask_) return;
  mask_ = mask;
  Normalize();
}

void TWildMatcher::SetAnyChar(char c) {
  if (c == oneChar_) throw EWildCard("AnyChar = OneChar");
  anyChar_ = c;
  Normalize();
}

void TWildMatcher::SetOneChar(char c) {
  if (c == anyChar_) throw EWildCard("AnyChar = OneChar");
  oneChar_ = c;
  Normalize();
}

void TWildMatcher::SetCaseSensitive(bool value) {
  caseSensitive_ = value;
  Normalize();
}

void TWildMatcher::Normalize() {
  normalized_.clear();
  for (std::size_t pos = 0; pos < mask_.size();) {
    const std::size_t next = Utf8Next(mask_, pos);
    const std::string_view ch(mask_.data() + pos, next - pos);
    pos = next;
    // Only one-byte sequences can be wildcards, since the wildcard characters are single bytes.
    if (ch.size() == 1 && ch[0] == anyChar_) {
      if (!normalized_.empty() && normalized_.back() == anyChar_) continue;
      normalized_ += ch;
    } else if (ch.size() == 1 && ch[0] == oneChar_) {
      normalized_ += ch;
    } else {
      const std::size_t at = normalized_.size();
      normalized_ += ch;
      if (!caseSensitive_) Utf8UpperCaseInPlace(normalized_.data() + at, ch.size());
    }
  }
}

bool TWildMatcher::Match(std::string_view input) const {
  // The text is cut at a sequence start within the byte limit and upper-cased the same way as the
  // mask.
  std::string text(input.substr(0, Utf8CutLength(input, kMaxMatchTextBytes)));
  if (!caseSensitive_) Utf8UpperCaseInPlace(text.data(), text.size());
  const std::string& mask = normalized_;
  const std::size_t mlen = mask.size(), tlen = text.size();
  std::size_t m = 0, t = 0;
  bool star = false;
  std::size_t starText = 0, starMask = 0;  // where to go on after the last star
  for (;;) {
    if (m == mlen && t == tlen) return true;
    if (m < mlen && mask[m] == anyChar_) {
      // A trailing AnyChar matches the rest of the text.
      if (m + 1 == mlen) return true;
      star = true;
      starText = t;
      starMask = m + 1;
      ++m;
      continue;
    }
    if (t < tlen && m < mlen) {
      const std::size_t tn = Utf8Next(text, t);
      if (mask[m] == oneChar_) {
        ++m;
        t = tn;
        continue;
      }
      const std::size_t mn = Utf8Next(mask, m);
      // Literals compare one UTF-8 sequence byte for byte.
      if (std::string_view(mask).substr(m, mn - m) == std::string_view(text).substr(t, tn - t)) {
        m = mn;
        t = tn;
        continue;
      }
    }
    // A mismatch: let the last star take one more character, unless it has
    // reached the text's last character already.
    if (!star || starText >= tlen || Utf8Next(text, starText) >= tlen) return false;
    // For mask "*B" and text "AAB", "B" fails against the first and then the second "A"; the star
    // grows to cover "AA", and "B" then matches.
    starText = Utf8Next(text, starText);
    t = starText;
    m = starMask;
  }
}

}  // namespace lumora::fulltext
