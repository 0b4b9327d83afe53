#pragma once
// TkxEngine: the word extraction settings and the state machine that
// builder, updater and searcher share; TkxReadEngine: an engine that reads
// the index's stored settings before its first use.
//
// Words: a text is normalised (upper-cased), cut into runs between
// delimiters (or by OnParseWord), and each word is added: cut to the words
// table's field size, then indexed when it has at least MinWordLen
// characters and OnAcceptWord (when assigned) accepts it. With pair words
// on, each word also forms ".PREVIOUSWORD." with the word before it in the
// same field.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fulltext/kx_base.h"
#include "fulltext/properties_stream.h"
#include "fulltext/word_delims.h"

namespace lumora::fulltext {

using TAcceptWordEvent = std::function<bool(TkxEngine* Sender, const std::string& Word)>;
// Returns the next word of the text and advances Text and Remaining past
// it; Wildcards is true when a search text is parsed.
using TParseWordEvent =
    std::function<std::string(TkxEngine* Sender, const char*& Text, int& Remaining, bool Wildcards)>;
using TStateChangeEvent = std::function<void(TkxEngine* Sender, TEngineStates NewState)>;

// At most this many omit words.
inline constexpr int kMaxOmitWords = 500;
// SegmentSize of an index that is not segmented.
inline constexpr std::int32_t kNotSegmented = 2147483647;
// The largest SegmentSize that is kept (rounded up to 16).
inline constexpr std::int64_t kMaxSegmentSize = 2147483632;

class TkxEngine : public TkxBase {
 public:
  explicit TkxEngine(TComponent* AOwner = nullptr);
  ~TkxEngine() override;

  // Delimiters in caret notation; empty gives the default ones.
  std::string WordDelims() const { return delims_.WordDelims(); }
  void SetWordDelims(std::string_view caretText) { delims_.SetWordDelims(caretText); }
  const TkxDelimiters& Delimiters() const { return delims_; }

  // Words of fewer characters are not indexed; values below 1 are refused
  // silently.
  int MinWordLen() const { return minWordLen_; }
  void SetMinWordLen(int value);

  // Stop words; more than 500 raise "Too many omit words".
  const TStringList& OmitList() const { return omitList_; }
  void SetOmitList(const TStrings& words);
  // Whether the (normalised) word is one of the omit list's, upper-cased.
  bool IsOmitWord(std::string_view word) const;

  // Records per bitmap segment; kNotSegmented when not segmented. 0, a
  // negative value or one above kMaxSegmentSize give kNotSegmented; others
  // are raised to the next multiple of 16.
  std::int32_t SegmentSize() const { return segmentSize_; }
  void SetSegmentSize(std::int64_t value);
  bool Segmented() const { return segmentSize_ != kNotSegmented; }

  // A stored setting of the index; only a builder may set it ("ReadOnly
  // property" elsewhere). Text is UTF-8 in every table, so it changes
  // nothing when reading.
  bool Ansi() const { return ansi_; }
  void SetAnsi(bool value);

  // Pair words and the index version, as read from the properties stream.
  bool PairWords() const { return pairWords_; }
  std::int32_t IndexVersion() const { return indexVersion_; }

  // The collaborating components, held through free notification: when one
  // is destroyed the cached bitmaps are written back and dropped first.
  TkxBaseCache* Cache() const { return cache_; }
  void SetCache(TkxBaseCache* cache);
  TkxTextLink* TextLink() const { return textLink_; }
  void SetTextLink(TkxTextLink* link);
  TkxWordsLink* WordsLink() const { return wordsLink_; }
  void SetWordsLink(TkxWordsLink* link);
  TkxBaseBits* Bits() const { return bits_.get(); }

  TAcceptWordEvent OnAcceptWord;
  TParseWordEvent OnParseWord;
  TStateChangeEvent OnStateChange;

  TEngineStates State() const { return state_; }
  bool Cancelled() const { return state_.Contains(esCancel); }
  // Adds "cancel" to the state; loops stop at their next record or word.
  void Cancel();
  // Resets the bits, cache, text link and words link.
  void Reset() override;

  // The record being processed (its index value), its segment and its bit
  // within the segment.
  std::int32_t CurrentRecord() const { return currentRecord_; }
  std::int32_t CurrentSegment() const { return currentSegment_; }
  std::int32_t CurrentBit() const { return currentBit_; }
  virtual void SetCurrentRecord(std::int32_t indexValue);
  std::int32_t MinIndex() const { return minIndex_; }

  // Cuts a text into words and adds each.
  void ParseText(std::string_view text, bool wildcards = false);
  // Adds one word (normalised first when asked). A searcher that verifies
  // or ranks records takes the words itself.
  virtual void AddWord(std::string word, bool normalise);
  // Forgets the previous word (the start of a field).
  void ForgetPreviousWord() { previousWord_.clear(); }
  // The start of each field of a record: forgets the previous word; a
  // verifying searcher also starts its phrase afresh.
  virtual void FieldStarted() { ForgetPreviousWord(); }
  // Whether records are processed with the text link's SubFieldNames
  // only: during a search; a searcher always (it verifies and ranks).
  virtual bool LimitsToSubFields() const { return State().Contains(esSearch); }
  // Turns a field into words by its type: strings are cut into words,
  // numbers, Booleans and dates give their text as one word, BLOBs and
  // memos have their whole content cut into words, other types and null
  // values give nothing.
  void ProcessField(TField* field);
  // With parse every line is cut into words; without, every non-empty line
  // is added as one word, normalised.
  void ProcessStrings(const TStrings& lines, bool parse);

  // The settings as a build stores them (the pair-word flag always false).
  TkxProperties CollectProperties() const;

  // Writes every dirty cached bitmap to the words table and drops all
  // cached bitmaps. Nothing happens without a cache, words link or bits.
  void WriteBackAndDrop();
  // The write-back handler: a dirty record is written to its word's row in
  // the current segment (edited when it exists, else inserted with its like
  // key, segment and word) and marked clean. Returns false (the entry stays).
  bool WriteBackEntry(const std::string& word, std::uint8_t* record);
  // The build-write handler: inserts the record as a new row of its word
  // (unless the engine was cancelled while writing) and, during a build,
  // frees it. Returns false (the entry stays).
  bool BuildWriteEntry(const std::string& word, std::uint8_t* record);

 protected:
  // Changes the state set (see the table in kx_engine.cpp).
  void SetState(TEngineStates newState);
  // Passes an entered state on to the words link, text link, bits and
  // cache, then sizes the scratch buffer for the bits' stored record.
  virtual void EnterState(TEngineState state);
  // Passes an exited state on to the cache, bits, words link and text link.
  virtual void ExitState(TEngineState state);
  // Indexes an accepted word: the builder sets its bit, the updater notes
  // it, a searcher counts it. The base does nothing.
  virtual void IndexWord(const std::string& word);
  virtual bool CanSetAnsi() const { return false; }

  void SetBits(std::unique_ptr<TkxBaseBits> bits) { bits_ = std::move(bits); }
  void SetMinIndex(std::int32_t value) { minIndex_ = value; }
  void SetPairWords(bool value) { pairWords_ = value; }
  void SetIndexVersion(std::int32_t value) { indexVersion_ = value; }
  void SetAnsiValue(bool value) { ansi_ = value; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void DropCollaborator(TComponent* component);

  TkxDelimiters delims_;
  int minWordLen_ = 1;
  TStringList omitList_;
  std::set<std::string, std::less<>> omitWords_;  // upper-cased
  std::int32_t segmentSize_ = kNotSegmented;
  bool ansi_ = true;
  bool pairWords_ = false;
  std::int32_t indexVersion_ = kPropertiesVersion;

  TkxBaseCache* cache_ = nullptr;
  TkxTextLink* textLink_ = nullptr;
  TkxWordsLink* wordsLink_ = nullptr;
  std::unique_ptr<TkxBaseBits> bits_;

  TEngineStates state_;
  std::int32_t currentRecord_ = 0;
  std::int32_t currentSegment_ = 0;
  std::int32_t currentBit_ = 0;
  std::int32_t minIndex_ = 0;
  std::string previousWord_;
};

class TkxReadEngine : public TkxEngine {
 public:
  explicit TkxReadEngine(TComponent* AOwner = nullptr);

  // When the words link has not read them yet and both links are assigned:
  // reads the properties stream through the words link and applies it. An
  // index whose build did not finish is refused with "Index incomplete"
  // unless the engine accepts it (the updater does).
  void ReadProperties();
  // Whether the properties last read mark the index incomplete.
  bool IndexIncomplete() const { return indexIncomplete_; }
  // Applies stored settings to the engine and the text link.
  void ApplyProperties(const TkxProperties& props);
  // Loads the bitmap of the words link's current word into the engine's
  // bits: the one row, or for a segmented index every row of the word from
  // the current one on, each placed at its segment's position; the words
  // link is left on the row after them. The bits must be a TkxBits.
  void LoadWordBits();

 protected:
  // Searchers refuse an incomplete index; an updater goes on updating it.
  virtual bool AcceptsIncompleteIndex() const { return false; }

 private:
  bool indexIncomplete_ = false;
};

}  // namespace lumora::fulltext
