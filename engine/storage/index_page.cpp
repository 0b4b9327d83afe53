// Index pages: state, images, entry access and searches. The tree
// operations are in index_page_tree.cpp. The page layout is drawn at the
// top of index_page.h.

#include "engine/storage/index_page.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/page_store.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/records_bitmap.h"
#include "engine/support/table_cipher.h"

namespace molvex {

namespace {

constexpr std::size_t kEntryGrowth = 4096;
// The step in which the entry array of fixed-size entries is sized.
constexpr std::size_t kEntryStep = 256;

// Copies the short, varying runs of a compressed entry (a shared prefix,
// the stored key bytes: rarely more than a key of some dozens of bytes).
// Fixed-size moves of 16, 8, 4 bytes, overlapping at the end, never past n:
// a variable-length memcpy inlined as a string move costs more to start than
// such a run takes to copy, and leaves run thousands of them per page.
inline void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n >= 16) {
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
    if (k < n) std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

}  // namespace

TPage::TPage(TPageStore* file) : file_(file) {}

TPage::~TPage() = default;

void TPage::RaiseCorrupt() const {
  if (file_ == nullptr) RaiseEngineError(MOLVEX_INDEXCORRUPT);
  RaiseEngineError(MOLVEX_INDEXCORRUPT, "", "", file_->StoreDatabaseName(), file_->StoreTableName());
}

void TPage::RaiseTableFull() const {
  if (file_ == nullptr) RaiseEngineError(MOLVEX_TABLEFULL);
  RaiseEngineError(MOLVEX_TABLEFULL, "", "", file_->StoreDatabaseName(), file_->StoreTableName());
}

void TPage::Bind(std::uint32_t number, std::uint8_t slot, const TPageFormat& format) {
  // A non-unique key ends with its 4-byte record number and has at least
  // one byte before it; the packing relies on that.
  std::uint16_t minimum = format.Unique ? 1 : 5;
  if (format.KeyLength < minimum || format.KeyLength > kMaxIndexKeyLength ||
      format.Compression > kMaxKeyCompression || slot > kSysTextSlot)
    RaiseCorrupt();
  if (format.KeyLength != keyLength_) {
    // Entries of another stride mean nothing any more.
    count_ = 0;
    packedSize_ = 0;
    std::fill(entries_.begin(), entries_.end(), 0);
  }
  packedExact_ = false;
  prefixValid_ = false;
  number_ = number;
  slot_ = slot;
  keyLength_ = format.KeyLength;
  unique_ = format.Unique;
  noCounts_ = format.NoCounts;
  compression_ = format.Compression;
  UpdateLayout();
}

std::uint32_t TPage::LayoutStride() const {
  std::uint32_t extra = 0;
  if (IsBranch())
    extra = StoresCounts() ? 4 : 0;
  else if (IsLeaf() && compression_ != kcNone)
    extra = 2;
  return std::uint32_t(keyLength_) + 4 + extra;
}

void TPage::UpdateLayout() {
  const std::uint32_t from = stride_;
  const std::uint32_t to = LayoutStride();
  if (from == to) return;
  stride_ = std::uint16_t(to);
  // A raw data page's bytes are not entries, and nothing else is held.
  if (count_ == 0 || kind_ == pkRawData) return;
  // The layouts share the key and its reference; a count and S and T mean
  // different things, so the new layout's extra bytes start at zero (a
  // leaf's count is 1 by kind, S and T are measured again).
  const std::size_t n = count_;
  std::vector<std::uint8_t> held(entries_.begin(), entries_.begin() + std::ptrdiff_t(n * from));
  ReserveEntries(n);
  std::fill(entries_.begin(), entries_.end(), 0);
  const std::size_t common = std::size_t(keyLength_) + 4;
  for (std::size_t i = 0; i < n; ++i) std::memcpy(entries_.data() + i * to, held.data() + i * from, common);
  packedExact_ = false;
  prefixValid_ = false;
}

void TPage::ReserveEntries(std::size_t n) {
  std::size_t bytes = std::max<std::size_t>(n * Stride(), kIndexPageSize);
  if (bytes <= entries_.size()) return;
  if (compression_ == kcNone && keyLength_ > 0) {
    // Entries of a fixed size: no page of the index holds more than a leaf
    // full of them and the one that makes it split. A page grows by half
    // towards that, so that a cached page holds about what it uses (the
    // cache's budget counts these bytes) and a page filled by insertions
    // is copied a few times at most.
    const std::size_t most = MostEntryBytes();
    bytes = std::max(bytes, std::min(most, entries_.size() + entries_.size() / 2));
    bytes = std::min(most, (bytes + kEntryStep - 1) / kEntryStep * kEntryStep);
    bytes = std::max(bytes, n * Stride());
  } else {
    // A compressed leaf holds as many entries as pack into the page.
    bytes = (bytes + kEntryGrowth - 1) / kEntryGrowth * kEntryGrowth;
  }
  // Exactly that much: a vector that grows by itself doubles.
  entries_.reserve(bytes);
  entries_.resize(bytes, 0);
}

std::size_t TPage::MostEntryBytes() const {
  return (kPageDataSize / (std::size_t(keyLength_) + 4u) + 1u) * Stride();
}

void TPage::FitEntries(std::size_t n) {
  // Room for n entries and an eighth more, as a page read from the file
  // needs, and no floor of a whole page: a leaf left half full by a split
  // then takes half the memory, so the cache's budget holds twice as many
  // of them. An insertion grows the array (ReserveEntries). An object that
  // held a fuller page (of any index) before gives back what it would keep
  // unused.
  std::size_t room = (n + n / 8 + 1) * Stride();
  if (compression_ == kcNone && keyLength_ > 0) room = std::max(std::min(room, MostEntryBytes()), n * Stride());
  room = (room + kEntryStep - 1) / kEntryStep * kEntryStep;
  if (entries_.capacity() > room + std::max<std::size_t>(room / 4, kEntryStep)) {
    std::vector<std::uint8_t> fitted;
    fitted.reserve(room);
    fitted.resize(room, 0);
    entries_.swap(fitted);
  } else if (entries_.size() < room) {
    entries_.reserve(room);
    entries_.resize(room, 0);
  }
}

void TPage::SetEntryCount(std::uint16_t n) {
  ReserveEntries(n);
  // A raw data page keeps its bytes: its count is not a number of entries.
  if (n > 0 && kind_ != pkRawData)
    std::fill(entries_.begin() + std::ptrdiff_t(std::size_t(n) * Stride()), entries_.end(), 0);
  if (n != count_) {
    count_ = n;
    modified_ = true;
  }
  packedExact_ = false;
  prefixValid_ = false;
}

void TPage::SetKind(std::uint8_t kind) {
  if (kind != kind_) {
    const bool raw = kind_ == pkRawData || kind == pkRawData;
    kind_ = kind;
    if (raw)
      stride_ = std::uint16_t(LayoutStride());
    else
      UpdateLayout();
    modified_ = true;
    packedExact_ = false;
    prefixValid_ = false;
  }
}

void TPage::SetPriorPage(std::uint32_t n) {
  if (n != priorPage_) {
    priorPage_ = n;
    modified_ = true;
  }
}

void TPage::SetNextPage(std::uint32_t n) {
  if (n != nextPage_) {
    nextPage_ = n;
    modified_ = true;
  }
}

void TPage::SetFree(bool value) {
  if (value != free_) {
    free_ = value;
    modified_ = true;
  }
}

void TPage::Clear() {
  std::fill(entries_.begin(), entries_.end(), 0);
  count_ = 0;
  packedSize_ = 0;
  packedExact_ = false;
  prefixValid_ = false;
  kind_ = pkRootBranch;
  stride_ = std::uint16_t(LayoutStride());
  priorPage_ = 0;
  nextPage_ = 0;
  free_ = false;
  modified_ = false;
}

void TPage::Assign(const TPage& other) {
  if (&other == this) return;
  file_ = other.file_;
  modified_ = other.modified_;
  free_ = other.free_;
  number_ = other.number_;
  packedSize_ = other.packedSize_;
  packedExact_ = other.packedExact_;
  prefixValid_ = false;
  count_ = other.count_;
  keyLength_ = other.keyLength_;
  slot_ = other.slot_;
  unique_ = other.unique_;
  noCounts_ = other.noCounts_;
  compression_ = other.compression_;
  kind_ = other.kind_;
  stride_ = other.stride_;
  priorPage_ = other.priorPage_;
  nextPage_ = other.nextPage_;
  std::memcpy(header_, other.header_, sizeof header_);
  if (entries_.size() < other.entries_.size()) {
    entries_.reserve(other.entries_.size());
    entries_.resize(other.entries_.size());
  }
  std::copy(other.entries_.begin(), other.entries_.end(), entries_.begin());
  std::fill(entries_.begin() + std::ptrdiff_t(other.entries_.size()), entries_.end(), 0);
}

void TPage::Pin() {
  if (pins_ < UINT16_MAX) ++pins_;
}

void TPage::Unpin() {
  if (pins_ > 0) --pins_;
}

// --- Images -----------------------------------------------------------------

void TPage::LoadFromBuffer(const std::uint8_t* buffer, bool asFree) {
  std::uint8_t image[kIndexPageSize];
  std::memcpy(image, buffer, kIndexPageSize);
  if (file_ != nullptr && file_->StoreEncrypted())
    DecryptBuffer(image, kIndexPageSize, DataKeyBytes);

  std::uint8_t kind = image[0];
  if (kind > pkRawData) RaiseCorrupt();
  std::memcpy(header_, image, kPageHeaderSize);
  kind_ = kind;
  // The entries held are replaced below.
  stride_ = std::uint16_t(LayoutStride());
  priorPage_ = GetLE32(image + 3);
  nextPage_ = GetLE32(image + 7);
  modified_ = false;
  packedExact_ = false;
  prefixValid_ = false;
  if (asFree) {
    count_ = 0;
    packedSize_ = 0;
    std::fill(entries_.begin(), entries_.end(), 0);
    return;
  }
  count_ = GetLE16(image + 1);
  packedSize_ = GetLE16(image + 11);
  try {
    DecodeEntries(image);
  } catch (...) {
    // Never leave half-decoded entries behind for a later reader.
    count_ = 0;
    packedSize_ = 0;
    std::fill(entries_.begin(), entries_.end(), 0);
    throw;
  }
}

void TPage::SaveToBuffer(std::uint8_t* buffer) {
  std::size_t used = kPageHeaderSize;
  std::uint16_t count = 0;
  std::uint16_t packed = 0;
  if (!free_) {
    used = EncodeEntries(buffer);
    count = count_;
    packed = packedSize_;
  }
  // The bytes after the entries are zero; the header comes next.
  std::memset(buffer + used, 0, kIndexPageSize - used);
  buffer[0] = kind_;
  PutLE16(buffer + 1, count);
  PutLE32(buffer + 3, priorPage_);
  PutLE32(buffer + 7, nextPage_);
  PutLE16(buffer + 11, packed);
  std::memcpy(header_, buffer, kPageHeaderSize);
  if (file_ != nullptr && file_->StoreEncrypted())
    EncryptBuffer(buffer, kIndexPageSize, DataKeyBytes);
  modified_ = false;
}

int TPage::MinPackedEntrySize() const {
  // The smallest entry a decoder accepts: S and T together cover the key.
  return compression_ == kcBoth ? 6 : 5;
}

void TPage::DecodeEntries(const std::uint8_t* buffer) {
  const std::uint8_t* data = buffer + kPageHeaderSize;
  const std::uint32_t L = keyLength_;
  // S and T come as the image's writer chose them.
  packedExact_ = false;
  prefixValid_ = false;
  if (kind_ == pkRawData) {
    ReserveEntries(0);
    std::memcpy(entries_.data(), data, kPageDataSize);
    std::fill(entries_.begin() + kPageDataSize, entries_.end(), 0);
    packedSize_ = 0;
    return;
  }
  if (count_ == 0) {
    packedSize_ = 0;
    packedExact_ = true;
    std::fill(entries_.begin(), entries_.end(), 0);
    return;
  }

  if (!IsCompressedLeaf()) {
    if (count_ > Capacity()) RaiseCorrupt();
    // The stride in memory is the file's: the entries are one run.
    FitEntries(count_);
    const std::size_t bytes = std::size_t(count_) * Stride();
    std::memcpy(entries_.data(), data, bytes);
    std::fill(entries_.begin() + std::ptrdiff_t(bytes), entries_.end(), 0);
    packedSize_ = 0;
    return;
  }

  // Compressed leaf: every count read from the image is checked before it
  // is used, and no byte past the packed size (at most 4083) is read.
  if (packedSize_ > kPageDataSize) RaiseCorrupt();
  if (std::uint32_t(count_) * std::uint32_t(MinPackedEntrySize()) > packedSize_) RaiseCorrupt();
  ReserveEntries(count_);
  std::fill(entries_.begin(), entries_.end(), 0);
  const std::uint32_t limit = packedSize_;
  std::uint32_t pos = 0;
  auto take = [&](std::uint32_t n) {
    if (n > limit - pos) RaiseCorrupt();
    const std::uint8_t* p = data + pos;
    pos += n;
    return p;
  };
  const bool leading = compression_ == kcLeadingBytes || compression_ == kcBoth;
  const bool trailing = compression_ == kcTrailingZeros || compression_ == kcBoth;
  // Whether every entry's S and T are what a measurement finds (as this
  // engine writes them): then the page starts exact without a measurement.
  bool exact = true;
  for (int i = 1; i <= count_; ++i) {
    std::uint8_t* e = Entry(i);
    std::uint32_t s = leading ? *take(1) : 0;
    std::uint32_t t = trailing ? *take(1) : 0;
    if (s > L || (i == 1 && s != 0)) RaiseCorrupt();
    if (s > 0) CopyRun(e, Entry(i - 1), s);
    // A non-unique key's record-number suffix is stored whole, except under
    // compression 3 when fewer than 5 bytes follow the shared prefix.
    bool suffix = !unique_ && (compression_ == kcTrailingZeros ||
                               (compression_ == kcBoth && L - s >= 5));
    std::uint32_t body = suffix ? L - 4 : L;
    if (s > body || t > body - s) RaiseCorrupt();
    std::uint32_t stored = body - t - s;
    CopyRun(e + s, take(stored), stored);
    if (suffix) std::memcpy(e + L - 4, take(4), 4);
    std::memcpy(e + L, take(4), 4);
    e[L + 4] = std::uint8_t(s);
    e[L + 5] = std::uint8_t(t);
    if (exact) exact = MeasuredAsStored(i);
  }
  if (pos != limit) RaiseCorrupt();
  packedExact_ = exact;
}

// The first s bytes equal the previous key's by decoding, and the t bytes
// before the end of the measured span are zeros, so one byte beyond each
// decides whether a measurement would find more.
bool TPage::MeasuredAsStored(int i) const {
  const std::uint16_t L = keyLength_;
  const std::uint8_t* e = Entry(i);
  const std::uint32_t s = e[L + 4], t = e[L + 5];
  if (s > kMaxCompressedCount || t > kMaxCompressedCount) return false;
  if (compression_ == kcLeadingBytes || compression_ == kcBoth) {
    if (i == 1) {
      if (s != 0) return false;
    } else if (s < std::min<std::uint32_t>(L, kMaxCompressedCount) && Entry(i - 1)[s] == e[s]) {
      return false;
    }
  } else if (s != 0) {
    return false;
  }
  // The span TrailingZerosAfter counts back over: its last byte and length.
  std::uint32_t last = 0, span = 0;
  if (compression_ == kcTrailingZeros) {
    span = unique_ ? L : L - 4u;
    last = span - 1;
  } else if (compression_ == kcBoth) {
    if (unique_ && L > s) {
      span = L - s;
      last = L - 1u;
    } else if (!unique_ && L - s >= 5) {
      span = L - s - 4u;
      last = L - 5u;
    }
  }
  if (span == 0) return t == 0;
  if (t > span) return false;
  return t == std::min<std::uint32_t>(span, kMaxCompressedCount) || e[last - t] != 0;
}

std::uint32_t TPage::PackedEntrySize(int i) const {
  std::uint32_t L = keyLength_;
  // Only a compressed leaf's entries carry S and T.
  if (!IsCompressedLeaf()) return L + 4;
  std::uint32_t s = SharedPrefix(i), t = TrailingZeros(i);
  switch (compression_) {
    case kcLeadingBytes: return L - s + 5;
    case kcTrailingZeros: return L - t + 5;
    case kcBoth: return L - s - t + 6;
    default: return L + 4;
  }
}

std::uint8_t TPage::TrailingZerosAfter(const std::uint8_t* e, std::uint16_t s) const {
  const std::uint16_t L = keyLength_;
  if (compression_ == kcTrailingZeros) {
    std::uint16_t body = unique_ ? L : std::uint16_t(L - 4);
    return std::uint8_t(TrailingZeroCount(e + body - 1, body));
  }
  if (compression_ == kcBoth) {
    if (unique_) {
      if (L > s) return std::uint8_t(TrailingZeroCount(e + L - 1, std::uint16_t(L - s)));
    } else if (L - s >= 5) {
      return std::uint8_t(TrailingZeroCount(e + L - 5, std::uint16_t(L - s - 4)));
    }
  }
  return 0;
}

std::uint32_t TPage::HeadEntrySize(int i) const {
  std::uint32_t L = keyLength_;
  std::uint32_t t = TrailingZerosAfter(Entry(i), 0);
  switch (compression_) {
    case kcLeadingBytes: return L + 5;
    case kcTrailingZeros: return L - t + 5;
    case kcBoth: return L - t + 6;
    default: return L + 4;
  }
}

std::uint32_t TPage::MeasureEntry(int i) {
  const std::uint16_t L = keyLength_;
  std::uint8_t* e = Entry(i);
  std::uint16_t s = 0;
  if ((compression_ == kcLeadingBytes || compression_ == kcBoth) && i > 1)
    s = CommonPrefixLength(Entry(i - 1), e, L);
  e[L + 4] = std::uint8_t(s);
  e[L + 5] = TrailingZerosAfter(e, s);
  return PackedEntrySize(i);
}

void TPage::ComputePackedSize() {
  packedExact_ = true;
  if (!IsCompressedLeaf() || count_ == 0) {
    packedSize_ = 0;
    return;
  }
  std::uint32_t total = 0;
  for (int i = 1; i <= count_; ++i) total += MeasureEntry(i);
  packedSize_ = std::uint16_t(std::min<std::uint32_t>(total, UINT16_MAX));
}

// A saturated size (a page far past any split) says nothing exact about its
// entries, so it is measured again instead of adjusted.
void TPage::RepackAfterInsert(int p, bool wasExact) {
  if (!IsCompressedLeaf() || count_ == 0 || !wasExact || packedSize_ == UINT16_MAX) {
    ComputePackedSize();
    return;
  }
  std::uint32_t total = packedSize_;
  // The entry that followed the insertion point still carries the S and T
  // it had after its old neighbour.
  if (p < count_) {
    const std::uint32_t old = PackedEntrySize(p + 1);
    if (old > total) {
      ComputePackedSize();
      return;
    }
    total -= old;
  }
  total += MeasureEntry(p);
  if (p < count_) total += MeasureEntry(p + 1);
  if (total >= UINT16_MAX) {
    ComputePackedSize();
    return;
  }
  packedSize_ = std::uint16_t(total);
  packedExact_ = true;
}

void TPage::RepackAfterRemove(int p, std::uint32_t removedSize, bool wasExact) {
  if (!IsCompressedLeaf() || count_ == 0 || !wasExact || packedSize_ == UINT16_MAX ||
      removedSize > packedSize_) {
    ComputePackedSize();
    return;
  }
  std::uint32_t total = packedSize_ - removedSize;
  // The entry that followed the removed one now stands at p.
  if (p <= count_) {
    const std::uint32_t old = PackedEntrySize(p);
    if (old > total) {
      ComputePackedSize();
      return;
    }
    total = total - old + MeasureEntry(p);
  }
  if (total >= UINT16_MAX) {
    ComputePackedSize();
    return;
  }
  packedSize_ = std::uint16_t(total);
  packedExact_ = true;
}

std::size_t TPage::EncodeEntries(std::uint8_t* buffer) {
  std::uint8_t* out = buffer + kPageHeaderSize;
  const std::uint32_t L = keyLength_;
  if (kind_ == pkRawData) {
    std::memcpy(out, RawData(), kPageDataSize);
    return kIndexPageSize;
  }
  if (!packedExact_) ComputePackedSize();
  if (count_ == 0) return kPageHeaderSize;
  if (!IsCompressedLeaf()) {
    // An overfull page (a split that failed half-way) must not spill past
    // the image.
    if (count_ > Capacity()) RaiseCorrupt();
    std::memcpy(out, entries_.data(), std::size_t(count_) * Stride());
    return kPageHeaderSize + std::size_t(count_) * Stride();
  }
  if (packedSize_ > kPageDataSize) RaiseCorrupt();
  for (int i = 1; i <= count_; ++i) {
    const std::uint8_t* e = Entry(i);
    std::uint32_t s = e[L + 4], t = e[L + 5];
    if (compression_ == kcLeadingBytes || compression_ == kcBoth) *out++ = std::uint8_t(s);
    if (compression_ == kcTrailingZeros || compression_ == kcBoth) *out++ = std::uint8_t(t);
    bool suffix = !unique_ && (compression_ == kcTrailingZeros ||
                               (compression_ == kcBoth && L - s >= 5));
    std::uint32_t body = suffix ? L - 4 : L;
    std::uint32_t stored = body - t - s;
    CopyRun(out, e + s, stored);
    out += stored;
    if (suffix) {
      std::memcpy(out, e + L - 4, 4);
      out += 4;
    }
    std::memcpy(out, e + L, 4);
    out += 4;
  }
  return std::size_t(out - buffer);
}

// --- Entries ----------------------------------------------------------------

std::uint32_t TPage::GetReference(int i) const { return GetLE32(Entry(i) + keyLength_); }

void TPage::SetReference(int i, std::uint32_t value) {
  PutLE32(Entry(i) + keyLength_, value);
  modified_ = true;
}

std::uint32_t TPage::GetSubtreeCount(int i) const {
  if (IsLeaf()) return 1;
  if (!IsBranch() || !StoresCounts()) return 0;
  return GetLE32(Entry(i) + keyLength_ + 4);
}

void TPage::SetSubtreeCount(int i, std::uint32_t value) {
  if (!IsBranch() || !StoresCounts() || count_ == 0) return;
  std::uint8_t* at = Entry(i) + keyLength_ + 4;
  if (prefixValid_ && i >= 1 && i <= count_) {
    // Every sum from entry i on moves by the change (unsigned, as the
    // sums themselves wrap).
    const std::uint32_t delta = value - GetLE32(at);
    for (int k = i; k <= count_; ++k) prefix_[std::size_t(k)] += delta;
  }
  PutLE32(at, value);
  modified_ = true;
}

void TPage::SetEntryKey(int i, const std::uint8_t* key) {
  std::memmove(Entry(i), key, keyLength_);
  modified_ = true;
  packedExact_ = false;
  prefixValid_ = false;
}

std::uint8_t* TPage::RawData() {
  // The caller may write any byte of the entries.
  packedExact_ = false;
  prefixValid_ = false;
  ReserveEntries(0);
  return entries_.data();
}

std::uint32_t TPage::KeyCount() const {
  if (IsLeaf()) return count_;
  return CountBefore(count_ + 1);
}

std::uint32_t TPage::CountBefore(int i) const {
  int n = std::clamp(i - 1, 0, int(count_));
  if (IsLeaf()) return std::uint32_t(n);
  if (!IsBranch() || !StoresCounts()) return 0;
  // The running sums of the subtree counts, kept until the entries change:
  // a descent asks for the sum before the entry it takes at every level,
  // which otherwise reads the count of every entry before it, one cache
  // line after another. Unsigned: counts from a damaged file wrap, never
  // overflow.
  if (!prefixValid_) {
    prefix_.resize(std::size_t(count_) + 1);
    prefix_[0] = 0;
    for (int k = 1; k <= count_; ++k) prefix_[std::size_t(k)] = prefix_[std::size_t(k) - 1] + GetLE32(Entry(k) + keyLength_ + 4);
    prefixValid_ = true;
  }
  return prefix_[std::size_t(n)];
}

int TPage::Capacity() const {
  if (IsBranch()) return int(kPageDataSize / (keyLength_ + (StoresCounts() ? 8u : 4u)));
  if (IsLeaf() && compression_ == kcNone) return int(kPageDataSize / (keyLength_ + 4u));
  return 0;
}

bool TPage::IsOverfull() const {
  if (IsCompressedLeaf()) return packedSize_ > kPageDataSize;
  if (IsBranch() || IsLeaf()) return count_ > Capacity();
  return false;
}

void TPage::CheckPosition(int i, int low, int high) const {
  if (i < low || i > high) RaiseCorrupt();
}

void TPage::InsertEntry(const std::uint8_t* key, int& p) {
  CheckPosition(p, 0, count_);
  if (count_ == UINT16_MAX) RaiseCorrupt();
  // The key may lie in this page's own array, which may move when it grows.
  std::uint8_t copy[kMaxIndexKeyLength];
  std::memcpy(copy, key, keyLength_);
  key = copy;
  ReserveEntries(std::size_t(count_) + 1);
  std::uint8_t* at = entries_.data() + std::size_t(p) * Stride();
  std::memmove(at + Stride(), at, std::size_t(count_ - p) * Stride());
  std::memset(at, 0, Stride());
  std::memcpy(at, key, keyLength_);
  ++count_;
  ++p;
  modified_ = true;
  packedExact_ = false;
  prefixValid_ = false;
}

void TPage::RemoveEntry(int& p) {
  CheckPosition(p, 1, count_);
  std::uint8_t* at = Entry(p);
  std::memmove(at, at + Stride(), std::size_t(count_ - p) * Stride());
  std::memset(Entry(count_), 0, Stride());
  --count_;
  p = std::min(p, int(count_));
  modified_ = true;
  packedExact_ = false;
  prefixValid_ = false;
}

void TPage::TakeEntries(const TPage& source, int from, int n, int at) {
  if (source.keyLength_ != keyLength_) RaiseCorrupt();
  if (n <= 0) return;
  if (std::size_t(count_) + std::size_t(n) > UINT16_MAX) RaiseCorrupt();
  ReserveEntries(std::size_t(count_) + std::size_t(n));
  std::uint8_t* dest = entries_.data() + std::size_t(at - 1) * Stride();
  std::memmove(dest + std::size_t(n) * Stride(), dest, std::size_t(count_ - (at - 1)) * Stride());
  if (source.Stride() == Stride()) {
    std::memcpy(dest, source.Entry(from), std::size_t(n) * Stride());
  } else {
    // Pages of other kinds share the key and the reference (see UpdateLayout).
    std::memset(dest, 0, std::size_t(n) * Stride());
    for (int k = 0; k < n; ++k)
      std::memcpy(dest + std::size_t(k) * Stride(), source.Entry(from + k), std::size_t(keyLength_) + 4);
  }
  count_ = std::uint16_t(count_ + n);
  modified_ = true;
  packedExact_ = false;
  prefixValid_ = false;
}

void TPage::DropEntries(int from, int n) {
  if (n <= 0) return;
  std::uint8_t* at = Entry(from);
  std::size_t after = std::size_t(count_ - (from - 1 + n)) * Stride();
  std::memmove(at, at + std::size_t(n) * Stride(), after);
  std::memset(at + after, 0, std::size_t(n) * Stride());
  count_ = std::uint16_t(count_ - n);
  modified_ = true;
  packedExact_ = false;
  prefixValid_ = false;
}

// --- Searches ---------------------------------------------------------------

void TPage::CheckSearchable() const {
  if (count_ == 0 || kind_ == pkRawData) RaiseCorrupt();
}

// Binary search over entries 1..count. On a miss, hi is the last entry
// below the key (0 for none) and lo = hi + 1 the first entry above it.
bool TPage::BinarySearch(TPageCursor& cursor, const std::uint8_t* key, int& lo, int& hi,
                         int& mid) const {
  lo = 1;
  hi = count_;
  mid = 0;
  while (hi >= lo) {
    mid = (lo + hi) / 2;
    PrefetchNextProbes(lo, mid, hi);
    int c = cursor.CompareKeys(Entry(mid), key, keyLength_);
    if (c < 0)
      lo = mid + 1;
    else if (c == 0)
      return true;
    else
      hi = mid - 1;
  }
  return false;
}

bool TPage::FindKey(TPageCursor& cursor, const std::uint8_t* key, int& position) const {
  CheckSearchable();
  int lo, hi, mid;
  if (BinarySearch(cursor, key, lo, hi, mid)) {
    position = mid;
    return IsLeaf();
  }
  position = hi > 0 ? hi : 1;
  return false;
}

void TPage::FindInsertPosition(TPageCursor& cursor, const std::uint8_t* key, int& position) const {
  CheckSearchable();
  int lo, hi, mid;
  position = BinarySearch(cursor, key, lo, hi, mid) ? mid : hi;
}

void TPage::FindDeletePosition(TPageCursor& cursor, const std::uint8_t* key, int& position) const {
  FindKey(cursor, key, position);
}

bool TPage::FindKeyCounting(TPageCursor& cursor, const std::uint8_t* key, bool after, int& position,
                            std::uint32_t& count) const {
  CheckSearchable();
  int lo, hi, mid;
  bool found = BinarySearch(cursor, key, lo, hi, mid);
  if (found)
    position = mid;
  else if (IsLeaf() && after)
    position = lo <= count_ ? lo : 1;
  else
    position = hi > 0 ? hi : 1;
  count += CountBefore(position);
  return found;
}

void TPage::FindNearestCounting(TPageCursor& cursor, const std::uint8_t* key, int& position,
                                std::uint32_t& count) const {
  if (kind_ == pkRawData) RaiseCorrupt();
  int lo, hi, mid;
  if (BinarySearch(cursor, key, lo, hi, mid))
    position = mid;
  else if (IsLeaf())
    position = lo <= count_ ? lo : 1;
  else
    position = hi > 0 ? hi : 1;
  count += CountBefore(position);
}

void TPage::FindLastCounting(TPageCursor& cursor, const std::uint8_t* key, int& position,
                             std::uint32_t& count) const {
  if (kind_ == pkRawData) RaiseCorrupt();
  int lo, hi, mid;
  if (BinarySearch(cursor, key, lo, hi, mid))
    position = mid;
  else
    position = hi > 0 ? hi : 1;
  count += CountBefore(position);
}

void TPage::FirstCounting(int& position, std::uint32_t& count) const {
  position = 1;
  count = 1;
}

void TPage::LastCounting(int& position, std::uint32_t& count) const {
  position = count_;
  count += CountBefore(count_);
}

// Walks from entry 1 while the entry does not sort after the upper key.
// Branch: the walk stops on an entry equal to the key (false, position on
// it) or ends at the first entry above the key, then steps back to the
// entry whose subtree may hold the key; count grows by the keys before that
// entry. Leaf: true on an equal entry; an entry above the key returns false
// at once when stopAtGreater is set; otherwise the walk ends on the last
// entry below the key with count grown by the entries before it.
bool TPage::ScanForKey(TPageCursor& cursor, const std::uint8_t* key, bool stopAtGreater,
                       int& position, std::uint32_t& count, const std::uint8_t* upperKey) const {
  if (kind_ == pkRawData) RaiseCorrupt();
  const bool leaf = IsLeaf();
  position = 1;
  while (position <= count_) {
    const std::uint8_t* entry = Entry(position);
    if (cursor.CompareKeys(entry, upperKey, keyLength_) > 0) break;
    int c = cursor.CompareKeys(entry, key, keyLength_);
    if (c == 0) return leaf;
    if (c > 0) {
      if (leaf && stopAtGreater) return false;
      break;
    }
    // The last entry of a branch leads to the subtree that may hold the key.
    if (!leaf && position == count_) return false;
    count += leaf ? 1 : GetSubtreeCount(position);
    ++position;
  }
  if (position > 1) {
    --position;
    count -= leaf ? 1 : GetSubtreeCount(position);
  }
  return false;
}

int TPage::CountRecordRun(int maximum, bool forward, int start) const {
  CheckSearchable();
  if (maximum < 1) return 0;
  CheckPosition(start, 1, count_);
  int n = 1;
  int i = start;
  while (n < maximum) {
    int next = forward ? i + 1 : i - 1;
    if (next < 1 || next > count_) break;
    std::uint32_t expected = forward ? GetReference(i) + 1u : GetReference(i) - 1u;
    if (GetReference(next) != expected) break;
    ++n;
    i = next;
  }
  return n;
}

bool TPage::CollectRecords(TPageCursor& cursor, const std::uint8_t* upperKey, int& position,
                           TRecordsBitmap& bitmap) const {
  CheckSearchable();
  if (!IsLeaf()) RaiseCorrupt();
  CheckPosition(position, 1, count_);
  // A record number the bitmap cannot hold comes from a damaged index.
  auto take = [&](int i) {
    std::uint32_t record = GetReference(i);
    if (record < 1 || record > std::uint32_t(std::max(bitmap.RecordCount(), 0))) RaiseCorrupt();
    bitmap.SetBit(std::int32_t(record));
  };
  if (cursor.CompareKeys(Entry(count_), upperKey, keyLength_) > 0) {
    // The bound ends on this page; no later leaf holds a key within it.
    for (; position < count_; ++position) {
      if (cursor.CompareKeys(Entry(position), upperKey, keyLength_) > 0) return false;
      take(position);
    }
    return false;
  }
  for (; position <= count_; ++position) take(position);
  position = count_;
  return true;
}

}  // namespace molvex
