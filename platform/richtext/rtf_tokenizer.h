#pragma once
// RtfTokenizer: RTF bytes into tokens, fed whole or in pieces.
//
// | input                     | token                                          |
// | ---                       | ---                                            |
// | "{" / "}"                 | GroupStart / GroupEnd                          |
// | "\word" "\word-12"        | ControlWord: name, optional signed parameter   |
// |                           | (32 bits; outside them an RtfError); one blank |
// |                           | after it is its delimiter and is consumed      |
// | "\*\word"                 | ControlWord with starred set                   |
// | "\~" "\-" "\_" "\:" "\|"  | ControlSymbol (the character after "\")        |
// | "\" + CR or LF            | ControlWord "par"                              |
// | text, "\'hh", "\{" "\}"   | Text, UTF-8: bytes and "\'hh" read in the      |
// | "\\", "\uN"               | current code page, "\uN" as the code point     |
// |                           | (N < 0: N + 65536; a surrogate pair joined, a  |
// |                           | lone surrogate U+FFFD); CR and LF dropped      |
// | "\binN" + N bytes         | Binary, the N bytes (at most kMaxBinBytes)     |
//
// After "\uN" the next \ucN characters (a text byte, a "\'hh", a control
// word or symbol, a "\bin" with its data) are skipped; a brace ends the
// skip. \ucN and the code page are kept per group. The document's code
// page comes from \ansicpgN (\ansi, \mac, \pc, \pca before it), Windows-1252
// by default; the reader sets the code page of a font's character set for
// the group it is in with SetCodePage.
//
// Adjacent text, escapes and \uN included, is one Text token, so the
// tokens are the same however the input is cut into pieces. With
// SetLiteralSpans on, each Text token instead covers one unbroken stretch
// of literal bytes (literal set) or one escape (literal clear), and its
// offset and length are exact positions in the input.
//
// Every token carries the byte offset of its first byte. Malformed input
// (a "}" with no open group, nesting past kMaxGroupDepth, a control word
// past kMaxControlWordLength letters, a parameter outside 32 bits, a "\'"
// without two hex digits, a "\bin" longer than the data or than
// kMaxBinBytes) raises RtfError with the offset of the token.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lumora::rtf {

enum class TokenKind { GroupStart, GroupEnd, ControlWord, ControlSymbol, Text, Binary };

struct Token {
  TokenKind kind = TokenKind::Text;
  std::uint64_t offset = 0;  // first byte of the token in the input
  std::uint64_t length = 0;  // bytes of input up to the token's last byte
  std::string word;          // ControlWord: name; ControlSymbol: the character; Binary: "bin"
  bool hasParam = false;
  std::int32_t param = 0;
  bool starred = false;      // ControlWord after "\*"
  bool literal = false;      // Text from literal bytes only (literal-span mode)
  std::string text;          // Text: UTF-8; Binary: the bytes
};

class RtfTokenizer {
 public:
  // Gets every token in order; returning false stops the tokenizer, and
  // the input after that token is not read.
  using Sink = std::function<bool(const Token&)>;

  explicit RtfTokenizer(Sink sink);
  ~RtfTokenizer();
  RtfTokenizer(const RtfTokenizer&) = delete;
  RtfTokenizer& operator=(const RtfTokenizer&) = delete;

  void Feed(std::string_view bytes);
  // The end of the input: delivers pending text, ends a control word, and
  // raises for a truncated "\'" or "\bin". Open groups are the reader's
  // concern.
  void Finish();

  bool Stopped() const;
  // Bytes read so far.
  std::uint64_t Offset() const;
  // Groups open now.
  int Depth() const;

  void SetLiteralSpans(bool on);
  // The code page for text of the current group and the groups inside it;
  // 0 returns to the document's code page.
  void SetCodePage(int codePage);
  int DocumentCodePage() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora::rtf
