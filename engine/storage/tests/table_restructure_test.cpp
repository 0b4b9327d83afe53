/*
 * Tests the table restructure helpers. These are the data-loss questions put through a callback,
 * the progress reporter's percent steps, the field map that moves values from old records to new
 * ones by field number, and how kept text-index parameters and the last auto-increment value are
 * chosen. Values are read and written through a small TFieldValueAccess over raw byte buffers, so
 * the map is tested without a cursor or a table. TScriptedAnswers stands in for the user: it logs
 * each question and replays its answers in order.
 */
#include "engine/storage/table_restructure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "engine/storage/data_header.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/value_conversion.h"

namespace molvex {
namespace table_restructure_test {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;

constexpr std::uint16_t kEnglish = 0x0409;

// One question the callback received: the cause code and its context, a field or index name.
struct TAsked {
  int Cause;
  std::string Context;
};

// A data-loss callback that records its questions and answers from a
// script: per question, whether to stop asking and whether to go on.
struct TScriptedAnswers {
  std::vector<TAsked> Asked;
  std::vector<std::pair<bool, bool>> Answers;  // {stop asking, continue}

  // On entry, stopAsking is false and go is true. Questions past the end of Answers keep these
  // values, which means ask again and go on.
  TDataLossCallback Callback() {
    return [this](TDataCursor*, int cause, bool& stopAsking, bool& go, std::string_view context) {
      EXPECT_FALSE(stopAsking);
      EXPECT_TRUE(go);
      std::size_t i = Asked.size();
      Asked.push_back({cause, std::string(context)});
      if (i < Answers.size()) std::tie(stopAsking, go) = Answers[i];
    };
  }
};

// Raises a real engine error and returns the caught copy, so its field and index names come from
// the error itself.
EMolvexEngineError Caught(std::uint16_t code, std::string_view field, std::string_view index) {
  try {
    RaiseEngineError(code, {}, {}, "Main", "refs", field, index);
  } catch (const EMolvexEngineError& e) {
    return e;
  }
  return EMolvexEngineError(0);
}

// --- Questions --------------------------------------------------------------------

TEST(DataLossQuestionsTest, CausesComeFromTheCaughtErrorItself) {
  struct Case {
    std::uint16_t Code;
    TDataLossCause Append;
    TDataLossCause IndexBuild;
    const char* AppendContext;
  };
  // Key violations name the index for both questions. Min, max and required errors name the field
  // when appending, but are a plain append failure with no context during an index build. A write
  // error is an append failure either way.
  const Case cases[] = {
      {MOLVEX_KEYVIOL, dlKeyViolation, dlKeyViolation, "ByTitle"},
      {MOLVEX_MINVALERR, dlValidityCheck, dlAppendFailed, "Year"},
      {MOLVEX_MAXVALERR, dlValidityCheck, dlAppendFailed, "Year"},
      {MOLVEX_REQDERR, dlValidityCheck, dlAppendFailed, "Year"},
      {MOLVEX_WRITEERR, dlAppendFailed, dlAppendFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    EMolvexEngineError error = Caught(c.Code, "Year", "ByTitle");
    // Another error since then must not change the answer.
    Caught(MOLVEX_READERR, "Other", "Other");
    TDataLossQuestion append = AppendFailureQuestion(error);
    EXPECT_EQ(append.Cause, c.Append);
    EXPECT_EQ(append.Context, c.AppendContext);
    TDataLossQuestion build = IndexBuildFailureQuestion(error);
    EXPECT_EQ(build.Cause, c.IndexBuild);
    EXPECT_EQ(build.Context, c.IndexBuild == dlKeyViolation ? "ByTitle" : "");
  }
}

TEST(DataLossQuestionsTest, StopAskingAndAbortAndNoCallback) {
  {
    // Without a callback, every question answers go on.
    TDataLossQuestions silent(nullptr, nullptr);
    EXPECT_TRUE(silent.Ask(dlFieldDropped, "Notes"));
    EXPECT_TRUE(silent.Ask(dlKeyViolation, "ByTitle"));
    EXPECT_TRUE(silent.Continue());
  }
  {
    TScriptedAnswers script;
    // The second answer sets stop asking, so the third question never reaches the callback and
    // still answers go on.
    script.Answers = {{false, true}, {true, true}};
    TDataLossQuestions questions(script.Callback(), nullptr);
    EXPECT_TRUE(questions.Ask(dlFieldDropped, "Notes"));
    EXPECT_TRUE(questions.Ask(dlValueLost, "Year"));
    EXPECT_TRUE(questions.StopAsking());
    EXPECT_TRUE(questions.Ask(dlKeyViolation, "ByTitle"));
    ASSERT_EQ(script.Asked.size(), 2u);
    EXPECT_EQ(script.Asked[1].Cause, dlValueLost);
    EXPECT_EQ(script.Asked[1].Context, "Year");
  }
  {
    TScriptedAnswers script;
    // An abort answer is final: the next Ask returns false without calling back, and Continue
    // reports it.
    script.Answers = {{false, false}};
    TDataLossQuestions questions(script.Callback(), nullptr);
    EXPECT_FALSE(questions.Ask(dlFieldDropped, "Notes"));
    EXPECT_FALSE(questions.Ask(dlFieldDropped, "Notes"));
    EXPECT_EQ(script.Asked.size(), 1u);
    EXPECT_FALSE(questions.Continue());
  }
}

TEST(RestructureProgressTest, ReportsEachIntervalAndOneHundredOnce) {
  struct Case {
    int Interval;
    std::int64_t Total;
    std::vector<int> Reports;  // after Finish
  };
  // Percents are rounded down. With total 7 each step adds about 14, so every step crosses an
  // interval of 5 and is reported. With total 3 and interval 50, 33 is skipped and 66 reported.
  // 100 appears exactly once, and with no steps Finish alone reports it.
  const Case cases[] = {
      {5, 7, {14, 28, 42, 57, 71, 85, 100}},
      {20, 1000, {20, 40, 60, 80, 100}},
      {50, 3, {66, 100}},
      {5, 0, {100}},
  };
  for (const Case& c : cases) {
    std::vector<int> reports;
    TRestructureProgress progress(
        [&](TDataCursor*, int percent) {
          reports.push_back(percent);
          return true;
        },
        nullptr, c.Interval);
    for (std::int64_t n = 1; n <= c.Total; ++n) progress.Step(n, c.Total);
    progress.Finish();
    EXPECT_EQ(reports, c.Reports) << "interval " << c.Interval << ", total " << c.Total;
  }
}

// --- Field map --------------------------------------------------------------------

// Field values as the cursor's field access stores them, far enough for
// these tests: a null byte and the physical bytes; strings end at their
// zero byte and are null when empty; the auto-increment field is the id.
class TRawFieldAccess : public TFieldValueAccess {
 public:
  // The null byte at the field offset is followed by the value. A BLOB value is its 4-byte block
  // number, and the auto-increment field is read from the record's unique id slot.
  bool ReadFieldValue(const TFieldDesc& field, const std::uint8_t* record, std::uint8_t* value) override {
    // The buffer is zero-filled first, so a shorter value leaves zeros after it.
    std::memset(value, 0, kValueBufferSize);
    if (field.IsAutoInc()) {
      std::memcpy(value, record + kRecordUniqueIdAt, 4);
      return true;
    }
    if (record[field.FieldOffset()] == 0) return false;
    std::memcpy(value, record + field.FieldOffset() + 1,
                field.DataType() == dtBlob ? 4 : field.PhysicalSize());
    return true;
  }
  void WriteFieldValue(const TFieldDesc& field, std::uint8_t* record, const std::uint8_t* value) override {
    if (field.IsAutoInc()) {
      std::memcpy(record + kRecordUniqueIdAt, value, 4);
      return;
    }
    std::uint8_t* at = record + field.FieldOffset();
    std::memcpy(at + 1, value, field.PhysicalSize());
    // A string is null when its first byte is zero, so an empty string is written as null. Every
    // other type is marked non-null.
    at[0] = field.DataType() == dtString ? value[0] != 0 : 1;
  }
};

std::vector<TFieldDesc> OldFields() {
  std::vector<TFieldDesc> fields = {
      MakeField(0, "ID", dtInteger, 0, stAutoInc),
      MakeField(0, "Title", dtString, 20),
      MakeField(0, "Year", dtString, 10),
      MakeField(0, "Notes", dtBlob, 0, stMemo),
      MakeField(0, "Extra", dtInteger),
  };
  LayOutFields(fields);
  return fields;
}

// Title cut to 5 bytes, Year made an integer, Notes kept, Extra dropped,
// ID dropped too: the records keep their ids as ids.
std::vector<TFieldDesc> NewFields() {
  std::vector<TFieldDesc> fields = {MakeField(0, "Heading", dtString, 5), MakeField(0, "Year", dtInteger),
                                    MakeField(0, "Notes", dtBlob, 0, stMemo)};
  LayOutFields(fields);
  // The map pairs fields by number, not by name. Heading gets old field 2 (Title), Year gets 3 and
  // Notes gets 4, while ID (1) and Extra (5) have no partner.
  fields[0].SetFieldNumber(2);
  fields[1].SetFieldNumber(3);
  fields[2].SetFieldNumber(4);
  return fields;
}

class FieldMapTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> OldRecord(std::int32_t id, const char* title, const char* year,
                                      std::uint32_t notesBlock, std::optional<std::int32_t> extra) {
    // The record is zero-filled, so copied strings end at a zero byte. A null string, block 0 or
    // no extra leaves that field null.
    std::vector<std::uint8_t> r(200);
    PutLEInt32(r.data() + kRecordUniqueIdAt, id);
    auto text = [&](const TFieldDesc& f, const char* s) {
      if (s == nullptr) return;
      r[f.FieldOffset()] = 1;
      std::memcpy(r.data() + f.FieldOffset() + 1, s, std::strlen(s));
    };
    text(oldFields[1], title);
    text(oldFields[2], year);
    if (notesBlock != 0) {
      r[oldFields[3].FieldOffset()] = 1;
      PutLEInt32(r.data() + oldFields[3].FieldOffset() + 1, static_cast<std::int32_t>(notesBlock));
    }
    if (extra) {
      r[oldFields[4].FieldOffset()] = 1;
      PutLEInt32(r.data() + oldFields[4].FieldOffset() + 1, *extra);
    }
    return r;
  }

  std::string Text(const std::vector<std::uint8_t>& r, const TFieldDesc& f) {
    return r[f.FieldOffset()] == 0 ? "<null>" : reinterpret_cast<const char*>(r.data() + f.FieldOffset() + 1);
  }

  std::vector<TFieldDesc> oldFields = OldFields();
  std::vector<TFieldDesc> newFields = NewFields();
  TRawFieldAccess access;
};

TEST_F(FieldMapTest, FieldsGoByNumber) {
  TRestructureFieldMap map(oldFields, newFields);
  // There is one transfer per old field, in old order. NewPosition indexes newFields and is 0 for
  // a dropped field.
  const auto& t = map.Transfers();
  ASSERT_EQ(t.size(), 5u);
  const std::pair<TFieldTransferKind, std::uint16_t> expected[] = {{TFieldTransferKind::Dropped, 0},
                                                                   {TFieldTransferKind::Convert, 1},
                                                                   {TFieldTransferKind::Convert, 2},
                                                                   {TFieldTransferKind::BlobCopy, 3},
                                                                   {TFieldTransferKind::Dropped, 0}};
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].Kind, expected[i].first) << i;
    EXPECT_EQ(t[i].NewPosition, expected[i].second) << i;
  }
  // A BLOB whose new field is not a BLOB has nowhere to go.
  std::vector<TFieldDesc> toText = newFields;
  // With field 4 turned into a string, the BLOB cannot be converted, so its kind becomes BlobLost.
  toText[2] = MakeField(4, "Notes", dtString, 50);
  EXPECT_EQ(TRestructureFieldMap(oldFields, toText).Transfers()[3].Kind, TFieldTransferKind::BlobLost);
}

TEST_F(FieldMapTest, ConvertsAsksAboutLossAndKeepsTheId) {
  TRestructureFieldMap map(oldFields, newFields);
  TScriptedAnswers script;
  TDataLossQuestions questions(script.Callback(), nullptr);

  std::vector<std::uint8_t> converted(200);
  // "Hello World" is cut to Heading's five bytes without a question, "12" converts to 12, and id
  // 41 stays in the unique id slot.
  ASSERT_TRUE(map.CopyFieldValues(OldRecord(41, "Hello World", "12", 7, 5).data(), converted.data(),
                                  questions, access));
  EXPECT_EQ(Text(converted, newFields[0]), "Hello");
  EXPECT_EQ(GetLEInt32(converted.data() + newFields[1].FieldOffset() + 1), 12);
  EXPECT_EQ(GetLEInt32(converted.data() + kRecordUniqueIdAt), 41);

  std::vector<std::uint8_t> lost(200);
  ASSERT_TRUE(map.CopyFieldValues(OldRecord(42, nullptr, "abc", 0, std::nullopt).data(), lost.data(),
                                  questions, access));
  // The null title stays the new field's default; "abc" becomes 0.
  EXPECT_EQ(Text(lost, newFields[0]), "<null>");
  EXPECT_EQ(lost[newFields[1].FieldOffset()], 1);
  EXPECT_EQ(GetLEInt32(lost.data() + newFields[1].FieldOffset() + 1), 0);

  // Per record: ID and Extra dropped (asked even when null), Year lost.
  std::vector<std::pair<int, std::string>> asked;
  for (const TAsked& a : script.Asked) asked.push_back({a.Cause, a.Context});
  // Questions follow old field order within each record: ID, then Year if its value is lost, then
  // Extra.
  const std::vector<std::pair<int, std::string>> expected = {{dlFieldDropped, "ID"},
                                                             {dlFieldDropped, "Extra"},
                                                             {dlFieldDropped, "ID"},
                                                             {dlValueLost, "Year"},
                                                             {dlFieldDropped, "Extra"}};
  EXPECT_EQ(asked, expected);
}

TEST_F(FieldMapTest, StopAskingCopiesTheRestSilentlyAndAnAbortStopsTheWalk) {
  TRestructureFieldMap map(oldFields, newFields);
  {
    TScriptedAnswers script;
    // Stop asking at the first question: every later question of the three records is answered
    // without a call.
    script.Answers = {{true, true}};
    TDataLossQuestions questions(script.Callback(), nullptr);
    std::vector<std::uint8_t> out(200);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(map.CopyFieldValues(OldRecord(i, "T", "x", 0, 1).data(), out.data(), questions, access));
    }
    EXPECT_EQ(script.Asked.size(), 1u);
  }
  {
    TScriptedAnswers script;
    // ID's question goes on but Year's lost value aborts, so CopyFieldValues returns false and
    // Continue stays false.
    script.Answers = {{false, true}, {false, false}};
    TDataLossQuestions questions(script.Callback(), nullptr);
    std::vector<std::uint8_t> out(200);
    EXPECT_FALSE(
        map.CopyFieldValues(OldRecord(9, "Title", "abc", 0, 1).data(), out.data(), questions, access));
    // Aborted at Year: Title was copied before, Extra never asked about.
    EXPECT_EQ(Text(out, newFields[0]), "Title");
    EXPECT_EQ(script.Asked.size(), 2u);
    EXPECT_FALSE(questions.Continue());
  }
}

TEST_F(FieldMapTest, AValueThatConvertsIntoTheAutoIncrementFieldBecomesTheId) {
  // Extra (integer) becomes the new auto-increment field.
  std::vector<TFieldDesc> fields = {MakeField(0, "Key", dtInteger, 0, stAutoInc)};
  LayOutFields(fields);
  // Number 5 ties the new auto-increment field to old Extra, so Extra's value goes into the
  // record's unique id.
  fields[0].SetFieldNumber(5);
  TRestructureFieldMap map(oldFields, fields);
  TDataLossQuestions questions(nullptr, nullptr);
  std::vector<std::uint8_t> out(200);
  ASSERT_TRUE(map.CopyFieldValues(OldRecord(3, "T", "1", 0, 700).data(), out.data(), questions, access));
  EXPECT_EQ(GetLEInt32(out.data() + kRecordUniqueIdAt), 700);
  // A null value is not copied: the old id stays.
  ASSERT_TRUE(
      map.CopyFieldValues(OldRecord(4, "T", "1", 0, std::nullopt).data(), out.data(), questions, access));
  EXPECT_EQ(GetLEInt32(out.data() + kRecordUniqueIdAt), 4);
}

TEST_F(FieldMapTest, ABlobWithNowhereToGoIsAskedAboutOnlyWhenItHasAValue) {
  std::vector<TFieldDesc> fields = {MakeField(0, "Notes", dtString, 50)};
  LayOutFields(fields);
  fields[0].SetFieldNumber(4);
  TRestructureFieldMap map(oldFields, fields);
  TScriptedAnswers script;
  TDataLossQuestions questions(script.Callback(), nullptr);
  std::vector<std::uint8_t> out(200);
  // Block 0 is a null BLOB and raises no lost-value question; block 9 raises one.
  ASSERT_TRUE(map.CopyFieldValues(OldRecord(1, "T", "1", 0, 1).data(), out.data(), questions, access));
  ASSERT_TRUE(map.CopyFieldValues(OldRecord(2, "T", "1", 9, 1).data(), out.data(), questions, access));
  int lost = 0;
  // Only Notes' lost-value questions are counted, since ID, Year and Extra raise questions of
  // their own.
  for (const TAsked& a : script.Asked) lost += a.Cause == dlValueLost && a.Context == "Notes";
  EXPECT_EQ(lost, 1);
}

// --- Kept values ------------------------------------------------------------------

TLanguageStringList Words(std::initializer_list<const char*> words) {
  TLanguageStringList list;
  for (const char* w : words) list.Add(w);
  return list;
}

TEST(KeptValuesTest, DefinitionValuesOrTheTablesOwn) {
  TTextIndexParams table;
  table.SetDefaults();
  table.StopWords.LanguageId = kEnglish;

  TTextIndexParams kept;
  // With no stop-word list and empty character sets, the table's own values are kept, so nothing
  // differs.
  ResolveTextIndexParams(table, nullptr, TCharSet{}, TCharSet{}, kEnglish, 0, kept);
  EXPECT_FALSE(TextIndexParamsDiffer(table, kept, kEnglish, 0));
  EXPECT_EQ(kept.StopWords.Count(), table.StopWords.Count());

  // The given stop words are sorted without regard to case, and a case-only duplicate is dropped
  // with the first spelling kept: four words become Alpha, beta, zeta.
  TLanguageStringList given = Words({"zeta", "Alpha", "beta", "ALPHA"});
  TCharSet include{};
  include.Include('#');
  TTextIndexParams changed;
  ResolveTextIndexParams(table, &given, TCharSet{}, include, kEnglish, 0, changed);
  ASSERT_EQ(changed.StopWords.Count(), 3u);
  EXPECT_EQ(changed.StopWords.Strings(0), "Alpha");
  EXPECT_EQ(changed.StopWords.Strings(2), "zeta");
  // An empty space set keeps the table's spaces, while a non-empty include set replaces the
  // table's. A change to either the stop words or the include set makes the parameters differ.
  EXPECT_TRUE(changed.SpaceChars == table.SpaceChars);
  EXPECT_TRUE(changed.IncludeChars == include);
  EXPECT_TRUE(TextIndexParamsDiffer(table, changed, kEnglish, 0));

  TTextIndexParams onlyInclude;
  ResolveTextIndexParams(table, nullptr, TCharSet{}, include, kEnglish, 0, onlyInclude);
  EXPECT_TRUE(TextIndexParamsDiffer(table, onlyInclude, kEnglish, 0));

  // -1 takes the table's last value of 57, while 0 and 100 are used as given.
  EXPECT_EQ(ResolveLastAutoIncValue(-1, 57), 57);
  EXPECT_EQ(ResolveLastAutoIncValue(0, 57), 0);
  EXPECT_EQ(ResolveLastAutoIncValue(100, 57), 100);
}

}  // namespace table_restructure_test
}  // namespace molvex
