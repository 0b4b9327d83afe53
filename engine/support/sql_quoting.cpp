/*
 * Builds the SQL text that carries outside strings and names. Literals and double-quoted names
 * double their own quote mark, bracketed names are copied unchanged, and SqlFieldName chooses
 * between a bare name and brackets using the scanner's name rule and the parser's reserved words.
 */
#include "engine/support/sql_quoting.h"

#include "engine/support/expression_parser.h"

namespace molvex {

std::string SqlQuotesDoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    out += c;
    // Example: it's becomes it''s, one byte longer for each quote.
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string SqlStringLiteral(std::string_view text) { return "'" + SqlQuotesDoubled(text) + "'"; }

std::string SqlDoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

std::string SqlBracketedName(std::string_view name) { return "[" + std::string(name) + "]"; }

bool IsPlainSqlName(std::string_view word) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (word.empty() || !letter(word.front())) return false;
  for (const char c : word) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsReservedSqlWord(std::string_view word) { return TExpressionParser::IsReservedWord(word); }

std::string SqlFieldName(std::string_view name) {
  // Example: Price stays Price, while COUNT or Note text becomes [COUNT] or [Note text].
  if (IsPlainSqlName(name) && !IsReservedSqlWord(name)) return std::string(name);
  return SqlBracketedName(name);
}

}  // namespace molvex
