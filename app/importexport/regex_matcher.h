#pragma once
// Regular expressions of import filters, through PCRE2: Perl syntax,
// case-sensitive, greedy, "." matching line breaks, "^" and "$" at the ends
// of the text only. Text is UTF-8; input that is not valid UTF-8 is still
// searched (PCRE2_MATCH_INVALID_UTF). Patterns come from filter files that
// users exchange, so every match runs under a match limit and a depth
// limit; a search that reaches one reports kLimit instead of running on.
//
// The matcher keeps the last compiled expression and compiles again only
// when another one is asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::importexport {

inline constexpr std::uint32_t kRegexMatchLimit = 1'000'000;
inline constexpr std::uint32_t kRegexDepthLimit = 10'000;

class RegexMatcher {
 public:
  enum class Status { kMatch, kNoMatch, kBadPattern, kLimit };
  struct Result {
    Status status = Status::kNoMatch;
    std::size_t offset = 0;  // bytes
    std::size_t length = 0;  // bytes
  };

  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // The first match of expression in text.
  Result Find(std::string_view expression, std::string_view text);
  // How many times an expression was compiled (the one-expression cache).
  std::size_t Compilations() const { return compilations_; }

 private:
  bool Prepare(std::string_view expression);

  struct Impl;
  Impl* impl_;
  std::string last_;
  bool haveLast_ = false;
  std::size_t compilations_ = 0;
};

}  // namespace lumora::importexport
