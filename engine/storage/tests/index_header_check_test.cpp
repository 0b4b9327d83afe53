/*
 * Runs CheckIndexHeader in its three modes on headers built by the test helpers. In Check mode the
 * check either returns or raises an engine error, and CheckCode turns that into a code, with 0 for
 * a pass. Verify and Repair report through the context's Log callback, which RunMode collects
 * along with the soundness result. Each damage case starts from SoundIndexHeader, changes one
 * thing and expects the first fault to raise. The Verify and Repair tests stack several faults on
 * one header so every report line appears in order, and then check that the repaired header passes
 * Check.
 */
#include "engine/storage/index_header_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace index_header_check_test {

using lumora::testing::IndexCheckContext;
using lumora::testing::IndexTestFields;
using lumora::testing::MakeIndexDesc;
using lumora::testing::SoundIndexHeader;
using lumora::testing::WideTestFields;

// Takes the header by value, so the caller's header is untouched whatever the check does. Returns
// the code of the raised EMolvexEngineError, or 0 when the check returns normally.
std::uint16_t CheckCode(TIndexHeader header, const std::vector<TFieldDesc>& fields) {
  try {
    CheckIndexHeader(IndexCheckContext(fields, THeaderCheckMode::Check), header);
  } catch (const EMolvexEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Result of one Verify or Repair run: the soundness it returned and each line it logged, in order.
struct Outcome {
  bool sound = false;
  std::vector<std::string> lines;
};

// Unlike CheckCode, this takes the header by reference, so a Repair run mends the caller's header
// in place. The Log lambda captures out by reference and lives only as long as the local context.
Outcome RunMode(THeaderCheckMode mode, TIndexHeader& header, const std::vector<TFieldDesc>& fields) {
  Outcome out;
  TIndexCheckContext c = IndexCheckContext(fields, mode);
  c.Log = [&](std::string_view line) { out.lines.emplace_back(line); };
  out.sound = CheckIndexHeader(c, header);
  return out;
}

TEST(IndexHeaderCheck, SoundHeadersPass) {
  const auto fields = IndexTestFields();
  TIndexHeader h = SoundIndexHeader(fields);
  EXPECT_EQ(CheckCode(h, fields), 0);
  Outcome verify = RunMode(THeaderCheckMode::Verify, h, fields);
  EXPECT_TRUE(verify.sound);
  // A sound header logs nothing in Verify mode.
  EXPECT_TRUE(verify.lines.empty());

  // A table without a primary index.
  TIndexHeader internal = h;
  // The header marked through SetInternalPrimaryIndex must pass Check as well.
  SetInternalPrimaryIndex(internal, true);
  EXPECT_EQ(CheckCode(internal, fields), 0);

  // A new file.
  TIndexHeader fresh;
  // A freshly set up header with no secondary indexes and the internal-primary flag set passes
  // Check against the same field list.
  fresh.SetUpNew();
  fresh.SetInternalPrimary(true);
  EXPECT_EQ(CheckCode(fresh, fields), 0);
}

TEST(IndexHeaderCheck, CheckRaisesAtTheFirstFault) {
  const auto fields = IndexTestFields();
  const auto wide = WideTestFields();
  // Each case names the damage, applies it to a sound header and gives the code Check must raise,
  // or 0 when it must pass.
  struct Case {
    const char* name;
    std::function<void(TIndexHeader&)> damage;
    std::uint16_t code;
  } cases[] = {
      {"version", [](TIndexHeader& h) { h.SetVersion(4); }, MOLVEX_OLDVERSION},
      {"count 31 runs into the system slots", [](TIndexHeader& h) { h.SetIndexCount(31); },
       MOLVEX_HEADERCORRUPT},
      {"count 33", [](TIndexHeader& h) { h.SetIndexCount(33); }, MOLVEX_HEADERCORRUPT},
      {"next page 0", [](TIndexHeader& h) { h.SetNextPageNumber(0); }, MOLVEX_HEADERCORRUPT},
      {"next page past the file limit", [](TIndexHeader& h) { h.SetNextPageNumber(976564); },
       MOLVEX_HEADERCORRUPT},
      {"name starts with a digit", [](TIndexHeader& h) { h.Slot(2).SetName("2nd"); },
       MOLVEX_HEADERCORRUPT},
      {"name length byte", [](TIndexHeader& h) { h.Slot(1).Data()[0] = 31; }, MOLVEX_HEADERCORRUPT},
      {"duplicate name", [](TIndexHeader& h) { h.Slot(2).SetName(" bytitle "); },
       MOLVEX_HEADERCORRUPT},
      {"primary with a name", [](TIndexHeader& h) { h.Slot(0).SetName("P"); }, MOLVEX_HEADERCORRUPT},
      {"primary not unique", [](TIndexHeader& h) { h.Slot(0).SetUnique(false); },
       MOLVEX_HEADERCORRUPT},
      {"primary without fields", [](TIndexHeader& h) { h.Slot(0).SetFieldNumber(0, 0); },
       MOLVEX_HEADERCORRUPT},
      {"gap in the field list",
       [](TIndexHeader& h) {
         // Field 0 is cleared while field 1 is still set, so a zero sits ahead of a used field.
         h.Slot(2).SetFieldNumber(0, 0);
         h.Slot(2).SetFieldNumber(1, 2);
       },
       MOLVEX_HEADERCORRUPT},
      {"unknown field", [](TIndexHeader& h) { h.Slot(1).SetFieldNumber(0, 99); },
       MOLVEX_HEADERCORRUPT},
      {"BLOB field", [](TIndexHeader& h) { h.Slot(1).SetFieldNumber(0, 5); }, MOLVEX_HEADERCORRUPT},
      {"more than 16 fields", [](TIndexHeader& h) { h.Slot(1).SetFieldCount(17); },
       MOLVEX_HEADERCORRUPT},
      {"key length differs from the fields",
       [](TIndexHeader& h) { h.Slot(1).SetKeyLength(600); }, MOLVEX_HEADERCORRUPT},
      {"field count differs from the list", [](TIndexHeader& h) { h.Slot(2).SetFieldCount(1); },
       MOLVEX_HEADERCORRUPT},
      {"compression", [](TIndexHeader& h) { h.Slot(1).SetCompression(4); }, MOLVEX_HEADERCORRUPT},
      {"temporary index in the file", [](TIndexHeader& h) { h.Slot(2).SetTemporary(true); },
       MOLVEX_HEADERCORRUPT},
      {"root page", [](TIndexHeader& h) { h.Slot(1).SetRootPage(10); }, MOLVEX_HEADERCORRUPT},
      {"free chain", [](TIndexHeader& h) { h.Slot(0).SetFreeHead(0xFFFFFFFFu); },
       MOLVEX_HEADERCORRUPT},
      {"data root", [](TIndexHeader& h) { h.Slot(2).SetDataRootPage(10); }, MOLVEX_HEADERCORRUPT},
      {"Sys Deleted key length", [](TIndexHeader& h) { h.Slot(kSysDeletedSlot).SetKeyLength(0); },
       MOLVEX_HEADERCORRUPT},
      {"Sys Deleted root", [](TIndexHeader& h) { h.Slot(kSysDeletedSlot).SetRootPage(12); },
       MOLVEX_HEADERCORRUPT},
      {"Sys Text over an integer", [](TIndexHeader& h) { h.Slot(kSysTextSlot).SetFieldNumber(0, 1); },
       MOLVEX_HEADERCORRUPT},
      {"Sys Text over a graphic", [](TIndexHeader& h) { h.Slot(kSysTextSlot).SetFieldNumber(1, 5); },
       MOLVEX_HEADERCORRUPT},
      {"Sys Text free chain", [](TIndexHeader& h) { h.Slot(kSysTextSlot).SetFreeHead(10); },
       MOLVEX_HEADERCORRUPT},
      {"unused slots are not looked at", [](TIndexHeader& h) { h.Slot(3).SetName("9"); }, 0},
  };
  // A new sound header for each case keeps faults from adding up, so each expected code belongs to
  // exactly one change.
  for (const Case& c : cases) {
    TIndexHeader h = SoundIndexHeader(fields);
    c.damage(h);
    EXPECT_EQ(CheckCode(h, fields), c.code) << c.name;
  }

  // The key bytes of the fields may not exceed 522.
  TIndexHeader h;
  // Only slot 1 is used here: an internal primary index and one secondary index over the wide
  // fields.
  h.SetUpNew();
  h.SetInternalPrimary(true);
  // Two 252-byte fields give 504 key bytes, which is within the 522 limit.
  h.Slot(1) = MakeIndexDesc(wide, "Wide", {1, 2}, true);  // 2 x 252 = 504
  h.SetIndexCount(1);
  EXPECT_EQ(CheckCode(h, wide), 0);
  // With the third field the key reaches 756 bytes, past 522, so the same slot now fails.
  h.Slot(1) = MakeIndexDesc(wide, "Wide", {1, 2, 3}, true);  // 756
  EXPECT_EQ(CheckCode(h, wide), MOLVEX_HEADERCORRUPT);
}

TEST(IndexHeaderCheck, VerifyReportsAndRepairMends) {
  const auto fields = IndexTestFields();
  TIndexHeader h = SoundIndexHeader(fields);
  // Four faults on one header: a name starting with a digit, a later "abc" that matches "ABC"
  // without regard to case, and slot 4, whose field list starts with 0 and whose root page 77 is
  // reported.
  h.Slot(1).SetName("1abc");
  h.Slot(2).SetName("ABC");
  h.Slot(3) = MakeIndexDesc(fields, "abc", {2}, false);
  h.Slot(4) = MakeIndexDesc(fields, "Gap", {3, 2}, false);
  h.Slot(4).SetFieldNumber(0, 0);  // 0 before a field
  h.Slot(4).SetRootPage(77);
  h.SetIndexCount(4);

  // Kept so the test can show that Verify leaves the header exactly as it was.
  const TIndexHeader damaged = h;
  Outcome verify = RunMode(THeaderCheckMode::Verify, h, fields);
  EXPECT_FALSE(verify.sound);
  EXPECT_TRUE(h == damaged) << "verify changes nothing";
  // The lines come in slot order. The Gap index gives four lines, because the zero field also
  // makes its key size of 29 and its field count of 2 wrong.
  const std::vector<std::string> expected = {
      "Invalid index name for index 1abc",
      "Duplicate index name for index abc",
      "Invalid field number 0 in index Gap",
      "Invalid key size of 29 for index Gap",
      "Invalid key field count of 2 for index Gap",
      "Invalid root page pointer for index Gap",
  };
  EXPECT_EQ(verify.lines, expected);

  // Repair runs on the same header and still reports it as unsound, since it reports each fault it
  // mends. Each line adds how the fault was mended.
  Outcome repair = RunMode(THeaderCheckMode::Repair, h, fields);
  EXPECT_FALSE(repair.sound);
  const std::vector<std::string> repaired = {
      "Invalid index name for index 1abc, error fixed",
      "Duplicate index name for index abc, error fixed",
      "Invalid field number 0 in index Gap, error fixed and field removed from index",
      "Invalid key size of 29 for index Gap, error fixed",
      "Invalid key field count of 2 for index Gap, error fixed",
      "Invalid root page pointer for index Gap, error fixed",
  };
  EXPECT_EQ(repair.lines, repaired);
  // The digit-led name and the later duplicate both get a leading underscore. ABC, the first
  // holder of the name, keeps it.
  EXPECT_EQ(h.Slot(1).Name(), "_1abc");
  EXPECT_EQ(h.Slot(2).Name(), "ABC");
  EXPECT_EQ(h.Slot(3).Name(), "_abc");
  // The zero is dropped and field 2 moves to position 0, so the key shrinks from 29 to 26 bytes
  // and the field count from 2 to 1.
  EXPECT_EQ(h.Slot(4).FieldNumber(0), 2);
  EXPECT_EQ(h.Slot(4).FieldNumber(1), 0);
  EXPECT_EQ(h.Slot(4).KeyLength(), 26);
  EXPECT_EQ(h.Slot(4).FieldCount(), 1);
  EXPECT_TRUE(h.Modified());

  // Once the index rebuild has put the roots right, the header passes.
  h.Slot(4).SetRootPage(0);
  // With the root page cleared, both Check and Verify accept the repaired header.
  EXPECT_EQ(CheckCode(h, fields), 0);
  Outcome again = RunMode(THeaderCheckMode::Verify, h, fields);
  EXPECT_TRUE(again.sound);
  EXPECT_TRUE(again.lines.empty());
}

TEST(IndexHeaderCheck, RepairRemovesIndexesWithoutAKey) {
  const auto wide = WideTestFields();
  TIndexHeader h;
  // This header holds every kind of fault Repair mends here: an over-long key, an unknown field,
  // damaged system slots and an old version, next to one good index.
  h.SetUpNew();
  h.SetNextPageNumber(3);
  h.Slot(0) = MakeIndexDesc(wide, "", {1}, true);
  h.Slot(1) = MakeIndexDesc(wide, "TooWide", {1, 2, 3}, true);
  h.Slot(2) = MakeIndexDesc(wide, "Unknown", {9}, false);
  h.Slot(3) = MakeIndexDesc(wide, "Fine", {2}, false);
  h.SetIndexCount(3);
  h.Slot(kSysDeletedSlot).SetKeyLength(9);
  h.Slot(kSysTextSlot).SetName("Garbage");
  h.SetVersion(4);

  Outcome repair = RunMode(THeaderCheckMode::Repair, h, wide);
  EXPECT_FALSE(repair.sound);
  // Unknown loses its only field, so its key size drops to 0 and the whole index is removed. The
  // system slots and the version are put right without a log line.
  const std::vector<std::string> expected = {
      "Invalid key size of 756 for index TooWide, error fixed and index removed",
      "Invalid field number 9 in index Unknown, error fixed and field removed from index",
      "Invalid key size of 0 for index Unknown, error fixed and index removed",
      "Invalid key field count of 1 for index Unknown, error fixed",
  };
  EXPECT_EQ(repair.lines, expected);
  // With TooWide and Unknown removed, Fine moves down from slot 3 to slot 1.
  ASSERT_EQ(h.IndexCount(), 1);
  EXPECT_EQ(h.Slot(1).Name(), "Fine");
  EXPECT_EQ(h.Slot(kSysDeletedSlot).KeyLength(), kSysDeletedKeyLength);
  EXPECT_EQ(h.Slot(kSysTextSlot).Name(), kSysTextName);
  EXPECT_EQ(h.Version(), kIndexFileVersion);
  // No slot may still carry a repair mark once Repair has finished.
  for (int s = 0; s < kIndexSlotCount; ++s) EXPECT_EQ(h.Slot(s).RepairMark(), 0) << s;
  // The repaired header passes Check with no further changes.
  EXPECT_EQ(CheckCode(h, wide), 0);
}

TEST(IndexHeaderCheck, InternalPrimaryFlagFaults) {
  const auto fields = IndexTestFields();
  // A primary index with fields while the flag says there is none.
  TIndexHeader h = SoundIndexHeader(fields);
  // Setting the flag while slot 0 still has fields passes Check, but Repair reports the flag and
  // clears it.
  h.SetInternalPrimary(true);
  EXPECT_EQ(CheckCode(h, fields), 0);
  Outcome repair = RunMode(THeaderCheckMode::Repair, h, fields);
  EXPECT_EQ(repair.lines,
            std::vector<std::string>{"Invalid internal primary index flag in header, error fixed"});
  EXPECT_FALSE(h.InternalPrimary());
  EXPECT_EQ(CheckCode(h, fields), 0);

  // No fields and no flag.
  TIndexHeader none = SoundIndexHeader(fields);
  // Slot 0 becomes a unique index with no fields while the flag stays clear. Verify reports the
  // flag, and Repair sets it.
  none.Slot(0) = TIndexDesc();
  none.Slot(0).SetUnique(true);
  Outcome verify = RunMode(THeaderCheckMode::Verify, none, fields);
  EXPECT_EQ(verify.lines, std::vector<std::string>{"Invalid internal primary index flag in header"});
  RunMode(THeaderCheckMode::Repair, none, fields);
  EXPECT_TRUE(none.InternalPrimary());
  EXPECT_EQ(CheckCode(none, fields), 0);
}

}  // namespace index_header_check_test
}  // namespace molvex
