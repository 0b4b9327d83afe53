/*
 * Drives the expression scanner over whole texts and checks three things: the token stream it
 * yields, the errors it raises for unclosed comments, strings and brackets, and its cursor and
 * marking services. Scan sets an error code and context name on a fresh scanner before SetText,
 * then pulls tokens until tkEnd. ScanError wraps Scan and returns the detail of the engine error
 * that scanning raises. The table tests compare (kind, text) pairs, so a change to token kinds,
 * token boundaries or quote reduction shows up here.
 */
#include "engine/support/expression_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/support/engine_error.h"

namespace molvex {
namespace expression_scanner_test {

using Tokens = std::vector<std::pair<int, std::string>>;

// Every token of text as (kind, text), up to the end.
Tokens Scan(std::string_view text) {
  // A fresh scanner for each call, so nothing from an earlier text carries over.
  TExpressionScanner scanner;
  // Both slots must be set before scanning, because they become the code and the trailing context
  // words of any error's detail.
  scanner.ErrorCode = MOLVEX_INVALIDFILTER;
  scanner.ContextName = "filter expression";
  scanner.SetText(text);
  Tokens tokens;
  while (scanner.NextToken() != tkEnd) tokens.emplace_back(scanner.TokenKind(), scanner.TokenText());
  return tokens;
}

// The detail text of the error that scanning text raises.
std::string ScanError(std::string_view text) {
  // Only the engine error type is caught here; any other exception escapes and fails the test.
  try {
    Scan(text);
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDFILTER);
    return e.Detail();
  }
  // Reached only when the whole text scanned without raising, so the empty detail returned here
  // never matches an expected one.
  ADD_FAILURE() << "no error for " << text;
  return {};
}

// Classed tokens give their kind as a plain number, while a single-character token has its own
// byte value as its kind, as '+' and 255 show.
TEST(ExpressionScanner, TokenKindsAndTexts) {
  struct Case {
    const char* name;
    std::string text;
    Tokens tokens;
  };
  // The cases pin down where a token ends. A sign ends a number unless it follows an exponent
  // letter. A second point ends a number only when the number began with a point. Doubled quotes
  // collapse to one only inside their own kind of string, but inside brackets both kinds collapse.
  // A NUL byte ends the text even when the string runs on.
  const Case cases[] = {
      {"number then name", "12abc", {{6, "12"}, {1, "abc"}}},
      {"exponent", "1e5", {{7, "1e5"}}},
      {"signed exponent", "1E-5+2", {{7, "1E-5"}, {'+', "+"}, {6, "2"}}},
      {"leading point", ".5", {{7, ".5"}}},
      {"second point ends a leading-point number", ".5.5", {{7, ".5"}, {7, ".5"}}},
      {"two points stay one token", "1.2.3", {{7, "1.2.3"}}},
      {"bare exponent letter", "1E", {{7, "1E"}}},
      {"sign after a digit ends the number", "1+2", {{6, "1"}, {'+', "+"}, {6, "2"}}},
      {"point without digit", "a.b", {{1, "a"}, {'.', "."}, {1, "b"}}},
      {"name characters", "_a1!$@ b", {{1, "_a1!$@"}, {1, "b"}}},
      {"UTF-8 names", "gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", {{1, "gr\xC3\xB6\xC3\x9F" "e"}, {1, "\xE2\x82\xAC"}}},
      {"single quotes", "'it''s'", {{3, "it's"}}},
      {"double quotes", "\"a\"\"b\"", {{4, "a\"b"}}},
      {"other quote kept in a string", "'a\"\"b'", {{3, "a\"\"b"}}},
      {"empty string", "''", {{3, ""}}},
      {"quotes only", "''''", {{3, "'"}}},
      {"bracketed name", "[a b]", {{2, "a b"}}},
      {"bracket closes at first ]", "[a]]", {{2, "a"}, {']', "]"}}},
      {"quotes reduced in brackets", "[a''b\"\"c]", {{2, "a'b\"c"}}},
      {"character constant", "#65", {{5, "#65"}}},
      {"lone hash", "# x", {{5, "#"}, {1, "x"}}},
      {"character constant then name", "#12a", {{5, "#12"}, {1, "a"}}},
      {"comment before", "/* a */ x", {{1, "x"}}},
      {"comment between", "x /* a */ = 1", {{1, "x"}, {'=', "="}, {6, "1"}}},
      {"comments in a row", "/**//* b */x", {{1, "x"}}},
      {"comments do not nest", "/* /* */ x */", {{1, "x"}, {'*', "*"}, {'/', "/"}}},
      {"control bytes are blanks", "\x01\t\r\n x\x1F", {{1, "x"}}},
      {"operators are single characters", "<>||", {{'<', "<"}, {'>', ">"}, {'|', "|"}, {'|', "|"}}},
      {"byte 255 is a character token", "\xFF", {{255, "\xFF"}}},
      {"only blanks", "  \t ", {}},
      {"empty", "", {}},
      {"text ends at NUL", std::string("a\0b", 3), {{1, "a"}}},
  };
  for (const auto& c : cases) {
    // All cases share one expectation, so the trace names the failing case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Scan(c.text), c.tokens);
  }
}

// Each detail quotes the rest of the token after its opening mark, already reduced: in 'a'' the
// doubled quote has become one, giving after 'a''. An unclosed comment gets a fixed message with
// no rest.
TEST(ExpressionScanner, UnclosedTokensRaiseWithTheirRest) {
  struct Case {
    const char* text;
    const char* detail;
  };
  const Case cases[] = {
      {"/* a", "Missing ending comment slash and asterisk in filter expression"},
      {"x /* a *", "Missing ending comment slash and asterisk in filter expression"},
      {"'abc", "Missing single quote after 'abc' in filter expression"},
      {"'a''", "Missing single quote after 'a'' in filter expression"},
      {"\"ab\"\"c", "Missing double quote after 'ab\"c' in filter expression"},
      {"[a b", "Missing right bracket after 'a b' in filter expression"},
      {"['x''", "Missing right bracket after ''x'' in filter expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScanError(c.text), c.detail);
  }
}

// Database and table names set on the scanner pass into the raised error, next to its code and
// detail.
TEST(ExpressionScanner, ErrorsCarryTheOwnersSlots) {
  TExpressionScanner scanner;
  scanner.ErrorCode = MOLVEX_INVALIDFILTER;
  scanner.DatabaseName = "db";
  scanner.TableName = "refs";
  scanner.ContextName = "filter expression";
  scanner.SetText("'open");
  try {
    scanner.NextToken();
    // Reached only if NextToken did not raise on the unclosed quote.
    FAIL();
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDFILTER);
    EXPECT_EQ(e.DatabaseName(), "db");
    EXPECT_EQ(e.TableName(), "refs");
    EXPECT_EQ(e.Detail(), "Missing single quote after 'open' in filter expression");
  }
}

// IsKeyword matches only a plain name token, ignoring case, and a longer name such as selects does
// not match. Bracketed and quoted tokens still count as names for IsNameToken but never as
// keywords.
TEST(ExpressionScanner, KeywordsArePlainNamesOnly) {
  TExpressionScanner scanner;
  scanner.SetText("select [select] 'select' \"select\" selects");
  scanner.NextToken();
  // Upper-case keyword against lower-case text: the match ignores case.
  EXPECT_TRUE(scanner.IsKeyword("SELECT"));
  EXPECT_TRUE(scanner.IsNameToken());
  for (int kind : {tkBracketName, tkSingleQuoted, tkDoubleQuoted}) {
    scanner.NextToken();
    EXPECT_TRUE(scanner.TokenIs(kind));
    EXPECT_TRUE(scanner.IsNameToken());
    EXPECT_FALSE(scanner.IsKeyword("select"));
  }
  scanner.NextToken();
  EXPECT_FALSE(scanner.IsKeyword("select"));
  scanner.NextToken();
  // Once the text is used up the current token is tkEnd, which is not a name.
  EXPECT_TRUE(scanner.TokenIs(tkEnd));
  EXPECT_FALSE(scanner.IsNameToken());
}

// MarkStart marks the start of the current token. MarkedText then runs from there to the end of
// the last token consumed before the current one. In the expected text the line break and blanks
// after + come out as one space, while the comment is kept.
TEST(ExpressionScanner, MarkedTextSpansConsumedTokens) {
  TExpressionScanner scanner;
  scanner.SetText("SELECT a +\r\n /* c */ b, x");
  scanner.NextToken();
  scanner.NextToken();  // a
  scanner.MarkStart();
  EXPECT_EQ(scanner.MarkedText(), "");  // nothing consumed yet
  scanner.NextToken();                  // +
  scanner.NextToken();                  // b
  scanner.NextToken();                  // ,
  EXPECT_EQ(scanner.MarkedText(), "a + /* c */ b");
  // TokenStart indexes the current token within Text. PreviousEnd equals the comma's position
  // because the comma follows b with no gap.
  EXPECT_EQ(scanner.Text().substr(scanner.TokenStart(), 1), ",");
  EXPECT_EQ(scanner.PreviousEnd(), scanner.Text().find(','));
}

// A scanner with no text reports size 0 and answers tkEnd. After SetText("abc") TextSize is 4, one
// more than the three characters, and the current token stays tkEnd until the first NextToken.
TEST(ExpressionScanner, TextLifecycle) {
  TExpressionScanner scanner;
  EXPECT_EQ(scanner.TextSize(), 0u);
  EXPECT_EQ(scanner.NextToken(), tkEnd);  // no text held
  scanner.SetText("abc");
  EXPECT_EQ(scanner.TextSize(), 4u);
  EXPECT_TRUE(scanner.TokenIs(tkEnd));
  EXPECT_EQ(scanner.NextToken(), tkName);
  EXPECT_EQ(scanner.NextToken(), tkEnd);
  EXPECT_EQ(scanner.NextToken(), tkEnd);  // the end stays the end
  EXPECT_EQ(scanner.TokenText(), "");
  scanner.SetText("x");  // a new text starts afresh
  // Current is the scan position, back at 0 for the new text.
  EXPECT_EQ(scanner.Current(), 0u);
  EXPECT_EQ(scanner.NextToken(), tkName);
  // ClearText returns the scanner to the no-text state it started in.
  scanner.ClearText();
  EXPECT_EQ(scanner.TextSize(), 0u);
  EXPECT_TRUE(scanner.TokenIs(tkEnd));
}

}  // namespace expression_scanner_test
}  // namespace molvex
