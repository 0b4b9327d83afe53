// TDataCursor: the thin accessors of descriptors, indexes and counts, the
// visible-run count of physical read-ahead, and the callback setters.

#include <string>
#include <utility>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/support/engine_error.h"
#include "engine/support/utf8_text.h"

namespace molvex {

// --- Field descriptors ----------------------------------------------------------------

void TDataCursor::GetFieldDescriptor(std::uint16_t number, TFieldDesc& out) const {
  // Outside restructure mode, and always for a remote table, the number is a position in the
  // cursor's own field list. In restructure mode the list is searched for a matching field number
  // instead.
  if (!RestructureMode || IsRemote()) {
    ReadFieldDescriptor(number, out);
    return;
  }
  // Restructure works with field numbers, which need not be positions.
  for (const TFieldDesc& field : FieldDescs) {
    if (field.FieldNumber() == number) {
      out = field;
      return;
    }
  }
  // No field in the list carries this number. The error text is the number itself.
  RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(number));
}

void TDataCursor::ReadFieldDescriptor(std::uint16_t number, TFieldDesc& out) const { out = FieldDesc(number); }

void TDataCursor::GetPhysicalFieldDescriptor(std::uint16_t number, TFieldDesc& out) const {
  const TDataFile& data = Table->DataFile();
  // Restructure mode looks the stored field up by its field number, otherwise by its position.
  // Both report a miss through the returned flag.
  const bool found = RestructureMode ? data.FindFieldDescByNumber(number, out) : data.GetFieldDesc(number, out);
  if (!found) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(number));
}

const TFieldDesc& TDataCursor::PhysicalFieldDesc(std::uint16_t number) const {
  const TDataFile& data = Table->DataFile();
  // Same lookup choice as GetPhysicalFieldDescriptor. The result is a reference into the data
  // file's own descriptor, not a copy.
  const TFieldDesc* field = RestructureMode ? data.FieldDescNumbered(number) : data.FieldDescAt(number);
  if (field == nullptr) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(number));
  return *field;
}

// Only the first field whose name matches counts. A name that matches no field raises out-of-range
// with the name; it does not return false.
bool TDataCursor::FindField(std::string_view name, TFieldDesc& out) const {
  for (const TFieldDesc& field : FieldDescs) {
    if (!SameNameText(field.FieldName(), name)) continue;
    const std::int16_t source = field.SourceFieldNumber();
    // A source number of zero or less means the cursor field has no stored field behind it. Such a
    // name is found but yields false and leaves out untouched.
    if (source <= 0) return false;
    GetPhysicalFieldDescriptor(static_cast<std::uint16_t>(source), out);
    return true;
  }
  RaiseTableError(MOLVEX_OUTOFRANGE, name);
}

void TDataCursor::UpdateFieldDescriptor(std::uint16_t number, const TFieldDesc& desc) {
  Table->DataFile().AlterFieldDesc(number, desc);
  Table->MarkChanged(true, false, false);
  // The cursor's own change is no other session's.
  UpdateCounts();
}

void TDataCursor::FindPhysicalField(std::string_view name, TFieldDesc& out) const {
  Table->DataFile().FindFieldDescByName(name, out);
}

std::uint16_t TDataCursor::PhysicalFieldNumber(std::string_view name) const {
  return Table->DataFile().FieldPositionByName(name);
}

// --- Indexes and counts -----------------------------------------------------------------

void TDataCursor::GetIndexDescriptor(std::uint8_t number, TIndexDesc& out) const {
  // kNoIndex gives a default descriptor without touching the index file.
  out = number == kNoIndex ? TIndexDesc() : Table->IndexFile().GetIndexDescriptor(number);
}

void TDataCursor::GetIndexKeyInfo(std::uint8_t number, std::array<std::uint16_t, kMaxKeyFields>& out) const {
  const TIndexDesc desc = Table->IndexFile().GetIndexDescriptor(number);
  // All kMaxKeyFields slots are copied, whatever number of fields the index actually lists.
  for (int i = 0; i < kMaxKeyFields; ++i) out[static_cast<std::size_t>(i)] = desc.FieldNumber(i);
}

bool TDataCursor::HasInternalPrimaryIndex() const { return Table->IndexFile().InternalPrimary(); }

void TDataCursor::SetIndexCount(std::uint8_t n) { Table->IndexFile().SetIndexCount(n); }

void TDataCursor::SetInternalPrimaryIndex(bool on) { Table->IndexFile().SetInternalPrimary(on); }

std::uint16_t TDataCursor::GetRecordSize() const { return Table->DataFile().GetRecordSize(); }

std::uint16_t TDataCursor::GetFieldCount() const { return Table->DataFile().GetFieldCount(); }

std::uint16_t TDataCursor::GetBlobFieldCount() const { return Table->DataFile().GetBlobFieldCount(); }

std::int32_t TDataCursor::GetPhysicalRecordCount() const { return Table->DataFile().GetRecordCount(); }

// Counts the current record plus the visible neighbours that follow it, capped at count. For
// example, with current record 5, count 4, direction 1, bits 6 and 7 set and bit 8 clear, the loop
// adds 6 and 7 and stops at 8, returning 3.
std::int32_t TDataCursor::VisibleRunLength(std::int32_t count, int direction) const {
  if (count < 1) return 0;
  // Index order counts entries of the current page instead (navigation).
  if (!IsPhysicalOrder() || !ViewBitmap) return 1;
  const TRecordsBitmap& visible = *ViewBitmap;
  // Any direction other than 1 walks toward lower record numbers.
  const std::int32_t step = direction == 1 ? 1 : -1;
  std::int32_t run = 1;
  std::int32_t n = CurrentRecordNumber;
  while (run < count) {
    n += step;
    // Bits past the bitmap's records may hold anything: they end the run.
    if (n < 1 || n > visible.RecordCount() || !visible.IsSet(n)) break;
    ++run;
  }
  return run;
}

// --- Callbacks --------------------------------------------------------------------------

void TDataCursor::SetPasswordCallback(TPasswordCallback callback) { PasswordCallback = std::move(callback); }

void TDataCursor::SetRepairLogCallback(TVerifyLogCallback callback) { RepairLogCallback = std::move(callback); }

void TDataCursor::SetRepairProgressCallback(TVerifyProgressCallback callback) {
  RepairProgressCallback = std::move(callback);
}

void TDataCursor::SetIndexProgressCallback(TIndexProgressCallback callback) {
  IndexProgressCallback = std::move(callback);
}

void TDataCursor::SetCopyProgressCallback(TCopyProgressCallback callback) {
  CopyProgressCallback = std::move(callback);
}

void TDataCursor::SetOptimizeProgressCallback(TOptimizeProgressCallback callback) {
  OptimizeProgressCallback = std::move(callback);
}

// With no callback set, the request fails with false.
bool TDataCursor::RequestPassword() { return PasswordCallback ? PasswordCallback(this) : false; }

}  // namespace molvex
