#pragma once
// Matching of the find and replace tool: a find text (plain or a regular
// expression, PCRE2 in UTF mode) found in field texts, optionally as a
// whole word and optionally without regard to case.
//
// Positions are byte offsets into UTF-8 text. Without Match case both the
// pattern and the texts are lower-cased by LowerSameLength, which keeps
// byte lengths, so positions found in the lower-cased copy hold in the
// stored text. Every search starts at an offset: callers continue after the
// previous occurrence (an empty one advances one character), so neither a
// pattern that matches the mask character "|" nor one that matches the
// empty string can loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::references {

inline constexpr std::string_view kRegExprSyntaxError = "Regular Expressioin syntax error.";

struct TMatchOptions {
  bool WholeWord = false;
  bool MatchCase = false;
  bool RegExpr = false;
};

// An occurrence: byte offset and byte length (lengthRE).
struct TOccurrence {
  std::size_t Start = 0;
  std::size_t Length = 0;
};

// text with every character lower-cased by the simple case map where the
// lower-case form has the same UTF-8 length; other characters and invalid
// bytes stay as they are.
std::string LowerSameLength(std::string_view text);

// A text of n "|" characters (empty for n <= 0).
std::string gimeJunk(long long n);

// The number of characters (code points) in the first bytes of text.
std::size_t CharCount(std::string_view text);
// The byte length of the character starting at offset (1 past the end).
std::size_t CharLength(std::string_view text, std::size_t offset);

class TTextMatcher {
 public:
  // Compiles the pattern (findText lower-cased unless Match case). A
  // regular expression that does not compile calls inform with the syntax
  // message once and the matcher finds nothing. An empty find text finds
  // nothing.
  TTextMatcher(const std::string& findText, TMatchOptions options,
               const std::function<void(const std::string&)>& inform);
  ~TTextMatcher();
  TTextMatcher(const TTextMatcher&) = delete;
  TTextMatcher& operator=(const TTextMatcher&) = delete;

  // The pattern as used.
  const std::string& Pattern() const { return pattern_; }
  // The copy of a field text that is searched.
  std::string SearchCopy(std::string_view text) const;

  // The first occurrence at or after from, without the whole-word test.
  std::optional<TOccurrence> posRE(std::string_view text, std::size_t from) const;
  // The first occurrence at or after from that passes the whole-word test
  // (its neighbours, a blank beyond either end, are no ASCII letters).
  std::optional<TOccurrence> hasOccurrence(std::string_view text, std::size_t from) const;

 private:
  struct TCompiled;
  TMatchOptions options_;
  std::string pattern_;
  std::unique_ptr<TCompiled> compiled_;
  bool usable_ = false;
  std::function<void(const std::string&)> inform_;
};

// Where the search continues after an occurrence ending at end: one
// character later for an empty occurrence.
std::size_t NextFrom(std::string_view text, const TOccurrence& occurrence);

// Replaces every occurrence in value by the literal replacement; the
// result's second member is the number replaced. A replacement is never
// searched again and the untouched parts keep their case.
std::pair<std::string, int> ReplaceAllIn(const TTextMatcher& matcher, const std::string& value,
                                         const std::string& replacement);

}  // namespace lumora::references
