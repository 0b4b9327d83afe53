#pragma once
// The scanner of the expression and SQL dialect: the held text, the current
// token and the error settings under which every syntax error is raised.
//
// The scanner keeps its own NUL-terminated copy of the text and only moves
// positions over it; a token's text is made when someone asks for it.
//
// Tokens (the value of TokenKind()):
//   0  end of the text
//   1  name: a letter, "_" or a byte 128-254, then any of those, digits,
//      "!", "$" and "@"; UTF-8 letters therefore make names
//   2  bracketed name: "[" to the next "]", blanks included
//   3  single-quoted string, '' inside standing for one quote
//   4  double-quoted string, "" inside standing for one quote
//   5  character constant: "#" and the digits after it (possibly none)
//   6  integer: a run of digits
//   7  other number: digits with ".", "E", "e" or a sign after an exponent
//      letter, or "." followed by a digit
//   other: a single character, the kind being its byte value ("(" is 40)
//
// Bytes 1 to 32 are blanks, and /* ... */ comments (not nested) are skipped
// before every token. Control bytes below 33 can therefore never be
// single-character tokens, which keeps the kinds 1-7 free for the classes
// above.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace molvex {

enum TExpressionTokenKind : std::uint8_t {
  tkEnd = 0,
  tkName = 1,
  tkBracketName = 2,
  tkSingleQuoted = 3,
  tkDoubleQuoted = 4,
  tkCharConstant = 5,
  tkInteger = 6,
  tkNumber = 7,
};

class TExpressionScanner {
 public:
  TExpressionScanner();
  virtual ~TExpressionScanner();
  TExpressionScanner(const TExpressionScanner&) = delete;
  TExpressionScanner& operator=(const TExpressionScanner&) = delete;

  // Raised for every syntax error; the owner sets it before each parse
  // (10051 for a cursor filter, 11949 for a SQL statement).
  std::uint16_t ErrorCode = 0;
  // The database and table slots of every error.
  std::string DatabaseName;
  std::string TableName;
  // The words that close every message ("filter expression").
  std::string ContextName;

  // Takes a copy of text up to its first NUL byte and puts the scan at its
  // start, with no current token and no mark. The first token is read by
  // the first NextToken.
  void SetText(std::string_view text);
  // Frees the held text and empties every position.
  void ClearText();

  // Skips blanks and comments and reads the next token; returns its kind.
  // An unclosed comment, quoted string or bracketed name raises the
  // owner's error code.
  std::uint8_t NextToken();

  // The current token's text: for quoted and bracketed tokens the text
  // between the delimiters; doubled quotes reduced to one.
  std::string TokenText() const;
  // Kinds 1-4: a plain, bracketed or quoted name.
  bool IsNameToken() const;
  // The current token is a plain name equal to word, ignoring ASCII case.
  // Bracketed and quoted names are never keywords.
  bool IsKeyword(std::string_view word) const;
  // Keywords are ASCII: whether a and b are equal without regard to ASCII
  // case.
  static bool SameAsciiWord(std::string_view a, std::string_view b);
  bool TokenIs(std::uint8_t kind) const { return tokenKind_ == kind; }

  // Remembers the current token's start; MarkedText gives the text of the
  // tokens consumed since then, with the blanks and comments between them
  // and without carriage returns and line feeds.
  void MarkStart() { markedStart_ = tokenStart_; }
  std::string MarkedText() const;

  // Scan state, for callers that keep pieces of the source text.
  std::uint8_t TokenKind() const { return tokenKind_; }
  // Length of the held text plus one; 0 while no text is held.
  std::size_t TextSize() const { return textSize_; }
  std::string_view Text() const { return {textBuffer_.data(), textBuffer_.size()}; }
  std::size_t TokenStart() const { return tokenStart_; }
  std::size_t Current() const { return current_; }
  std::size_t QuoteEnd() const { return quoteEnd_; }
  std::size_t PreviousEnd() const { return previousEnd_; }

  // Raises the owner's error code with the database and table slots and
  // message in the detail slot (cut to 255 bytes by the error layer).
  [[noreturn]] void RaiseSyntaxError(std::string_view message) const;
  // prefix + current token text + "' in " + context words: the form of
  // every "..., instead found '<token>' in <context>" error, whose prefix
  // ends with the opening quote.
  [[noreturn]] void RaiseFoundError(std::string_view prefix) const;

 private:
  void SkipBlanksAndComments();
  void ScanNumber(bool startsWithPoint);
  void ScanQuoted(char quote, std::uint8_t kind, std::string_view missingMessage);

  // The held text; textBuffer_[size] is the terminating NUL.
  std::string textBuffer_;
  std::size_t textSize_ = 0;
  std::size_t current_ = 0;
  std::size_t tokenStart_ = 0;
  std::uint8_t tokenKind_ = tkEnd;
  std::size_t quoteEnd_ = 0;
  std::size_t markedStart_ = 0;
  std::size_t previousEnd_ = 0;
};

}  // namespace molvex
