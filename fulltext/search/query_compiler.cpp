/*
 * Compiles query text into postfix byte code by recursive descent. Compile resets the state and
 * calls Expression, which descends through Term, Factor and Primary. Each level emits its operands
 * before its own code through Emit and EmitWord. Fail throws at the first error, leaving pos_ and
 * operatorWritten_ for the caller. lastWasWord_ lets NEAR attach only right after a plain word
 * text.
 */
#include "fulltext/search/query_compiler.h"

#include <utility>

#include "fulltext/kx_error.h"

namespace lumora::fulltext {

namespace {

bool IsBlank(unsigned char c) { return c < 33; }
// Bytes 40 and 41, the parentheses, end a word; quote bytes do not, so a quote only opens a phrase
// at the start of a primary.
bool IsWordByte(unsigned char c) { return (c >= 33 && c <= 39) || c >= 42; }
// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

TkxQueryCompiler::TkxQueryCompiler(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

void TkxQueryCompiler::Fail(int code) { throw EExpression(code); }

// The capacity check comes before the push, so code never exceeds 1,023 bytes. Any byte from qcAnd
// to qcGroup sets operatorWritten_, and every emit ends a word text.
void TkxQueryCompiler::Emit(std::uint8_t code) {
  if (code_.size() >= kCodeCapacity) Fail(kxeCodeArrayFull);
  code_.push_back(code);
  if (code >= qcAnd && code <= qcGroup) operatorWritten_ = true;
  lastWasWord_ = false;
}

// CATS becomes 1 C A T S 0; with a code after it, such as PHRASE or LIKE, the text is no longer a
// plain word for NEAR.
void TkxQueryCompiler::EmitWord(const std::string& word, std::uint8_t after) {
  Emit(qcWord);
  for (const char c : word) Emit(static_cast<std::uint8_t>(c));
  Emit(0);
  if (after != 0)
    Emit(after);
  else
    lastWasWord_ = true;
}

void TkxQueryCompiler::SkipBlanks() {
  while (pos_ < src_.size() && IsBlank(static_cast<unsigned char>(src_[pos_]))) ++pos_;
}

// Whole words only: ANDROID does not match AND, because the byte after must be a space or an
// opening parenthesis. Empty tokens, or tokens over 32 bytes, never match.
bool TkxQueryCompiler::MatchToken(int token) {
  SkipBlanks();
  const std::string& t = tokens_[static_cast<std::size_t>(token)];
  if (t.empty() || t.size() > 32 || src_.compare(pos_, t.size(), t) != 0) return false;
  const std::size_t after = pos_ + t.size();
  if (after < src_.size() && src_[after] != ' ' && src_[after] != '(') return false;
  pos_ = after;
  return true;
}

bool TkxQueryCompiler::Word(std::string& word) {
  SkipBlanks();
  word.clear();
  std::size_t end = pos_;
  while (end < src_.size() && end - pos_ < kMaxQueryText && IsWordByte(static_cast<unsigned char>(src_[end]))) ++end;
  // A cut inside a UTF-8 sequence backs up to its start.
  if (end < src_.size() && end - pos_ == kMaxQueryText)
    while (end > pos_ && IsContinuation(static_cast<unsigned char>(src_[end]))) --end;
  if (end == pos_) return false;
  word = src_.substr(pos_, end - pos_);
  for (const std::string& t : tokens_)
    if (word == t) Fail(kxeMissingString);
  pos_ = end;
  return true;
}

void TkxQueryCompiler::RequiredWord(std::string& word) {
  if (!Word(word)) Fail(kxeMissingString);
}

std::vector<std::uint8_t> TkxQueryCompiler::Compile(const std::string& source) {
  src_ = source;
  // Tabs become spaces so that MatchToken, which accepts only a space after a token, treats them
  // alike.
  for (char& c : src_)
    if (c == '\t') c = ' ';
  pos_ = 0;
  code_.clear();
  operatorWritten_ = false;
  lastWasWord_ = false;
  Expression();
  SkipBlanks();
  // CATS DOGS stops here with no operator written, the case slSmart retries as slAnd.
  if (pos_ < src_.size()) Fail(kxeSyntaxError);
  Emit(qcEnd);
  return code_;
}

void TkxQueryCompiler::Expression() {
  Term();
  for (;;) {
    const bool isAnd = MatchToken(0);
    if (isAnd || MatchToken(1)) {
      Term();
      // A NEAR after the right term binds to it: A AND B NEAR C gives 1 A 0, 1 B 0, 1 C 0, 6, 2.
      // After a phrase, the loop reaches the lone NEAR below and fails.
      if (lastWasWord_ && MatchToken(4)) {
        std::string word;
        RequiredWord(word);
        EmitWord(word, 0);
        Emit(qcNear);
      }
      Emit(isAnd ? qcAnd : qcOr);
      continue;
    }
    if (MatchToken(4)) {
      if (!lastWasWord_) Fail(kxeMissingString);
      std::string word;
      RequiredWord(word);
      EmitWord(word, 0);
      Emit(qcNear);
      continue;
    }
    return;
  }
}

void TkxQueryCompiler::Term() {
  if (MatchToken(2)) {
    Factor();
    Emit(qcNot);
    return;
  }
  Factor();
}

void TkxQueryCompiler::Factor() {
  if (MatchToken(3)) {
    std::string word;
    RequiredWord(word);
    // LIKE takes a single plain word, emitted as 1 word 0 7.
    EmitWord(word, qcLike);
    return;
  }
  Primary();
}

void TkxQueryCompiler::Primary() {
  SkipBlanks();
  if (pos_ < src_.size() && (src_[pos_] == '"' || src_[pos_] == '\'')) {
    const char quote = src_[pos_];
    const std::size_t start = ++pos_;
    std::size_t end = start;
    while (end < src_.size() && src_[end] != quote && end - start < kMaxQueryText) ++end;
    if (end >= src_.size() || src_[end] != quote) {
      pos_ = end;
      Fail(kxeMissingQuote);
    }
    const std::string text = src_.substr(start, end - start);
    pos_ = end + 1;
    EmitWord(text, qcPhrase);
    return;
  }
  if (pos_ < src_.size() && src_[pos_] == '(') {
    ++pos_;
    const std::size_t before = code_.size();
    SkipBlanks();
    if (pos_ < src_.size() && src_[pos_] != ')') Expression();
    SkipBlanks();
    if (pos_ >= src_.size() || src_[pos_] != ')') Fail(kxeMissingParenthesis);
    // () would leave no code for the group, so it is a syntax error.
    if (code_.size() == before) Fail(kxeSyntaxError);
    ++pos_;
    Emit(qcGroup);
    return;
  }
  std::string word;
  RequiredWord(word);
  EmitWord(word, 0);
}

std::string TkxQueryCompiler::CodeText(const std::vector<std::uint8_t>& code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (!out.empty()) out += ", ";
    out += std::to_string(code[i]);
    if (code[i] != qcWord) continue;
    std::string word;
    while (++i < code.size() && code[i] != 0) word += static_cast<char>(code[i]);
    out += " " + word + " 0";
  }
  return out;
}

}  // namespace lumora::fulltext
