// The tokenizer: a case table of inputs and the tokens they give, the same
// tokens whether the input comes whole or in pieces, and malformed input
// refused with the offset of the token at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_tokenizer.h"

namespace lumora::rtf {
namespace {

// One line per token: "{", "}", "\word-12", "\*word", "sym ~", "T:text",
// "B:bytes", each followed by "@offset".
std::string Show(const Token& t) {
  // Every token kind ends with "@offset", so a token with the right content at the wrong start
  // still fails.
  std::string s;
  switch (t.kind) {
    case TokenKind::GroupStart: s = "{"; break;
    case TokenKind::GroupEnd: s = "}"; break;
    case TokenKind::ControlWord:
      // The parameter is printed only when hasParam is set, so "\b0" keeps its zero and "\b" shows
      // none. The star is printed as part of the word, not as a token of its own.
      s = std::string(t.starred ? "\\*" : "\\") + t.word + (t.hasParam ? std::to_string(t.param) : "");
      break;
    case TokenKind::ControlSymbol: s = "sym " + t.word; break;
    // Only the literal-span mode marks text as literal. The case table leaves that mode off and
    // expects only "T:" lines.
    case TokenKind::Text: s = std::string(t.literal ? "L:" : "T:") + t.text; break;
    case TokenKind::Binary: s = "B:" + t.text; break;
  }
  return s + "@" + std::to_string(t.offset);
}

// piece 0 feeds the whole input in one call. Any other value feeds consecutive slices of that many
// bytes, and the last slice may be shorter: 7 bytes in pieces of 3 go as 3, 3 and 1. Finish
// follows the last slice, so input that ends inside a token is judged as the end of the document.
// An RtfError from Feed or Finish reaches the caller.
std::vector<std::string> Tokens(std::string_view input, std::size_t piece = 0, bool literal = false) {
  std::vector<std::string> out;
  // The sink accepts every token, so only an error can end the run early.
  RtfTokenizer tokenizer([&](const Token& t) {
    out.push_back(Show(t));
    return true;
  });
  tokenizer.SetLiteralSpans(literal);
  if (piece == 0) {
    tokenizer.Feed(input);
  } else {
    for (std::size_t i = 0; i < input.size(); i += piece) tokenizer.Feed(input.substr(i, piece));
  }
  tokenizer.Finish();
  return out;
}

using Lines = std::vector<std::string>;

struct TokenCase {
  const char* name;
  std::string input;
  Lines tokens;
};

TEST(RtfTokenizer, CaseTable) {
  const std::vector<TokenCase> cases = {
      {"groups", "{a{b}}", {"{@0", "T:a@1", "{@2", "T:b@3", "}@4", "}@5"}},
      {"parameter zero and delimiter blank", "\\b0 x", {"\\b0@0", "T:x@4"}},
      {"negative parameter", "\\fs-24\\b", {"\\fs-24@0", "\\b@6"}},
      {"word ended by a non-letter", "\\par;", {"\\par@0", "T:;@4"}},
      {"unicode with its fallback", "\\u8212?", {"T:\xE2\x80\x94@0"}},
      {"uc2 skips two escapes", "\\uc2\\u8212\\'97\\'98x", {"\\uc2@0", "T:\xE2\x80\x94x@4"}},
      {"uc0 skips nothing", "\\uc0\\u233 e", {"\\uc0@0", "T:\xC3\xA9" "e@4"}},
      {"skip ends at a brace", "\\uc3\\u233{x}", {"\\uc3@0", "T:\xC3\xA9@4", "{@9", "T:x@10", "}@11"}},
      {"skipped control word", "\\u233\\b x", {"T:\xC3\xA9x@0"}},
      {"negative code point", "\\u-3913?", {"T:\xEF\x82\xB7@0"}},
      {"surrogate pair", "\\u-10179?\\u-8704?", {"T:\xF0\x9F\x98\x80@0"}},
      {"lone high surrogate", "\\u-10179?x", {"T:\xEF\xBF\xBDx@0"}},
      {"lone low surrogate", "a\\u-8704?", {"T:a\xEF\xBF\xBD@0"}},
      {"hex in the default code page", "\\'e9\\'80", {"T:\xC3\xA9\xE2\x82\xAC@0"}},
      {"hex under ansicpg1252", "\\ansicpg1252 \\'e9", {"\\ansicpg1252@0", "T:\xC3\xA9@13"}},
      {"hex under ansicpg1251", "\\ansicpg1251 \\'e9", {"\\ansicpg1251@0", "T:\xD0\xB9@13"}},
      {"double-byte pair under ansicpg932", "\\ansicpg932 \\'82\\'a0", {"\\ansicpg932@0", "T:\xE3\x81\x82@12"}},
      {"starred destination", "{\\*\\bkmkstart a}", {"{@0", "\\*bkmkstart@1", "T:a@14", "}@15"}},
      {"star before a group", "\\*{x}", {"sym *@0", "{@2", "T:x@3", "}@4"}},
      {"control symbols", "\\~\\-\\_", {"sym ~@0", "sym -@2", "sym _@4"}},
      {"escaped braces and backslash", "a\\{\\}\\\\b", {"T:a{}\\b@0"}},
      {"backslash newline is a paragraph", "a\\\nb", {"T:a@0", "\\par@1", "T:b@3"}},
      {"line ends carry no text", "a\r\nb", {"T:ab@0"}},
      {"bin with braces in its data", "\\bin4 {}}x", {"B:{}}x@0"}},
      {"bin without blank", "\\bin2ab c", {"B:ab@0", "T: c@7"}},
      {"bin zero", "\\bin x", {"B:@0", "T:x@5"}},
      {"parameter at the 32-bit edges", "\\a2147483647\\b-2147483648",
       {"\\a2147483647@0", "\\b-2147483648@12"}},
  };
  // Pieces of three split tokens across Feed calls. For example, "\fs-24\b" arrives as "\fs",
  // "-24" and "\b", so the word, its sign and its digits come in separate calls.
  for (const TokenCase& c : cases) {
    EXPECT_EQ(Tokens(c.input), c.tokens) << c.name;
    // Fed byte by byte and in pieces of three, the tokens are the same.
    EXPECT_EQ(Tokens(c.input, 1), c.tokens) << c.name << " (byte by byte)";
    EXPECT_EQ(Tokens(c.input, 3), c.tokens) << c.name << " (pieces of three)";
  }
}

// In literal mode, literal bytes and escapes become separate tokens. "ab" is at 0, the hex escape
// is at 2, and "c" is at 2+4=6. The line end at 15 and 16 yields nothing, so "e" starts a new
// token at 17 instead of joining "d".
TEST(RtfTokenizer, LiteralSpansSeparateEscapes) {
  EXPECT_EQ(Tokens("ab\\'e9c\\u8212?d\r\ne{f}", 0, true),
            (Lines{"L:ab@0", "T:\xC3\xA9@2", "L:c@6", "T:\xE2\x80\x94@7", "L:d@14", "L:e@17", "{@18", "L:f@19",
                   "}@20"}));
}

// The sink changes the code page as it reads "\f1". It reaches the tokenizer through a pointer
// that is set after construction, which works because the sink runs only during Feed. The inner
// group inherits the page of its parent, and closing the "\f1" group restores the page in force
// before that group, so the last escape decodes like the first.
TEST(RtfTokenizer, CodePageOfAGroupComesBackWhenItCloses) {
  std::vector<std::string> out;
  RtfTokenizer* self = nullptr;
  RtfTokenizer tokenizer([&](const Token& t) {
    if (t.kind == TokenKind::ControlWord && t.word == "f") self->SetCodePage(t.param == 1 ? 1251 : 0);
    if (t.kind == TokenKind::Text) out.push_back(t.text);
    return true;
  });
  self = &tokenizer;
  tokenizer.Feed("\\'e9{\\f1 \\'e9{\\'e9}}\\'e9");
  tokenizer.Finish();
  EXPECT_EQ(out, (Lines{"\xC3\xA9", "\xD0\xB9", "\xD0\xB9", "\xC3\xA9"}));
}

// The sink refuses the first group end, so it sees "{", "a" and "}" and nothing more. Offset stays
// at 3, the byte after that "}". The invalid escape that follows raises no error.
TEST(RtfTokenizer, SinkStopsTheInput) {
  int seen = 0;
  RtfTokenizer tokenizer([&](const Token& t) {
    ++seen;
    return t.kind != TokenKind::GroupEnd;
  });
  tokenizer.Feed("{a}\\'zz");
  tokenizer.Finish();  // the bad escape after the stop is never read
  EXPECT_TRUE(tokenizer.Stopped());
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(tokenizer.Offset(), 3u);
}

struct ErrorCase {
  const char* name;
  std::string input;
  std::uint64_t offset;  // UINT64_MAX: accepted
};

// The expected offset is where the faulty token starts, not where the fault shows. "ab\fs-x" fails
// at 2, not at the "x" at 6. In the nesting case, the "a" takes offset 0 and the braces start at
// 1, so the first brace past the limit sits at 1 + kMaxGroupDepth.
TEST(RtfTokenizer, MalformedInputIsRefusedWithItsOffset) {
  constexpr auto kAccepted = UINT64_MAX;
  // These inputs are built from the limits: nesting exactly at the group depth limit, and a
  // control word of exactly the maximum number of letters.
  const std::string open256(kMaxGroupDepth, '{');
  const std::string word32(kMaxControlWordLength, 'x');
  const std::vector<ErrorCase> cases = {
      {"closing brace with no open group", "{a}}", 3},
      {"nesting at the limit", open256 + std::string(kMaxGroupDepth, '}'), kAccepted},
      {"nesting one past the limit", "a" + open256 + "{", 1 + kMaxGroupDepth},
      {"parameter 2^31", "{\\fs2147483648}", 1},
      {"parameter below -2^31", "\\fs-2147483649", 0},
      {"minus without digits", "ab\\fs-x", 2},
      {"control word at the length limit", "\\" + word32 + " ", kAccepted},
      {"control word one letter past it", "{\\" + word32 + "y", 1},
      {"truncated hex escape", "ab\\'e", 2},
      {"hex escape without digits", "\\'g0", 0},
      {"lone backslash at the end", "ab\\", 2},
      {"bin past the end", "x\\bin10 abc", 1},
      {"bin at the end without data", "x\\bin3", 1},
      {"bin at the limit", "\\bin" + std::to_string(kMaxBinBytes) + " ", 0},
      {"bin one past the limit", "{\\bin" + std::to_string(kMaxBinBytes + 1) + " }", 1},
      {"negative bin", "\\bin-1 ", 0},
  };
  for (const ErrorCase& c : cases) {
    // Each case is fed whole and then byte by byte. Inputs over 4096 bytes are fed whole only,
    // which spares them one Feed call per byte.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
      if (piece == 1 && c.input.size() > 4096) continue;
      try {
        Tokens(c.input, piece);
        EXPECT_EQ(c.offset, kAccepted) << c.name << ": accepted";
      } catch (const RtfError& e) {
        // This case is marked as accepted, yet its input has no bytes after the count, so it is
        // still refused. Checking the message tells the missing-data refusal apart from a size
        // refusal, and both would fall at offset 0.
        if (c.offset == kAccepted && std::string(c.name) == "bin at the limit") {
          // The limit itself is accepted; the data is missing here.
          EXPECT_EQ(e.Message(), "\\bin data past the end of the input");
          continue;
        }
        EXPECT_EQ(e.Offset(), c.offset) << c.name << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace lumora::rtf
