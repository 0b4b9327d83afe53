/*
 * Tests the concrete field classes on one open dataset that has a field of every type. The fixture
 * appends a record first, so every test starts in insert state with every field null. The tests
 * cover the field class each type gets, text conversion in both directions, UTF-8 strings cut to
 * their byte size, the native forms GetData copies out, range and bad-text errors, variant
 * conversion, blob streaming with post and cancel, and the OnValidate, OnChange, OnGetText and
 * OnSetText events.
 */
#include "platform/data/fields/field_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/data/convert_error.h"
#include "platform/data/database_error.h"
#include "platform/data/stream.h"
#include "platform/data/tests/mem_fixture.h"

namespace lumora {
namespace {

// One open dataset with a field of every class, in insert state.
class FieldTest : public ::testing::Test {
 protected:
  // Open creates default fields from these defs, and Append leaves the dataset in insert state, so
  // tests can assign to any field without calling Edit.
  void SetUp() override {
    auto& d = ds.FieldDefs();
    d.Add("S", TFieldType::ftString, 20);
    d.Add("I", TFieldType::ftInteger);
    d.Add("SI", TFieldType::ftSmallint);
    d.Add("W", TFieldType::ftWord);
    d.Add("A", TFieldType::ftAutoInc);
    d.Add("L", TFieldType::ftLargeint);
    d.Add("F", TFieldType::ftFloat);
    d.Add("C", TFieldType::ftCurrency);
    d.Add("B", TFieldType::ftBCD, 4);
    d.Add("Bool", TFieldType::ftBoolean);
    d.Add("D", TFieldType::ftDate);
    d.Add("T", TFieldType::ftTime);
    d.Add("DT", TFieldType::ftDateTime);
    d.Add("By", TFieldType::ftBytes, 4);
    d.Add("VB", TFieldType::ftVarBytes, 4);
    d.Add("Blob", TFieldType::ftBlob);
    d.Add("Memo", TFieldType::ftMemo);
    d.Add("G", TFieldType::ftGraphic);
    d.Add("FM", TFieldType::ftFmtMemo);
    ds.Open();
    ds.Append();
  }
  // Shortcut for the fixture's dataset. FieldByName raises for an unknown name, so a misspelt name
  // fails loudly.
  TField* F(const char* name) { return ds.FieldByName(name); }

  testing::TLoggedDataSet ds;
};

TEST_F(FieldTest, EveryTypeGetsItsFieldClass) {
  EXPECT_NE(dynamic_cast<TStringField*>(F("S")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(F("SI")), nullptr);
  EXPECT_NE(dynamic_cast<TWordField*>(F("W")), nullptr);
  EXPECT_NE(dynamic_cast<TAutoIncField*>(F("A")), nullptr);
  EXPECT_NE(dynamic_cast<TLargeintField*>(F("L")), nullptr);
  EXPECT_NE(dynamic_cast<TCurrencyField*>(F("C")), nullptr);
  EXPECT_NE(dynamic_cast<TBCDField*>(F("B")), nullptr);
  EXPECT_NE(dynamic_cast<TBooleanField*>(F("Bool")), nullptr);
  EXPECT_NE(dynamic_cast<TDateField*>(F("D")), nullptr);
  EXPECT_NE(dynamic_cast<TTimeField*>(F("T")), nullptr);
  EXPECT_NE(dynamic_cast<TVarBytesField*>(F("VB")), nullptr);
  EXPECT_NE(dynamic_cast<TMemoField*>(F("Memo")), nullptr);
  EXPECT_NE(dynamic_cast<TGraphicField*>(F("G")), nullptr);
  EXPECT_EQ(F("FM")->DataType(), TFieldType::ftFmtMemo);
  EXPECT_NE(dynamic_cast<TBlobField*>(F("FM")), nullptr);
  // A freshly appended record starts with every field null.
  for (TField* f : ds.Fields().Items()) EXPECT_TRUE(f->IsNull()) << f->FieldName();
}

TEST_F(FieldTest, ConversionTable) {
  struct Case {
    const char* field;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"S", "plain", "plain"},
      {"I", "42", "42"},
      {"I", " -7 ", "-7"},
      {"SI", "-32768", "-32768"},
      {"W", "65535", "65535"},
      {"L", "-9223372036854775808", "-9223372036854775808"},
      {"F", "0.1", "0.1"},
      {"C", "12.5", "12.5"},
      {"B", "12.34", "12.34"},
      {"B", "-0.0001", "-0.0001"},
      {"B", "1.23456", "1.2346"},  // four places kept
      {"Bool", "yes", "True"},
      {"Bool", "F", "False"},
      {"D", "2004-02-29", "2004-02-29"},
      {"T", "13:05:09", "13:05:09"},
      {"DT", "2004-02-29 13:05", "2004-02-29 13:05:00"},
      {"DT", "2004-02-29", "2004-02-29"},
      {"Memo", "line 1\nline 2", "line 1\nline 2"},
      {"S", "", ""},
  };
  // Each case assigns text and reads it back. " -7 " is trimmed to "-7", the four-place BCD rounds
  // 1.23456 to 1.2346, and a date-time with no time part prints as a date only.
  for (const Case& c : cases) {
    F(c.field)->SetAsString(c.in);
    EXPECT_EQ(F(c.field)->AsString(), c.out) << c.field << " " << c.in;
  }
  F("By")->SetAsString("ab");  // padded to the field's size
  // The result is exactly 4 bytes, the two given and two zero bytes.
  EXPECT_EQ(F("By")->AsString(), std::string("ab\0\0", 4));
  F("I")->SetAsString("");
  // Empty text makes a numeric field null, not zero.
  EXPECT_TRUE(F("I")->IsNull());
}

TEST_F(FieldTest, StringsAreCutToWholeCharactersWithinTheirSize) {
  std::string e300;
  // Each "é" takes two bytes in UTF-8, so a 20-byte field keeps 10 whole characters.
  for (int i = 0; i < 150; ++i) e300 += "é";  // 300 bytes
  F("S")->SetAsString(e300);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "é";
  EXPECT_EQ(F("S")->AsString(), ten);
  // The euro sign takes three bytes and would start at byte 21, so it is dropped whole rather than
  // split.
  F("S")->SetAsString("12345678901234567890€");  // the euro sign would end past byte 20
  EXPECT_EQ(F("S")->AsString(), "12345678901234567890");
  F("S")->SetAsString("42");
  EXPECT_EQ(F("S")->AsInteger(), 42);
  F("S")->SetAsString("x");
  // Text that is not a number raises EConvertError when read as an integer.
  EXPECT_THROW(F("S")->AsInteger(), EConvertError);
}

// GetData copies the stored record form. Worked cases: a date gives 731640, and a time of one
// second gives 1000 milliseconds. The timestamp for 0001-01-01 00:00:02 is 86400000 + 2000, so
// that date counts as one whole day. The currency scaled value 123456 stores as the double
// 12.3456, and BCD "12.34" reads back as 123400.
TEST_F(FieldTest, NativeFormsAreTheEnginesRecordForms) {
  F("D")->SetAsString("2004-02-29");
  std::int32_t day = 0;
  ASSERT_TRUE(F("D")->GetData(&day));
  EXPECT_EQ(day, 731640);
  F("T")->SetAsString("00:00:01");
  std::int32_t ms = 0;
  ASSERT_TRUE(F("T")->GetData(&ms));
  EXPECT_EQ(ms, 1000);
  F("DT")->SetAsString("0001-01-01 00:00:02");
  double stamp = 0;
  ASSERT_TRUE(F("DT")->GetData(&stamp));
  EXPECT_EQ(stamp, 86400000.0 + 2000);
  F("Bool")->SetAsBoolean(true);
  std::uint16_t b = 0;
  ASSERT_TRUE(F("Bool")->GetData(&b));
  EXPECT_EQ(b, 1);
  F("C")->SetAsCurrency(123456);
  double c = 0;
  ASSERT_TRUE(F("C")->GetData(&c));
  EXPECT_EQ(c, 12.3456);
  EXPECT_EQ(F("C")->AsCurrency(), 123456);
  F("B")->SetAsString("12.34");
  EXPECT_EQ(F("B")->AsCurrency(), 123400);
  TBcd bcd;
  ASSERT_TRUE(F("B")->GetData(&bcd));
  std::string text;
  BCDToText(bcd, text);
  EXPECT_EQ(text, "12.34");
  F("S")->SetAsString("ab");
  // The buffer is the field size 20 plus one byte for the terminator that EXPECT_STREQ relies on.
  char s[21];
  ASSERT_TRUE(F("S")->GetData(s));
  EXPECT_STREQ(s, "ab");
}

// Range errors quote the value and the allowed range. Bad text is quoted together with the field
// name. A rejected assignment leaves the field unchanged.
TEST_F(FieldTest, RangesAndBadTextRaiseNamingTheField) {
  auto error = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error([&] { F("SI")->SetAsInteger(40000); }),
            "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767");
  EXPECT_EQ(error([&] { F("W")->SetAsInteger(-1); }),
            "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535");
  EXPECT_EQ(error([&] { F("I")->SetAsString("4x"); }), "'4x' is not a valid value for field 'I'");
  EXPECT_EQ(error([&] { F("D")->SetAsString("2003-02-29"); }), "'2003-02-29' is not a valid value for field 'D'");
  EXPECT_EQ(error([&] { F("Bool")->SetAsString("maybe"); }), "'maybe' is not a valid value for field 'Bool'");
  EXPECT_TRUE(F("SI")->IsNull());  // nothing was stored
}

TEST_F(FieldTest, VariantsInAndOut) {
  // The string "17" is converted on the way in, so the stored value is the integer 17.
  F("I")->SetValue(Variant("17"));
  EXPECT_EQ(F("I")->Value(), Variant(17));
  F("L")->SetValue(Variant(std::int64_t{1} << 40));
  EXPECT_EQ(F("L")->Value(), Variant(std::int64_t{1} << 40));
  F("F")->SetValue(Variant(2.5));
  // A float field holding 2.5 reads as 2 through AsInteger.
  EXPECT_EQ(F("F")->AsInteger(), 2);
  F("C")->SetValue(Variant::FromCurrency(5));
  EXPECT_EQ(F("C")->Value(), Variant::FromCurrency(5));
  F("D")->SetValue(Variant::FromDateTime(38046.75));  // the time part is dropped
  EXPECT_EQ(F("D")->Value(), Variant::FromDateTime(38046));
  F("Memo")->SetValue(Variant("text"));
  EXPECT_EQ(F("Memo")->Value(), Variant("text"));
  F("Blob")->SetValue(Variant::FromBytes(std::string_view("\0\1", 2)));
  EXPECT_EQ(F("Blob")->Value(), Variant::FromBytes(std::string_view("\0\1", 2)));
  // Assigning an empty Variant makes the memo null, and a null memo reads as an empty string.
  F("Memo")->SetValue(Variant());
  EXPECT_TRUE(F("Memo")->IsNull());
  EXPECT_EQ(F("Memo")->AsString(), "");
  // The record was appended, so there is no old value and OldValue is an empty Variant.
  EXPECT_EQ(F("I")->OldValue(), Variant());
}

TEST_F(FieldTest, BlobsGoThroughStreamsAndSurviveAPost) {
  auto* blob = static_cast<TBlobField*>(F("Blob"));
  TMemoryStream in;
  in.WriteBuffer("0123456789", 10);
  in.SetPosition(2);
  // LoadFromStream reads from the stream's current position, 2, to its end, which is 8 bytes:
  // "23456789".
  blob->LoadFromStream(in);
  EXPECT_EQ(blob->BlobSize(), 8);
  ds.Post();
  EXPECT_EQ(blob->AsString(), "23456789");
  ds.Edit();
  blob->SetAsString("new");
  // Cancel discards "new", so the posted blob comes back unchanged.
  ds.Cancel();
  EXPECT_EQ(blob->AsString(), "23456789");
  TMemoryStream out;
  blob->SaveToStream(out);
  EXPECT_EQ(out.Size(), 8);
}

TEST_F(FieldTest, ValidateSeesTheNewValueAndMayRefuseIt) {
  std::string seen;
  // OnValidate sees the new value before it is stored. When it throws, the old value stays and
  // OnChange does not fire, so changes stays at 1.
  F("S")->OnValidate = [&](TField* f) {
    seen = f->AsString();
    if (seen == "bad") throw EDatabaseError("refused");
  };
  int changes = 0;
  F("S")->OnChange = [&](TField*) { ++changes; };
  F("S")->SetAsString("good");
  EXPECT_EQ(seen, "good");
  EXPECT_EQ(changes, 1);
  EXPECT_THROW(F("S")->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(F("S")->AsString(), "good");
  EXPECT_EQ(changes, 1);
  // The display flag is true for DisplayText and false for Text, so only DisplayText gets the
  // brackets.
  F("S")->OnGetText = [](TField* f, std::string& text, bool display) {
    text = (display ? "[" : "") + f->AsString() + (display ? "]" : "");
  };
  EXPECT_EQ(F("S")->DisplayText(), "[good]");
  EXPECT_EQ(F("S")->Text(), "good");
  // OnSetText replaces the normal assignment made by SetText, so the stored text gets the
  // handler's "!" appended.
  F("S")->OnSetText = [](TField* f, const std::string& text) { f->SetAsString(text + "!"); };
  F("S")->SetText("typed");
  EXPECT_EQ(F("S")->AsString(), "typed!");
}

}  // namespace
}  // namespace lumora
