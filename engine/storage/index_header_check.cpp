#include "engine/storage/index_header_check.h"

#include <algorithm>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"

namespace molvex {

void SetInternalPrimaryIndex(TIndexHeader& header, bool on) {
  header.SetInternalPrimary(on);
  if (on) header.Slot(kPrimarySlot).ClearKeepingPages();
}

void DeleteIndexSlot(TIndexHeader& header, int slot) {
  if (slot == kPrimarySlot) {
    SetInternalPrimaryIndex(header, true);
    return;
  }
  const int count = header.IndexCount();
  if (slot < 1 || slot > count || count > kMaxSecondaryIndexes) return;
  const TIndexDesc removed = header.Slot(slot);
  for (int s = slot; s < count; ++s) header.Slot(s) = header.Slot(s + 1);
  // The removed descriptor waits just past the new last slot, so that the
  // next index added there takes over its free page chain.
  header.Slot(count) = removed;
  header.SetIndexCount(static_cast<std::uint8_t>(count - 1));
}

namespace {

bool IsTextIndexField(const TFieldDesc& field) {
  return field.DataType() == dtString || (field.DataType() == dtBlob && field.SubType() == stMemo);
}

bool FindTableField(const TIndexCheckContext& c, std::uint16_t number, TFieldDesc& out) {
  return c.FindField && c.FindField(number, out);
}

class TIndexWalk {
 public:
  TIndexWalk(const TIndexCheckContext& context, TIndexHeader& header) : c_(context), h_(header) {}

  bool Run();

 private:
  bool Checking() const { return c_.Mode == THeaderCheckMode::Check; }
  bool Repairing() const { return c_.Mode == THeaderCheckMode::Repair; }

  [[noreturn]] void Raise(std::uint16_t code, std::string_view index = {}) const {
    RaiseEngineError(code, {}, {}, c_.DatabaseName, c_.TableName, {}, index);
  }

  // A fault: raises in Check mode, else logs the message, with the given
  // ending when repairing. An empty message is a silent fault.
  void Fault(const std::string& message, std::string_view repairEnding = ", error fixed",
             std::string_view index = {}) {
    sound_ = false;
    if (Checking()) Raise(MOLVEX_HEADERCORRUPT, index);
    if (message.empty() || !c_.Log) return;
    c_.Log(Repairing() ? message + std::string(repairEnding) : message);
  }

  void CheckName(int slot);
  // Walks the field list of a slot: gaps, unknown and unfit fields. Returns
  // the key bytes (sum of key size + 1) of the fields found.
  std::uint32_t CheckFields(int slot, int& found);
  void CheckCounts(int slot, std::uint32_t fieldBytes, int found);
  void CheckPages(int slot);
  void CheckSystemSlots();

  const TIndexCheckContext& c_;
  TIndexHeader& h_;
  bool sound_ = true;
};

bool TIndexWalk::Run() {
  if (h_.Version() != kIndexFileVersion) {
    if (Checking()) Raise(MOLVEX_OLDVERSION);
    // Verify and repair go on; repair writes version 5 at the end.
    sound_ = false;
  }
  const std::uint32_t next = h_.NextPageNumber();
  if (next == 0 || !PageFitsInIndexFile(next - 1)) Fault({});
  if (h_.IndexCount() > kMaxSecondaryIndexes) {
    Fault({});
    if (Repairing()) h_.SetIndexCount(kMaxSecondaryIndexes);
  }
  const int count = std::min<int>(h_.IndexCount(), kMaxSecondaryIndexes);

  for (int slot = 0; slot <= count; ++slot) {
    TIndexDesc& d = h_.Slot(slot);
    if (Repairing()) d.SetRepairMark(0);
    if (c_.TemporaryIndexesAllowed && d.Temporary()) continue;
    CheckName(slot);
    if (d.Temporary()) {
      // A file never holds a temporary index: its pages would be looked for
      // in a file that does not exist.
      Fault("Invalid temporary index flag for index " + std::string(d.Name()), ", error fixed",
            d.Name());
      if (Repairing()) d.SetTemporary(false);
    }
    if (d.Compression() > kMaxKeyCompression) {
      Fault("Invalid compression of " + std::to_string(d.Compression()) + " for index " +
                std::string(d.Name()),
            ", error fixed", d.Name());
      if (Repairing()) d.SetCompression(0);
    }
    int found = 0;
    const std::uint32_t fieldBytes = CheckFields(slot, found);
    CheckCounts(slot, fieldBytes, found);
    CheckPages(slot);
  }
  CheckSystemSlots();

  if (Repairing()) {
    for (int slot = count; slot >= 0; --slot) {
      if (h_.Slot(slot).RepairMark() == 0) continue;
      if (c_.DeleteSlot) {
        c_.DeleteSlot(slot);
      } else {
        DeleteIndexSlot(h_, slot);
      }
    }
    for (int slot = 0; slot < kIndexSlotCount; ++slot) h_.Slot(slot).SetRepairMark(0);
    h_.ResetSystemSlots();
    h_.SetVersion(kIndexFileVersion);
    h_.SetModified(true);
  }
  return sound_;
}

void TIndexWalk::CheckName(int slot) {
  TIndexDesc& d = h_.Slot(slot);
  const std::string name(d.Name());
  if (slot == kPrimarySlot) {
    // The primary index has no name and is always unique; repair puts both
    // right without a message.
    const bool uniqueSound = h_.InternalPrimary() || d.UniqueByte() == 1;
    if (!d.NameLengthValid() || !name.empty() || !uniqueSound) {
      Fault({});
      if (Repairing()) {
        d.SetName({});
        if (!h_.InternalPrimary()) d.SetUnique(true);
      }
    }
    return;
  }
  if (!d.NameLengthValid() || !IndexNameStartValid(name)) {
    Fault("Invalid index name for index " + name, ", error fixed", name);
    if (Repairing()) d.SetName("_" + name);
  }
  // Only earlier slots count: of two clashing names the later one is at
  // fault, so a repair renames one and leaves the other.
  for (int other = 1; other < slot; ++other) {
    if (c_.TemporaryIndexesAllowed && h_.Slot(other).Temporary()) continue;
    if (SameIndexName(h_.Slot(other).Name(), d.Name())) {
      const std::string current(d.Name());
      Fault("Duplicate index name for index " + current, ", error fixed", current);
      if (Repairing()) d.SetName("_" + current);
      break;
    }
  }
}

std::uint32_t TIndexWalk::CheckFields(int slot, int& found) {
  TIndexDesc& d = h_.Slot(slot);
  const std::string name(d.Name());
  const bool text = slot == kSysTextSlot;
  const bool internalPrimary = slot == kPrimarySlot && h_.InternalPrimary();
  bool flagReported = false;
  std::uint32_t bytes = 0;
  found = 0;
  if (d.FieldCount() > kMaxKeyFields) {
    // Reported below as a wrong field count; Check mode stops here.
    if (Checking()) Fault({}, {}, name);
  }
  int i = 0;
  while (i < kMaxKeyFields) {
    const std::uint16_t number = d.FieldNumber(i);
    bool fault = false;
    if (number == 0) {
      bool later = false;
      for (int k = i + 1; k < kMaxKeyFields; ++k) later = later || d.FieldNumber(k) != 0;
      if (!later) break;
      fault = true;
    } else {
      TFieldDesc field;
      if (!FindTableField(c_, number, field)) {
        if (internalPrimary) {
          // A table without a primary index keeps no fields in slot 0; what
          // stands there is not looked at.
          if (Checking()) break;
          ++i;
          continue;
        }
        fault = true;
      } else if (text ? !IsTextIndexField(field) : field.DataType() == dtBlob) {
        fault = true;
      } else {
        if (internalPrimary && !flagReported) {
          flagReported = true;
          if (Checking()) {
            // The first open accepts it as the Part's check does; the
            // fields stay unused while the flag is set.
          } else {
            Fault("Invalid internal primary index flag in header", ", error fixed");
            if (Repairing()) h_.SetInternalPrimary(false);
          }
        }
        bytes += FieldKeySize(field) + 1;
        ++found;
      }
    }
    if (fault) {
      Fault("Invalid field number " + std::to_string(number) + " in index " + name,
            ", error fixed and field removed from index", name);
      if (Repairing()) {
        d.RemoveField(i);
        continue;
      }
    }
    ++i;
  }
  return bytes;
}

void TIndexWalk::CheckCounts(int slot, std::uint32_t fieldBytes, int found) {
  TIndexDesc& d = h_.Slot(slot);
  const std::string name(d.Name());
  if (slot != kSysTextSlot) {
    const bool secondary = slot != kPrimarySlot;
    bool remove = false;
    if (fieldBytes > kMaxKeyFieldBytes || (secondary && fieldBytes == 0)) {
      Fault("Invalid key size of " + std::to_string(fieldBytes) + " for index " + name,
            ", error fixed and index removed", name);
      remove = true;
      if (Repairing()) d.SetRepairMark(1);
    }
    if (!secondary && found == 0 && !h_.InternalPrimary()) {
      Fault("Invalid internal primary index flag in header", ", error fixed");
      if (Repairing()) SetInternalPrimaryIndex(h_, true);
    }
    const bool internalPrimary = !secondary && (h_.InternalPrimary() || found == 0);
    // The first open does not look at descriptor 0 of a table without a
    // primary index: nothing reads it while the flag is set.
    if (Checking() && !secondary && h_.InternalPrimary()) return;
    if (!remove) {
      const std::uint32_t computed = fieldBytes + (d.Unique() || internalPrimary ? 0 : 4);
      if (d.KeyLength() != computed) {
        Fault("Invalid key size of " + std::to_string(d.KeyLength()) + " for index " + name,
              ", error fixed", name);
        if (Repairing()) d.SetKeyLength(static_cast<std::uint16_t>(computed));
      }
    }
  } else if (d.KeyLength() != kSysTextKeyLength) {
    // Put back by the repair's reset of the system slots.
    Fault("Invalid key size of " + std::to_string(d.KeyLength()) + " for index " + name,
          ", error fixed", name);
  }
  if (d.FieldCount() != found) {
    Fault("Invalid key field count of " + std::to_string(d.FieldCount()) + " for index " + name,
          ", error fixed", name);
    if (Repairing()) d.SetFieldCount(static_cast<std::uint8_t>(found));
  }
}

void TIndexWalk::CheckPages(int slot) {
  const TIndexDesc& d = h_.Slot(slot);
  const std::string name(d.Name());
  // Repair leaves the numbers to the rebuild of the indexes that follows it.
  if (!h_.IsValidPageNumber(d.RootPage()))
    Fault("Invalid root page pointer for index " + name, ", error fixed", name);
  if (!h_.IsValidPageNumber(d.FreeHead()))
    Fault("Invalid free page pointer for index " + name, ", error fixed", name);
  if (!h_.IsValidPageNumber(d.DataRootPage()))
    Fault("Invalid data root page pointer for index " + name, ", error fixed", name);
}

void TIndexWalk::CheckSystemSlots() {
  // "Sys Deleted": a fixed layout; repair puts it back as a whole.
  TIndexDesc& deleted = h_.Slot(kSysDeletedSlot);
  if (deleted.KeyLength() != kSysDeletedKeyLength || deleted.Compression() > kMaxKeyCompression ||
      deleted.FieldCount() != 0 || deleted.FieldNumber(0) != 0 || deleted.Temporary()) {
    Fault({});
  }
  CheckPages(kSysDeletedSlot);

  // "Sys Text": the text-indexed fields.
  TIndexDesc& text = h_.Slot(kSysTextSlot);
  if (Repairing()) text.SetRepairMark(0);
  if (text.Compression() > kMaxKeyCompression || text.Temporary()) Fault({});
  int found = 0;
  const std::uint32_t fieldBytes = CheckFields(kSysTextSlot, found);
  CheckCounts(kSysTextSlot, fieldBytes, found);
  CheckPages(kSysTextSlot);
}

}  // namespace

std::uint32_t ComputeIndexKeyLength(const TIndexCheckContext& context, const TIndexHeader& header,
                                    int slot, int& fieldCount) {
  const TIndexDesc& d = header.Slot(slot);
  std::uint32_t bytes = 0;
  fieldCount = 0;
  for (int i = 0; i < kMaxKeyFields && d.FieldNumber(i) != 0; ++i) {
    TFieldDesc field;
    if (!FindTableField(context, d.FieldNumber(i), field)) continue;
    bytes += FieldKeySize(field) + 1;
    ++fieldCount;
  }
  const bool internalPrimary = slot == kPrimarySlot && header.InternalPrimary();
  return bytes + (d.Unique() || internalPrimary ? 0 : 4);
}

bool CheckIndexHeader(const TIndexCheckContext& context, TIndexHeader& header) {
  return TIndexWalk(context, header).Run();
}

}  // namespace molvex
