#include "engine/support/word_split.h"

namespace molvex {

namespace {

// Length of w without a sequence that is cut short at its end.
std::size_t CompleteLength(std::string_view w) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(w[i]); };
  std::size_t lead = w.size();
  for (int back = 0; back < 3 && lead > 0 && (byte(lead - 1) & 0xC0) == 0x80; ++back) --lead;
  if (lead == 0) return w.size();
  --lead;
  std::uint8_t b = byte(lead);
  std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return w.size() - lead < need ? lead : w.size();
}

}  // namespace

void ScanTextWords(std::string_view text, const TCharSet& spaceChars, const TCharSet& includeChars,
                   bool wildcard,
                   const std::function<void(std::string_view word, std::size_t position)>& onWord) {
  char word[kMaxTextWordBytes];
  std::size_t length = 0;
  std::size_t start = 0;
  auto finish = [&] {
    if (length == 0) return;
    std::string_view w(word, length);
    // The byte limit may have been met inside a sequence: drop its start.
    if (length == kMaxTextWordBytes) w = w.substr(0, CompleteLength(w));
    if (!w.empty()) onWord(w, start);
    length = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    bool star = wildcard && c == '*';
    if (c >= 0x80 || star || !spaceChars.Contains(c)) {
      if ((c >= 0x80 || star || includeChars.Contains(c)) && length < kMaxTextWordBytes) {
        if (length == 0) start = i;
        word[length++] = static_cast<char>(c);
      }
    } else {
      finish();
    }
  }
  finish();
}

}  // namespace molvex
