/*
 * Keeps the word bitmaps of the words table in step with record changes. Every table event runs
 * inside InUpdate. Collect has the text link process the current record, and IndexWord marks each
 * word in words_ according to mode_. ChangeWordBit then changes the current record's bit, either
 * in a cache entry or in a private plain bitmap. It finally writes the row, deletes it, or with
 * delayed writes only marks the entry dirty.
 */
#include "fulltext/update/kx_update.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext {

TkxBaseUpdate::TkxBaseUpdate(TComponent* AOwner) : TkxReadEngine(AOwner) { SetBits(std::make_unique<TkxBits>()); }

TkxBaseUpdate::~TkxBaseUpdate() {
  // Bitmaps waiting in the cache are written before the updater goes.
  try {
    // Exceptions are swallowed because a destructor must not throw; the flush needs the cache and
    // both links.
    if (delayedWrites_ && Cache() && TextLink() && WordsLink()) FlushCache();
  } catch (...) {
  }
}

TEngineStates TkxBaseUpdate::NotificationStates() const { return TkxReadEngine::NotificationStates(); }

TkxBits& TkxBaseUpdate::EngineBits() { return static_cast<TkxBits&>(*Bits()); }

void TkxBaseUpdate::SetDelayedWrites(bool value) {
  if (delayedWrites_ && !value && Cache() && TextLink() && WordsLink()) FlushCache();
  delayedWrites_ = value;
}

// --- The update state ---------------------------------------------------------------------------

void TkxBaseUpdate::EnterUpdate() {
  if (TextLink() == nullptr) RaiseKestrix(kxeTextLinkNotAssigned);
  if (WordsLink() == nullptr) RaiseKestrix(kxeWordsLinkNotAssigned);
  if (State().Contains(esUpdate)) return;
  TEngineStates updating = State();
  updating.Exclude(esCancel);
  updating.Include(esUpdate);
  // If changing the state fails, the update flag is taken off again before the error goes on.
  try {
    SetState(updating);
  } catch (...) {
    LeaveUpdate();
    throw;
  }
  if (words_.empty()) {
    // Stop words sit in the dictionary without a mark: never indexed.
    const auto size = static_cast<std::size_t>(WordsLink()->WordFieldSize());
    for (int i = 0; i < OmitList().Count(); ++i) {
      // Stop words are cut to the word field size like indexed words, so they equal the words
      // IndexWord receives; one that cuts to nothing is skipped.
      const std::string word = CutWord(NormalizedText(OmitList()[i]), size);
      if (!word.empty()) words_.emplace(word, TMark::None);
    }
  }
}

void TkxBaseUpdate::LeaveUpdate() {
  TEngineStates after = State();
  after.Exclude(esUpdate);
  SetState(after);
}

template <typename F>
void TkxBaseUpdate::InUpdate(F&& operation) {
  // Only the call that actually entered the update state leaves it, so nested calls keep the state
  // until the outermost one finishes.
  const bool entered = !State().Contains(esUpdate);
  EnterUpdate();
  try {
    operation();
  } catch (...) {
    if (entered) {
      try {
        LeaveUpdate();
      } catch (...) {
      }
    }
    throw;
  }
  if (entered) LeaveUpdate();
}

void TkxBaseUpdate::Refresh() {
  if (WordsLink()) WordsLink()->SetPropertiesRead(false);
  InUpdate([] {});
}

// --- The table's events ------------------------------------------------------------------------

void TkxBaseUpdate::PrepareInsert() {
  // A new record has no old words, so nothing is collected here; its words are marked when it is
  // posted.
  mode_ = TkxUpdateMode::InsertPending;
  collectedFor_.reset();
}

void TkxBaseUpdate::PrepareEdit() {
  InUpdate([this] {
    mode_ = TkxUpdateMode::EditCollected;
    Collect();
  });
}

void TkxBaseUpdate::PrepareDelete() {
  InUpdate([this] {
    const std::int32_t record = TextLink()->CurrentIndexValue();
    // The number is kept because the record can no longer be read after deletion; RecordDeleted
    // uses it.
    deleting_ = record;
    // The words of the last prepare edit serve only when they are this
    // record's.
    if (mode_ == TkxUpdateMode::EditCollected && collectedFor_ == record) return;
    mode_ = TkxUpdateMode::DeleteCollected;
    Collect();
  });
}

void TkxBaseUpdate::RecordPosted() {
  InUpdate([this] {
    const std::int32_t record = TextLink()->CurrentIndexValue();
    SetCurrentRecord(record);
    if (mode_ != TkxUpdateMode::EditCollected) {
      auto* text = dynamic_cast<TkxTextDataSetLink*>(TextLink());
      if (text == nullptr) RaiseKestrix(kxeInvalidTextDataSet);
      const std::int32_t formerHighest = text->HighestIndex();
      text->CheckNewIndex(record);
      if (record > formerHighest) {
        // The bit set grows to hold the new record.
        TkxBits& bits = EngineBits();
        // With lowest 1 and highest 1200 the span is 1200; with a segment size of 1000 the bit set
        // is sized 1000.
        const std::int64_t span = static_cast<std::int64_t>(text->HighestIndex()) - text->LowestIndex() + 1;
        bits.SetSize(std::min<std::int64_t>(span, SegmentSize()));
        SetScratchSize(bits.StoredRecordSize());
        if (auto* cache = dynamic_cast<TkxCustomCache*>(Cache())) cache->SetPlainSize(bits.PlainSize());
        SetCurrentRecord(record);
      }
    }
    // In edit-posted mode IndexWord turns old words still in the record back to present and sets
    // bits for new ones; words still marked old are cleared next.
    if (mode_ == TkxUpdateMode::EditCollected) mode_ = TkxUpdateMode::EditPosted;
    Collect();
    if (mode_ == TkxUpdateMode::EditPosted) ClearOldWords();
  });
}

void TkxBaseUpdate::RecordDeleted() {
  InUpdate([this] {
    // Without a preceding PrepareDelete there is no record number, so nothing is done.
    if (!deleting_) return;
    const std::int32_t record = *deleting_;
    deleting_.reset();
    collectedFor_.reset();
    SetCurrentRecord(record);
    // Every word collected for the deleted record is still marked old, so each loses this record's
    // bit.
    ClearOldWords();
    mode_ = TkxUpdateMode::DeleteCollected;
    if (auto* text = dynamic_cast<TkxTextDataSetLink*>(TextLink())) text->CheckDeletedIndex(record);
  });
}

void TkxBaseUpdate::ChangeCancelled() {
  // Stop words, which have no mark, survive; only the collected marks go.
  std::erase_if(words_, [](const auto& entry) { return entry.second != TMark::None; });
  mode_ = TkxUpdateMode::EditCollected;
  collectedFor_.reset();
  deleting_.reset();
}

void TkxBaseUpdate::FlushCache() {
  auto* cache = dynamic_cast<TkxCustomCache*>(Cache());
  if (cache == nullptr) return;
  InUpdate([this, cache] {
    cache->ForEachEntry(
        [this](const std::string& word, std::uint8_t* record) {
          WriteBackEntry(word, record);
          return false;
        },
        false, false);
  });
}

// --- Collecting words --------------------------------------------------------------------------

void TkxBaseUpdate::SetCurrentRecord(std::int32_t indexValue) {
  // Cache entries belong to one segment: they go before another is used.
  if (Segmented() && Cache() != nullptr && State().Contains(esUpdate)) {
    // With MinIndex 1 and SegmentSize 1000, record 2500 gives p 2499 and segment 2; a record below
    // MinIndex counts as segment 0.
    const std::int64_t p = static_cast<std::int64_t>(indexValue) - MinIndex();
    const std::int32_t segment = p >= 0 ? static_cast<std::int32_t>(p / SegmentSize()) : 0;
    if (segment != CurrentSegment()) WriteBackAndDrop();
  }
  TkxReadEngine::SetCurrentRecord(indexValue);
}

void TkxBaseUpdate::Collect() {
  // In edit-posted mode the old marks from the prepare edit are needed to tell kept words from
  // gone ones; every other mode starts from the stop words alone.
  if (mode_ != TkxUpdateMode::EditPosted)
    std::erase_if(words_, [](const auto& entry) { return entry.second != TMark::None; });
  // ProcessRecord makes the record current first.
  TextLink()->ProcessRecord(*this);
  collectedFor_ = CurrentRecord();
}

void TkxBaseUpdate::IndexWord(const std::string& word) {
  auto it = words_.find(word);
  switch (mode_) {
    // Collecting only marks words; an entry already present, such as a stop word or a repeat
    // within the record, is left as it is.
    case TkxUpdateMode::EditCollected:
    case TkxUpdateMode::DeleteCollected:
      if (it == words_.end()) words_.emplace(word, TMark::Old);
      break;
    case TkxUpdateMode::EditPosted:
      if (it == words_.end()) {
        words_.emplace(word, TMark::Present);
        ChangeWordBit(word, true);
      } else if (it->second == TMark::Old) {
        it->second = TMark::Present;
      }
      break;
    case TkxUpdateMode::InsertPending:
      if (it == words_.end()) {
        words_.emplace(word, TMark::Present);
        ChangeWordBit(word, true);
      }
      break;
  }
}

void TkxBaseUpdate::ClearOldWords() {
  // Old words are gathered first because erasing from words_ while iterating it would invalidate
  // the loop; sorting makes the rows change in word order.
  std::vector<std::string> old;
  for (const auto& [word, mark] : words_)
    if (mark == TMark::Old) old.push_back(word);
  std::sort(old.begin(), old.end());
  for (const std::string& word : old) {
    words_.erase(word);
    ChangeWordBit(word, false);
  }
}

// --- One word's bit -------------------------------------------------------------------------------

void TkxBaseUpdate::ChangeWordBit(const std::string& word, bool value) {
  TkxBits& bits = EngineBits();
  TkxWordsLink& link = *WordsLink();
  auto* cache = dynamic_cast<TkxCustomCache*>(Cache());
  std::vector<std::uint8_t> own, scratch;
  std::uint8_t* record = nullptr;
  const std::uint8_t* old = nullptr;
  std::size_t oldAvailable = 0;
  std::uint8_t* oldCacheRecord = nullptr;
  bool cached = false;
  if (cache != nullptr) {
    cache->Trim(*this);
    // Whether the entry existed is taken before Get, because a word not yet cached still needs its
    // stored bitmap from the words table.
    cached = cache->Dictionary().Find(word) != nullptr;
    const TkxCacheGet got = cache->Get(word, true, INT32_MAX);
    if (got.record == nullptr) return;  // a stop word
    record = got.record;
    // A previous buffer for the entry serves as the old bitmap and is freed after the change on
    // both the success and the failure path.
    if (got.old != nullptr) {
      oldCacheRecord = got.old;
      old = got.old;
      oldAvailable = static_cast<std::size_t>(RecordLength(got.old));
    }
  } else {
    // Without a cache, a fresh plain bitmap is built here and merged with the stored one.
    own.resize(static_cast<std::size_t>(bits.PlainSize()));
    record = own.data();
    bits.InitPlain(record);
  }
  if (!cached) {
    if (link.Locate(word, CurrentSegment())) {
      scratch.resize(static_cast<std::size_t>(bits.StoredRecordSize()));
      oldAvailable = static_cast<std::size_t>(link.ReadBitmap(scratch.data(), scratch.size()));
      old = scratch.data();
    } else if (!value) {
      if (cache != nullptr) cache->Remove(word);
      RaiseKestrix(kxeDictionaryInvalidated);
    }
  }
  try {
    bits.ChangeBit(record, old, oldAvailable, CurrentBit(), value);
  } catch (...) {
    if (oldCacheRecord != nullptr) cache->FreeRecord(oldCacheRecord);
    if (cache != nullptr && !cached) cache->Remove(word);
    throw;
  }
  if (oldCacheRecord != nullptr) cache->FreeRecord(oldCacheRecord);
  if (molvex::GetLEInt32(record + kRecordCount) == 0) {
    // No record has the word any more: no row, no cache entry.
    if (cache != nullptr) cache->Remove(word);
    DeleteRow(word);
    return;
  }
  if (cache != nullptr && delayedWrites_) {
    // A negative stamp marks the entry dirty; abs keeps an already negative stamp negative.
    SetRecordStamp(record, -std::abs(RecordStamp(record)));
    return;
  }
  WriteRow(word, record);
}

void TkxBaseUpdate::WriteRow(const std::string& word, const std::uint8_t* plain) {
  TkxWordsLink& link = *WordsLink();
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(StoredRecordCapacity(std::max(0, RecordLength(plain) - kPlainHeaderSize))));
  const std::uint8_t* stored = EngineBits().StoredForm(plain, buffer.data());
  // An existing row for this word and segment is edited; otherwise a new row gets the word, its
  // like key and the segment.
  if (link.Locate(word, CurrentSegment())) {
    link.Edit();
  } else {
    link.Insert();
    link.SetWord(word);
    link.SetLike(LikeKey(word, static_cast<std::size_t>(link.LikeFieldSize())));
    link.SetSegment(CurrentSegment());
  }
  link.WriteBitmap(stored);
  link.Post();
}

void TkxBaseUpdate::DeleteRow(const std::string& word) {
  auto* link = dynamic_cast<TkxWordsDataSetLink*>(WordsLink());
  if (link == nullptr) RaiseKestrix(kxeInvalidWordsDataSet);
  if (link->Locate(word, CurrentSegment())) link->Delete();
}

}  // namespace lumora::fulltext
