#pragma once
// The real-time updater: TkxBaseUpdate, TkxCustomUpdate and TkxUpdate keep
// an index in step with its text table, record by record.
//
// Before a record changes, its words are collected into the record
// dictionary marked old; after the change the record's words are read
// again: a word that is new gets the record's bit set, an old word that is
// gone gets it cleared (its row deleted when no record is left). Stop words
// sit in the dictionary without a mark and are never indexed.
//
// Modes and their transitions (the table's events call the operations):
//
// | mode             | entered by                         | a word of the record   |
// |------------------|------------------------------------|------------------------|
// | edit-collected   | start; prepare edit; a cancel      | new: marked old        |
// | edit-posted      | record posted after edit-collected | old: present; new: set |
// | delete-collected | prepare delete                     | new: marked old        |
// | insert-pending   | prepare insert                     | new: present and set   |
//
// The updater remembers which record the collected words belong to: a
// prepare delete collects the record's own words unless the last prepare
// edit collected them for this very record, and a cancelled edit or insert
// forgets what was collected. So the first delete after start and a delete
// after a cancelled edit of another record clear exactly the deleted
// record's words.
//
// "Dictionary invalidated": a posted record numbered below MinIndex, a
// deleted record whose number is MinIndex, a word to clear without a row.
// The record itself is already posted or deleted; the application then
// rebuilds the index.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "fulltext/kx_engine.h"
#include "platform/data/object.h"

namespace lumora::fulltext {

class TkxBits;

enum class TkxUpdateMode : int { EditCollected, EditPosted, DeleteCollected, InsertPending };

class TkxBaseUpdate : public TkxReadEngine {
 public:
  explicit TkxBaseUpdate(TComponent* AOwner = nullptr);
  ~TkxBaseUpdate() override;

  // Changed bitmaps wait in the cache (dirty) until FlushCache; switching
  // it off flushes first.
  bool DelayedWrites() const { return delayedWrites_; }
  void SetDelayedWrites(bool value);
  TNotifyEvent AfterBatch;

  // The table's events.
  void PrepareInsert();
  void PrepareEdit();
  void PrepareDelete();
  void RecordPosted();
  void RecordDeleted();
  // An edit or insert was cancelled: what was collected is forgotten.
  void ChangeCancelled();

  // Writes every dirty cached bitmap to the words table; the entries stay.
  void FlushCache();
  // Makes the next operation read the stored settings again.
  void Refresh();

  TkxUpdateMode Mode() const { return mode_; }
  // Update besides the base states.
  TEngineStates NotificationStates() const override;
  void SetCurrentRecord(std::int32_t indexValue) override;

 protected:
  void IndexWord(const std::string& word) override;
  bool AcceptsIncompleteIndex() const override { return true; }

 private:
  enum class TMark : std::uint8_t { None, Old, Present };

  void EnterUpdate();
  void LeaveUpdate();
  // Runs an operation inside the update state.
  template <typename F>
  void InUpdate(F&& operation);
  void Collect();
  // Sets or clears the current record's bit in the word's bitmap.
  void ChangeWordBit(const std::string& word, bool value);
  void WriteRow(const std::string& word, const std::uint8_t* plain);
  void DeleteRow(const std::string& word);
  void ClearOldWords();
  TkxBits& EngineBits();

  bool delayedWrites_ = false;
  TkxUpdateMode mode_ = TkxUpdateMode::EditCollected;
  std::unordered_map<std::string, TMark> words_;
  // The record whose words are collected, and the one being deleted.
  std::optional<std::int32_t> collectedFor_;
  std::optional<std::int32_t> deleting_;
  bool stopWordsEntered_ = false;
};

class TkxCustomUpdate : public TkxBaseUpdate {
 public:
  using TkxBaseUpdate::TkxBaseUpdate;
};

class TkxUpdate : public TkxCustomUpdate {
 public:
  using TkxCustomUpdate::TkxCustomUpdate;
};

}  // namespace lumora::fulltext
