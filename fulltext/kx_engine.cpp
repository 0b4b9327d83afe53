/*
 * Turns field values and strings into words and hands each accepted word to IndexWord. It also
 * keeps the engine's state set, passing each entered or exited state on to the words link, text
 * link, bits and cache. Words go from ProcessField or ProcessStrings through ParseText and AddWord
 * to IndexWord, and SetCurrentRecord fixes the segment and bit that derived engines index under.
 * The collaborator pointers are held through free notification, and losing any one of them first
 * writes the cached bitmaps back. TkxReadEngine adds loading a word's bitmap and applying the
 * stored properties.
 */
#include "fulltext/kx_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/kx_error.h"
#include "fulltext/text_utils.h"
#include "fulltext/word_text.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

// State changes (SetState), in this order:
//
// | step | what happens                                                          |
// |------|-----------------------------------------------------------------------|
// | 1    | nothing when the new set equals the old one                           |
// | 2    | for each bit 0..10 entering the set and in the engine's own           |
// |      | notification set: EnterState, which tells the words link, text link,  |
// |      | bits and cache (each only when the bit is in its own set), in that    |
// |      | order, then sizes the scratch buffer to the bits' stored record       |
// | 3    | for each bit 0..10 leaving the set: ExitState, which tells the cache, |
// |      | bits, words link and text link (same rule), in that order             |
// | 4    | OnStateChange with the new set, while State() still gives the old one |
// | 5    | the new set is stored, also when any step above raised                |

namespace {

// Stores the new state however the notifications end.
struct TStoreState {
  TEngineStates& target;
  TEngineStates value;
  // The assignment goes through the reference, so the member changes only when this object leaves
  // scope, after every notification has run or thrown.
  ~TStoreState() { target = value; }
};

}  // namespace

TkxEngine::TkxEngine(TComponent* AOwner) : TkxBase(AOwner) {}

TkxEngine::~TkxEngine() {
  // The collaborators outlive nothing of ours: stop hearing of them.
  if (cache_) cache_->RemoveFreeNotification(this);
  if (textLink_) textLink_->RemoveFreeNotification(this);
  if (wordsLink_) wordsLink_->RemoveFreeNotification(this);
}

// A value of 0 or less keeps the previous length, so SetMinWordLen(0) on a fresh engine leaves 1.
void TkxEngine::SetMinWordLen(int value) {
  if (value >= 1) minWordLen_ = value;
}

// The count is checked before anything changes, so a refused list leaves both the list and the
// lookup set as they were. The set holds the normalised form, which is the form AddWord produces.
// Duplicates collapse in the set but stay in omitList_.
void TkxEngine::SetOmitList(const TStrings& words) {
  if (words.Count() > kMaxOmitWords) RaiseKestrix(kxeTooManyOmitWords);
  omitList_.Assign(words);
  omitWords_.clear();
  for (int i = 0; i < words.Count(); ++i) omitWords_.insert(NormalizedText(words[i]));
}

// std::less<> allows lookup by string_view without building a std::string.
bool TkxEngine::IsOmitWord(std::string_view word) const { return omitWords_.find(word) != omitWords_.end(); }

// Values outside 1..kMaxSegmentSize are not clamped: SetSegmentSize(0) and SetSegmentSize(-5) both
// give kNotSegmented, so Segmented() turns false.
void TkxEngine::SetSegmentSize(std::int64_t value) {
  if (value <= 0 || value > kMaxSegmentSize)
    segmentSize_ = kNotSegmented;
  else
    segmentSize_ = static_cast<std::int32_t>(RoundUp16(value));
}

// The base's CanSetAnsi refuses. Reading engines set the stored value through SetAnsiValue
// instead, which skips this check.
void TkxEngine::SetAnsi(bool value) {
  if (!CanSetAnsi()) RaiseKestrix(kxeReadOnlyProperty);
  ansi_ = value;
}

// Moves the free notification from the old cache to the new one, so only the assigned cache calls
// back into Notification. Assigning the same pointer does nothing, and nullptr only detaches.
void TkxEngine::SetCache(TkxBaseCache* cache) {
  if (cache == cache_) return;
  if (cache_) cache_->RemoveFreeNotification(this);
  cache_ = cache;
  if (cache_) cache_->FreeNotification(this);
}

// Same pattern as SetCache, for the text link.
void TkxEngine::SetTextLink(TkxTextLink* link) {
  if (link == textLink_) return;
  if (textLink_) textLink_->RemoveFreeNotification(this);
  textLink_ = link;
  if (textLink_) textLink_->FreeNotification(this);
}

// Same pattern as SetCache, for the words link.
void TkxEngine::SetWordsLink(TkxWordsLink* link) {
  if (link == wordsLink_) return;
  if (wordsLink_) wordsLink_->RemoveFreeNotification(this);
  wordsLink_ = link;
  if (wordsLink_) wordsLink_->FreeNotification(this);
}

void TkxEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TkxBase::Notification(AComponent, Operation);
  // Only removals matter, and the base's handling runs first.
  if (Operation == TOperation::opRemove) DropCollaborator(AComponent);
}

void TkxEngine::DropCollaborator(TComponent* component) {
  if (component != cache_ && component != textLink_ && component != wordsLink_) return;
  // This runs inside the collaborator's destruction, where nothing may
  // escape: a failed write-back leaves the index to be rebuilt, which the
  // application does on its next damaged-index error.
  try {
    // Runs while all three pointers are still set, because WriteBackAndDrop needs the cache, words
    // link and bits together. The vanishing pointer is cleared only afterwards.
    WriteBackAndDrop();
  } catch (...) {
  }
  if (component == cache_) cache_ = nullptr;
  if (component == textLink_) textLink_ = nullptr;
  if (component == wordsLink_) wordsLink_ = nullptr;
}

// Goes through SetState, so adding esCancel notifies and calls OnStateChange like any other state
// change.
void TkxEngine::Cancel() {
  TEngineStates next = state_;
  next.Include(esCancel);
  SetState(next);
}

// The order is bits, cache, text link, words link, and unassigned ones are skipped.
void TkxEngine::Reset() {
  if (bits_) bits_->Reset();
  if (cache_) cache_->Reset();
  if (textLink_) textLink_->Reset();
  if (wordsLink_) wordsLink_->Reset();
}

void TkxEngine::SetState(TEngineStates newState) {
  if (newState == state_) return;
  TStoreState store{state_, newState};
  const TEngineStates old = state_;
  // Entries are filtered by the engine's own set, exits are not. Every bit that leaves is passed
  // on, and each collaborator's own set decides whether it hears of it.
  const TEngineStates own = NotificationStates();
  for (int s = 0; s <= kLastEngineState; ++s)
    if (newState.Contains(s) && !old.Contains(s) && own.Contains(s)) EnterState(static_cast<TEngineState>(s));
  for (int s = 0; s <= kLastEngineState; ++s)
    if (old.Contains(s) && !newState.Contains(s)) ExitState(static_cast<TEngineState>(s));
  // Runs before the store, so a handler can compare NewState with State() to see which bits
  // changed.
  if (OnStateChange) OnStateChange(this, newState);
}

void TkxEngine::EnterState(TEngineState state) {
  // Entry goes from the links to the cache and exit goes the other way, so the cache hears last on
  // entry and first on exit.
  TkxBase* order[] = {wordsLink_, textLink_, bits_.get(), cache_};
  for (TkxBase* c : order)
    if (c && c->NotificationStates().Contains(state)) c->StateEntered(*this, state);
  // Record numbers count from the table's lowest index value.
  if (textLink_ && (state == esMake || state == esUpdate || state == esSearch)) minIndex_ = textLink_->LowestIndex();
  // Runs for every entered state, so the scratch buffer follows whatever record size the bits
  // report at that moment.
  if (bits_) SetScratchSize(bits_->StoredRecordSize());
}

void TkxEngine::ExitState(TEngineState state) {
  TkxBase* order[] = {cache_, bits_.get(), wordsLink_, textLink_};
  for (TkxBase* c : order)
    if (c && c->NotificationStates().Contains(state)) c->StateExited(*this, state);
}

void TkxEngine::SetCurrentRecord(std::int32_t indexValue) {
  currentRecord_ = indexValue;
  // The difference is taken in 64 bits, so it cannot overflow. Example: minIndex_ 100,
  // segmentSize_ 1000 and indexValue 2350 give p 2250, segment 2 and bit 250.
  const std::int64_t p = static_cast<std::int64_t>(indexValue) - minIndex_;
  if (Segmented() && p >= 0) {
    currentSegment_ = static_cast<std::int32_t>(p / segmentSize_);
    currentBit_ = static_cast<std::int32_t>(p - static_cast<std::int64_t>(currentSegment_) * segmentSize_);
  } else {
    // Unsegmented, or for an index value below minIndex_, the segment is 0 and the bit is p
    // itself, which is negative in the second case.
    currentSegment_ = 0;
    currentBit_ = static_cast<std::int32_t>(p);
  }
}

void TkxEngine::IndexWord(const std::string&) {}

void TkxEngine::ParseText(std::string_view input, bool wildcards) {
  // A copy is normalised, so the caller's text is untouched. The copy must stay alive and
  // unchanged while OnParseWord holds pointers into it.
  std::string text(input);
  NormalizeText(text);
  // wildcards reaches only OnParseWord; the default split by delims_ ignores it.
  if (!OnParseWord) {
    std::string word;
    // Cancelled is tested before each word, so a cancel stops the split at the next word.
    for (std::size_t pos = 0; !Cancelled() && NextWord(text, pos, delims_, word);) AddWord(word, false);
    return;
  }
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  int remaining = static_cast<int>(text.size());
  while (remaining > 0 && !Cancelled()) {
    const char* before = p;
    std::string word = OnParseWord(this, p, remaining, wildcards);
    // A parser that does not move on, or moves outside the text, would
    // loop for ever or read past it: stop there.
    if (p <= before || p > end || remaining != end - p) break;
    // An empty word is skipped but still counts as progress, since p has moved.
    if (!word.empty()) AddWord(std::move(word), false);
  }
}

void TkxEngine::AddWord(std::string word, bool normalise) {
  // Without a words link there is no field size to cut to, so nothing is added.
  if (Cancelled() || wordsLink_ == nullptr) return;
  if (normalise) NormalizeText(word);
  const auto fieldSize = static_cast<std::size_t>(wordsLink_->WordFieldSize());
  // The word is cut before the length test, so the minimum applies to the stored form, counted in
  // UTF-8 code points rather than bytes. With MinWordLen 3, "AB" is not indexed.
  word = CutWord(word, fieldSize);
  if (Utf8CodePointCount(word) >= static_cast<std::size_t>(minWordLen_) &&
      (!OnAcceptWord || OnAcceptWord(this, word)))
    IndexWord(word);
  // The pair is formed even when the word itself failed the length test or OnAcceptWord, and it is
  // not tested by either. previousWord_ then takes that word.
  if (pairWords_) {
    if (!previousWord_.empty()) {
      std::string pair = "." + previousWord_ + word + ".";
      if (pair.size() > fieldSize) {
        // Example: a field size of 20 gives half 9, so each part is cut to 9 and the two dots
        // bring the pair to 20. A field size of 1 gives half 0.
        const std::size_t half = fieldSize / 2 >= 1 ? fieldSize / 2 - 1 : 0;
        pair = "." + CutWord(previousWord_, half) + CutWord(word, half) + ".";
      }
      IndexWord(pair);
    }
    previousWord_ = word;
  }
}

void TkxEngine::ProcessField(TField* field) {
  // A null pointer or a null value adds nothing.
  if (field == nullptr || field->IsNull()) return;
  switch (field->DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
      // Text, BLOB and memo content is cut into words by ParseText.
      ParseText(field->AsString());
      break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // Numbers, Booleans, dates and times become one normalised word from their text, without
      // being split at delimiters.
      AddWord(field->AsString(), true);
      break;
    default:
      break;
  }
}

void TkxEngine::ProcessStrings(const TStrings& lines, bool parse) {
  // Cancelled is tested between lines. Empty lines are skipped only without parse.
  for (int i = 0; i < lines.Count() && !Cancelled(); ++i) {
    const std::string line = lines[i];
    if (parse)
      ParseText(line);
    else if (!line.empty())
      AddWord(line, true);
  }
}

TkxProperties TkxEngine::CollectProperties() const {
  TkxProperties p;
  if (textLink_) {
    for (int i = 0; i < textLink_->FieldNames().Count(); ++i) p.FieldNames.push_back(textLink_->FieldNames()[i]);
    p.IndexFieldName = textLink_->IndexFieldName();
  }
  p.MinWordLen = minWordLen_;
  // Omit words are stored normalised.
  for (int i = 0; i < omitList_.Count(); ++i) p.OmitList.push_back(NormalizedText(omitList_[i]));
  // An unsegmented index is stored as 0, which SetSegmentSize turns back into kNotSegmented when
  // the properties are applied.
  p.SegmentSize = Segmented() ? segmentSize_ : 0;
  p.WordDelims = WordDelims();
  p.Ansi = ansi_;
  p.PairWords = false;
  return p;
}

void TkxEngine::WriteBackAndDrop() {
  if (!cache_ || !wordsLink_ || !bits_) return;
  TkxBaseCache* cache = cache_;
  // Each entry goes through WriteBackEntry, and its record is then freed whatever that call did.
  // The handler returns true for every entry.
  cache->ForEachEntry(
      [this, cache](const std::string& word, std::uint8_t* record) {
        WriteBackEntry(word, record);
        if (record) cache->FreeRecord(record);
        return true;
      },
      true, false);
}

bool TkxEngine::WriteBackEntry(const std::string& word, std::uint8_t* record) {
  if (record == nullptr) return false;
  // The first four bytes are read as a little-endian signed stamp. A stamp of 0 or more is left
  // alone; only a negative one causes a write.
  const auto stamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(record[0]) | (record[1] << 8) |
                                               (record[2] << 16) | (static_cast<std::uint32_t>(record[3]) << 24));
  if (stamp >= 0) return false;
  // Sized by the record itself: a plain record may come from a larger set
  // than the bits hold now.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      StoredRecordCapacity(std::max(0, RecordLength(record) - kPlainHeaderSize))));
  const std::uint8_t* stored = bits_->StoredForm(record, buffer.data());
  // Rows are keyed by word and segment, so each segment of a word has its own row. A new row also
  // gets the like key, cut to the like field's size.
  if (wordsLink_->Locate(word, currentSegment_)) {
    wordsLink_->Edit();
  } else {
    wordsLink_->Insert();
    wordsLink_->SetWord(word);
    wordsLink_->SetLike(LikeKey(word, static_cast<std::size_t>(wordsLink_->LikeFieldSize())));
    wordsLink_->SetSegment(currentSegment_);
  }
  wordsLink_->WriteBitmap(stored);
  wordsLink_->Post();
  // Negation makes the stamp positive, for example -7 becomes 7. The result is written back
  // little-endian into the same four bytes, so a later pass skips the record.
  const auto clean = static_cast<std::uint32_t>(-static_cast<std::int64_t>(stamp));
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(clean >> (8 * i));
  return false;
}

// Unlike WriteBackEntry, this never looks for an existing row: every record becomes a new row in
// the current segment.
bool TkxEngine::BuildWriteEntry(const std::string& word, std::uint8_t* record) {
  if (record == nullptr || !wordsLink_ || !bits_) return false;
  // A cancel during the write stage writes nothing, and the record is left where it is.
  if (Cancelled() && state_.Contains(esWrite)) return false;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      StoredRecordCapacity(std::max(0, RecordLength(record) - kPlainHeaderSize))));
  const std::uint8_t* stored = bits_->StoredForm(record, buffer.data());
  wordsLink_->Insert();
  wordsLink_->SetWord(word);
  wordsLink_->SetLike(LikeKey(word, static_cast<std::size_t>(wordsLink_->LikeFieldSize())));
  wordsLink_->SetSegment(currentSegment_);
  wordsLink_->WriteBitmap(stored);
  wordsLink_->Post();
  // Freed only during a build (esMake); otherwise the cache keeps the record.
  if (state_.Contains(esMake) && cache_) cache_->FreeRecord(record);
  return false;
}

TkxReadEngine::TkxReadEngine(TComponent* AOwner) : TkxEngine(AOwner) {}

void TkxReadEngine::LoadWordBits() {
  auto* bits = dynamic_cast<TkxBits*>(Bits());
  TkxWordsLink* link = WordsLink();
  if (bits == nullptr || link == nullptr) RaiseKestrix(kxeInvalidParameter);
  TgnBits& set = bits->Set();
  // Unsegmented: one ReadBitmap fills a buffer sized for the whole set and decodes straight into
  // it.
  if (!Segmented()) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(StoredRecordCapacity(set.ByteCount())));
    const std::int32_t n = link->ReadBitmap(buffer.data(), buffer.size());
    DecodeBits(buffer.data(), static_cast<std::size_t>(n), set);
    return;
  }
  set.Clear();
  TgnBits segment(SegmentSize() - 1);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(StoredRecordCapacity(segment.ByteCount())));
  const std::string word = link->CurrentWord();
  std::int64_t count = 0;
  // Consecutive rows of the same word are each decoded into a segment-sized set, copied to their
  // segment's byte position, and their counts summed.
  for (; !link->Eof() && link->CurrentWord() == word; link->Next()) {
    const std::int32_t n = link->ReadBitmap(buffer.data(), buffer.size());
    DecodeBits(buffer.data(), static_cast<std::size_t>(n), segment);
    // Segment sizes are multiples of 16, so a segment starts on a byte.
    const std::int64_t at = static_cast<std::int64_t>(link->CurrentSegment()) * (SegmentSize() / 8);
    // Example: a segment size of 1024 gives 128 bytes per segment, so segment 3 lands at byte 384.
    // A segment beyond the set's end is cut to the bytes left.
    const std::int64_t take = std::min<std::int64_t>(segment.ByteCount(), set.ByteCount() - at);
    // Refuses a negative position or size, or a cut segment that has a bit set beyond the part
    // that fits.
    if (at < 0 || take < 0 || (take < segment.ByteCount() && segment.LastSet() >= take * 8))
      RaiseKestrix(kxeDecompressBufferTooSmall);
    std::memcpy(set.Data() + at, segment.Data(), static_cast<std::size_t>(take));
    count += segment.Count();
  }
  // The summed count is clamped to the int32 maximum rather than wrapping.
  set.SetCountValue(static_cast<std::int32_t>(std::min<std::int64_t>(count, 2147483647)));
}

void TkxReadEngine::ReadProperties() {
  // Properties are read once per words link. The flag is set only after a successful apply, so a
  // refused stream is read again on the next call.
  if (!WordsLink() || !TextLink() || WordsLink()->PropertiesRead()) return;
  const std::string stream = WordsLink()->ReadPropertiesStream();
  if (stream.empty()) RaiseKestrix(kxePropertiesNotFound);
  const TkxProperties props = ReadPropertiesStream(stream);
  // Set before the check, so IndexIncomplete() reports the state even when the refusal raises.
  indexIncomplete_ = props.Incomplete;
  if (props.Incomplete && !AcceptsIncompleteIndex()) RaiseKestrix(kxeIndexIncomplete);
  ApplyProperties(props);
  WordsLink()->SetPropertiesRead(true);
}

void TkxReadEngine::ApplyProperties(const TkxProperties& p) {
  // Values go through the public setters, so their rules apply: MinWordLen below 1 is ignored,
  // more than 500 omit words raise, and SegmentSize 0 becomes kNotSegmented. Ansi and pair words
  // use the protected setters, which skip the builder-only check.
  SetIndexVersion(p.Version);
  if (TkxTextLink* link = TextLink()) {
    link->FieldNames().Clear();
    for (const std::string& name : p.FieldNames) link->FieldNames().Add(name);
    link->SetIndexFieldName(p.IndexFieldName);
  }
  SetMinWordLen(p.MinWordLen);
  TStringList omit;
  for (const std::string& w : p.OmitList) omit.Add(w);
  SetOmitList(omit);
  SetSegmentSize(p.SegmentSize);
  SetWordDelims(p.WordDelims);
  SetAnsiValue(p.Ansi);
  SetPairWords(p.PairWords);
}

}  // namespace lumora::fulltext
