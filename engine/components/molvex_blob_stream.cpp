/*
 * Implements TMolvexBlobStream by sending each stream call to the dataset cursor's BLOB calls,
 * with the field number and the record buffer taken at construction. The constructor either opens
 * the value on that record or reuses a value already modified in the current edit; Read, Write,
 * Truncate and Seek then work from the 32-bit position_. The destructor decides whether the value
 * stays open for the post or is released.
 */
#include "engine/components/molvex_blob_stream.h"

#include <climits>
#include <exception>

#include "engine/components/molvex_dataset.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/engine_error.h"
#include "platform/data/app_exception.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace molvex {

using lumora::TDataSetState;

namespace {

constexpr const char* SNotMolvexDataSet = "Field '%s' is not a field of an engine dataset";
constexpr const char* SBlobOffset = "BLOB stream position out of range";

}  // namespace

TMolvexBlobStream::TMolvexBlobStream(lumora::TField* field, lumora::TBlobStreamMode mode)
    : field_(field), dataset_(dynamic_cast<TMolvexDataSet*>(field->DataSet())) {
  if (!dataset_) lumora::DatabaseErrorFmt(SNotMolvexDataSet, {field->DisplayName()});
  fieldNo_ = static_cast<std::uint16_t>(field->FieldNo());
  record_ = dataset_->StateRecordBuffer();
  TDataCursor* cursor = dataset_->Cursor();
  // With no record buffer or no cursor the stream stays unopened: reads and writes return 0 and
  // the destructor does nothing.
  if (!record_ || !cursor) return;
  const TDataSetState state = dataset_->State();
  // In the filter and old-value states a modified value is never reused; the value is opened
  // afresh instead.
  const bool viewOnly = state == TDataSetState::dsFilter || state == TDataSetState::dsOldValue;
  if (!viewOnly && dataset_->BlobFieldModified(fieldNo_)) {
    // Written already in this edit: the value is open on the record.
    opened_ = true;
  } else {
    std::uint8_t openMode = TDataCursor::bmRead;
    if (mode != lumora::TBlobStreamMode::bmRead) {
      if (field->ReadOnly) lumora::DatabaseErrorFmt(lumora::SFieldReadOnly, {field->DisplayName()});
      if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) lumora::DatabaseError(lumora::SNotEditing);
      openMode = TDataCursor::bmReadWrite;
    }
    std::int32_t size = 0;
    std::uint16_t code = dataset_->OpenBlobField(fieldNo_, record_, openMode, size);
    if (code != 0) cursor->CheckBlobResult(code, field->FieldName());
    opened_ = true;
  }
  // bmWrite empties the value by truncating at 0; bmReadWrite keeps the old bytes and starts at
  // position 0.
  if (mode == lumora::TBlobStreamMode::bmWrite) {
    position_ = 0;
    Truncate();
  }
}

TMolvexBlobStream::~TMolvexBlobStream() {
  if (!opened_ || !dataset_->Cursor()) return;
  // Marked before the test below, so a stream that wrote sees the field as modified and leaves the
  // value open for the post.
  if (modified_) dataset_->SetBlobFieldModified(fieldNo_, true);
  const TDataSetState state = dataset_->State();
  const bool viewOnly = state == TDataSetState::dsFilter || state == TDataSetState::dsOldValue;
  if (viewOnly || !dataset_->BlobFieldModified(fieldNo_)) {
    dataset_->Cursor()->FreeBlob(fieldNo_, record_, false, false);
  }
  if (modified_) {
    // The change event may raise and a destructor must not, so the error goes to the application
    // handler.
    try {
      dataset_->DataEvent(lumora::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(field_));
    } catch (...) {
      lumora::HandleApplicationException(std::current_exception());
    }
  }
}

std::int64_t TMolvexBlobStream::Read(void* buffer, std::int64_t count) {
  if (!opened_ || count <= 0) return 0;
  // A request above INT_MAX is cut to INT_MAX bytes, since the cursor takes a 32-bit count.
  std::int32_t wanted = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT_MAX));
  std::int32_t read = 0;
  std::uint16_t code = dataset_->Cursor()->GetBlob(fieldNo_, record_, position_, buffer, wanted, read, false);
  switch (code) {
    case 0:
    // Reaching the end still counts the bytes read; an offset past the end returns what was read
    // without moving.
    case MOLVEX_ENDOFBLOB: position_ += read; return read;
    case MOLVEX_INVALIDBLOBOFFSET: return read;
    default: RaiseEngineException(code);
  }
}

std::int64_t TMolvexBlobStream::Write(const void* buffer, std::int64_t count) {
  if (!opened_ || count <= 0) return 0;
  // Rejects a write whose end would pass INT_MAX: at position 2,147,483,000 only 647 bytes fit, so
  // a count of 1,000 raises.
  if (count > INT_MAX - static_cast<std::int64_t>(position_)) lumora::DatabaseError(SBlobOffset);
  auto n = static_cast<std::int32_t>(count);
  TDataCursor* cursor = dataset_->Cursor();
  std::uint16_t code = cursor->PutBlob(fieldNo_, record_, position_, buffer, n, false);
  if (code != 0) cursor->CheckBlobResult(code, field_->FieldName());
  position_ += n;
  modified_ = true;
  return n;
}

std::int64_t TMolvexBlobStream::Seek(std::int64_t offset, lumora::TSeekOrigin origin) {
  std::int64_t target = offset;
  switch (origin) {
    case lumora::TSeekOrigin::soBeginning: break;
    case lumora::TSeekOrigin::soCurrent: target = position_ + offset; break;
    case lumora::TSeekOrigin::soEnd: target = GetBlobSize() + offset; break;
  }
  // soEnd measures from the current BLOB size, 0 on an unopened stream; a target outside the int32
  // range raises, but a negative or past-the-end position is kept.
  if (target < INT_MIN || target > INT_MAX) lumora::DatabaseError(SBlobOffset);
  position_ = static_cast<std::int32_t>(target);
  return position_;
}

void TMolvexBlobStream::SetSize(std::int64_t size) {
  Seek(size, lumora::TSeekOrigin::soBeginning);
  Truncate();
}

void TMolvexBlobStream::Truncate() {
  if (!opened_) return;
  TDataCursor* cursor = dataset_->Cursor();
  std::uint16_t code = cursor->TruncateBlob(fieldNo_, record_, position_, false);
  if (code != 0) cursor->CheckBlobResult(code, field_->FieldName());
  // Set even when nothing was cut, so a bmWrite stream marks the field modified at destruction
  // though it writes nothing.
  modified_ = true;
}

std::int32_t TMolvexBlobStream::GetBlobSize() {
  if (!opened_) return 0;
  TDataCursor* cursor = dataset_->Cursor();
  std::int32_t size = 0;
  std::uint16_t code = cursor->GetBlobSize(fieldNo_, record_, size, false);
  if (code != 0) cursor->CheckBlobResult(code, field_->FieldName());
  return size;
}

}  // namespace molvex
