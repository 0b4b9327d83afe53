/*
 * Builds an index. Execute checks the collaborators, enters the make state, and BuildRecords walks
 * the text link record by record, each accepted word setting the record's bit in a cached bitmap
 * through IndexWord. On a segment change and at the end, Flush switches from build to write and
 * inserts each cached bitmap as a new words-table row. Leaving the make state drops the rest of
 * the cache and writes the properties row, marked incomplete when the build failed or was
 * cancelled. Without an assigned cache, a cache of the builder's own is used during Execute.
 */
#include "fulltext/kx_make.h"

#include <utility>

#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/text_links.h"
#include "fulltext/text_utils.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext {

namespace {

TkxEventPump& EventPump() {
  // Created on first use and shared by every builder.
  static TkxEventPump pump;
  return pump;
}

}  // namespace

void SetKxEventPump(TkxEventPump pump) { EventPump() = std::move(pump); }

void KxPumpEvents() {
  // An empty pump does nothing.
  if (EventPump()) EventPump()();
}

TkxCustomMake::TkxCustomMake(TComponent* AOwner) : TkxEngine(AOwner) { SetBits(std::make_unique<TkxBits>()); }

TkxCustomMake::~TkxCustomMake() = default;

void TkxCustomMake::SetCounterLimit(std::int32_t value) {
  // A negative limit is ignored; 0 means no limit in BuildRecords.
  if (value >= 0) counterLimit_ = value;
}

void TkxCustomMake::SetFirstSegment(std::int32_t value) {
  // The first segment must lie in 0..lastSegment_, and SetLastSegment refuses values below
  // firstSegment_. When moving both upward, set LastSegment first.
  if (value >= 0 && value <= lastSegment_) firstSegment_ = value;
}

void TkxCustomMake::SetLastSegment(std::int32_t value) {
  if (value >= firstSegment_) lastSegment_ = value;
}

TEngineStates TkxCustomMake::NotificationStates() const {
  // Adds build and write, so SetState's filter passes those entries on to the collaborators.
  return TkxEngine::NotificationStates() | TEngineStates{esBuild, esWrite};
}

void TkxCustomMake::CheckCollaborators() {
  // A missing cache is accepted only when the kParamCacheRequired switch is off. A cache that is
  // assigned must be a TkxCustomCache, and the text link must be a TkxTextDataSetLink, which
  // BuildRecords casts to.
  if (Cache() == nullptr && ParamSwitch(kParamCacheRequired, true)) RaiseKestrix(kxeCacheNotAssigned);
  if (Cache() != nullptr && dynamic_cast<TkxCustomCache*>(Cache()) == nullptr) RaiseKestrix(kxeCacheNotAssigned);
  if (TextLink() == nullptr) RaiseKestrix(kxeTextLinkNotAssigned);
  if (dynamic_cast<TkxTextDataSetLink*>(TextLink()) == nullptr) RaiseKestrix(kxeInvalidTextDataSet);
  if (WordsLink() == nullptr) RaiseKestrix(kxeWordsLinkNotAssigned);
  if (TextLink()->FieldNames().Count() == 0) RaiseKestrix(kxeNoFieldNames);
}

TkxCustomCache& TkxCustomMake::BuildCache() {
  if (auto* cache = dynamic_cast<TkxCustomCache*>(Cache())) return *cache;
  return *ownCache_;
}

void TkxCustomMake::Execute() {
  CheckCollaborators();
  // A build without a cache collects its bitmaps in one of its own.
  if (Cache() == nullptr) {
    if (!ownCache_) ownCache_ = std::make_unique<TkxCustomCache>();
    SetCache(ownCache_.get());
  }
  // The mark of an earlier cancel goes now.
  SetState(TEngineStates{});
  processed_ = 0;
  failed_ = false;
  try {
    SetState(TEngineStates{esMake});
    BuildRecords();
  } catch (...) {
    // failed_ is set before the make state is left, so the properties are written as incomplete.
    // The original error is rethrown, and a second error from leaving the state is dropped.
    failed_ = true;
    TEngineStates rest;
    if (Cancelled()) rest.Include(esCancel);
    try {
      SetState(rest);
    } catch (...) {
    }
    // The builder's own cache is detached on every path, so it is assigned only during Execute.
    if (Cache() == ownCache_.get()) SetCache(nullptr);
    throw;
  }
  TEngineStates rest;
  // Only cancel survives the build, so Cancelled() still answers after Execute.
  if (Cancelled()) rest.Include(esCancel);
  try {
    SetState(rest);
  } catch (...) {
    if (Cache() == ownCache_.get()) SetCache(nullptr);
    throw;
  }
  if (Cache() == ownCache_.get()) SetCache(nullptr);
}

void TkxCustomMake::BuildRecords() {
  TEngineStates building = State();
  building.Include(esBuild);
  SetState(building);
  auto& text = static_cast<TkxTextDataSetLink&>(*TextLink());
  TkxCustomCache& cache = BuildCache();
  // Example: MinIndex 1, SegmentSize 1024 and firstSegment_ 2 start at the record nearest index
  // 2049. The sum is clamped to the int32 maximum.
  if (Segmented() && firstSegment_ > 0)
    text.GoToNearest(static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(MinIndex()) +
                                   static_cast<std::int64_t>(firstSegment_) * SegmentSize(),
                               2147483647)));
  else
    text.First();
  if (!text.Eof()) SetCurrentRecord(text.CurrentIndexValue());
  while (!text.Eof() && !Cancelled()) {
    if (counterLimit_ != 0 && processed_ >= counterLimit_) break;
    if (CurrentSegment() > lastSegment_) break;
    ++processed_;
    // Taken before each record and passed to every cache Get made for that record.
    newestAllowed_ = cache.Counter();
    text.ProcessCurrent(*this);
    text.Next();
    // Setting the next record while in lastSegment_ lets the check above stop the loop once the
    // walk enters a later segment.
    if (Segmented() && CurrentSegment() == lastSegment_ && !text.Eof()) SetCurrentRecord(text.CurrentIndexValue());
    KxPumpEvents();
  }
  // A final flush leaves the build state without entering it again.
  if (cache.EntryCount() > 0) Flush(true);
}

void TkxCustomMake::SetCurrentRecord(std::int32_t indexValue) {
  if (State().Contains(esBuild) && Segmented() && Cache() != nullptr) {
    const std::int64_t p = static_cast<std::int64_t>(indexValue) - MinIndex();
    const std::int32_t segment = p >= 0 ? static_cast<std::int32_t>(p / SegmentSize()) : 0;
    // The flush runs before the base updates the segment, so the finished segment's bitmaps are
    // written under its own segment number.
    if (segment != CurrentSegment() && BuildCache().EntryCount() > 0) Flush(false);
  }
  TkxEngine::SetCurrentRecord(indexValue);
}

void TkxCustomMake::Flush(bool final) {
  TEngineStates writing = State();
  // Build and write never overlap: esBuild leaves as esWrite enters, and returns only after a
  // flush that is not final.
  writing.Exclude(esBuild);
  writing.Include(esWrite);
  SetState(writing);
  TkxCustomCache& cache = BuildCache();
  // Each record is written as a new row and freed; when cancelled nothing
  // is written and the records are dropped.
  cache.ForEachEntry(
      [this, &cache](const std::string& word, std::uint8_t* record) {
        if (record != nullptr && Cancelled())
          cache.FreeRecord(record);
        else
          BuildWriteEntry(word, record);
        return true;
      },
      false, true);
  TEngineStates after = State();
  after.Exclude(esWrite);
  if (!final) after.Include(esBuild);
  SetState(after);
}

void TkxCustomMake::IndexWord(const std::string& word) {
  if (!State().Contains(esBuild)) return;
  TkxCustomCache& cache = BuildCache();
  const TkxCacheGet got = cache.Get(word, true, newestAllowed_);
  // A null record, as stop words have, gets no bit.
  if (got.record == nullptr) return;
  auto& bits = static_cast<TkxBits&>(*Bits());
  try {
    bits.ChangeBit(got.record, got.old, got.old ? static_cast<std::size_t>(RecordLength(got.old)) : 0, CurrentBit(),
                   true);
  } catch (...) {
    // got.old is freed on both paths, after ChangeBit has used it.
    cache.FreeRecord(got.old);
    throw;
  }
  cache.FreeRecord(got.old);
  cache.Trim(*this);
}

void TkxCustomMake::EnterState(TEngineState state) {
  TkxEngine::EnterState(state);
  if (state == esBuild && WordsLink() != nullptr) {
    // Stop words enter the cache without a bitmap, so they never get one.
    TkxCustomCache& cache = BuildCache();
    const auto fieldSize = static_cast<std::size_t>(WordsLink()->WordFieldSize());
    for (int i = 0; i < OmitList().Count(); ++i) {
      // Normalised and cut as AddWord does, so the entry matches the words that reach IndexWord.
      const std::string word = CutWord(NormalizedText(OmitList()[i]), fieldSize);
      if (!word.empty() && cache.Dictionary().Find(word) == nullptr) cache.Add(word, nullptr);
    }
  }
}

void TkxCustomMake::ExitState(TEngineState state) {
  if (state != esMake) {
    TkxEngine::ExitState(state);
    return;
  }
  // The properties row goes in last, before the words link adds the
  // secondary indexes; a build that did not finish marks it incomplete.
  try {
    // The properties are written before the base passes the make exit on, and the bits are reset
    // on both paths.
    DropCacheEntries();
    WriteProperties();
  } catch (...) {
    if (Bits()) Bits()->Reset();
    try {
      TkxEngine::ExitState(state);
    } catch (...) {
    }
    // When the build had already failed, Execute rethrows the first error, so this one is dropped.
    if (!failed_) throw;
    return;
  }
  if (Bits()) Bits()->Reset();
  TkxEngine::ExitState(state);
}

void TkxCustomMake::WriteProperties() {
  TkxProperties props = CollectProperties();
  props.Incomplete = failed_ || Cancelled();
  WordsLink()->WritePropertiesStream(WritePropertiesStream(props));
}

void TkxCustomMake::DropCacheEntries() {
  // Frees the remaining records without writing them.
  if (Cache() == nullptr) return;
  TkxCustomCache& cache = BuildCache();
  if (cache.EntryCount() == 0) return;
  cache.ForEachEntry(
      [&cache](const std::string&, std::uint8_t* record) {
        cache.FreeRecord(record);
        return true;
      },
      false, true);
}

}  // namespace lumora::fulltext
