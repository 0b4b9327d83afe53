#pragma once
// The compiler of the full-text query language: a query text into a byte
// code in postfix order that TkxLogicSearch runs on a stack.
//
// | code | meaning                     | followed by                     |
// |------|-----------------------------|---------------------------------|
// | 1    | push a word text            | the text's bytes and a zero byte|
// | 2    | AND                         | -                               |
// | 3    | OR                          | -                               |
// | 4    | NOT                         | -                               |
// | 5    | PHRASE                      | -                               |
// | 6    | NEAR                        | -                               |
// | 7    | LIKE                        | -                               |
// | 8    | group (closing parenthesis) | -                               |
// | 255  | end                         | -                               |
//
// The code holds at most 1,023 bytes ("Code array full").
//
// Grammar (operator words are the five Tokens, matched only as whole words
// followed by the end, a blank or "("; blanks are skipped before every
// element):
//   expression := term { (AND | OR) term [NEAR word] | NEAR word }
//                 code: left right [word 6] 2|3; NEAR: left word 6, only
//                 right after a word text ("Missing string" otherwise)
//   term       := NOT factor (code: factor 4) | factor
//   factor     := LIKE word (code: 1 word 0 7) | primary
//   primary    := quote text quote (code: 1 text 0 5; "Missing quote")
//               | "(" expression ")" (code: expression 8; "Missing
//                 parenthesis", "Syntax error" for an empty group) | word
//   word       := up to 256 bytes of 33-39 and 42-255, not an operator
//                 word ("Missing string"); a UTF-8 sequence is never cut
// Text left after the expression is a "Syntax error". Errors raise
// EExpression; Position() and OperatorWritten() tell where it stopped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::fulltext {

inline constexpr std::size_t kCodeCapacity = 1023;
inline constexpr std::size_t kMaxQueryText = 256;

enum TkxQueryCode : std::uint8_t {
  qcWord = 1,
  qcAnd = 2,
  qcOr = 3,
  qcNot = 4,
  qcPhrase = 5,
  qcNear = 6,
  qcLike = 7,
  qcGroup = 8,
  qcEnd = 255,
};

class TkxQueryCompiler {
 public:
  // tokens: AND, OR, NOT, LIKE, NEAR, upper-cased.
  explicit TkxQueryCompiler(std::vector<std::string> tokens);

  // The code of a trimmed, upper-cased query text.
  std::vector<std::uint8_t> Compile(const std::string& source);
  std::size_t Position() const { return pos_; }
  bool OperatorWritten() const { return operatorWritten_; }

  // The code as text: "1 CATS 0, 1 DOGS 0, 3, 8, 1 MICE 0, 2, 255".
  static std::string CodeText(const std::vector<std::uint8_t>& code);

 private:
  void Expression();
  void Term();
  void Factor();
  void Primary();
  // Reads a word; false when none follows (at the end, a blank or ")").
  bool Word(std::string& word);
  void RequiredWord(std::string& word);
  bool MatchToken(int token);
  void SkipBlanks();
  void Emit(std::uint8_t code);
  void EmitWord(const std::string& word, std::uint8_t after);
  [[noreturn]] void Fail(int code);

  std::vector<std::string> tokens_;
  std::string src_;
  std::size_t pos_ = 0;
  std::vector<std::uint8_t> code_;
  bool operatorWritten_ = false;
  // The code just written is a word text (code 1 and its text, nothing
  // after it).
  bool lastWasWord_ = false;
};

}  // namespace lumora::fulltext
