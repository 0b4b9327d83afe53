/*
 * Tests the Settings wrapper over the ini table of the fixture's fresh global database. It covers
 * the read, insert and update patterns, case-insensitive keys, changes seen through a second open
 * table, switch and "yes" rules, integer parsing, and the consistency of the kSettingKeys table.
 */
#include "app/core/settings.h"

#include <gtest/gtest.h>

#include "app/core/setting_keys.h"
#include "app/core/tests/settings_fixture.h"

namespace lumora::core {
namespace {

using testing::SettingsTest;

TEST_F(SettingsTest, FourAccessPatterns) {
  Settings s(*Table);
  EXPECT_FALSE(s.find("form_center left"));
  EXPECT_EQ(s.read("form_center left"), std::nullopt);
  // readOrInsert on a missing key inserts the default and returns it; the following read proves
  // the row was stored.
  EXPECT_EQ(s.readOrInsert("form_center left", "202"), "202");
  EXPECT_EQ(s.read("form_center left"), "202");
  EXPECT_EQ(s.readOrInsert("form_center left", "999"), "202");  // present: the default is not used

  // updateIfPresent returns false and inserts nothing when the key is absent.
  EXPECT_FALSE(s.updateIfPresent("form_center width", "900"));
  EXPECT_FALSE(s.find("form_center width"));
  EXPECT_TRUE(s.updateIfPresent("form_center left", "300"));
  EXPECT_EQ(s.read("form_center left"), "300");

  s.updateOrInsert("last folder", "17");
  s.updateOrInsert("last folder", "18");
  EXPECT_EQ(s.read("last folder"), "18");

  // Keys are free text with blanks; the value is read by position. An
  // empty value reads as empty.
  s.updateOrInsert("user name", "");
  EXPECT_EQ(s.read("user name"), "");

  // Another Table_ini (another program) sees every change.
  auto other = OpenIni();
  Settings t(*other);
  EXPECT_EQ(t.read("form_center left"), "300");
  EXPECT_EQ(t.read("last folder"), "18");
}

// A key is one setting however its letters are written: found, updated
// and never inserted a second time in other case.
TEST_F(SettingsTest, KeysMatchWithoutRegardToCase) {
  Settings s(*Table);
  s.updateOrInsert("last module", "Notes");
  s.updateOrInsert("Form_Main Width", "640");
  EXPECT_EQ(s.read("form_main width"), "640");
  EXPECT_EQ(s.readOrInsert("FORM_MAIN WIDTH", "999"), "640");
  s.updateOrInsert("form_main width", "700");
  EXPECT_EQ(s.read("Form_Main Width"), "700");
  EXPECT_TRUE(s.updateIfPresent("Last Module", "Tasks"));
  EXPECT_EQ(s.read("last module"), "Tasks");
  EXPECT_FALSE(s.find("form_main widt"));
  // Five writes in mixed case leave only two rows, because each case variant met an existing row
  // instead of inserting.
  int rows = 0;
  for (Table->First(); !Table->Eof(); Table->Next()) ++rows;
  EXPECT_EQ(rows, 2);
}

TEST_F(SettingsTest, KeyInsertedMeanwhileByAnotherTableIsUsed) {
  auto other = OpenIni();
  Settings mine(*Table);
  Settings theirs(*other);
  EXPECT_FALSE(mine.find("show snapshots"));
  theirs.updateOrInsert("show snapshots", "yes");
  // Our find missed it; the insert meets the other's row and takes it.
  EXPECT_EQ(mine.readOrInsert("show snapshots", "no"), "yes");
  mine.updateOrInsert("show snapshots", "no");
  // The update through mine overwrites the row that both tables share, and theirs then reads the
  // new value.
  EXPECT_EQ(theirs.read("show snapshots"), "no");
}

TEST_F(SettingsTest, OnOffRulesAndIntegers) {
  Settings s(*Table);
  // readSwitch changes the switch only on an exact "yes" or "no": "yes" turns it on from either
  // state and "no" turns it off. Any other text, including "Yes", "YES" and empty, leaves the
  // starting value. readEqualsYes is true only for an exact "yes".
  struct Row {
    const char* value;
    bool fromOff;  // switch starting off
    bool fromOn;   // switch starting on
    bool equalsYes;
  } rows[] = {
      {"yes", true, true, true},  {"no", false, false, false},  {"maybe", false, true, false},
      {"Yes", false, true, false}, {"", false, true, false},     {"YES", false, true, false},
  };
  for (const Row& r : rows) {
    s.updateOrInsert("real time indexing full text", r.value);
    bool off = false, on = true;
    // readSwitch returns true whenever the key exists, whatever its value.
    EXPECT_TRUE(s.readSwitch("real time indexing full text", off));
    EXPECT_TRUE(s.readSwitch("real time indexing full text", on));
    EXPECT_EQ(off, r.fromOff) << '"' << r.value << '"';
    EXPECT_EQ(on, r.fromOn) << '"' << r.value << '"';
    s.updateOrInsert("advanced srch case insensitive", r.value);
    EXPECT_EQ(s.readEqualsYes("advanced srch case insensitive"), r.equalsYes) << '"' << r.value << '"';
  }
  bool kept = true;
  // A missing key makes readSwitch return false and leave the switch as it was.
  EXPECT_FALSE(s.readSwitch("missing", kept));
  EXPECT_TRUE(kept);
  EXPECT_FALSE(s.readEqualsYes("missing"));

  int n = -1;
  // readInteger tells a missing key apart from a non-numeric value, and on kNotANumber it leaves n
  // untouched at -1.
  EXPECT_EQ(s.readInteger("form_center width", n), IntegerRead::kMissing);
  s.updateOrInsert("form_center width", "wide");
  EXPECT_EQ(s.readInteger("form_center width", n), IntegerRead::kNotANumber);
  EXPECT_EQ(n, -1);
  s.updateOrInsert("form_center width", "1024");
  EXPECT_EQ(s.readInteger("form_center width", n), IntegerRead::kNumber);
  EXPECT_EQ(n, 1024);

  // ParseInteger accepts leading blanks and one sign before decimal digits. It rejects empty text,
  // inner blanks, trailing letters, two signs, hex, and 2147483648, one past the int maximum.
  struct IntRow {
    const char* text;
    bool ok;
    int value;
  } ints[] = {{"0", true, 0},         {"-5", true, -5},           {"  42", true, 42}, {"+7", true, 7},
              {"", false, 0},         {"4 2", false, 0},          {"12px", false, 0}, {"+-1", false, 0},
              {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"0x10", false, 0}};
  for (const IntRow& r : ints) {
    int v = 0;
    EXPECT_EQ(Settings::ParseInteger(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

TEST(SettingKeysTest, TableHoldsEveryKeyOnceWithItsRules) {
  for (std::size_t i = 0; i < kSettingKeyCount; ++i) {
    const SettingKey& k = kSettingKeys[i];
    // FindSettingKey must return the address of this very entry; a duplicated name would make it
    // return another entry for one of the two.
    EXPECT_EQ(FindSettingKey(k.Name), &k) << k.Name << " appears twice";
    if (k.Kind == SettingKind::kOnOff) {
      // An on/off key must carry a rule other than kValue.
      EXPECT_NE(k.Rule, SettingRule::kValue) << k.Name;
    }
    if (k.Inserted) {
      // An inserted integer key needs a non-empty default.
      EXPECT_TRUE(k.Kind != SettingKind::kInteger || *k.Default != '\0') << k.Name;
    }
  }
  // Spot checks: form_center left is inserted with default 202 and at shutdown is updated only if
  // present, while last folder is upserted at shutdown.
  const SettingKey* left = FindSettingKey("form_center left");
  ASSERT_NE(left, nullptr);
  EXPECT_STREQ(left->Default, "202");
  EXPECT_TRUE(left->Inserted);
  EXPECT_EQ(left->AtShutdown, SettingShutdownWrite::kUpdateIfPresent);
  EXPECT_EQ(FindSettingKey("last folder")->AtShutdown, SettingShutdownWrite::kUpdateOrInsert);
  EXPECT_FALSE(FindSettingKey("form_center width")->Inserted);
  EXPECT_EQ(FindSettingKey("advanced srch case insensitive")->Rule, SettingRule::kEqualsYes);
  EXPECT_EQ(FindSettingKey("nothing"), nullptr);
}

}  // namespace
}  // namespace lumora::core
