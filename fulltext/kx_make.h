#pragma once
// The index builder: TkxCustomMake and TkxMake build a words table from
// scratch for one text table.
//
// Execute, in order:
// | step | what happens                                                        |
// |------|---------------------------------------------------------------------|
// | 1    | the cache, links and FieldNames are checked before anything is      |
// |      | touched; the state becomes {make} (the links recreate and open the  |
// |      | words table exclusively, open the text table in index order)        |
// | 2    | build: every record (from FirstSegment on, up to LastSegment and    |
// |      | CounterLimit) sets its bit in each of its words' cached bitmaps     |
// | 3    | on each change of segment, and at the end, the cache is written:    |
// |      | state build gives way to write, one row per word, cache reset       |
// | 4    | leaving make: the properties row is written last, then the words    |
// |      | link adds its secondary indexes and reopens the table shared        |
//
// A build that was cancelled or ended by an exception still writes the
// properties row, but marks the stream incomplete (TkxProperties::
// Incomplete), so that searches refuse the index with "Index incomplete"
// until a complete build replaces it. A cancelled build keeps "cancel" in
// the state until the next Execute.

#include <cstdint>
#include <functional>
#include <memory>

#include "fulltext/kx_engine.h"

namespace lumora::fulltext {

class TkxCustomCache;

// Called between the records of a build: the desktop program sets it to let
// its windows process pending events. By default it does nothing.
using TkxEventPump = std::function<void()>;
void SetKxEventPump(TkxEventPump pump);
void KxPumpEvents();

class TkxCustomMake : public TkxEngine {
 public:
  explicit TkxCustomMake(TComponent* AOwner = nullptr);
  ~TkxCustomMake() override;

  // Stop after this many records; 0: no limit. Negative values are refused
  // silently.
  std::int32_t CounterLimit() const { return counterLimit_; }
  void SetCounterLimit(std::int32_t value);
  // The segments to build: FirstSegment is accepted when 0 or more and not
  // above LastSegment, LastSegment when not below FirstSegment.
  std::int32_t FirstSegment() const { return firstSegment_; }
  void SetFirstSegment(std::int32_t value);
  std::int32_t LastSegment() const { return lastSegment_; }
  void SetLastSegment(std::int32_t value);

  // Builds the index.
  void Execute();
  // Records processed by the last (or running) build.
  std::int64_t ProcessedRecords() const { return processed_; }

  // Make, update and search, and build and write.
  TEngineStates NotificationStates() const override;
  void SetCurrentRecord(std::int32_t indexValue) override;

 protected:
  void EnterState(TEngineState state) override;
  void ExitState(TEngineState state) override;
  void IndexWord(const std::string& word) override;
  bool CanSetAnsi() const override { return true; }

 private:
  void CheckCollaborators();
  TkxCustomCache& BuildCache();
  void BuildRecords();
  void Flush(bool final);
  void WriteProperties();
  void DropCacheEntries();

  std::int32_t counterLimit_ = 0;
  std::int32_t firstSegment_ = 0;
  std::int32_t lastSegment_ = 32767;
  std::int64_t processed_ = 0;
  std::int32_t newestAllowed_ = 0;
  bool failed_ = false;
  // The cache of a build without one ("CacheRequired" false).
  std::unique_ptr<TkxCustomCache> ownCache_;
};

class TkxMake : public TkxCustomMake {
 public:
  using TkxCustomMake::TkxCustomMake;
};

}  // namespace lumora::fulltext
