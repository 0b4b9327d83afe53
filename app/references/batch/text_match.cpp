/*
 * Finds plain or PCRE2 occurrences in UTF-8 field texts and replaces them. A TTextMatcher fixes
 * the pattern and the options once. SearchCopy gives the text to search, posRE finds the next raw
 * occurrence from a byte offset, hasOccurrence filters it by the whole-word test, and ReplaceAllIn
 * loops over hasOccurrence while keeping the searched copy aligned with the result. TCompiled owns
 * the compiled expression and its match data, and they are freed together with the matcher.
 */
#include "app/references/batch/text_match.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lumora::references {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

struct TTextMatcher::TCompiled {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Data = nullptr;
  ~TCompiled() {
    if (Data != nullptr) pcre2_match_data_free(Data);
    if (Code != nullptr) pcre2_code_free(Code);
  }
};

// Each character is decoded, lower-cased and written back over its own bytes only when the lower
// form needs the same number of bytes. The three-byte Kelvin sign lowers to a one-byte k, so it
// stays as it is and every offset holds.
std::string LowerSameLength(std::string_view text) {
  std::string out(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT has already moved i past an ill-formed sequence and gives a negative value, so those
    // bytes stay copied unchanged.
    if (c < 0) continue;
    const UChar32 lower = u_tolower(c);
    if (lower == c || U8_LENGTH(lower) != i - start) continue;
    int32_t at = start;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(out.data()), at, lower);
  }
  return out;
}

std::string gimeJunk(long long n) { return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), '|'); }

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two-byte é counts
    // as one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::size_t CharLength(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 1;
  std::size_t next = offset + 1;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
  return next - offset;
}

std::size_t NextFrom(std::string_view text, const TOccurrence& occurrence) {
  const std::size_t end = occurrence.Start + occurrence.Length;
  return occurrence.Length > 0 ? end : end + CharLength(text, end);
}

TTextMatcher::TTextMatcher(const std::string& findText, TMatchOptions options,
                           const std::function<void(const std::string&)>& inform)
    : options_(options), pattern_(options.MatchCase ? findText : LowerSameLength(findText)), inform_(inform) {
  // An empty pattern leaves usable_ false, so posRE never finds anything.
  if (pattern_.empty()) return;
  if (!options_.RegExpr) {
    usable_ = true;
    return;
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled_ = std::make_unique<TCompiled>();
  compiled_->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                  PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  // Match data sized from the pattern is created only after a successful compile. A failure at
  // either step reports the syntax message once.
  if (compiled_->Code != nullptr) compiled_->Data = pcre2_match_data_create_from_pattern(compiled_->Code, nullptr);
  usable_ = compiled_->Code != nullptr && compiled_->Data != nullptr;
  if (!usable_ && inform_) inform_(std::string(kRegExprSyntaxError));
}

TTextMatcher::~TTextMatcher() = default;

std::string TTextMatcher::SearchCopy(std::string_view text) const {
  return options_.MatchCase ? std::string(text) : LowerSameLength(text);
}

std::optional<TOccurrence> TTextMatcher::posRE(std::string_view text, std::size_t from) const {
  // A start equal to the size can still give an empty regular-expression match at the end.
  if (!usable_ || from > text.size()) return std::nullopt;
  if (!options_.RegExpr) {
    const std::size_t at = text.find(pattern_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return TOccurrence{at, pattern_.size()};
  }
  const int rc = pcre2_match(compiled_->Code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                             compiled_->Data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    // A run failure (a resource limit): reported like a syntax error, and
    // nothing is found.
    if (inform_) inform_(std::string(kRegExprSyntaxError));
    return std::nullopt;
  }
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(compiled_->Data);
  // \K can put the start after the end; such a match counts as empty.
  const std::size_t start = vector[0];
  const std::size_t end = std::max(vector[0], vector[1]);
  return TOccurrence{start, end - start};
}

std::optional<TOccurrence> TTextMatcher::hasOccurrence(std::string_view text, std::size_t from) const {
  while (const auto occurrence = posRE(text, from)) {
    if (!options_.WholeWord) return occurrence;
    const std::size_t end = occurrence->Start + occurrence->Length;
    // A position outside the text counts as a blank, and any non-ASCII byte counts as no letter,
    // so an "é" next to the occurrence does not fail the test.
    const char before = occurrence->Start == 0 ? ' ' : text[occurrence->Start - 1];
    const char after = end >= text.size() ? ' ' : text[end];
    if (!IsAsciiLetter(before) && !IsAsciiLetter(after)) return occurrence;
    // A rejected occurrence restarts the search just after itself, or one character later when it
    // is empty.
    from = NextFrom(text, *occurrence);
  }
  return std::nullopt;
}

std::pair<std::string, int> ReplaceAllIn(const TTextMatcher& matcher, const std::string& value,
                                         const std::string& replacement) {
  std::string result = value;
  std::string search = matcher.SearchCopy(value);
  int count = 0;
  std::size_t from = 0;
  while (const auto occurrence = matcher.hasOccurrence(search, from)) {
    result.replace(occurrence->Start, occurrence->Length, replacement);
    // The searched copy gets as many "|" bytes as the replacement has, so both strings keep equal
    // lengths and later offsets found in search apply to result.
    search.replace(occurrence->Start, occurrence->Length, gimeJunk(static_cast<long long>(replacement.size())));
    ++count;
    // Example: in "aXb" with pattern "x" and replacement "yy", the occurrence {1,1} gives "ayyb",
    // and the search continues from 3, just after the replacement.
    from = occurrence->Start + replacement.size();
    // An empty occurrence moves the search on by one character.
    if (occurrence->Length == 0) from += CharLength(search, from);
  }
  return {result, count};
}

}  // namespace lumora::references
