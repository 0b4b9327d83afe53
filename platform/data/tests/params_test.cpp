/*
 * Tests for TParams and TParam: turning named placeholders in SQL into "?" markers, finding
 * parameters by name without regard to case, copying values between collections by name, and the
 * native bytes GetData writes for each value type.
 */
#include "platform/data/dataset/params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/date_time.h"

namespace lumora {
namespace {

TEST(Params, ParserTable) {
  struct Case {
    const char* sql;
    const char* statement;
    std::vector<std::string> names;
  };
  // Each case gives the SQL, the statement ParseSQL returns and the names it creates, in order.
  // Quoted strings, bracketed and double-quoted identifiers and comments are left untouched. "::"
  // becomes one colon. A colon before a blank, or before an unclosed quote or comment, stays as
  // text. A name used twice makes two parameters.
  const Case cases[] = {
      {"select * from bib where Ref_ID = :id and x = 'a:b'",
       "select * from bib where Ref_ID = ? and x = 'a:b'", {"id"}},
      {"a::b", "a:b", {}},
      {":\"my id\"", "?", {"my id"}},
      {":a + :a", "? + ?", {"a", "a"}},
      {"select [a:b] from t", "select [a:b] from t", {}},
      {"select \"x:y\" from t", "select \"x:y\" from t", {}},
      {"select 1 /* :c */ from t", "select 1 /* :c */ from t", {}},
      {"where Title = :naïve", "where Title = ?", {"naïve"}},
      {"where a=:p1,b=:p_2)", "where a=?,b=?)", {"p1", "p_2"}},
      {"x = ': no end", "x = ': no end", {}},
      {"a : b", "a : b", {}},
      {"t = 'it''s :x'", "t = 'it''s :x'", {}},
      {"/* unclosed :c", "/* unclosed :c", {}},
      {":\"unclosed", ":\"unclosed", {}},
  };
  for (const Case& c : cases) {
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.statement) << c.sql;
    std::vector<std::string> names;
    // Names are read back by index, so the order in which they were created is checked too.
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name);
    EXPECT_EQ(names, c.names) << c.sql;
  }
  // Without creation the collection stays as it is.
  TParams params;
  // With false, ParseSQL still rewrites the placeholders but leaves the list alone, so the
  // parameter created here stays the only entry.
  params.CreateParam(TFieldType::ftInteger, "kept", TParamType::ptInput);
  EXPECT_EQ(params.ParseSQL("x = :y", false), "x = ?");
  ASSERT_EQ(params.Count(), 1);
  EXPECT_EQ(params[0].Name, "kept");
}

TEST(Params, LookupAndAssignValuesByName) {
  TParams old;
  // Names match without regard to case: :A is found as "a" and :b as "B".
  old.ParseSQL("where a = :A and b = :b", true);
  old.ParamByName("a").SetAsInteger(7);
  old.ParamByName("B").SetAsString("text");
  try {
    // ParamByName raises EDatabaseError for an unknown name, while FindParam returns null for it.
    old.ParamByName("missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'missing' not found");
  }
  EXPECT_EQ(old.FindParam("missing"), nullptr);
  TParams fresh;
  fresh.ParseSQL("where b = :B and c = :c and a = :a", true);
  // AssignValues matches by name. a and b take the old value, data type and bound flag. c has no
  // counterpart, so it stays unbound, null and of unknown type.
  fresh.AssignValues(old);
  EXPECT_EQ(fresh.ParamByName("b").AsString(), "text");
  EXPECT_TRUE(fresh.ParamByName("b").Bound);
  EXPECT_EQ(fresh.ParamByName("b").DataType, TFieldType::ftString);
  EXPECT_EQ(fresh.ParamByName("a").AsInteger(), 7);
  EXPECT_FALSE(fresh.ParamByName("c").Bound);
  EXPECT_TRUE(fresh.ParamByName("c").IsNull());
  EXPECT_EQ(fresh.ParamByName("c").DataType, TFieldType::ftUnknown);
}

TEST(Params, NativeDataOfEachType) {
  TParam p;
  p.SetAsString("Zoë");
  // A string's native data is its UTF-8 bytes plus a terminating zero: four bytes for this text, 5
  // in all.
  ASSERT_EQ(p.GetDataSize(), 5);
  char text[5];
  p.GetData(text);
  EXPECT_EQ(std::memcmp(text, "Zo\xC3\xAB\0", 5), 0);

  std::int32_t day = 0;
  std::int32_t number;
  ASSERT_TRUE(TryEncodeDayNumber(2004, 2, 29, number));
  // A date is written as a 32-bit day number, the same one TryEncodeDayNumber gives.
  p.SetAsDate(DateTimeFromParts(number, 0));
  ASSERT_EQ(p.GetDataSize(), 4);
  p.GetData(&day);
  EXPECT_EQ(day, 731640);

  p.SetAsBoolean(true);
  std::uint16_t b = 0;
  ASSERT_EQ(p.GetDataSize(), 2);
  p.GetData(&b);
  EXPECT_EQ(b, 1);

  // Currency holds an integer in ten-thousandths, so 123456 reads back as the double 12.3456.
  p.SetAsCurrency(123456);
  double c = 0;
  p.GetData(&c);
  EXPECT_EQ(c, 12.3456);

  // SetAsBCD takes the same ten-thousandths integer, so -1 becomes the text -0.0001.
  p.SetAsBCD(-1);
  TBcd bcd;
  ASSERT_EQ(p.GetDataSize(), 34);
  p.GetData(&bcd);
  std::string t;
  BCDToText(bcd, t);
  EXPECT_EQ(t, "-0.0001");

  p.SetAsLargeInt(-5);
  std::int64_t l = 0;
  p.GetData(&l);
  EXPECT_EQ(l, -5);

  p.SetAsBlob(std::string("\0\1\2", 3));
  EXPECT_EQ(p.GetDataSize(), 3);

  // Clear makes the value null and sizeless but leaves the parameter bound.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_TRUE(p.Bound);
  EXPECT_EQ(p.GetDataSize(), 0);

  // A variant keeps a known type and gives its kind to an unknown one.
  TParam q;
  // An untyped parameter takes the variant's kind, float here. A later string variant is converted
  // to that kept type, so "3" reads as 3.0.
  q.SetValue(Variant(2.5));
  EXPECT_EQ(q.DataType, TFieldType::ftFloat);
  q.SetValue(Variant("3"));
  EXPECT_EQ(q.DataType, TFieldType::ftFloat);
  EXPECT_EQ(q.AsFloat(), 3.0);
}

}  // namespace
}  // namespace lumora
