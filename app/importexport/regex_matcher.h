#pragma once
// Regular expressions of import filters, through PCRE2: Perl syntax,
// case-sensitive, greedy, "." matching line breaks, "^" and "$" at the ends
// of the text only. Text is UTF-8; input that is not valid UTF-8 is still
// searched (PCRE2_MATCH_INVALID_UTF). Patterns come from filter files that
// users exchange, so every match runs under a match limit and a depth
// limit; a search that reaches one reports kLimit instead of running on.
//
// The matcher keeps the expressions it compiled, the ones used last first,
// up to kRegexCacheSize of them, and compiles an expression only when it is
// not kept: a filter tests every line against all its tag expressions in
// turn, so keeping only the last one would compile each of them again for
// every line. A pattern that does not compile is kept too (it never
// matches). A caller that tests the same expressions over and over (the
// tags of a filter, line after line) takes their compiled forms once with
// Compile and searches with them directly, without the look-up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumora::importexport {

inline constexpr std::uint32_t kRegexMatchLimit = 1'000'000;
inline constexpr std::uint32_t kRegexDepthLimit = 10'000;
// Compiled expressions kept at most; the one used longest ago goes first.
inline constexpr std::size_t kRegexCacheSize = 64;

class RegexMatcher {
 public:
  enum class Status { kMatch, kNoMatch, kBadPattern, kLimit };
  struct Result {
    Status status = Status::kNoMatch;
    std::size_t offset = 0;  // bytes
    std::size_t length = 0;  // bytes
  };

  // One expression as compiled (or found not to compile), with its match
  // data. It stays usable after the matcher no longer keeps it.
  struct Compiled;
  using Handle = std::shared_ptr<Compiled>;

  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // The first match of expression in text.
  Result Find(std::string_view expression, std::string_view text);
  // The compiled form of an expression: a kept one, else compiled now and
  // kept.
  Handle Compile(std::string_view expression);
  // The first match of a compiled expression in text.
  Result Find(Compiled& compiled, std::string_view text);
  // How many times an expression was compiled.
  std::size_t Compilations() const { return compilations_; }

 private:
  struct Impl;
  Impl* impl_;
  std::size_t compilations_ = 0;
};

}  // namespace lumora::importexport
