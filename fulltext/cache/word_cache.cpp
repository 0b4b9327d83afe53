/*
 * Keeps word bitmaps in a TgnDictionary keyed by word, counts each record's memory in rounded
 * 16-byte units and can recycle freed blocks through per-size free lists. Get and Add advance the
 * access counter and stamp records with it, negated for dirty records, so stamps order entries by
 * last use. Trim works from those stamps: it raises a compress threshold and swaps old plain
 * records for stored copies, then, outside a build and only for read engines, raises a purge
 * threshold and writes back and drops older entries. Engine state changes resize the dictionary,
 * set the plain record size and empty the free lists after a build.
 */
#include "fulltext/cache/word_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/kx_engine.h"
#include "fulltext/text_utils.h"

namespace lumora::fulltext {

namespace {

// Sizes below 1 count as 1, so 0 gives 16, 12 gives 16 and 17 gives 32.
std::int32_t Rounded(std::int32_t size) { return static_cast<std::int32_t>(RoundUp16(std::max(size, 1))); }

// The stamp without its dirty sign, capped at 2147483647 so it fits 32 bits.
std::int32_t AbsStamp(const std::uint8_t* record) {
  const std::int64_t s = RecordStamp(record);
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(s), 2147483647));
}

}  // namespace

TkxCustomCache::TkxCustomCache(TComponent* AOwner) : TkxBaseCache(AOwner) {}

TkxCustomCache::~TkxCustomCache() {
  // Engines write back through this cache when it goes (free notification):
  // that must happen while it is still whole.
  BeginDestroy();
  // FreeRecord feeds the free lists while AltMemMgr is on, so the lists can only be emptied after
  // this pass.
  dict_.ForEach([this](TgnDictionary::Node& n) {
    if (n.record) FreeRecord(n.record);
    return true;
  });
  EmptyFreeLists();
}

// The most derived cache announces its destruction before the base destructor takes anything
// apart.
TkxCache::~TkxCache() { BeginDestroy(); }

void TkxCustomCache::SetAltMemMgr(bool value) {
  altMemMgr_ = value;
  // Allocate ignores the free lists while the switch is off, so their blocks would otherwise never
  // be reused.
  if (!value) EmptyFreeLists();
}

void TkxCustomCache::SetMemoryLimit(std::int64_t value) {
  // For example 2000 becomes 2,048,000 bytes, while 2000000 stays 2,000,000 bytes; zero or a
  // negative value stays at or below 0, which Trim treats as no limit.
  limit_ = value > kMemoryLimitKilobytesMax ? value : value * 1024;
}

TEngineStates TkxCustomCache::NotificationStates() const {
  TEngineStates s = TkxBaseCache::NotificationStates();
  // Hearing of build lets StateExited empty the free lists when a build ends.
  if (altMemMgr_) s.Include(esBuild);
  return s;
}

void TkxCustomCache::StateEntered(TkxEngine& engine, TEngineState state) {
  if (state == esMake) dict_.Rebucket(kMakeBuckets, kMakeBucketCap);
  if (state == esUpdate) dict_.Rebucket(kUpdateBuckets, kUpdateBucketCap);
  if ((state == esMake || state == esUpdate || state == esSearch) && engine.Bits())
    plainSize_ = engine.Bits()->PlainRecordSize();
}

void TkxCustomCache::StateExited(TkxEngine&, TEngineState state) {
  if (state == esBuild && altMemMgr_) EmptyFreeLists();
}

void TkxCustomCache::Reset() { reads_ = created_ = removed_ = 0; }

// Callers pass the record's present dirtiness, so refreshing a stamp never changes its sign.
void TkxCustomCache::Stamp(std::uint8_t* record, bool dirty) { SetRecordStamp(record, dirty ? -counter_ : counter_); }

std::uint8_t* TkxCustomCache::Allocate(std::int32_t size) {
  const std::int32_t rounded = Rounded(size);
  std::uint8_t* p = nullptr;
  auto it = freeLists_.find(rounded);
  if (altMemMgr_ && it != freeLists_.end() && !it->second.empty()) {
    p = it->second.back();
    it->second.pop_back();
    freeListBytes_ -= rounded;
  } else {
    p = new std::uint8_t[static_cast<std::size_t>(rounded)];
  }
  // The whole rounded block is cleared, but the length field keeps the requested size so
  // FreeRecord can work out the same rounded size again.
  std::memset(p, 0, static_cast<std::size_t>(rounded));
  molvex::PutLE32(p + kRecordLength, static_cast<std::uint32_t>(size));
  inUse_ += rounded;
  // Taking a block from a free list moves bytes from the free-list total to memory in use, so the
  // sum tracked here does not change.
  peak_ = std::max(peak_, inUse_ + freeListBytes_);
  return p;
}

void TkxCustomCache::FreeRecord(std::uint8_t* record) {
  if (record == nullptr) return;
  const std::int32_t rounded = Rounded(RecordLength(record));
  inUse_ -= rounded;
  if (altMemMgr_) {
    freeLists_[rounded].push_back(record);
    freeListBytes_ += rounded;
  } else {
    delete[] record;
  }
}

void TkxCustomCache::EmptyFreeLists() {
  for (auto& [size, list] : freeLists_)
    for (std::uint8_t* p : list) delete[] p;
  freeLists_.clear();
  freeListBytes_ = 0;
}

std::uint8_t* TkxCustomCache::NewPlainRecord() { return Allocate(plainSize_); }

TkxCacheGet TkxCustomCache::Get(std::string_view word, bool create, std::int32_t newestAllowed) {
  ++counter_;
  if (TgnDictionary::Node* node = dict_.Find(word)) {
    ++reads_;
    std::uint8_t* rec = node->record;
    // Stop words give nothing. With newestAllowed 50, an entry stamped -52 (dirty, used at 52) has
    // magnitude 52 and is skipped.
    if (rec == nullptr || AbsStamp(rec) > newestAllowed) return {};
    const bool dirty = RecordStamp(rec) < 0;
    if (!IsStoredRecord(rec) && RecordLength(rec) == plainSize_) {
      Stamp(rec, dirty);
      return {rec, nullptr};
    }
    // A stored record, or a plain one of an older plain size, is replaced in the node; the caller
    // decodes the old one into the fresh one and frees it.
    std::uint8_t* fresh = NewPlainRecord();
    node->record = fresh;
    Stamp(fresh, dirty);
    return {fresh, rec};
  }
  if (!create) return {};
  std::uint8_t* fresh = NewPlainRecord();
  Stamp(fresh, false);
  // Insert uses the bucket computed by the Find above, so no other dictionary call may come
  // between them.
  dict_.Insert(word, fresh);
  ++created_;
  return {fresh, nullptr};
}

void TkxCustomCache::Add(std::string_view word, std::uint8_t* record) {
  ++counter_;
  if (record) Stamp(record, false);
  // This Find is what Insert relies on; if the word is already there, Insert raises the container
  // error.
  dict_.Find(word);
  dict_.Insert(word, record);
}

bool TkxCustomCache::Remove(std::string_view word) {
  TgnDictionary::Node* node = dict_.Find(word);
  if (node == nullptr) return false;
  FreeRecord(node->record);
  dict_.Remove(word);
  ++removed_;
  return true;
}

int TkxCustomCache::DirtyCount() {
  int n = 0;
  dict_.ForEach([&](TgnDictionary::Node& node) {
    if (node.record && RecordStamp(node.record) < 0) ++n;
    return false;
  });
  return n;
}

void TkxCustomCache::ForEachEntry(const TkxCacheHandler& handler, bool clearAll, bool resetAll) {
  dict_.ForEach([&](TgnDictionary::Node& node) {
    // The dictionary does not free the record of a removed node; the handler must do that.
    if (!handler(node.word, node.record)) return false;
    ++removed_;
    return true;
  });
  if (clearAll) {
    dict_.ForEach([this](TgnDictionary::Node& node) {
      FreeRecord(node.record);
      return true;
    });
  }
  if (resetAll) {
    EmptyFreeLists();
    dict_.Clear();
    // Only the access counter and thresholds are reset here; the read, created and removed
    // statistics are cleared by Reset.
    dict_.Rebucket(kCacheBuckets, kCacheBucketCap);
    counter_ = compress_ = purge_ = 0;
  }
}

void TkxCustomCache::Trim(TkxEngine& engine) {
  if (limit_ <= 0 || inUse_ <= limit_) return;
  // Moves the threshold halfway to the counter with integer division, for example from 0 to 50
  // when the counter is 100, then to 75.
  compress_ = compress_ + (counter_ - compress_) / 2;
  // Plain entries not used since the compress threshold go to the stored
  // form; a dirty entry stays dirty (the stamp travels along).
  std::int64_t freed = 0;
  if (TkxBaseBits* bits = engine.Bits()) {
    std::vector<std::uint8_t> buffer;
    dict_.ForEach([&](TgnDictionary::Node& node) {
      std::uint8_t* rec = node.record;
      if (rec == nullptr || IsStoredRecord(rec) || AbsStamp(rec) > compress_) return false;
      buffer.assign(static_cast<std::size_t>(StoredRecordCapacity(std::max(0, RecordLength(rec) - kPlainHeaderSize))), 0);
      const std::uint8_t* stored = bits->StoredForm(rec, buffer.data());
      const std::int32_t length = RecordLength(stored);
      std::uint8_t* small = Allocate(length);
      std::memcpy(small, stored, static_cast<std::size_t>(length));
      const std::int32_t before = Rounded(RecordLength(rec));
      FreeRecord(rec);
      freed += before;
      node.record = small;
      return false;
    });
  }
  if (engine.State().Contains(esBuild)) {
    // Nothing is dropped during a build. When compressing freed less than the step, the limit
    // grows instead.
    if (freed < kBuildLimitStep) limit_ += kBuildLimitStep;
    return;
  }
  const double x = kTrimPercentage / 100.0;
  // A purge happens only when compression has already reached more than 75 percent of the span
  // since the last purge. For example, with purge 0, counter 100 and compress 80, 80 > 75, so the
  // new purge threshold is 25; with counter 102, 25.5 rounds to 26.
  if (static_cast<double>(compress_ - purge_) > static_cast<double>(counter_ - purge_) * x &&
      dynamic_cast<TkxReadEngine*>(&engine) != nullptr) {
    // Halves go to the even neighbour (the default rounding mode).
    purge_ = static_cast<std::int32_t>(std::nearbyint(0.25 * (counter_ - purge_) + purge_));
    ForEachEntry(
        [&](const std::string& word, std::uint8_t* rec) {
          // Stop words stay in the cache. Dirty records are written back before they are freed.
          if (rec == nullptr || AbsStamp(rec) > purge_) return false;
          if (RecordStamp(rec) < 0) engine.WriteBackEntry(word, rec);
          FreeRecord(rec);
          return true;
        },
        false, false);
  }
}

}  // namespace lumora::fulltext
