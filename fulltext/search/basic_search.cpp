/*
 * Runs a word search and holds its result bits. Execute checks the links, enters the search state,
 * builds the search delimiters, sizes result_ to the text table's index range and resets it by
 * mode. RunSearch then sends each parsed word through ProcessSearchWord to ExactSearch, which
 * takes the word's bitmap from the cache or the words table and ANDs or ORs it into result_.
 * logic_, searched_, notFound_ and the counters are per-search state shared with subclasses that
 * override SearchWord, RunSearch or AfterWords. FinishSearch trims the cache and stores the
 * elapsed time; TkxModeSearch keeps the previous result and combines it there.
 */
#include "fulltext/search/basic_search.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/word_text.h"
#include "fulltext/words_table.h"
#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

namespace {

// The default clock of Now; a steady clock, so changes to the wall clock do not move the time
// limit.
std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies a plain record's bits into the set (the rest clear).
void CopyPlainBits(const std::uint8_t* record, TgnBits& bits) {
  bits.Clear();
  // Copies the lesser of the record's payload and the set's size, e.g. 10 payload bytes into an
  // 8-byte set copies 8; a record no longer than its header copies nothing and the set stays
  // clear.
  const std::int32_t bytes = std::min(std::max(0, RecordLength(record) - kPlainHeaderSize), bits.ByteCount());
  if (bytes > 0) std::memcpy(bits.Data(), record + kPlainBits, static_cast<std::size_t>(bytes));
  // Bits past Max in the last byte would count: SetMax trims them.
  bits.SetMax(bits.Max());
  // The raw copy bypasses the set's count, so the count is rebuilt from the bytes.
  bits.Recount();
}

void WritePlainBits(const TgnBits& bits, std::uint8_t* record) {
  const std::int32_t bytes = std::min(std::max(0, RecordLength(record) - kPlainHeaderSize), bits.ByteCount());
  if (bytes > 0) std::memcpy(record + kPlainBits, bits.Data(), static_cast<std::size_t>(bytes));
  // The record carries its hit count in its count field, little-endian, beside the bits.
  molvex::PutLE32(record + kRecordCount, static_cast<std::uint32_t>(bits.Count()));
}

}  // namespace

// result_ starts with Max 7 (8 bits); EngineBits relies on the TkxBits installed here.
TkxBasicSearch::TkxBasicSearch(TComponent* AOwner) : TkxReadEngine(AOwner), result_(7) {
  SetBits(std::make_unique<TkxBits>());
}

TkxBasicSearch::~TkxBasicSearch() = default;

void TkxBasicSearch::SetSearchOptions(TSearchOptions options) {
  const TSearchOptions old = options_;
  options_ = options;
  // The override gets the old options so it can compare them with the new ones.
  OptionsChanged(old);
}

void TkxBasicSearch::SetAnyChar(char c) {
  // Refusing either current character keeps AnyChar and OneChar distinct; setting the same value
  // again changes nothing.
  if (c == anyChar_ || c == oneChar_) return;
  anyChar_ = c;
}

void TkxBasicSearch::SetOneChar(char c) {
  if (c == anyChar_ || c == oneChar_) return;
  oneChar_ = c;
}

void TkxBasicSearch::SetNearWord(int value) {
  if (value > 0) nearWord_ = value;
}

void TkxBasicSearch::SetTimeLimit(std::int64_t ms) {
  if (ms >= 0) timeLimit_ = ms;
}

void TkxBasicSearch::SetClock(TkxClock clock) { clock_ = std::move(clock); }

std::int64_t TkxBasicSearch::Now() const { return clock_ ? clock_() : SteadyMilliseconds(); }

TEngineStates TkxBasicSearch::NotificationStates() const {
  return TkxReadEngine::NotificationStates() | TEngineStates{esVerify, esRank, esMatch};
}

void TkxBasicSearch::Reset() {
  TkxReadEngine::Reset();
  // Shrinking to -1 drops every bit before the set goes back to its constructed size of 8 bits.
  result_.SetMax(-1);
  result_.SetMax(7);
  searched_.clear();
  notFound_.clear();
  wordCounter_ = wordsSearched_ = wordsIgnored_ = hitWords_ = 0;
  elapsed_ = rowsScanned_ = 0;
}

TkxBits& TkxBasicSearch::EngineBits() { return static_cast<TkxBits&>(*Bits()); }

TkxWordsDataSetLink& TkxBasicSearch::DataSetWordsLink() {
  auto* link = dynamic_cast<TkxWordsDataSetLink*>(WordsLink());
  if (link == nullptr) RaiseKestrix(kxeInvalidWordsDataSet);
  return *link;
}

TkxTextDataSetLink& TkxBasicSearch::DataSetTextLink() {
  auto* link = dynamic_cast<TkxTextDataSetLink*>(TextLink());
  if (link == nullptr) RaiseKestrix(kxeInvalidTextDataSet);
  return *link;
}

int TkxBasicSearch::WordSize() const {
  auto* link = dynamic_cast<TkxWordsDataSetLink*>(WordsLink());
  // The size the words dataset actually reports wins; otherwise the link's declared field size, or
  // the default when there is no link.
  if (link != nullptr && link->ActualWordSize() > 0) return link->ActualWordSize();
  return WordsLink() ? WordsLink()->WordFieldSize() : kDefaultWordFieldSize;
}

int TkxBasicSearch::LikeSize() const {
  auto* link = dynamic_cast<TkxWordsDataSetLink*>(WordsLink());
  if (link != nullptr && link->ActualLikeSize() > 0) return link->ActualLikeSize();
  return WordsLink() ? WordsLink()->LikeFieldSize() : kDefaultLikeFieldSize;
}

// --- Execute ------------------------------------------------------------------------------

void TkxBasicSearch::Execute() {
  if (TextLink() == nullptr) RaiseKestrix(kxeTextLinkNotAssigned);
  if (WordsLink() == nullptr) RaiseKestrix(kxeWordsLinkNotAssigned);
  // Clearing the state first drops a cancel left by the previous search.
  SetState(TEngineStates{});
  SearchStarting();
  // The range is read again: records may have come since the last search.
  if (auto* text = dynamic_cast<TkxTextDataSetLink*>(TextLink())) text->ForgetIndexBounds();
  // Marks that preparation is over: an error before RunSearch skips FinishSearch, while one during
  // RunSearch still finishes.
  bool started = false;
  try {
    SetState(TEngineStates{esSearch});
    start_ = Now();
    hitWords_ = 0;
    rowsScanned_ = 0;
    existing_.reset();
    std::string delims = Delimiters().Text();
    // The wildcard characters are taken out of the delimiters so they stay inside the words they
    // belong to.
    std::erase(delims, anyChar_);
    std::erase(delims, oneChar_);
    searchDelims_.SetWordDelims(EncodeCaret(delims));
    if (auto* words = dynamic_cast<TkxWordsDataSetLink*>(WordsLink())) words->UseIndex(TkxWordsIndex::Word);
    // Computed in 64 bits so High - Low + 1 cannot overflow; e.g. indexes 10 to 19 give 10 and Max
    // 9, while an empty range gives 0 or less and Max -1.
    const std::int64_t span = static_cast<std::int64_t>(TextLink()->HighestIndex()) - TextLink()->LowestIndex() + 1;
    result_.SetMax(static_cast<std::int32_t>(std::clamp<std::int64_t>(span, 0, INT32_MAX) - 1));
    // A working copy: the running search may change its logic without touching the SearchLogic
    // property.
    logic_ = searchLogic_;
    ResetByMode();
    started = true;
    RunSearch();
  } catch (...) {
    if (started) {
      // An error from FinishSearch is swallowed so the original error is the one rethrown.
      try {
        FinishSearch();
      } catch (...) {
      }
    }
    LeaveSearch();
    throw;
  }
  try {
    FinishSearch();
  } catch (...) {
    LeaveSearch();
    throw;
  }
  LeaveSearch();
}

void TkxBasicSearch::LeaveSearch() {
  TEngineStates rest;
  // Only the cancel survives leaving the search, so it can be read until the next Execute.
  if (Cancelled()) rest.Include(esCancel);
  SetState(rest);
}

void TkxBasicSearch::Refresh() {
  if (WordsLink()) WordsLink()->SetPropertiesRead(false);
  if (auto* text = dynamic_cast<TkxTextDataSetLink*>(TextLink())) text->ForgetIndexBounds();
  // Entering esSearch is what makes the words link read the properties; the state is then restored
  // without esSearch, even when entering fails.
  TEngineStates with = State();
  with.Include(esSearch);
  TEngineStates without = State();
  without.Exclude(esSearch);
  try {
    SetState(with);
  } catch (...) {
    SetState(without);
    throw;
  }
  SetState(without);
}

void TkxBasicSearch::ResetByMode() {
  searched_.clear();
  notFound_.clear();
  wordCounter_ = 0;
  // OR and NOT start empty and gather each word's bits (NOT inverts afterwards); the AND-type
  // logics start full and narrow with every word.
  if (logic_ == slOr || logic_ == slNot)
    result_.Clear();
  else
    result_.SetAll();
}

void TkxBasicSearch::FinishSearch() {
  if (auto* cache = dynamic_cast<TkxCustomCache*>(Cache())) cache->Trim(*this);
  elapsed_ = Now() - start_;
}

void TkxBasicSearch::RunSearch() { SearchText(SearchFor()); }

// --- Words ------------------------------------------------------------------------------------

std::vector<std::string> TkxBasicSearch::ParseSearchText(const std::string& input, bool fold) {
  std::string text = fold ? FoldText(input) : NormalizedText(input);
  std::vector<std::string> words;
  if (!OnParseWord) {
    std::string word;
    for (std::size_t pos = 0; NextWord(text, pos, searchDelims_, word);) words.push_back(word);
    return words;
  }
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  int remaining = static_cast<int>(text.size());
  while (remaining > 0) {
    const char* before = p;
    // The handler gets the position and remaining length by reference and must advance both
    // together.
    std::string word = OnParseWord(this, p, remaining, true);
    // A parser that does not move on, or moves outside the text, stops.
    if (p <= before || p > end || remaining != end - p) break;
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

void TkxBasicSearch::SearchText(const std::string& text) {
  // An empty query finds nothing.
  if (text.empty()) {
    result_.Clear();
    return;
  }
  wordsSearched_ = 0;
  wordsIgnored_ = 0;
  for (std::string& word : ParseSearchText(text, false)) {
    if (Cancelled()) break;
    ProcessSearchWord(std::move(word));
  }
  if (logic_ == slNot) InvertResult();
  // Without this, an AND search whose words were all ignored would keep its full start and match
  // everything; NOT with no words inverts its empty result into every existing record.
  if (wordsSearched_ == 0 && logic_ != slNot) result_.Clear();
  AfterWords(text);
}

void TkxBasicSearch::AfterWords(const std::string&) {}

bool TkxBasicSearch::IgnoredWord(const std::string& word) const {
  if (logic_ == slLike) return false;
  // Counted in code points, not bytes; e.g. with MinWordLen 3, "ab" is ignored but "a*" is kept
  // because it holds AnyChar.
  if (Utf8CodePointCount(word) < static_cast<std::size_t>(MinWordLen()) && word.find(anyChar_) == std::string::npos)
    return true;
  return IsOmitWord(word);
}

void TkxBasicSearch::ProcessSearchWord(std::string word) {
  // Counts ignored words too, so a word's Order is its position in the query.
  ++wordCounter_;
  if (OnPreviewWord) OnPreviewWord(this, word);
  word = CutWord(word, static_cast<std::size_t>(WordSize()));
  if (IgnoredWord(word)) {
    ++wordsIgnored_;
    return;
  }
  ++wordsSearched_;
  SearchWord(word);
}

void TkxBasicSearch::SearchWord(const std::string& word) { ExactSearch(word); }

void TkxBasicSearch::ExactSearch(const std::string& word) {
  TgnBits& bits = EngineBits().Set();
  if (!LoadFromCache(word, bits)) {
    // The properties row's key never counts as a word. A missing word empties an AND-type result
    // at once and is listed once in notFound_.
    if (word == PropertiesRowKey(WordSize()) || !WordsLink()->Locate(word, -1)) {
      if (AndLogic(logic_)) result_.Clear();
      if (std::find(notFound_.begin(), notFound_.end(), word) == notFound_.end()) notFound_.push_back(word);
      return;
    }
    // The located row's bitmap is loaded into bits and then cached for later searches.
    LoadWordBits();
    AddToCache(word, bits);
  }
  RecordHit(word, bits.Count());
  Combine(bits);
}

bool TkxBasicSearch::LoadFromCache(const std::string& word, TgnBits& bits) {
  // A segmented index caches one segment per word while updating: only an
  // unsegmented index shares its cached bitmaps with searches.
  auto* cache = dynamic_cast<TkxCustomCache*>(Cache());
  // Returns false, and the caller reads the words table, whenever the cache has no usable record
  // for the word.
  if (cache == nullptr || Segmented()) return false;
  const TgnDictionary::Node* node = cache->Dictionary().Find(word);
  if (node == nullptr || node->record == nullptr) return false;
  const TkxCacheGet got = cache->Get(word, false, INT32_MAX);
  if (got.record == nullptr) return false;
  // Without an old record the cached record is already plain and is copied straight.
  if (got.old == nullptr) {
    CopyPlainBits(got.record, bits);
    return true;
  }
  try {
    // The old record is decoded or copied into bits, written into the new plain record, and then
    // freed.
    if (IsStoredRecord(got.old))
      DecodeBits(got.old, static_cast<std::size_t>(RecordLength(got.old)), bits);
    else
      CopyPlainBits(got.old, bits);
  } catch (...) {
    // On a failed decode the word leaves the cache, so its unfilled plain record is never read.
    cache->FreeRecord(got.old);
    cache->Remove(word);
    throw;
  }
  WritePlainBits(bits, got.record);
  cache->FreeRecord(got.old);
  return true;
}

void TkxBasicSearch::AddToCache(const std::string& word, const TgnBits& bits) {
  auto* cache = dynamic_cast<TkxCustomCache*>(Cache());
  // The plain record is filled from these bits, so both must use the same plain size; a word
  // already cached is not added twice.
  if (cache == nullptr || Segmented() || cache->PlainSize() != EngineBits().PlainSize()) return;
  if (cache->Dictionary().Find(word) != nullptr) return;
  std::uint8_t* record = cache->NewPlainRecord();
  WritePlainBits(bits, record);
  cache->Add(word, record);
}

void TkxBasicSearch::RecordHit(const std::string& word, std::int32_t records) {
  // With pair words, words starting with '.' are not counted as hits.
  if (PairWords() && !word.empty() && word[0] == '.') return;
  ++hitWords_;
  // Truncated to 16 bits.
  const auto order = static_cast<std::uint16_t>(wordCounter_);
  auto it = searched_.find(word);
  if (it != searched_.end()) {
    // A repeated word takes its latest position and keeps its first nonzero record count.
    it->second.Order = order;
    if (it->second.Records == 0) it->second.Records = records;
  } else {
    searched_.emplace(word, TkxHitWord{order, 0, records});
  }
}

void TkxBasicSearch::Combine(const TgnBits& bits) {
  if (AndLogic(logic_))
    result_.AndWith(bits);
  else
    result_.OrWith(bits);
}

void TkxBasicSearch::InvertResult() {
  // Inverting also sets bits of index values that have no record; the AND with existing_ below
  // removes them.
  result_.Invert();
  if (!existing_) {
    existing_.emplace(result_.Max());
    if (auto* text = dynamic_cast<TkxTextDataSetLink*>(TextLink())) {
      text->SavePosition();
      try {
        for (text->First(); !text->Eof(); text->Next()) {
          // Bit = index value - MinIndex(); e.g. MinIndex 10 and records 10 and 12 give bits 0 and
          // 2, so an inverted {0} becomes {2}.
          const std::int64_t bit = static_cast<std::int64_t>(text->CurrentIndexValue()) - MinIndex();
          if (bit >= 0 && bit <= existing_->Max()) existing_->SetBit(static_cast<std::int32_t>(bit), true);
        }
      } catch (...) {
        // On error the position is restored and the half-read set dropped, so the next inversion
        // reads the table again.
        text->RestorePosition();
        existing_.reset();
        throw;
      }
      text->RestorePosition();
    } else {
      // Without a text dataset link every bit in range counts as an existing record.
      existing_->SetAll();
    }
  }
  result_.AndWith(*existing_);
}

void TkxBasicSearch::CheckTime() {
  // 0 means no limit; OnTimeout is called on every check past the limit, not once.
  if (timeLimit_ <= 0 || Now() - start_ <= timeLimit_) return;
  if (OnTimeout)
    OnTimeout(this);
  else
    Cancel();
}

// --- Record words of verification and ranking ---------------------------------------------------

void TkxBasicSearch::AddWord(std::string word, bool normalise) {
  // Words arrive only while verifying or ranking and stop once the search is cancelled.
  if (collecting_ == TCollecting::None || Cancelled()) return;
  if (normalise) NormalizeText(word);
  // Each word is cut to kMaxParsedWordBytes before it is verified or ranked.
  word = CutWord(word, kMaxParsedWordBytes);
  if (collecting_ == TCollecting::Verify)
    VerifyWord(word);
  else
    RankWord(word);
}

void TkxBasicSearch::FieldStarted() {
  ForgetPreviousWord();
  if (collecting_ == TCollecting::Verify) VerifyFieldStarted();
}

// --- Modes -------------------------------------------------------------------------------------

void TkxModeSearch::ResetByMode() {
  saved_.reset();
  switch (SearchMode()) {
    case smSearch: TkxBasicSearch::ResetByMode(); break;
    case smNarrow:
      // Narrowing with an AND-type logic needs no saved copy: the words AND straight into the
      // previous result.
      if (AndLogic(logic_)) break;
      // Other logics keep the previous result; OR and NOT restart empty, and FinishSearch ANDs the
      // copy back, e.g. {1,2} narrowed by an OR finding {2,5} gives {2}.
      saved_ = result_;
      if (logic_ == slOr || logic_ == slNot) result_.Clear();
      break;
    case smWiden:
      // Widening searches from the usual start and ORs the previous result back in at the finish.
      saved_ = result_;
      if (logic_ == slOr || logic_ == slNot)
        result_.Clear();
      else
        result_.SetAll();
      break;
  }
}

void TkxModeSearch::FinishSearch() {
  if (saved_) {
    // The combination runs before the base finish, so the elapsed time includes it.
    if (SearchMode() == smNarrow)
      result_.AndWith(*saved_);
    else if (SearchMode() == smWiden)
      result_.OrWith(*saved_);
    saved_.reset();
  }
  TkxBasicSearch::FinishSearch();
}

}  // namespace lumora::fulltext
