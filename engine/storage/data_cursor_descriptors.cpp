// TDataCursor: the field view (descriptors, computed fields and the column
// values their expressions read), the current index's description and the
// checks of operation results.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Clears EvaluatingField when the computation ends, also on an error.
class TEvaluatingGuard {
 public:
  explicit TEvaluatingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TEvaluatingGuard() { flag_ = false; }
  TEvaluatingGuard(const TEvaluatingGuard&) = delete;
  TEvaluatingGuard& operator=(const TEvaluatingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// --- The field view -------------------------------------------------------------

void TDataCursor::FillSourceNames(TFieldDesc& desc) const {
  std::string qualified = TableName;
  qualified += '.';
  qualified += desc.FieldName();
  desc.SetQualifiedName(ShortString(qualified, kSourceNameMax));
  desc.SetSourceFieldNumber(static_cast<std::int16_t>(desc.FieldNumber()));
  const std::string_view database =
      Directory->Session().HostSession() ? std::string_view(Directory->DatabaseName()) : Directory->DirectoryName();
  desc.SetDatabaseName(ShortString(database, kSourceNameMax));
}

void TDataCursor::LoadFieldDescriptors() {
  FreeFieldDescriptors();
  const TDataFile& data = Table->DataFile();
  HasAutoInc = false;
  HasChecks = false;
  HasDefaults = false;
  HasComputedFields = false;
  FieldDescs.resize(FieldCount);
  fieldExpressions_.assign(FieldCount, nullptr);
  for (std::uint16_t n = 1; n <= FieldCount; ++n) {
    TFieldDesc& desc = FieldDescs[n - 1];
    if (!data.GetFieldDesc(n, desc)) RaiseTableError(MOLVEX_HEADERCORRUPT);
    if (desc.IsAutoInc()) HasAutoInc = true;
    if (desc.Required() || !desc.MinValue().empty() || !desc.MaxValue().empty()) HasChecks = true;
    if (!desc.DefaultValue().empty()) HasDefaults = true;
    if (!QueryResult) {
      FillSourceNames(desc);
    } else if (!QuerySource) {
      desc.SetSourceFieldNumber(static_cast<std::int16_t>(n));
    }
  }
  BuildFieldSlots();
}

void TDataCursor::PlaceComputedFields() {
  // Computed values go after the table's own record. Starting from the
  // table's record size (not from the size an earlier view left) keeps a
  // view installed twice from growing the record twice.
  std::uint32_t size = Table != nullptr ? Table->DataFile().GetRecordSize() : RecordSize;
  bool computed = false;
  for (TFieldDesc& desc : FieldDescs) {
    if (!desc.Calculated()) continue;
    computed = true;
    desc.SetFieldOffset(static_cast<std::uint16_t>(size));
    size += std::uint32_t(desc.PhysicalSize()) + 1;
    if (size > kMaxRecordSize) RaiseTableError(MOLVEX_FLDLIMIT);
  }
  HasComputedFields = computed;
  RecordSize = static_cast<std::uint16_t>(size);
  if (CurrentRecord) CurrentRecord->SetRecordSize(RecordSize);
  BuildFieldSlots();
}

void TDataCursor::SetFieldDescriptors(std::span<const TFieldDesc> descs,
                                      std::span<const TExpToken* const> expressions) {
  if (descs.size() > kMaxFields) RaiseTableError(MOLVEX_FLDLIMIT);
  // Stored fields are read from and written to record buffers at their
  // offsets: each must lie inside the table's record.
  const std::uint32_t tableRecordSize = Table != nullptr ? Table->DataFile().GetRecordSize() : RecordSize;
  for (const TFieldDesc& desc : descs) {
    if (desc.Calculated() || desc.IsAutoInc()) continue;
    if (desc.FieldOffset() < kRecordHeaderSize || desc.FieldOffset() + desc.StoredSize() > tableRecordSize)
      RaiseTableError(MOLVEX_INVALIDFLDTYPE, desc.FieldName());
  }

  // Copied before the old view goes: descs may be this cursor's own.
  std::vector<TFieldDesc> view(descs.begin(), descs.end());
  std::vector<const TExpToken*> trees(view.size(), nullptr);
  for (std::size_t i = 0; i < trees.size() && i < expressions.size(); ++i) {
    if (view[i].Calculated()) trees[i] = expressions[i];
  }
  const std::uint16_t oldRecordSize = RecordSize;
  FreeFieldDescriptors();
  FieldDescs = std::move(view);
  fieldExpressions_ = std::move(trees);
  FieldCount = static_cast<std::uint16_t>(FieldDescs.size());
  try {
    PlaceComputedFields();
  } catch (...) {
    RecordSize = oldRecordSize;
    BuildFieldSlots();
    throw;
  }
}

void TDataCursor::QualifyFieldNames() {
  PlaceComputedFields();
  for (TFieldDesc& desc : FieldDescs) FillSourceNames(desc);
}

void TDataCursor::FreeFieldDescriptors() {
  FieldDescs.clear();
  FieldSlots.clear();
  fieldExpressions_.clear();
  FreeRemoteExpressions();
}

const TFieldDesc& TDataCursor::FieldDesc(std::uint16_t n) const {
  if (n == 0 || n > FieldDescs.size()) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(n));
  return FieldDescs[n - 1];
}

const TExpToken* TDataCursor::FieldExpression(std::uint16_t n) const {
  if (n == 0 || n > fieldExpressions_.size()) return nullptr;
  return fieldExpressions_[n - 1];
}

// --- Computed fields --------------------------------------------------------------

void TDataCursor::ComputeFields(std::uint8_t* record) {
  if (!HasComputedFields || EvaluatingField) return;
  TEvaluatingGuard guard(EvaluatingField);
  for (std::size_t i = 0; i < FieldDescs.size(); ++i) {
    const TFieldDesc& field = FieldDescs[i];
    if (!field.Calculated()) continue;
    const TExpToken* tree = fieldExpressions_[i];
    if (tree == nullptr) {
      TExpToken none;
      none.IsNull = true;
      StoreComputedValue(field, none, record);
      continue;
    }
    TPooledNode value(EvaluateExpression(tree, record, this, &TDataCursor::ReadColumnValue, LanguageId, SortId));
    StoreComputedValue(field, *value, record);
  }
}

void TDataCursor::StoreComputedValue(const TFieldDesc& field, const TExpToken& value,
                                     std::uint8_t* record) const {
  const std::uint32_t offset = field.FieldOffset();
  const std::uint32_t size = field.PhysicalSize();
  if (offset + 1 + size > RecordSize) RaiseTableError(MOLVEX_INVALIDFLDTYPE, field.FieldName());
  std::uint8_t* at = record + offset;
  std::memset(at, 0, size + 1);
  // A record holds no BLOB value of its own, only a reference: a computed
  // BLOB stays null.
  if (value.IsNull || field.DataType() == dtBlob) return;

  const TExpToken* source = &value;
  TPooledNode converted;
  if (value.DataType != field.DataType()) {
    converted.reset(NewExpressionNode());
    converted->DataType = field.DataType();
    converted->SubType = field.SubType();
    converted->Decimals = field.PhysicalDecimals();
    converted->SetValueSize(static_cast<std::int32_t>(size));
    AssignConvertedValue(converted.get(), &value);
    if (converted->IsNull) return;
    source = converted.get();
  }
  const std::uint32_t available = static_cast<std::uint32_t>(
      std::clamp(std::min(source->ValueSize, source->ValueCapacity), 0, std::int32_t(INT32_MAX)));
  if (field.DataType() == dtString) {
    // At most size - 1 bytes and the terminator, never half a character;
    // an empty text is stored as null.
    const char* text = reinterpret_cast<const char*>(source->Value);
    std::size_t length = text == nullptr ? 0 : strnlen(text, available);
    length = Utf8CutLength(std::string_view(text, length), size == 0 ? 0 : size - 1);
    if (length == 0) return;
    std::memcpy(at + 1, text, length);
  } else {
    if (source->Value != nullptr) std::memcpy(at + 1, source->Value, std::min(available, size));
  }
  at[0] = 1;
}

void TDataCursor::ReadColumnValue(void* context, const std::uint8_t* record, TExpToken* node) {
  auto* cursor = static_cast<TDataCursor*>(context);
  const TFieldDesc* at = cursor->Table == nullptr ? nullptr : cursor->Table->DataFile().FieldDescAt(node->FieldNumber);
  if (at == nullptr) cursor->RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(node->FieldNumber));
  const TFieldDesc& field = *at;
  if (field.IsAutoInc()) {
    node->SetValueSize(4);
    std::memcpy(node->Value, record + kRecordUniqueIdAt, 4);
    node->IsNull = false;
    return;
  }
  const std::uint32_t offset = field.FieldOffset();
  const std::uint32_t size = field.PhysicalSize();
  if (offset < kRecordHeaderSize || offset + 1 + size > cursor->RecordSize)
    cursor->RaiseTableError(MOLVEX_HEADERCORRUPT);
  if (field.DataType() == dtBlob) {
    cursor->ReadBlobColumn(field, record, node);
    return;
  }
  const std::uint8_t* data = record + offset + 1;
  node->IsNull = record[offset] == 0;
  if (field.DataType() == dtString) {
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    node->SetValueSize(static_cast<std::int32_t>(length + 1));
    std::memcpy(node->Value, data, length);
    node->Value[length] = 0;
  } else {
    node->SetValueSize(static_cast<std::int32_t>(size));
    std::memcpy(node->Value, data, size);
  }
}

TBlobBuffer* TDataCursor::FindOpenBlob(std::int32_t handle) const {
  for (const TOpenBlob& open : OpenBlobs) {
    if (open.Handle == handle) return open.Buffer.get();
  }
  return nullptr;
}

void TDataCursor::ReadBlobColumn(const TFieldDesc& field, const std::uint8_t* record, TExpToken* node) {
  const std::uint32_t offset = field.FieldOffset();
  const std::int32_t reference = GetLEInt32(record + offset + 1);
  node->IsNull = true;
  node->SetValueSize(0);
  if (record[offset] == 0 || reference == 0) return;

  // An open value is read from its buffer; a stored one through a
  // temporary buffer loaded from its chain.
  const TBlobBuffer* buffer = nullptr;
  std::unique_ptr<TBlobBuffer> loaded;
  if (reference < 0) {
    buffer = FindOpenBlob(reference);
    if (buffer == nullptr) RaiseTableError(MOLVEX_INVALIDBLOBHANDLE);
  } else {
    if (!Table->HasBlobFile()) RaiseTableError(MOLVEX_INVALIDBLOBHANDLE);
    loaded = std::make_unique<TBlobBuffer>(this, &Table->BlobFile());
    loaded->FieldNumber = field.FieldNumber();
    loaded->FirstBlock = static_cast<std::uint32_t>(reference);
    loaded->BlobId = GetBlobId(field, record);
    loaded->RecordNumber = GetRecordLink(record);
    loaded->Internal = true;
    loaded->Load();
    buffer = loaded.get();
  }
  // A memo gets a terminator after its text.
  const std::int32_t size = buffer->Size();
  const bool memo = field.SubType() == stMemo;
  if (memo && size == INT32_MAX) RaiseTableError(MOLVEX_FLDLIMIT);
  node->SetValueSize(size + (memo ? 1 : 0));
  if (size > 0) std::memcpy(node->Value, buffer->GetBuffer(), static_cast<std::size_t>(size));
  if (memo) node->Value[size] = 0;
  node->IsNull = size == 0;
}

// --- The current index ------------------------------------------------------------

void TDataCursor::LoadIndexInfo() {
  // The same slot again while its cached information stands (a record
  // write selects each index several times): the key members hold it
  // already, and the collator found for it stays.
  if (IndexNumber != kNoIndex && IndexNumber == KeyInfoSlot && Table != nullptr && IndexNumber < kIndexSlotCount) {
    const TIndexInfo& cached = IndexInfoCache[IndexNumber];
    if (cached.Valid && KeyPartsValid && KeyPartsIndex == IndexNumber && KeyPartsLanguage == LanguageId &&
        KeyPartsSort == SortId && cached.RestructureMode == RestructureMode &&
        cached.DescriptorGeneration == Table->DataFile().DescriptorGeneration() &&
        cached.Desc == Table->IndexFile().Header().Slot(IndexNumber)) {
      return;
    }
  }
  // The key fields go back to the slot they were lent from (below).
  if (KeyInfoSlot < kIndexSlotCount && IndexInfoCache[KeyInfoSlot].Lent) {
    IndexInfoCache[KeyInfoSlot].Fields.swap(KeyFields);
    IndexInfoCache[KeyInfoSlot].Lent = false;
  }
  KeyInfoSlot = kNoIndex;
  KeyPartsValid = false;
  KeyFields.clear();
  KeyFieldDescending.fill(false);
  IndexName.clear();
  KeySize = 0;
  KeyFieldCount = 0;
  KeyCompression = 0;
  KeyDescending = false;
  KeyUnique = false;
  KeyCaseInsensitive = false;
  KeyWithoutCounts = false;
  KeyTemporary = false;
  if (IndexNumber == kNoIndex || Table == nullptr) return;

  const TIndexFile& indexFile = Table->IndexFile();
  // Checks the slot; the descriptor itself is read in place.
  indexFile.CheckSlot(IndexNumber);
  const TIndexDesc& desc = indexFile.Header().Slot(IndexNumber);
  if (desc.KeyLength() > kKeyBufferSize || desc.FieldCount() > kMaxKeyFields)
    RaiseTableError(MOLVEX_HEADERCORRUPT, {}, desc.Name());
  const TDataFile& data = Table->DataFile();
  TIndexInfo& cached = IndexInfoCache[IndexNumber];
  // A lent entry whose fields never came back (the cursor closed) is
  // looked up again.
  const bool current = cached.Valid && !cached.Lent && cached.RestructureMode == RestructureMode &&
                       cached.DescriptorGeneration == data.DescriptorGeneration() && cached.Desc == desc;
  IndexName = desc.Name();
  KeySize = desc.KeyLength();
  KeyFieldCount = desc.FieldCount();
  KeyCompression = desc.Compression();
  KeyDescending = desc.Descending();
  KeyUnique = desc.Unique();
  KeyCaseInsensitive = desc.CaseInsensitive();
  KeyWithoutCounts = desc.NoCounts();
  KeyTemporary = desc.Temporary();
  for (int i = 0; i < KeyFieldCount; ++i) KeyFieldDescending[static_cast<std::size_t>(i)] = desc.FieldDescending(i);
  if (current) {
    // Lent rather than copied: a record write switches indexes about ten
    // times, and a field descriptor is 768 bytes.
    KeyFields.swap(cached.Fields);
    cached.Lent = true;
    KeyParts = cached.Parts;
    KeyPartCount = cached.PartCount;
    KeyBytewise = cached.Bytewise;
    KeyPartsIndex = IndexNumber;
    KeyPartsLanguage = LanguageId;
    KeyPartsSort = SortId;
    KeyCollator = nullptr;
    KeyPartsValid = true;
    KeyInfoSlot = IndexNumber;
    return;
  }
  cached.Valid = false;
  for (int i = 0; i < KeyFieldCount; ++i) {
    TFieldDesc field;
    const std::uint16_t number = desc.FieldNumber(i);
    // In restructure mode key fields name stored positions.
    const bool found = RestructureMode ? data.GetFieldDesc(number, field) : data.FindFieldDescByNumber(number, field);
    if (!found) RaiseTableError(MOLVEX_HEADERCORRUPT, {}, IndexName);
    KeyFields.push_back(field);
  }
  cached.Fields = KeyFields;
  cached.Lent = false;
  cached.Desc = desc;
  cached.DescriptorGeneration = data.DescriptorGeneration();
  LoadKeyParts();
  cached.Parts = KeyParts;
  cached.PartCount = KeyPartCount;
  cached.Bytewise = KeyBytewise;
  cached.RestructureMode = RestructureMode;
  cached.Valid = true;
  KeyInfoSlot = IndexNumber;
}

void TDataCursor::LoadKeyParts() {
  KeyPartsValid = false;
  if (KeyFields.size() > KeyParts.size()) return;
  KeyBytewise = KeyDescending ? -1 : 1;
  for (std::size_t i = 0; i < KeyFields.size(); ++i) {
    const TFieldDesc& field = KeyFields[i];
    TKeyPart& part = KeyParts[i];
    part.Size = static_cast<std::uint16_t>(FieldKeySize(field));
    part.Text = field.DataType() == dtString;
    part.Reversed = KeyDescending || KeyFieldDescending[i];
    // Parts that all compare as bytes in one direction compare as one run
    // of bytes: they lie next to each other from the key's first byte on.
    if (part.Text || part.Reversed != KeyDescending) KeyBytewise = 0;
  }
  KeyPartCount = static_cast<std::uint8_t>(KeyFields.size());
  KeyPartsIndex = IndexNumber;
  KeyPartsLanguage = LanguageId;
  KeyPartsSort = SortId;
  KeyCollator = nullptr;
  KeyPartsValid = true;
}

// --- Results ----------------------------------------------------------------------

void TDataCursor::CheckResult(std::uint16_t code, std::string_view context) const {
  if (code != 0) RaiseTableError(code, {}, {}, context);
}

void TDataCursor::CheckBlobResult(std::uint16_t code, std::string_view fieldName) const {
  if (code != 0) RaiseTableError(code, fieldName);
}

}  // namespace molvex
