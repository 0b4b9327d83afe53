#include "engine/support/like_pattern.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

namespace molvex {
namespace {

constexpr std::uint16_t kFrench = 0x040C;  // French (Standard)

TEST(LikePattern, Cases) {
  struct Case {
    const char* value;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "abc", true},
      {"abc ", "abc", false},  // trailing blanks count
      {"abc", "abc ", false},
      {"ABC", "abc", false},   // case counts
      {"abc", "%", true},
      {"", "%", true},
      {"", "", true},
      {"a", "", false},
      {"", "_", false},
      {"abc", "a_c", true},
      {"abc", "a%c", true},
      {"abcbc", "%bc", true},  // the "%" has to take more than it first did
      {"ab", "ab%c", false},
      {"abc", "%x", false},
      {"", "%%", true},
      {"ab", "ab%%", true},
      {"ab", "a%%b%%", true},
      {"abc", "%_", true},
      {"ab", "%___", false},
      {"aXbXc", "a%b%c", true},
      {"abcabd", "%abd", true},
      {"mississippi", "%iss%ppi", true},
      {"mississippi", "m%ss_s%", true},
      {"mississippi", "%sip", false},
      {"50%", "50%", true},     // "%" is always a wildcard
      {"500", "50%", true},
      {"a_c", "a_c", true},
      {"abc", "abc%", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchLikePattern(0, 0, c.value, c.pattern), c.match)
        << "'" << c.value << "' LIKE '" << c.pattern << "'";
}

TEST(LikePattern, CharactersAreCodePointsUnderTheCollation) {
  EXPECT_TRUE(MatchLikePattern(0, 0, "\xC3\xA9", "_"));    // é
  EXPECT_FALSE(MatchLikePattern(0, 0, "\xC3\xA9", "__"));
  EXPECT_TRUE(MatchLikePattern(0, 0, "\xE2\x82\xAC" "5", "_5"));  // €5
  EXPECT_TRUE(MatchLikePattern(kFrench, 0, "r\xC3\xA9sum\xC3\xA9", "resume"));
  EXPECT_FALSE(MatchLikePattern(0, 0, "r\xC3\xA9sum\xC3\xA9", "resume"));
  EXPECT_TRUE(MatchLikePattern(kFrench, 0, "R\xC3\xA9sum\xC3\xA9", "R%m_"));
  EXPECT_FALSE(MatchLikePattern(kFrench, 0, "Resume", "resume"));  // case still counts
  // Language 0 compares bytes: two different ill-formed bytes differ.
  EXPECT_FALSE(MatchLikePattern(0, 0, "\xFE", "\xFF"));
  EXPECT_TRUE(MatchLikePattern(0, 0, "\xFE", "_"));
  // A text ends at its first NUL.
  EXPECT_TRUE(MatchLikePattern(0, 0, std::string_view("ab\0cd", 5), "ab"));
}

// SQLite's LIKE with case_sensitive_like on has the same meaning for ASCII
// text without an ESCAPE clause; 5,000 random pairs must agree.
TEST(LikePattern, AgreesWithSqlite) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2", -1, &stmt, nullptr), SQLITE_OK);

  std::mt19937 rng(12345);
  auto text = [&](std::string_view alphabet, int maxLength) {
    std::string s(std::uniform_int_distribution<int>(0, maxLength)(rng), ' ');
    for (char& c : s)
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  int matches = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string value = text("abA _%", 10);
    std::string pattern = text("abA%%__ ", 7);
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    bool expected = sqlite3_column_int(stmt, 0) != 0;
    matches += expected;
    ASSERT_EQ(MatchLikePattern(0, 0, value, pattern), expected)
        << "'" << value << "' LIKE '" << pattern << "'";
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // The generator gives both answers often enough to mean something.
  EXPECT_GT(matches, 500);
  EXPECT_LT(matches, 4500);
}

}  // namespace
}  // namespace molvex
