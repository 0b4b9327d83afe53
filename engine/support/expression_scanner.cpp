/*
 * Splits expression text into tokens for the parser. SetText copies the text and keeps a trailing
 * NUL, which every scan loop stops at. NextToken advances current_ and records tokenStart_,
 * quoteEnd_ and previousEnd_. TokenText, IsKeyword and MarkedText read those positions back.
 * Errors go through RaiseSyntaxError with the scanner's ErrorCode, names and ContextName.
 */
#include "engine/support/expression_scanner.h"

#include "engine/support/char_set.h"
#include "engine/support/engine_error.h"
#include "engine/support/text_utils.h"

namespace molvex {

namespace {

bool IsNameStart(char c) { return IsIdentStartChar(static_cast<std::uint8_t>(c)); }
bool IsNameRest(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return IsIdentChar(b) || IsIdentExtraChar(b);
}
bool IsDigit(char c) { return IsDigitChar(static_cast<std::uint8_t>(c)); }

}  // namespace

TExpressionScanner::TExpressionScanner() = default;
TExpressionScanner::~TExpressionScanner() = default;

void TExpressionScanner::SetText(std::string_view text) {
  ClearText();
  // Text is cut at the first NUL because the scan loops treat NUL as the end. textSize_ counts the
  // terminator, so an empty text has size 1 and differs from no text at all.
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  textBuffer_.assign(text);
  textSize_ = textBuffer_.size() + 1;
}

void TExpressionScanner::ClearText() {
  textBuffer_.clear();
  textBuffer_.shrink_to_fit();
  textSize_ = 0;
  current_ = tokenStart_ = quoteEnd_ = markedStart_ = previousEnd_ = 0;
  tokenKind_ = tkEnd;
}

void TExpressionScanner::RaiseSyntaxError(std::string_view message) const {
  RaiseEngineError(ErrorCode, {}, {}, DatabaseName, TableName, {}, {}, message);
}

void TExpressionScanner::RaiseFoundError(std::string_view prefix) const {
  std::string message(prefix);
  message += TokenText();
  message += "' in ";
  message += ContextName;
  RaiseSyntaxError(message);
}

void TExpressionScanner::SkipBlanksAndComments() {
  const char* p = textBuffer_.c_str();
  for (;;) {
    while (p[current_] >= 1 && static_cast<unsigned char>(p[current_]) <= 32) ++current_;
    // Blanks are every byte from 1 to 32. The loop repeats until no comment follows, so comments
    // separated by blanks are all skipped.
    if (p[current_] != '/' || p[current_ + 1] != '*') return;
    std::size_t close = textBuffer_.find("*/", current_ + 2);
    if (close == std::string::npos) {
      // An unclosed comment leaves the cursor at the end before the error is raised.
      current_ = textBuffer_.size();
      RaiseSyntaxError("Missing ending comment slash and asterisk in " + ContextName);
    }
    current_ = close + 2;
  }
}

void TExpressionScanner::ScanQuoted(char quote, std::uint8_t kind,
                                    std::string_view missingMessage) {
  const char* p = textBuffer_.c_str();
  // pos starts after the opening delimiter. For a bracket name, quote is the closing ']'.
  std::size_t pos = tokenStart_ + 1;
  for (;;) {
    if (p[pos] == '\0') {
      // The message quotes everything after the opening delimiter.
      current_ = pos;
      std::string rest = UndoubleQuotes(
          quote == ']' ? '[' : quote,
          std::string_view(textBuffer_).substr(tokenStart_ + 1, pos - tokenStart_ - 1));
      RaiseSyntaxError(std::string(missingMessage) + rest + "' in " + ContextName);
    }
    if (p[pos] == quote) {
      // A bracket closes at the first "]"; a quote doubled stays inside.
      if (quote != ']' && p[pos + 1] == quote) {
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    ++pos;
  }
  tokenKind_ = kind;
  // quoteEnd_ is one past the closing delimiter, which TokenText uses to strip both delimiters.
  quoteEnd_ = current_ = pos;
}

void TExpressionScanner::ScanNumber(bool startsWithPoint) {
  const char* p = textBuffer_.c_str();
  std::size_t pos = tokenStart_;
  // Example: "12" stays tkInteger. "1.5", "1e-3" and ".5" become tkNumber, each consumed whole.
  std::uint8_t kind = tkInteger;
  if (startsWithPoint) {
    ++pos;
    kind = tkNumber;
  }
  for (;; ++pos) {
    char c = p[pos];
    if (IsDigit(c)) continue;
    if (c == 'E' || c == 'e') {
      kind = tkNumber;
      continue;
    }
    if (c == '.' && !startsWithPoint) {
      kind = tkNumber;
      continue;
    }
    // A sign belongs to the number only right after an exponent letter. So "3-2" stops before the
    // '-', while "2e-3" runs on.
    if ((c == '+' || c == '-') && pos > tokenStart_ && (p[pos - 1] == 'E' || p[pos - 1] == 'e')) {
      kind = tkNumber;
      continue;
    }
    break;
  }
  tokenKind_ = kind;
  current_ = pos;
}

std::uint8_t TExpressionScanner::NextToken() {
  // previousEnd_ is where the last token ended, before blanks are skipped. MarkedText ends its
  // span there.
  previousEnd_ = current_;
  quoteEnd_ = 0;
  // Before SetText there is no buffer, so every call reports tkEnd.
  if (textSize_ == 0) {
    tokenStart_ = current_;
    tokenKind_ = tkEnd;
    return tokenKind_;
  }
  SkipBlanksAndComments();
  tokenStart_ = current_;
  const char* p = textBuffer_.c_str();
  const char c = p[current_];
  if (c == '\0') {
    tokenKind_ = tkEnd;
  } else if (IsNameStart(c)) {
    std::size_t pos = current_ + 1;
    while (IsNameRest(p[pos])) ++pos;
    current_ = pos;
    tokenKind_ = tkName;
  } else if (c == '#') {
    std::size_t pos = current_ + 1;
    while (IsDigit(p[pos])) ++pos;
    current_ = pos;
    tokenKind_ = tkCharConstant;
  } else if (c == '\'') {
    ScanQuoted('\'', tkSingleQuoted, "Missing single quote after '");
  } else if (c == '"') {
    ScanQuoted('"', tkDoubleQuoted, "Missing double quote after '");
  } else if (c == '[') {
    ScanQuoted(']', tkBracketName, "Missing right bracket after '");
  } else if (IsDigit(c)) {
    ScanNumber(false);
  } else if (c == '.' && IsDigit(p[current_ + 1])) {
    ScanNumber(true);
  } else {
    // Any other byte is a one-character token whose kind is the byte itself, such as '(' or '+'.
    ++current_;
    tokenKind_ = static_cast<std::uint8_t>(c);
  }
  return tokenKind_;
}

std::string TExpressionScanner::TokenText() const {
  const std::string_view text(textBuffer_);
  switch (tokenKind_) {
    case tkBracketName:
      // Brackets are no quotes, so pairs of either quote are reduced.
      return UndoubleQuotes('[', text.substr(tokenStart_ + 1, quoteEnd_ - tokenStart_ - 2));
    case tkSingleQuoted:
      // Both delimiters are dropped: for 'ab' starting at 0, quoteEnd_ is 4 and the slice is
      // substr(1, 2).
      return UndoubleQuotes('\'', text.substr(tokenStart_ + 1, quoteEnd_ - tokenStart_ - 2));
    case tkDoubleQuoted:
      return UndoubleQuotes('"', text.substr(tokenStart_ + 1, quoteEnd_ - tokenStart_ - 2));
    default:
      // No other token can hold a quote character.
      if (current_ <= tokenStart_) return {};
      return std::string(text.substr(tokenStart_, current_ - tokenStart_));
  }
}

bool TExpressionScanner::IsNameToken() const {
  return tokenKind_ >= tkName && tokenKind_ <= tkDoubleQuoted;
}

bool TExpressionScanner::SameAsciiWord(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded, and other bytes must match exactly, so no locale is involved.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool TExpressionScanner::IsKeyword(std::string_view word) const {
  // Quoted and bracketed names never match, so [AND] stays an ordinary name.
  if (tokenKind_ != tkName) return false;
  return SameAsciiWord(std::string_view(textBuffer_).substr(tokenStart_, current_ - tokenStart_),
                       word);
}

std::string TExpressionScanner::MarkedText() const {
  // Empty when the mark does not lie before the previous token's end, or the buffer no longer
  // reaches it. Otherwise line breaks are removed from the span.
  if (markedStart_ >= previousEnd_ || previousEnd_ > textBuffer_.size()) return {};
  return RemoveLineBreaks(std::string_view(textBuffer_).substr(markedStart_, previousEnd_ - markedStart_));
}

}  // namespace molvex
