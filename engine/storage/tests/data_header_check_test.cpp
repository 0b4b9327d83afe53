/*
 * Tests the check of a data file's table header and field descriptors in three modes. Check raises
 * an engine error at the first fault. Verify and Repair log one message per fault through the
 * context's log callback, and Repair also rewrites the header and descriptors in place.
 * SampleFields builds a four-field table with a 65-byte record, MakeHeader wraps it with a record
 * count, and FileSizeFor gives the file length that count implies. Each table-driven case starts
 * from a fresh sample, damages one value, and compares either the raised code or the first log
 * line.
 */
#include "engine/storage/data_header_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace data_header_check_test {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::MakeHeader;

// The file length the check expects is the header, then 768 bytes per field descriptor, then whole
// records. For the sample with 3 records that is kDataHeaderSize + 4 × 768 + 3 × 65 =
// kDataHeaderSize + 3267 bytes.
std::uint64_t FileSizeFor(std::size_t fields, std::uint32_t recordSize, std::uint64_t records) {
  return kDataHeaderSize + 768ull * fields + records * recordSize;
}

// Returns the error code CheckDataHeader raises, or 0 when it returns normally. The context is
// taken by value, so forcing Check mode here never changes the caller's context, and its locale
// and value-text callbacks pass through as given.
std::uint16_t CheckCode(TDataHeader header, std::vector<TFieldDesc> descs, std::uint64_t fileSize,
                        THeaderCheckContext context = {}) {
  context.Mode = THeaderCheckMode::Check;
  try {
    CheckDataHeader(context, header, descs, fileSize);
  } catch (const EMolvexEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Holds what a Verify or Repair run reports: every log line in order, plus the returned result.
struct Logged {
  std::vector<std::string> lines;
  THeaderCheckResult result;
};

// Runs the check in the given mode, with a log callback that appends each line to the returned
// Logged. Header and descs are passed by reference, so a Repair run changes the caller's copies
// and the case can inspect them afterwards.
Logged RunMode(THeaderCheckMode mode, TDataHeader& header, std::vector<TFieldDesc>& descs,
               std::uint64_t fileSize) {
  Logged out;
  THeaderCheckContext context;
  context.Mode = mode;
  // The callback captures out by reference; it is only called while CheckDataHeader runs, before
  // out is returned.
  context.Log = [&](std::string_view line) { out.lines.emplace_back(line); };
  out.result = CheckDataHeader(context, header, descs, fileSize);
  return out;
}

// The sample table holds an auto-increment integer, a 10-character string, a BCD value and a memo
// BLOB. LayOutFields assigns their offsets.
std::vector<TFieldDesc> SampleFields() {
  std::vector<TFieldDesc> descs = {
      MakeField(0, "ID", dtInteger, 0, stAutoInc),
      MakeField(0, "Title", dtString, 10),
      MakeField(0, "Price", dtBCD),
      MakeField(0, "Notes", dtBlob, 0, stMemo),
  };
  LayOutFields(descs);
  return descs;
}

// One 10-character string gives a 21-byte record. A table without fields still needs the 9-byte
// prefix, so a zero-record file is just the header.
TEST(DataHeaderCheck, RecordSizesOfTheLayout) {
  std::vector<TFieldDesc> descs = {MakeField(0, "Title", dtString, 10)};
  EXPECT_EQ(LayOutFields(descs), 21u);  // 9 + null byte + 10 characters + terminator
  EXPECT_EQ(ComputeRecordSize(descs), 21u);
  EXPECT_EQ(CheckCode(MakeHeader(descs, 3), descs, FileSizeFor(1, 21, 3)), 0);

  std::vector<TFieldDesc> none;
  EXPECT_EQ(ComputeRecordSize(none), 9u);
  EXPECT_EQ(CheckCode(MakeHeader(none), none, FileSizeFor(0, 9, 0)), 0);

  std::vector<TFieldDesc> sample = SampleFields();
  EXPECT_EQ(sample[0].FieldOffset(), 5);  // the auto-increment field is the unique id
  EXPECT_EQ(sample[1].FieldOffset(), 9);  // and takes no room
  // The 9-byte prefix, then 12 bytes for Title, 35 for Price and 9 for the Notes reference, giving
  // 65.
  EXPECT_EQ(ComputeRecordSize(sample), 9u + 12 + 35 + 9);
  EXPECT_TRUE(RecordLayoutSound(sample, 65));
  EXPECT_EQ(CheckCode(MakeHeader(sample, 2), sample, FileSizeFor(4, 65, 2)), 0);
}

// In Check mode the first fault ends the check with an error code. Version 4 gives
// MOLVEX_OLDVERSION; every other damage here gives MOLVEX_HEADERCORRUPT.
TEST(DataHeaderCheck, CheckRaisesAtTheFirstFault) {
  struct Case {
    const char* name;
    std::function<void(TDataHeader&, std::vector<TFieldDesc>&)> damage;
    std::uint64_t extraBytes;
    std::uint16_t code;
  };
  // Limits are crossed just past their bound: string size 251, field number 9 of 4, next record
  // number 2 for 3 records, free head 4 for 3 records, and a BLOB count of 0 with one memo field.
  // The name " title " collides with "Title", so names compare without case and without
  // surrounding blanks.
  const Case cases[] = {
      {"version", [](TDataHeader& h, auto&) { h.SetVersion(4); }, 0, MOLVEX_OLDVERSION},
      {"field count", [](TDataHeader& h, auto&) { h.SetFieldCount(5); }, 0, MOLVEX_HEADERCORRUPT},
      {"blank name", [](auto&, auto& d) { d[1].SetFieldName(""); }, 0, MOLVEX_HEADERCORRUPT},
      {"first character", [](auto&, auto& d) { d[1].SetFieldName("1abc"); }, 0, MOLVEX_HEADERCORRUPT},
      {"name length byte", [](auto&, auto& d) { d[1].Data()[TFieldDesc::kNameAt] = 31; }, 0,
       MOLVEX_HEADERCORRUPT},
      {"duplicate name", [](auto&, auto& d) { d[2].SetFieldName(" title "); }, 0, MOLVEX_HEADERCORRUPT},
      {"type 0", [](auto&, auto& d) { d[2].SetDataType(dtUnknown); }, 0, MOLVEX_HEADERCORRUPT},
      {"string size 0", [](auto&, auto& d) { d[1].SetFieldSize(0); }, 0, MOLVEX_HEADERCORRUPT},
      {"string size 251", [](auto&, auto& d) { d[1].SetFieldSize(251); }, 0, MOLVEX_HEADERCORRUPT},
      {"size on a BCD", [](auto&, auto& d) { d[2].SetFieldSize(3); }, 0, MOLVEX_HEADERCORRUPT},
      {"decimals on a string", [](auto&, auto& d) { d[1].SetDecimals(2); }, 0, MOLVEX_HEADERCORRUPT},
      {"offset", [](auto&, auto& d) { d[2].SetFieldOffset(200); }, 0, MOLVEX_HEADERCORRUPT},
      {"auto-increment offset", [](auto&, auto& d) { d[0].SetFieldOffset(9); }, 0, MOLVEX_HEADERCORRUPT},
      {"number", [](auto&, auto& d) { d[3].SetFieldNumber(9); }, 0, MOLVEX_HEADERCORRUPT},
      {"default length byte", [](auto&, auto& d) { d[1].Data()[TFieldDesc::kDefaultValueAt] = 51; }, 0,
       MOLVEX_HEADERCORRUPT},
      {"description length byte", [](auto&, auto& d) { d[1].Data()[TFieldDesc::kDescriptionAt] = 200; }, 0,
       MOLVEX_HEADERCORRUPT},
      {"qualified name length byte", [](auto&, auto& d) { d[1].Data()[TFieldDesc::kQualifiedNameAt] = 101; },
       0, MOLVEX_HEADERCORRUPT},
      {"database name length byte", [](auto&, auto& d) { d[3].Data()[TFieldDesc::kDatabaseNameAt] = 255; }, 0,
       MOLVEX_HEADERCORRUPT},
      {"record size", [](TDataHeader& h, auto&) { h.SetRecordSize(64); }, 0, MOLVEX_HEADERCORRUPT},
      {"stray bytes", [](auto&, auto&) {}, 5, MOLVEX_HEADERCORRUPT},
      {"next record number", [](TDataHeader& h, auto&) { h.SetNextRecordNumber(2); }, 0,
       MOLVEX_HEADERCORRUPT},
      {"free head beyond the records", [](TDataHeader& h, auto&) { h.SetFreeHead(4); }, 0,
       MOLVEX_HEADERCORRUPT},
      {"negative free head", [](TDataHeader& h, auto&) { h.SetFreeHead(-1); }, 0, MOLVEX_HEADERCORRUPT},
      {"BLOB field count", [](TDataHeader& h, auto&) { h.SetBlobFieldCount(0); }, 0, MOLVEX_HEADERCORRUPT},
      {"description length byte of the table",
       [](TDataHeader& h, auto&) { h.Data()[TDataHeader::kDescriptionAt] = 51; }, 0, MOLVEX_HEADERCORRUPT},
      {"password length byte", [](TDataHeader& h, auto&) { h.Data()[TDataHeader::kPasswordAt] = 16; }, 0,
       MOLVEX_HEADERCORRUPT},
  };
  // Each case gets a fresh sample and a 3-record header, so only the one damaged value is wrong;
  // extraBytes adds stray bytes after the last whole record.
  for (const Case& c : cases) {
    std::vector<TFieldDesc> descs = SampleFields();
    TDataHeader header = MakeHeader(descs, 3);
    c.damage(header, descs);
    EXPECT_EQ(CheckCode(header, descs, FileSizeFor(4, 65, 3) + c.extraBytes), c.code) << c.name;
  }
}

// Locale and value texts are judged by callbacks in the context. A language/sort pair that
// LocaleInstalled rejects raises MOLVEX_CANNOTLOADLDDRV. A default value that ValueTextValid
// rejects, checked together with the field's data type, raises MOLVEX_HEADERCORRUPT.
TEST(DataHeaderCheck, LanguageAndValueTextsGoThroughTheirServices) {
  std::vector<TFieldDesc> descs = SampleFields();
  descs[1].SetDefaultValue("abc");
  TDataHeader header = MakeHeader(descs);
  header.SetLanguageId(0x0407);
  header.SetSortId(1);

  THeaderCheckContext context;
  std::uint32_t asked = 0;
  context.LocaleInstalled = [&](std::uint16_t language, std::uint16_t sort) {
    // Sort goes in the high half, so sort 1 and language 0x0407 give 0x00010407.
    asked = static_cast<std::uint32_t>(sort) << 16 | language;
    return false;
  };
  EXPECT_EQ(CheckCode(header, descs, FileSizeFor(4, 65, 0), context), MOLVEX_CANNOTLOADLDDRV);
  EXPECT_EQ(asked, 0x00010407u);

  // With the locale accepted, the check reaches the value texts, where only Title's string default
  // "abc" is rejected.
  context.LocaleInstalled = [](std::uint16_t, std::uint16_t) { return true; };
  context.ValueTextValid = [](std::string_view text, std::uint8_t type) {
    return !(text == "abc" && type == dtString);
  };
  EXPECT_EQ(CheckCode(header, descs, FileSizeFor(4, 65, 0), context), MOLVEX_HEADERCORRUPT);
}

// Each row damages one field of SampleFields and names the message that
// verify and repair write and what repair leaves.
TEST(DataHeaderCheck, VerifyAndRepairWriteEveryFieldMessage) {
  struct Case {
    std::function<void(std::vector<TFieldDesc>&)> damage;
    const char* verify;
    const char* repair;
    // Checks the descriptors after Repair; for a fault that cannot be fixed, it checks that the
    // bad value is left as it was.
    std::function<bool(const std::vector<TFieldDesc>&)> repaired;
  };
  // Several repairs are shown. A blank name becomes Repaired_Fld plus the field number, and a
  // leading digit gets an underscore. An overlong name length byte is cut to 30, and the first of
  // two duplicate names gets its field number prefixed. A string size above 250 drops to 250, a
  // size on a BCD drops to 0, and bad value texts are emptied. Offset, number and decimals are set
  // back. Type 0 and string size 0 are only reported.
  const Case cases[] = {
      {[](auto& d) { d[1].SetFieldName(""); }, "Invalid field name (blank) for field # 2 in table header",
       "Invalid field name (blank) for field # 2 in table header, error fixed",
       [](auto& d) { return d[1].FieldName() == "Repaired_Fld2"; }},
      {[](auto& d) { d[1].SetFieldName("9lives"); },
       "Invalid field name (first character) for field 9lives in table header",
       "Invalid field name (first character) for field 9lives in table header, error fixed",
       [](auto& d) { return d[1].FieldName() == "_9lives"; }},
      {[](auto& d) {
         // The name holds 30 characters but its length byte claims 40, and the messages print the
         // 30 characters.
         d[1].SetFieldName(std::string(30, 'x'));
         d[1].Data()[TFieldDesc::kNameAt] = 40;
       },
       "Invalid field name (too long) for field xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx in table header",
       "Invalid field name (too long) for field xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx in table header, error fixed",
       [](auto& d) { return d[1].Data()[TFieldDesc::kNameAt] == 30; }},
      {[](auto& d) { d[2].SetFieldName("TITLE"); },
       "Invalid field name (duplicate) for field Title in table header",
       "Invalid field name (duplicate) for field Title in table header, error fixed",
       [](auto& d) { return d[1].FieldName() == "2Title" && d[2].FieldName() == "TITLE"; }},
      {[](auto& d) { d[2].SetDataType(dtUnknown); },
       "Invalid field data type (Unknown) for field Price in table header",
       "Invalid field data type (Unknown) for field Price in table header, error cannot be fixed",
       [](auto& d) { return d[2].DataType() == dtUnknown; }},
      {[](auto& d) { d[1].SetFieldSize(0); }, "Invalid field length for field Title in table header (0)",
       "Invalid field length for field Title in table header (0), error cannot be fixed",
       [](auto& d) { return d[1].FieldSize() == 0; }},
      {[](auto& d) { d[1].SetFieldSize(252); }, "Invalid field length for field Title in table header (252)",
       "Invalid field length for field Title in table header (252), error fixed",
       [](auto& d) { return d[1].FieldSize() == 250 && d[1].PhysicalSize() == 251; }},
      {[](auto& d) { d[2].SetFieldSize(7); }, "Invalid field length for field Price in table header",
       "Invalid field length for field Price in table header, error fixed",
       [](auto& d) { return d[2].FieldSize() == 0 && d[2].PhysicalSize() == 34; }},
      {[](auto& d) { d[1].Data()[TFieldDesc::kDefaultValueAt] = 60; },
       "Invalid default value for field Title in table header",
       "Invalid default value for field Title in table header, error fixed",
       [](auto& d) { return d[1].Data()[TFieldDesc::kDefaultValueAt] == 0; }},
      {[](auto& d) { d[1].Data()[TFieldDesc::kMinValueAt] = 60; },
       "Invalid minimum value for field Title in table header",
       "Invalid minimum value for field Title in table header, error fixed",
       [](auto& d) { return d[1].MinValue().empty(); }},
      {[](auto& d) { d[1].Data()[TFieldDesc::kMaxValueAt] = 60; },
       "Invalid maximum value for field Title in table header",
       "Invalid maximum value for field Title in table header, error fixed",
       [](auto& d) { return d[1].MaxValue().empty(); }},
      {[](auto& d) { d[3].SetDecimals(4); }, "Invalid field decimals for field Notes in table header",
       "Invalid field decimals for field Notes in table header, error fixed",
       [](auto& d) { return d[3].Decimals() == 0; }},
      {[](auto& d) { d[0].SetFieldOffset(9); }, "Invalid field offset for field ID in table header",
       "Invalid field offset for field ID in table header, error fixed",
       [](auto& d) { return d[0].FieldOffset() == 5; }},
      {[](auto& d) { d[3].SetFieldNumber(1); }, "Invalid field number for field Notes in table header",
       "Invalid field number for field Notes in table header, error fixed",
       [](auto& d) { return d[3].FieldNumber() == 4; }},
      {[](auto& d) { d[3].Data()[TFieldDesc::kDescriptionAt] = 99; },
       "Invalid field description for field Notes in table header",
       "Invalid field description for field Notes in table header, error fixed",
       [](auto& d) { return d[3].Data()[TFieldDesc::kDescriptionAt] == 50; }},
      {[](auto& d) { d[3].Data()[TFieldDesc::kQualifiedNameAt] = 180; },
       "Invalid field qualified name for field Notes in table header",
       "Invalid field qualified name for field Notes in table header, error fixed",
       [](auto& d) { return d[3].QualifiedName().empty(); }},
  };
  for (const Case& c : cases) {
    std::vector<TFieldDesc> descs = SampleFields();
    TDataHeader header = MakeHeader(descs, 2);
    c.damage(descs);
    // Verify runs on copies, so the Repair run below starts from the same damaged state.
    std::vector<TFieldDesc> verifyDescs = descs;
    TDataHeader verifyHeader = header;
    Logged verify = RunMode(THeaderCheckMode::Verify, verifyHeader, verifyDescs, FileSizeFor(4, 65, 2));
    EXPECT_FALSE(verify.result.Sound) << c.verify;
    // Verifying fixes nothing, so a duplicate shows at both of its fields.
    ASSERT_GE(verify.lines.size(), 1u) << c.verify;
    EXPECT_EQ(verify.lines[0], c.verify);

    // Repair runs on the originals so the predicate can see what was rewritten; its line ends in
    // ", error fixed" or ", error cannot be fixed".
    Logged repair = RunMode(THeaderCheckMode::Repair, header, descs, FileSizeFor(4, 65, 2));
    // An unknown type changes the layout after it, which shows further on.
    ASSERT_GE(repair.lines.size(), 1u) << c.repair;
    EXPECT_EQ(repair.lines[0], c.repair);
    EXPECT_TRUE(c.repaired(descs)) << c.repair;
  }
}

// Verify reports each header fault without asking for the file to be cut. Repair logs exactly one
// line and fixes the value. For stray bytes it sets CutFile, with CutFileTo at the end of the
// third whole record.
TEST(DataHeaderCheck, VerifyAndRepairTheWholeHeader) {
  struct Case {
    std::function<void(TDataHeader&)> damage;
    std::uint64_t extraBytes;
    const char* message;
    std::function<bool(const TDataHeader&, const THeaderCheckResult&)> repaired;
  };
  // The repaired values follow from the sample. Record size goes back to 65, the next record
  // number to records + 1 = 4, the BLOB count to the one memo field, and the free head to 0.
  const Case cases[] = {
      {[](TDataHeader& h) { h.SetRecordSize(70); }, 0, "Invalid physical record length in table header",
       [](auto& h, auto&) { return h.RecordSize() == 65; }},
      {[](TDataHeader&) {}, 5, "Physical records not aligned on even record size boundaries",
       [](auto&, auto& r) { return r.CutFile && r.CutFileTo == FileSizeFor(4, 65, 3); }},
      {[](TDataHeader& h) { h.SetNextRecordNumber(7); }, 0, "Physical record count not correct",
       [](auto& h, auto&) { return h.NextRecordNumber() == 4; }},
      {[](TDataHeader& h) { h.SetFreeHead(9); }, 0, "Invalid next free record pointer",
       [](auto& h, auto&) { return h.FreeHead() == 0; }},
      {[](TDataHeader& h) { h.SetBlobFieldCount(3); }, 0, "Invalid BLOB field count in table header",
       [](auto& h, auto&) { return h.BlobFieldCount() == 1; }},
      {[](TDataHeader& h) { h.Data()[TDataHeader::kDescriptionAt] = 90; }, 0,
       "Invalid table description in table header",
       [](auto& h, auto&) { return h.DescriptionLengthValid(); }},
      {[](TDataHeader& h) { h.Data()[TDataHeader::kPasswordAt] = 20; }, 0,
       "Invalid table password in table header", [](auto& h, auto&) { return h.PasswordLengthValid(); }},
  };
  for (const Case& c : cases) {
    std::vector<TFieldDesc> descs = SampleFields();
    TDataHeader header = MakeHeader(descs, 3);
    c.damage(header);
    // Only the header is copied for Verify, since these cases leave the descriptors undamaged.
    TDataHeader verifyHeader = header;
    Logged verify =
        RunMode(THeaderCheckMode::Verify, verifyHeader, descs, FileSizeFor(4, 65, 3) + c.extraBytes);
    // A wrong record size, left unfixed, upsets the record counts as well.
    ASSERT_GE(verify.lines.size(), 1u) << c.message;
    EXPECT_EQ(verify.lines[0], c.message);
    EXPECT_FALSE(verify.result.CutFile);

    // Every case except the bad-pointer one gets a free head of 2, within the 3 records. The
    // single logged line then shows that Repair clears an in-range free chain without reporting
    // it.
    header.SetFreeHead(header.FreeHead() == 9 ? 9 : 2);
    Logged repair = RunMode(THeaderCheckMode::Repair, header, descs, FileSizeFor(4, 65, 3) + c.extraBytes);
    ASSERT_EQ(repair.lines.size(), 1u) << c.message;
    EXPECT_EQ(repair.lines[0], std::string(c.message) + ", error fixed");
    EXPECT_TRUE(c.repaired(header, repair.result)) << c.message;
    // Repair always forgets the free chain and sets the version.
    EXPECT_EQ(header.FreeHead(), 0);
    EXPECT_EQ(header.Version(), kDataFileVersion);
  }
}

// A faultless header is Sound and logs nothing in Verify mode.
TEST(DataHeaderCheck, ASoundHeaderLogsNothing) {
  std::vector<TFieldDesc> descs = SampleFields();
  TDataHeader header = MakeHeader(descs, 3);
  header.SetVersion(9);  // version and language are not reported
  Logged verify = RunMode(THeaderCheckMode::Verify, header, descs, FileSizeFor(4, 65, 3));
  EXPECT_TRUE(verify.result.Sound);
  EXPECT_TRUE(verify.lines.empty());
}

// RecordLayoutSound fails when a field's offset plus its room passes the record size, or when a
// physical size is below what its type writes. The sample passes at 65 and fails at 64, and an
// empty table passes at 9 but not at 0.
TEST(DataHeaderCheck, RecordLayoutSoundOnlyWhenEveryFieldFits) {
  std::vector<TFieldDesc> descs = SampleFields();
  EXPECT_TRUE(RecordLayoutSound(descs, 65));
  EXPECT_FALSE(RecordLayoutSound(descs, 64));
  std::vector<TFieldDesc> bad = descs;
  bad[3].SetFieldOffset(60);  // the BLOB reference would end at byte 69
  EXPECT_FALSE(RecordLayoutSound(bad, 65));
  bad = descs;
  bad[2].SetPhysicalSize(2);  // a BCD value is written with 34 bytes
  // The record size is recomputed from the damaged layout, so the undersized BCD alone makes it
  // fail.
  EXPECT_FALSE(RecordLayoutSound(bad, ComputeRecordSize(bad)));
  std::vector<TFieldDesc> none;
  EXPECT_TRUE(RecordLayoutSound(none, 9));
  EXPECT_FALSE(RecordLayoutSound(none, 0));
}

}  // namespace data_header_check_test
}  // namespace molvex
