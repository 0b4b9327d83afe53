/*
 * Turns RTF bytes into tokens with a byte-at-a-time state machine in Impl, and RtfTokenizer
 * forwards every call to it. Feed passes each byte to Step, except in the Bin state, where it
 * copies raw data in chunks. Step moves between the Text, Backslash, Word, parameter and hex
 * states and calls EndWord, Symbol, OpenGroup or CloseGroup when a token is complete. Text bytes
 * and code points collect in bytes and out, and leave as one Text token only when a non-text token
 * or Finish calls FlushText. A pending "\*" is held until the next token so it can be folded into
 * a control word, and Fail marks the tokenizer stopped before throwing, so later Feed and Finish
 * calls do nothing.
 */
#include "platform/richtext/rtf_tokenizer.h"

#include <limits>
#include <vector>

#include "platform/richtext/code_pages.h"
#include "platform/richtext/rtf_error.h"

namespace lumora::rtf {

namespace {

// ASCII letters only, so a non-ASCII byte after a backslash goes to Symbol.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for any non-hex character, which Step turns into an error; 'B' gives 11.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

struct RtfTokenizer::Impl {
  // Step never handles Bin; Feed copies that data directly.
  enum class State { Text, Backslash, Word, ParamSign, ParamDigits, Hex1, Hex2, Bin };

  Sink sink;
  TextDecoder decoder;
  State state = State::Text;
  // pos keeps counting across Feed calls, so every token offset is absolute in the whole input.
  std::uint64_t pos = 0;  // offset of the byte being read
  // Set by Fail or by a sink returning false; Feed stops reading and Emit drops later tokens.
  bool stopped = false;
  bool literalSpans = false;

  // Per group: the \uc count and the code page (0: the document's), saved
  // when a group opens and restored when it closes.
  struct Saved {
    int uc;
    int codePage;
  };
  std::vector<Saved> saved;
  int uc = 1;
  int codePage = 0;
  int docCodePage = kDefaultCodePage;
  // Once \ansicpg has set the document page, a later \ansi, \mac, \pc or \pca no longer replaces
  // it.
  bool docCodePageFromAnsicpg = false;
  int skip = 0;  // characters still to skip after \uN

  // The control word or escape being read.
  std::uint64_t tokenStart = 0;
  std::string name;
  bool negative = false;
  std::int64_t value = 0;
  bool hasParam = false;
  int hex = 0;
  bool starPending = false;
  // The offset of the backslash of "\*", used as the offset of the starred word.
  std::uint64_t starOffset = 0;

  // Text gathered for the next Text token: undecoded bytes of the current
  // code page, then everything decoded so far.
  std::string bytes;
  std::string out;
  bool haveText = false;
  bool textLiteral = false;
  std::uint64_t textStart = 0;
  std::uint64_t textEnd = 0;
  char32_t pendingHigh = 0;

  // \bin data.
  std::int64_t binRemaining = 0;
  std::string binData;
  std::uint64_t binStart = 0;
  std::uint64_t binParamEnd = 0;
  bool binSkipped = false;

  [[noreturn]] void Fail(const std::string& message, std::uint64_t offset) {
    stopped = true;
    throw RtfError(message, offset);
  }

  void Emit(const Token& token) {
    if (stopped) return;
    // After a false from the sink, stopped also ends the Feed loop.
    if (!sink(token)) stopped = true;
  }

  // A group page of 0 means the document page; with \ansicpg1251 and no SetCodePage, text decodes
  // as 1251.
  int TextCodePage() const { return codePage != 0 ? codePage : docCodePage; }

  void DecodeBytes() {
    if (bytes.empty()) return;
    // Decoding uses the page current at flush time, so pending bytes must be decoded before the
    // page or a code point changes.
    decoder.Append(out, bytes, TextCodePage());
    bytes.clear();
  }

  void ResolveHigh() {
    // A high surrogate not followed by a low one becomes U+FFFD; earlier bytes are decoded first
    // so the replacement stays in input order.
    if (pendingHigh == 0) return;
    DecodeBytes();
    AppendUtf8(out, 0xFFFD);
    pendingHigh = 0;
  }

  void FlushText() {
    ResolveHigh();
    DecodeBytes();
    if (!haveText) return;
    Token t;
    t.kind = TokenKind::Text;
    t.offset = textStart;
    // The length spans from the first to the last input byte of the text, escapes included.
    t.length = textEnd - textStart;
    t.literal = literalSpans && textLiteral;
    t.text = std::move(out);
    out.clear();
    haveText = false;
    Emit(t);
  }

  // A "\*" that no control word follows is emitted alone as a two-byte ControlSymbol.
  void FlushStar() {
    if (!starPending) return;
    starPending = false;
    Token t;
    t.kind = TokenKind::ControlSymbol;
    t.offset = starOffset;
    t.length = 2;
    t.word = "*";
    Emit(t);
  }

  // Text from begin up to end (exclusive) of the input.
  void BeginText(std::uint64_t begin, std::uint64_t end, bool literal) {
    FlushStar();
    // In literal-span mode a span ends when an escape arrives, follows, or the next literal byte
    // is not adjacent (a dropped CR or LF breaks adjacency); "ab\{c" gives "ab", "{" and "c".
    // Otherwise all text joins one token.
    if (haveText && literalSpans && (!literal || !textLiteral || begin != textEnd)) FlushText();
    if (!haveText) {
      haveText = true;
      textStart = begin;
      textLiteral = literal;
    }
    textEnd = end;
  }

  void AddByte(char c, std::uint64_t begin, std::uint64_t end, bool literal) {
    BeginText(begin, end, literal);
    // BeginText may emit tokens, and the sink may stop the tokenizer there.
    if (stopped) return;
    // A raw byte after a lone high surrogate turns it into U+FFFD.
    ResolveHigh();
    bytes.push_back(c);
  }

  void AddCodePoint(char32_t cp, std::uint64_t begin, std::uint64_t end) {
    BeginText(begin, end, false);
    if (stopped) return;
    DecodeBytes();
    // A second high surrogate replaces the first, which becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      ResolveHigh();
      pendingHigh = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (pendingHigh != 0) {
        AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
        pendingHigh = 0;
      } else {
        AppendUtf8(out, 0xFFFD);
      }
      return;
    }
    ResolveHigh();
    AppendUtf8(out, cp);
  }

  bool Skipping() {
    if (skip == 0) return false;
    --skip;
    return true;
  }

  void OpenGroup() {
    FlushText();
    FlushStar();
    // Checked before the push, so at most kMaxGroupDepth groups are saved.
    if (static_cast<int>(saved.size()) >= kMaxGroupDepth) {
      Fail("groups nested deeper than " + std::to_string(kMaxGroupDepth), pos);
    }
    saved.push_back({uc, codePage});
    skip = 0;
    Token t;
    t.kind = TokenKind::GroupStart;
    t.offset = pos;
    t.length = 1;
    Emit(t);
  }

  void CloseGroup() {
    FlushText();
    FlushStar();
    if (saved.empty()) Fail("a closing brace without an open group", pos);
    uc = saved.back().uc;
    codePage = saved.back().codePage;
    saved.pop_back();
    skip = 0;
    Token t;
    t.kind = TokenKind::GroupEnd;
    t.offset = pos;
    t.length = 1;
    Emit(t);
  }

  // The control word in name (with its parameter) ends; end is the offset
  // after its last byte.
  void EndWord(std::uint64_t end) {
    state = State::Text;
    if (name == "bin") {
      // value holds the magnitude, at most 2^31, so n fits; a \bin with no parameter has zero
      // bytes.
      std::int64_t n = hasParam ? value * (negative ? -1 : 1) : 0;
      if (n < 0 || n > kMaxBinBytes) {
        Fail("\\bin of " + std::to_string(n) + " bytes (at most " + std::to_string(kMaxBinBytes) + ")", tokenStart);
      }
      // A skipped \bin counts as one character, its data included.
      binSkipped = Skipping();
      binStart = tokenStart;
      binParamEnd = end;
      binRemaining = n;
      binData.clear();
      // \bin0 finishes at once and emits an empty Binary token unless skipped.
      if (n == 0) {
        EndBin(end);
      } else {
        state = State::Bin;
      }
      return;
    }
    if (Skipping()) {
      // A skipped word also drops a pending "\*".
      starPending = false;
      return;
    }
    // value is at most 2^31 only when negative, so the result fits 32 bits; -2147483648 is
    // accepted.
    const std::int32_t param = static_cast<std::int32_t>(negative ? -value : value);
    if (name == "u" && hasParam) {
      AddCodePoint(static_cast<char32_t>(param < 0 ? param + 65536 : param), tokenStart, end);
      skip = uc;
      return;
    }
    FlushText();
    if (name == "uc" && hasParam) {
      uc = param < 0 ? 0 : param;
    } else if (name == "ansicpg" && hasParam && param > 0) {
      docCodePage = param;
      docCodePageFromAnsicpg = true;
    } else if (!docCodePageFromAnsicpg && (name == "ansi" || name == "mac" || name == "pc" || name == "pca")) {
      docCodePage = name == "ansi" ? kDefaultCodePage : name == "mac" ? 10000 : name == "pc" ? 437 : 850;
    }
    Token t;
    t.kind = TokenKind::ControlWord;
    t.starred = starPending;
    // A starred word starts at the "\*", so its length covers "\*\word" and the parameter.
    t.offset = starPending ? starOffset : tokenStart;
    t.length = end - t.offset;
    t.word = name;
    t.hasParam = hasParam;
    t.param = param;
    starPending = false;
    Emit(t);
  }

  void EndBin(std::uint64_t end) {
    state = State::Text;
    if (binSkipped) return;
    FlushText();
    FlushStar();
    Token t;
    t.kind = TokenKind::Binary;
    t.offset = binStart;
    // Spans from the \bin backslash to the last data byte; param is the data's actual size.
    t.length = end - binStart;
    t.word = "bin";
    t.hasParam = true;
    t.param = static_cast<std::int32_t>(binData.size());
    t.text = std::move(binData);
    binData.clear();
    Emit(t);
  }

  void Symbol(char c) {
    state = State::Text;
    if (Skipping()) return;
    FlushText();
    FlushStar();
    Token t;
    t.kind = TokenKind::ControlSymbol;
    t.offset = tokenStart;
    t.length = 2;
    t.word = std::string(1, c);
    Emit(t);
  }

  void Feed(std::string_view input) {
    std::size_t i = 0;
    while (i < input.size() && !stopped) {
      if (state == State::Bin) {
        // take is capped by the input left, so \bin data may span several Feed calls.
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::int64_t>(binRemaining, static_cast<std::int64_t>(input.size() - i)));
        if (!binSkipped) binData.append(input.data() + i, take);
        binRemaining -= static_cast<std::int64_t>(take);
        i += take;
        pos += take;
        if (binRemaining == 0) EndBin(pos);
        continue;
      }
      const char c = input[i];
      // A false Step leaves i and pos unchanged so the same byte is read again in the Text state.
      if (Step(c)) {
        ++i;
        ++pos;
      }
    }
  }

  // Reads one byte; false when the byte ended a control word without
  // belonging to it and must be read again as text.
  bool Step(char c) {
    switch (state) {
      case State::Text:
        if (c == '{') {
          OpenGroup();
        } else if (c == '}') {
          CloseGroup();
        } else if (c == '\\') {
          tokenStart = pos;
          state = State::Backslash;
        } else if (c == '\r' || c == '\n') {
          // Line ends in RTF source carry no text.
        } else if (!Skipping()) {
          AddByte(c, pos, pos + 1, true);
        }
        return true;
      case State::Backslash:
        if (IsLetter(c)) {
          name.assign(1, c);
          negative = false;
          value = 0;
          hasParam = false;
          state = State::Word;
        } else if (c == '\'') {
          hex = 0;
          state = State::Hex1;
        } else if (c == '{' || c == '}' || c == '\\') {
          state = State::Text;
          // Escaped braces and backslash are text, marked non-literal.
          if (!Skipping()) AddByte(c, tokenStart, pos + 1, false);
        } else if (c == '*') {
          state = State::Text;
          // A second "\*" in a row flushes the first as a lone ControlSymbol.
          FlushText();
          FlushStar();
          starPending = true;
          starOffset = tokenStart;
        } else if (c == '\r' || c == '\n') {
          state = State::Text;
          if (!Skipping()) {
            FlushText();
            FlushStar();
            Token t;
            t.kind = TokenKind::ControlWord;
            t.offset = tokenStart;
            t.length = 2;
            t.word = "par";
            Emit(t);
          }
        } else {
          Symbol(c);
        }
        return true;
      case State::Word:
        if (IsLetter(c)) {
          // Checked before the push, so name never exceeds kMaxControlWordLength letters.
          if (name.size() >= kMaxControlWordLength) {
            Fail("a control word longer than " + std::to_string(kMaxControlWordLength) + " letters", tokenStart);
          }
          name.push_back(c);
          return true;
        }
        if (c == '-') {
          negative = true;
          state = State::ParamSign;
          return true;
        }
        if (IsDigit(c)) {
          state = State::ParamDigits;
          // The same digit is handled in ParamDigits; returning Step's result avoids counting it
          // twice.
          return Step(c);
        }
        // One space is the word's delimiter, consumed and counted in its length.
        if (c == ' ') {
          EndWord(pos + 1);
          return true;
        }
        EndWord(pos);
        return false;
      case State::ParamSign:
        if (!IsDigit(c)) Fail("a minus sign without digits after \\" + name, tokenStart);
        state = State::ParamDigits;
        return Step(c);
      case State::ParamDigits:
        if (IsDigit(c)) {
          hasParam = true;
          value = value * 10 + (c - '0');
          // Checked after every digit, so value stays far inside 64 bits; negative words allow one
          // more, reaching -2^31.
          const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
          if (value > limit) Fail("the parameter of \\" + name + " is outside 32 bits", tokenStart);
          return true;
        }
        if (c == ' ') {
          EndWord(pos + 1);
          return true;
        }
        EndWord(pos);
        return false;
      case State::Hex1:
      case State::Hex2: {
        const int h = HexValue(c);
        if (h < 0) Fail("\\' without two hex digits", tokenStart);
        // Two digits build one byte: "\'e9" gives 14 * 16 + 9 = 233.
        hex = hex * 16 + h;
        if (state == State::Hex1) {
          state = State::Hex2;
        } else {
          state = State::Text;
          // The byte joins the text in the current code page, spanning from the backslash to the
          // second digit.
          if (!Skipping()) AddByte(static_cast<char>(hex), tokenStart, pos + 1, false);
        }
        return true;
      }
      case State::Bin:
        return true;  // handled in Feed
    }
    return true;
  }

  void Finish() {
    if (stopped) return;
    switch (state) {
      case State::Text:
        break;
      case State::Backslash:
        Fail("a backslash at the end of the input", tokenStart);
      case State::Word:
      case State::ParamDigits:
        EndWord(pos);
        // A word ending at the input end may be a \bin with a nonzero count, whose data can no
        // longer arrive.
        if (state == State::Bin) Fail("\\bin data past the end of the input", binStart);
        break;
      case State::ParamSign:
        Fail("a minus sign without digits after \\" + name, tokenStart);
      case State::Hex1:
      case State::Hex2:
        Fail("\\' without two hex digits", tokenStart);
      case State::Bin:
        Fail("\\bin data past the end of the input", binStart);
    }
    FlushStar();
    FlushText();
  }
};

RtfTokenizer::RtfTokenizer(Sink sink) : impl_(std::make_unique<Impl>()) { impl_->sink = std::move(sink); }
RtfTokenizer::~RtfTokenizer() = default;

void RtfTokenizer::Feed(std::string_view bytes) { impl_->Feed(bytes); }
void RtfTokenizer::Finish() { impl_->Finish(); }
bool RtfTokenizer::Stopped() const { return impl_->stopped; }
std::uint64_t RtfTokenizer::Offset() const { return impl_->pos; }
int RtfTokenizer::Depth() const { return static_cast<int>(impl_->saved.size()); }
void RtfTokenizer::SetLiteralSpans(bool on) { impl_->literalSpans = on; }
// Called from the sink on a control word, the text before that word is already flushed, so only
// later bytes use the new page.
void RtfTokenizer::SetCodePage(int codePage) { impl_->codePage = codePage; }
int RtfTokenizer::DocumentCodePage() const { return impl_->docCodePage; }

}  // namespace lumora::rtf
