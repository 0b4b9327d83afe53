/*
 * Tests name lookups in TIndexDefs and TFieldDefs. An index is chosen for a field list by an exact
 * match first and then by a prefix, names are compared without regard to case, and lookups that
 * fail raise EDatabaseError. Field defs number their fields from 1 and refuse duplicate names.
 * SplitFieldNames trims the names and drops empty entries.
 */
#include "platform/data/fields/field_defs.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/data/database_error.h"

namespace lumora {
namespace {

TEST(IndexDefs, IndexForFieldsPrefersAnExactFitThenAPrefix) {
  TIndexDefs defs;
  defs.Add("", "Ref_ID", ixPrimary | ixUnique);
  defs.Add("ByAuthorYear", "Authors;Year", ixCaseInsensitive);
  defs.Add("ByAuthor", "authors", 0);
  defs.Add("Expr", "", ixExpression);
  // "AUTHORS" matches ByAuthor's single field exactly, ignoring case, so ByAuthor wins over
  // ByAuthorYear, where Authors is only a prefix.
  EXPECT_EQ(defs.FindIndexForFields("AUTHORS").Name, "ByAuthor");
  EXPECT_EQ(defs.FindIndexForFields("Authors; Year").Name, "ByAuthorYear");
  // With the flag set only ByAuthorYear qualifies, because it alone has ixCaseInsensitive, and
  // Authors is its leading field.
  EXPECT_EQ(defs.GetIndexForFields("Authors", true)->Name, "ByAuthorYear");  // case-insensitive ones only
  // Year is only the second field of ByAuthorYear, so no index starts with it.
  EXPECT_EQ(defs.GetIndexForFields("Year", false), nullptr);
  try {
    defs.FindIndexForFields("Year;Title");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No index for fields 'Year;Title'");
  }
  EXPECT_EQ(defs.Find("byauthor").Fields, "authors");
  EXPECT_THROW(defs.Find("none"), EDatabaseError);
  EXPECT_FALSE(defs.Updated());
}

TEST(FieldDefs, NamesAreUniqueWithoutRegardToCaseAndNumbersCount) {
  TFieldDefs defs;
  defs.Add("Title", TFieldType::ftString, 255);
  defs.Add("Größe", TFieldType::ftInteger);
  EXPECT_EQ(defs.IndexOf("GRÖSSE"), -1);  // simple case mapping: ß stays
  EXPECT_EQ(defs.IndexOf("GRÖßE"), 1);
  EXPECT_EQ(defs.Find("title").FieldNo, 1);
  // The list index is zero-based while FieldNo starts at 1.
  EXPECT_EQ(defs[1].FieldNo, 2);
  EXPECT_THROW(defs.Add("TITLE", TFieldType::ftMemo), EDatabaseError);
  EXPECT_EQ(SplitFieldNames(" a ;;b; "), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace lumora
