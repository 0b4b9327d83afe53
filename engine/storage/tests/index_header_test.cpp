/*
 * Tests TIndexHeader and TIndexDesc at the byte level, together with the helpers around them.
 * Headers become fixed-size images through Store and are read back through Load. The tests pin
 * down where a new header's values, the system slots and the trailer fields fall in that image.
 * Other tests cover page-number bounds, the rules for index names and how names compare, clearing
 * a descriptor, and DeleteIndexSlot moving later slots down.
 */
#include "engine/storage/index_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/storage/index_header_check.h"
#include "engine/support/little_endian.h"

namespace molvex {
namespace index_header_test {

using Image = std::array<std::uint8_t, kIndexHeaderSize>;

Image StoreHeader(const TIndexHeader& h) {
  Image image{};
  h.Store(image.data());
  return image;
}

// Byte offset of a descriptor slot: the slot area starts at kSlotsAt and each slot takes
// kIndexDescSize bytes.
std::size_t SlotAt(int slot) { return TIndexHeader::kSlotsAt + slot * kIndexDescSize; }

TEST(IndexHeader, NewHeaderBytes) {
  TIndexHeader h;
  h.SetUpNew();
  h.SetRecordCount(7);
  h.SetInternalPrimary(true);
  h.SetCollatorVersion(0x99010203u);
  const Image image = StoreHeader(h);

  EXPECT_EQ(image[8], 5);
  EXPECT_EQ(GetLE32(&image[9]), 1u);
  EXPECT_EQ(image[13], 0);
  // Each system slot starts with a length byte followed by its name, and its key length is a
  // 16-bit value at offset 31, the same offsets that DescriptorFields checks.
  const std::size_t deleted = SlotAt(kSysDeletedSlot);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[deleted + 1]), image[deleted]),
            "Sys Deleted");
  EXPECT_EQ(GetLE16(&image[deleted + 31]), 5);
  EXPECT_EQ(image[deleted + 36], 0);
  const std::size_t text = SlotAt(kSysTextSlot);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[text + 1]), image[text]), "Sys Text");
  EXPECT_EQ(GetLE16(&image[text + 31]), 68);
  EXPECT_EQ(image[text + 36], 3);
  // The Sys Text slot ends at byte 3974, where the trailer begins: the record count at 3974, the
  // flag byte at 3978 and the collator version at 3980, with zeros from 3984 to the end.
  EXPECT_EQ(text + kIndexDescSize, 3974u);
  EXPECT_EQ(GetLEInt32(&image[3974]), 7);
  EXPECT_EQ(image[3978], 1);
  EXPECT_EQ(GetLE32(&image[3980]), 0x99010203u);
  for (std::size_t i = 3984; i < kIndexHeaderSize; ++i) ASSERT_EQ(image[i], 0) << i;

  // Loading the stored image must give an equal header, so no field is lost in the round trip.
  TIndexHeader back;
  back.Load(image.data());
  EXPECT_TRUE(back == h);
}

TEST(IndexHeader, DescriptorFields) {
  TIndexDesc d;
  // Each setter writes into the raw descriptor bytes, and the checks below read those bytes back
  // by offset.
  d.SetName("ByTitle");
  d.SetKeyLength(526);
  d.SetFieldNumber(0, 7);
  // Field numbers are 16-bit values at 54 + 2 x index, so field 15 lands at 84.
  d.SetFieldNumber(15, 0x1234);
  // Descending flags take one byte per field starting at 38, so field 1 is byte 39.
  d.SetFieldDescending(1, true);
  d.SetRootPage(11);
  d.SetFreeHead(12);
  d.SetDataRootPage(13);
  d.SetRepairMark(1);
  d.SetTemporary(true);
  const std::uint8_t* b = d.Data();
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(GetLE16(b + 31), 526);
  EXPECT_EQ(GetLE16(b + 54), 7);
  EXPECT_EQ(GetLE16(b + 84), 0x1234);
  EXPECT_EQ(b[39], 1);
  EXPECT_EQ(GetLE32(b + 86), 11u);
  EXPECT_EQ(GetLE32(b + 90), 12u);
  EXPECT_EQ(GetLE32(b + 96), 13u);
  EXPECT_EQ(b[101], 1);

  // Emptying keeps what ties the slot to its pages.
  d.ClearKeepingPages();
  EXPECT_EQ(d.Name(), "");
  EXPECT_EQ(d.RootPage(), 0u);
  EXPECT_EQ(d.FreeHead(), 12u);
  EXPECT_EQ(d.DataRootPage(), 13u);
  EXPECT_EQ(d.RepairMark(), 1);
  EXPECT_FALSE(d.Temporary());
}

TEST(IndexHeader, NamesAreCutAtASequenceStartAndReadWithinTheirSlot) {
  TIndexDesc d;
  // The "é" takes two bytes, making the name 31 bytes long. It is cut before that sequence rather
  // than in the middle of it, which leaves 29 bytes.
  d.SetName(std::string(29, 'x') + "é");  // 31 bytes
  EXPECT_EQ(d.Name(), std::string(29, 'x'));
  // A length byte of 200 is invalid, and Name still reads no more than kIndexNameMax bytes of the
  // slot.
  d.Data()[0] = 200;  // a damaged length byte
  EXPECT_FALSE(d.NameLengthValid());
  EXPECT_EQ(d.Name().size(), kIndexNameMax);
}

TEST(IndexHeader, ValidPageNumbers) {
  TIndexHeader h;
  h.SetUpNew();
  // Page 0 is accepted in both states tested here, even when the next page number is 0. Any other
  // page must be below the next page number.
  EXPECT_TRUE(h.IsValidPageNumber(0));
  EXPECT_FALSE(h.IsValidPageNumber(1));  // a new file has no pages
  h.SetNextPageNumber(5);
  EXPECT_TRUE(h.IsValidPageNumber(4));
  EXPECT_FALSE(h.IsValidPageNumber(5));
  h.SetNextPageNumber(0);  // damaged: nothing wraps around
  EXPECT_FALSE(h.IsValidPageNumber(0xFFFFFFFFu));
  EXPECT_TRUE(h.IsValidPageNumber(0));

  // 976562 x 4096 = 3,999,997,952, which is where page 976561 ends if pages are 4096 bytes and
  // counted from 0. One more page would end past 4,000,000,000.
  EXPECT_TRUE(PageFitsInIndexFile(976561));   // ends at 3,999,997,952
  EXPECT_FALSE(PageFitsInIndexFile(976562));  // would end past 4,000,000,000
}

TEST(IndexHeader, IndexNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"ByTitle", true}, {"_x", true},     {"zeta", true},  {"  padded", true},
      {"Ärger", true},   {"1abc", false},  {"", false},     {"   ", false},
      {"-x", false},     {"\xFF" "a", false},
  };
  // Leading spaces are skipped before the first character is judged. A letter, including a
  // non-ASCII one, or an underscore passes; a digit, a dash, a lone 0xFF byte or no character at
  // all fails.
  for (const Case& c : cases) EXPECT_EQ(IndexNameStartValid(c.name), c.valid) << c.name;

  // Comparison ignores surrounding spaces and letter case, for non-ASCII letters too.
  EXPECT_TRUE(SameIndexName("ByTitle", " BYTITLE "));
  EXPECT_TRUE(SameIndexName("ärger", "ÄRGER"));
  EXPECT_FALSE(SameIndexName("ByTitle", "ByTitle2"));
}

TEST(IndexHeader, DeletingASlotMovesTheOthersDown) {
  // Runs once with a short list of indexes and once with a full list of 30.
  for (int total : {5, 30}) {
    TIndexHeader h;
    h.SetUpNew();
    for (int s = 1; s <= total; ++s) {
      h.Slot(s).SetName("I" + std::to_string(s));
      // Distinct free heads show whether each free chain travels with its descriptor.
      h.Slot(s).SetFreeHead(static_cast<std::uint32_t>(100 + s));
    }
    h.SetIndexCount(static_cast<std::uint8_t>(total));
    DeleteIndexSlot(h, 1);
    ASSERT_EQ(h.IndexCount(), total - 1);
    for (int s = 1; s < total; ++s) EXPECT_EQ(h.Slot(s).Name(), "I" + std::to_string(s + 1));
    // The removed descriptor waits past the new last one, free chain and all.
    EXPECT_EQ(h.Slot(total).Name(), "I1");
    EXPECT_EQ(h.Slot(total).FreeHead(), 101u);
    EXPECT_EQ(h.Slot(kSysDeletedSlot).Name(), kSysDeletedName);
  }

  TIndexHeader h;
  h.SetUpNew();
  // Deleting slot 0, the primary slot, empties its key but keeps its free chain and sets the
  // internal-primary flag.
  h.Slot(0).SetFieldNumber(0, 1);
  h.Slot(0).SetKeyLength(5);
  h.Slot(0).SetFreeHead(8);
  h.SetNextPageNumber(9);
  DeleteIndexSlot(h, 0);
  EXPECT_TRUE(h.InternalPrimary());
  EXPECT_EQ(h.Slot(0).KeyLength(), 0);
  EXPECT_EQ(h.Slot(0).FieldNumber(0), 0);
  EXPECT_EQ(h.Slot(0).FreeHead(), 8u);

  // Out of range: nothing.
  const Image before = StoreHeader(h);
  // Slot 3 lies past this header's index count, and the Sys Text slot is not deletable this way,
  // so both calls leave every byte as it was.
  DeleteIndexSlot(h, 3);
  DeleteIndexSlot(h, kSysTextSlot);
  EXPECT_EQ(StoreHeader(h), before);
}

}  // namespace index_header_test
}  // namespace molvex
