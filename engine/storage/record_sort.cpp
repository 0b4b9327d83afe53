// The record sort: sort keys, the in-memory sort from the record cache,
// the external sort through run files and their merge, and the output pass.

#include "engine/storage/record_sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/sort_run_file.h"
#include "engine/storage/table_owner.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/table_cipher.h"

namespace molvex {

namespace {

// The value a null field is encoded from: as many zero bytes as any
// stored value has (a physical size is one byte).
constexpr std::uint8_t kZeroValue[256] = {};

// Bytes of the unique-id tail of every sort key.
constexpr std::uint32_t kTailSize = 4;

// A run holds at most this many bytes of records, so that a run, its keys
// and the output buffer stay small.
constexpr std::uint32_t kRunBytes = 1u << 20;

// Run files open at once at most. A table that would need more gets longer
// runs instead: thousands of open files would exhaust the process's
// descriptors long before memory runs short (the largest data file cut
// into this many runs gives runs of about 16 MB).
constexpr std::uint32_t kMaxRunFiles = 256;

// One write call carries at most this many bytes.
constexpr std::uint64_t kMaxSortWriteBytes = 16u << 20;

int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  int r = std::memcmp(a, b, n);
  return (r > 0) - (r < 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sort keys

TSortKeyLayout::TSortKeyLayout(const std::vector<TFieldDesc>& keyFields, std::uint16_t recordSize,
                               std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive,
                               std::string_view databaseName, std::string_view tableName)
    : languageId_(languageId), sortId_(sortId), caseInsensitive_(caseInsensitive) {
  std::uint32_t keyOffset = 0;
  for (const TFieldDesc& field : keyFields) {
    TKeyPart part;
    part.Field = field;
    part.AutoInc = field.IsAutoInc();
    part.Descending = field.Descending();
    part.Collated = languageId != 0 && field.DataType() == dtString;
    part.KeySize = FieldKeySize(field);
    // FieldToKey reads and writes by the type; sizes that disagree with it
    // would take it past the record or the key.
    bool sound = !field.Calculated() && field.PhysicalSize() != 0 &&
                 field.PhysicalSize() == PhysicalSizeOfType(field.DataType(), field.FieldSize());
    if (part.AutoInc) {
      part.RecordOffset = kAutoIncFieldOffset;
    } else {
      part.RecordOffset = field.FieldOffset();
      sound = sound && part.RecordOffset >= kRecordHeaderSize &&
              static_cast<std::uint32_t>(part.RecordOffset) + 1 + field.PhysicalSize() <= recordSize;
    }
    if (!sound) {
      RaiseEngineError(MOLVEX_INVALIDFLDTYPE, {}, {}, databaseName, tableName, field.FieldName());
    }
    part.KeyOffset = keyOffset;
    keyOffset += 1 + part.KeySize;
    parts_.push_back(part);
  }
  fieldsLength_ = keyOffset;
  keyLength_ = keyOffset + kTailSize;
}

void TSortKeyLayout::BuildKey(const std::uint8_t* record, std::uint8_t* key) const {
  std::memset(key, 0, keyLength_);
  for (const TKeyPart& part : parts_) {
    std::uint8_t* k = key + part.KeyOffset;
    const std::uint8_t* value;
    bool hasValue;
    if (part.AutoInc) {
      // The record's unique id, never null.
      hasValue = true;
      value = record + part.RecordOffset;
    } else {
      hasValue = record[part.RecordOffset] != 0;
      value = record + part.RecordOffset + 1;
    }
    // Whatever a null field's bytes hold, all nulls are one key.
    k[0] = hasValue ? 1 : 0;
    if (!hasValue) value = kZeroValue;
    FieldToKey(part.Field, value, k, caseInsensitive_, part.Descending, languageId_, sortId_);
  }
  IntegerToKey(GetLEInt32(record + kRecordUniqueIdAt), key + fieldsLength_);
}

int TSortKeyLayout::CompareSortKeys(const std::uint8_t* a, const std::uint8_t* b, bool withTail) const {
  if (languageId_ == 0) {
    // Descending fields are inverted in the key already.
    int r = CompareBytes(a, b, fieldsLength_);
    if (r != 0) return r;
  } else {
    for (const TKeyPart& part : parts_) {
      const std::uint8_t* ka = a + part.KeyOffset;
      const std::uint8_t* kb = b + part.KeyOffset;
      int r;
      if (part.Collated) {
        r = (ka[0] > kb[0]) - (ka[0] < kb[0]);
        if (r == 0) {
          r = LocaleCompareKeyText(
              languageId_, sortId_, std::string_view(reinterpret_cast<const char*>(ka + 1), part.KeySize),
              std::string_view(reinterpret_cast<const char*>(kb + 1), part.KeySize), part.KeySize, false);
        }
      } else {
        r = CompareBytes(ka, kb, 1 + part.KeySize);
      }
      if (r != 0) return part.Descending ? -r : r;
    }
  }
  return withTail ? CompareBytes(a + fieldsLength_, b + fieldsLength_, kTailSize) : 0;
}

int CompareSortRecords(const TSortKeyLayout& layout, const TRecord& a, const TRecord& b) {
  return layout.CompareSortKeys(a.GetKeyBuffer(), b.GetKeyBuffer(), true);
}

// ---------------------------------------------------------------------------
// The output pass

TSortOutputPass::TSortOutputPass(const TSortParams& params, TSortOutputSink& sink)
    : params_(params), sink_(sink), stop_(params.Limit == 0) {}

void TSortOutputPass::Input(std::uint8_t* record, bool sameKey) {
  if (stop_) return;
  if (params_.Grouped) {
    auto group = [this](bool start, std::uint8_t* a, std::uint8_t* b) {
      if (params_.GroupCallback) params_.GroupCallback(start, a, b);
    };
    if (first_) {
      group(true, record, record);
      sink_.Append(record);
    } else if (sameKey) {
      group(false, record, sink_.Last());
    } else {
      group(true, sink_.Last(), record);
      FinishLast();
      if (LimitReached()) {
        stop_ = true;
        return;
      }
      sink_.Append(record);
    }
  } else if (!params_.Distinct || !sameKey) {
    sink_.Append(record);
    FinishLast();
    if (LimitReached()) stop_ = true;
  }
  first_ = false;
}

void TSortOutputPass::End() {
  if (params_.Grouped && !first_ && !stop_) FinishLast();
}

// Compute, then filter; a row the filter refuses is taken back, a kept one
// counts against the limit.
void TSortOutputPass::FinishLast() {
  if (!sink_.HasLast()) return;
  if (params_.Computed && params_.ComputeCallback) params_.ComputeCallback(sink_.Last());
  if (params_.Filtered && params_.FilterCallback && !params_.FilterCallback(sink_.Last())) {
    sink_.DropLast();
    return;
  }
  ++completed_;
}

// ---------------------------------------------------------------------------
// The sort of one data file, for the length of one SortRecords call

class TRecordSort : private TSortOutputSink {
 public:
  TRecordSort(TDataFile& file, const TSortParams& params);
  ~TRecordSort();
  TRecordSort(const TRecordSort&) = delete;
  TRecordSort& operator=(const TRecordSort&) = delete;

  std::int32_t Run();

 private:
  // Input side.
  void SortCachedRecords();
  void SortExternally(std::int32_t recordCount);
  std::uint32_t RunSize(std::int32_t recordCount) const;
  // Deciphers the count records of the block buffer, leaves deleted ones
  // out, builds the keys and orders the rest in order_.
  void SortBlock(std::uint32_t count);
  std::uint8_t* BlockRecord(std::uint32_t i) {
    return block_.Data() + static_cast<std::size_t>(i) * recordSize_;
  }
  std::uint8_t* BlockKey(std::uint32_t i) { return keys_.Data() + static_cast<std::size_t>(i) * keyLength_; }
  void SpillRun();
  void MergeRuns();
  // The next record of head's run into head; false when the run is done.
  bool LoadRunRecord(TRecord* head);

  // Output side.
  void StartOutput(std::uint32_t capacity);
  void Input(std::uint8_t* record, const std::uint8_t* key);
  void EndOutput();
  void FlushOutput();
  // The output buffer as the pass's sink: the last row is still in the
  // buffer, which is written only before another row is added.
  void Append(const std::uint8_t* record) override;
  bool HasLast() const override { return pending_ > 0; }
  std::uint8_t* Last() override { return out_.Data() + static_cast<std::size_t>(pending_ - 1) * recordSize_; }
  void DropLast() override { --pending_; }
  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::uint64_t bytes);

  TDataFile& file_;
  const TSortParams& params_;
  TSortKeyLayout layout_;
  std::uint16_t recordSize_;
  std::uint32_t keyLength_;
  bool encrypted_;

  // Runs and the merge.
  std::vector<std::unique_ptr<TSortRunFile>> runs_;
  std::vector<TRecord*> heads_;  // buffers from the data file's pool
  TByteBuffer block_;
  TByteBuffer keys_;
  std::vector<std::uint32_t> order_;

  // Output: finished records wait in out_ (plain) until it is full.
  TByteBuffer out_;
  std::uint32_t outCapacity_ = 0;
  std::uint32_t pending_ = 0;
  std::int32_t written_ = 0;
  std::uint64_t writeOffset_ = 0;
  TSortOutputPass pass_;
  TByteBuffer previousKey_;
};

TRecordSort::TRecordSort(TDataFile& file, const TSortParams& params)
    : file_(file),
      params_(params),
      layout_(params.KeyFields, file.header_.RecordSize(), file.header_.LanguageId(), file.header_.SortId(),
              params.CaseInsensitive, file.owner_ != nullptr ? file.owner_->OwnerDatabaseName() : "",
              file.owner_ != nullptr ? file.owner_->OwnerTableName() : std::string_view(file.FileName)),
      recordSize_(file.header_.RecordSize()),
      keyLength_(layout_.KeyLength()),
      encrypted_(file.IsEncrypted()),
      pass_(params, *this) {}

TRecordSort::~TRecordSort() {
  for (TRecord*& head : heads_) file_.pool_.ReturnRecord(head);
  heads_.clear();
  for (auto& run : runs_) run->Remove();
}

std::int32_t TRecordSort::Run() {
  file_.RequireReadableRecords();
  const std::int32_t recordCount = file_.header_.NextRecordNumber() - 1;
  if (recordCount <= 0) return 0;

  // The cache holds each number once, so as many buffers as records, all
  // numbered from 1 to the last, are the whole file.
  bool allCached = file_.CachedRecordCount() == static_cast<std::size_t>(recordCount);
  if (allCached) {
    file_.ForEachCachedRecord([&](std::int32_t number, const std::uint8_t*) {
      if (number < 1 || number > recordCount) allCached = false;
    });
  }
  if (allCached) {
    SortCachedRecords();
  } else {
    SortExternally(recordCount);
  }

  if (written_ < recordCount) {
    {
      TFileAccessGuard access(file_);
      file_.Seek(0, static_cast<std::int64_t>(RecordOffset(static_cast<std::uint32_t>(file_.descs_.size()),
                                                           recordSize_, written_ + 1)));
      file_.WriteBuffer(nullptr, 0);
    }
    file_.header_.SetNextRecordNumber(written_ + 1);
    // Deleted records were left out: no chain remains.
    file_.header_.SetFreeHead(0);
    file_.header_.SetModified(true);
  }
  file_.FlushIfForced();
  return written_;
}

void TRecordSort::SortCachedRecords() {
  // The active records where the cache holds them, each with its key in
  // keys_ (the cache's bytes are plain, modified ones included).
  struct TCachedRecord {
    std::int32_t Number;
    std::uint8_t* Bytes;
  };
  std::vector<TCachedRecord> list;
  list.reserve(file_.CachedRecordCount());
  file_.ForEachCachedRecord([&](std::int32_t number, std::uint8_t* bytes) {
    if (bytes[kRecordStatusAt] == 0) list.push_back({number, bytes});
  });
  // Record number order first: the stable sort keeps it among equal keys.
  std::sort(list.begin(), list.end(),
            [](const TCachedRecord& a, const TCachedRecord& b) { return a.Number < b.Number; });
  SizeBuffer(static_cast<std::int64_t>(list.size()) * keyLength_, keyLength_, keys_);
  order_.clear();
  order_.reserve(list.size());
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    layout_.BuildKey(list[i].Bytes, BlockKey(i));
    order_.push_back(i);
  }
  // Stable: should two records share an id, record number order decides,
  // as in the external sort.
  std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return layout_.CompareSortKeys(BlockKey(a), BlockKey(b), true) < 0;
  });
  StartOutput(static_cast<std::uint32_t>(std::max<std::size_t>(1, list.size())));
  for (std::uint32_t i : order_) {
    Input(list[i].Bytes, BlockKey(i));
    if (pass_.Stopped()) break;
  }
  EndOutput();
  keys_.Free();
  // The cached records no longer match the file. Failing before the write,
  // the cache stays as it was.
  file_.DropRecordCache();
}

std::uint32_t TRecordSort::RunSize(std::int32_t recordCount) const {
  std::uint32_t size = std::max<std::uint32_t>(
      1, std::min<std::uint32_t>(file_.Settings().MaxRecordBuffers, kRunBytes / recordSize_));
  std::uint32_t count = static_cast<std::uint32_t>(recordCount);
  if ((count + size - 1) / size > kMaxRunFiles) size = (count + kMaxRunFiles - 1) / kMaxRunFiles;
  return size;
}

void TRecordSort::SortExternally(std::int32_t recordCount) {
  file_.FlushRecords();
  file_.DropRecordCache();

  const std::uint32_t runSize = RunSize(recordCount);
  SizeBuffer(static_cast<std::int64_t>(runSize) * recordSize_, recordSize_, block_);
  SizeBuffer(static_cast<std::int64_t>(runSize) * keyLength_, keyLength_, keys_);
  order_.reserve(runSize);
  const std::uint32_t fieldCount = static_cast<std::uint32_t>(file_.descs_.size());

  for (std::int32_t first = 1; first <= recordCount;) {
    std::uint32_t count =
        std::min<std::uint32_t>(runSize, static_cast<std::uint32_t>(recordCount - first + 1));
    {
      std::uint64_t bytes = static_cast<std::uint64_t>(count) * recordSize_;
      TFileAccessGuard access(file_);
      file_.Seek(0, static_cast<std::int64_t>(RecordOffset(fieldCount, recordSize_, first)));
      if (file_.ReadBuffer(block_.Data(), static_cast<std::int32_t>(bytes), true) !=
          static_cast<std::int32_t>(bytes)) {
        file_.Raise(MOLVEX_READERR);
      }
    }
    SortBlock(count);
    if (first == 1 && count == static_cast<std::uint32_t>(recordCount)) {
      // One run holds the whole table: it goes out from memory.
      StartOutput(runSize);
      for (std::uint32_t i : order_) {
        Input(BlockRecord(i), BlockKey(i));
        if (pass_.Stopped()) break;
      }
      EndOutput();
      return;
    }
    if (!order_.empty()) SpillRun();
    first += static_cast<std::int32_t>(count);
  }

  block_.Free();
  keys_.Free();
  StartOutput(runSize);
  MergeRuns();
  EndOutput();
}

void TRecordSort::SortBlock(std::uint32_t count) {
  order_.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* record = BlockRecord(i);
    if (encrypted_) DecryptBuffer(record, recordSize_, DataKeyBytes);
    if (record[kRecordStatusAt] != 0) continue;
    layout_.BuildKey(record, BlockKey(i));
    order_.push_back(i);
  }
  std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return layout_.CompareSortKeys(BlockKey(a), BlockKey(b), true) < 0;
  });
}

void TRecordSort::SpillRun() {
  // The run's records in order, enciphered as in the data file, go out
  // with one write; the output buffer is free until the merge.
  SizeBuffer(static_cast<std::int64_t>(order_.size()) * recordSize_, recordSize_, out_);
  std::uint8_t* to = out_.Data();
  for (std::uint32_t i : order_) {
    std::memcpy(to, BlockRecord(i), recordSize_);
    if (encrypted_) EncryptBuffer(to, recordSize_, DataKeyBytes);
    to += recordSize_;
  }
  std::string directory = file_.Settings().PrivateDirectory;
  if (directory.empty()) directory = TempDirectoryName();
  auto run = std::make_unique<TSortRunFile>(recordSize_);
  // Listed before it exists, so that whatever fails from here on, the
  // destructor removes it.
  runs_.push_back(std::move(run));
  runs_.back()->Create(directory, file_.InMemory);
  runs_.back()->Append(out_.Data(), static_cast<std::uint32_t>(order_.size()));
}

bool TRecordSort::LoadRunRecord(TRecord* head) {
  if (!runs_[head->SourceRun]->ReadNext(head->GetBuffer())) return false;
  if (encrypted_) DecryptBuffer(head->GetBuffer(), recordSize_, DataKeyBytes);
  layout_.BuildKey(head->GetBuffer(), head->GetKeyBuffer());
  return true;
}

void TRecordSort::MergeRuns() {
  for (std::uint32_t i = 0; i < runs_.size(); ++i) {
    runs_[i]->Rewind();
    TRecord* head = file_.pool_.TakeRecord(recordSize_);
    heads_.push_back(head);
    head->EnsureKeyBuffer(keyLength_);
    head->SourceRun = i;
    if (!LoadRunRecord(head)) {
      heads_.pop_back();
      file_.pool_.ReturnRecord(head);
    }
  }
  // A heap of run heads, smallest key on top; equal keys (equal ids, in a
  // damaged table) come from the earlier run, as the in-memory sort keeps
  // them.
  auto after = [this](const TRecord* a, const TRecord* b) {
    int r = CompareSortRecords(layout_, *a, *b);
    return r != 0 ? r > 0 : a->SourceRun > b->SourceRun;
  };
  std::make_heap(heads_.begin(), heads_.end(), after);
  while (!heads_.empty() && !pass_.Stopped()) {
    std::pop_heap(heads_.begin(), heads_.end(), after);
    TRecord* head = heads_.back();
    Input(head->GetBuffer(), head->GetKeyBuffer());
    if (!pass_.Stopped() && LoadRunRecord(head)) {
      std::push_heap(heads_.begin(), heads_.end(), after);
    } else {
      heads_.pop_back();
      file_.pool_.ReturnRecord(head);
    }
  }
}

// ---------------------------------------------------------------------------
// Output pass

void TRecordSort::StartOutput(std::uint32_t capacity) {
  outCapacity_ = capacity;
  SizeBuffer(static_cast<std::int64_t>(capacity) * recordSize_, recordSize_, out_);
  SizeBuffer(keyLength_, keyLength_, previousKey_);
  writeOffset_ = RecordOffset(static_cast<std::uint32_t>(file_.descs_.size()), recordSize_, 1);
}

void TRecordSort::Input(std::uint8_t* record, const std::uint8_t* key) {
  if (pass_.Stopped()) return;
  const bool sameKey = !pass_.First() && layout_.CompareSortKeys(previousKey_.Data(), key, false) == 0;
  pass_.Input(record, sameKey);
  std::memcpy(previousKey_.Data(), key, keyLength_);
}

void TRecordSort::Append(const std::uint8_t* record) {
  if (pending_ == outCapacity_) FlushOutput();
  std::uint8_t* to = out_.Data() + static_cast<std::size_t>(pending_) * recordSize_;
  std::memcpy(to, record, recordSize_);
  ++pending_;
  PutLEInt32(to + kRecordLinkAt, written_ + static_cast<std::int32_t>(pending_));
}

void TRecordSort::EndOutput() {
  pass_.End();
  FlushOutput();
}

void TRecordSort::FlushOutput() {
  if (pending_ == 0) return;
  std::uint64_t bytes = static_cast<std::uint64_t>(pending_) * recordSize_;
  if (encrypted_) {
    for (std::uint32_t i = 0; i < pending_; ++i) {
      EncryptBuffer(out_.Data() + static_cast<std::size_t>(i) * recordSize_, recordSize_, DataKeyBytes);
    }
  }
  WriteAt(writeOffset_, out_.Data(), bytes);
  writeOffset_ += bytes;
  written_ += static_cast<std::int32_t>(pending_);
  pending_ = 0;
}

void TRecordSort::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::uint64_t bytes) {
  {
    TFileAccessGuard access(file_);
    for (std::uint64_t done = 0; done < bytes;) {
      std::uint64_t piece = std::min(bytes - done, kMaxSortWriteBytes);
      file_.Seek(0, static_cast<std::int64_t>(offset + done));
      file_.WriteBuffer(data + done, static_cast<std::int32_t>(piece));
      done += piece;
    }
  }
  if (file_.owner_ != nullptr) file_.owner_->MarkWritten();
}

// ---------------------------------------------------------------------------
// Entry points

std::int32_t TDataFile::SortRecords(const TSortParams& params) {
  TRecordSort sort(*this, params);
  return sort.Run();
}

bool SortTableRecords(TTableOwner& table, TDataFile& dataFile, TIndexFile& indexFile,
                      const TSortParams& params) {
  if (!table.IsExclusive()) {
    RaiseEngineError(MOLVEX_NEEDEXCLACCESS, {}, {}, table.OwnerDatabaseName(), table.OwnerTableName());
  }
  // Only a table whose natural order is its record order can take the
  // sorted order by being rewritten.
  if (indexFile.IndexCount() != 0 || !indexFile.InternalPrimary()) return false;
  std::int32_t count = dataFile.SortRecords(params);
  if (count != indexFile.GetRecordCount()) indexFile.SetRecordCount(count);
  return true;
}

}  // namespace molvex
