#pragma once
// The bases of the full-text components: TkxBase (switches, version,
// scratch buffer, the states it wants to hear of) and the interfaces the
// engines work through: the text link over the indexed table, the words
// link over the words table, the holder of one record bitmap and the word
// cache. Concrete links, the bit set and the cache build on these.
//
// Free notification: an engine holds its cache and links through free
// notification and, when one of them is destroyed, writes the cached
// bitmaps back through them before it lets go. A concrete link or cache
// therefore calls BeginDestroy() first thing in its destructor, while its
// own parts still work.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fulltext/engine_states.h"
#include "platform/data/component.h"
#include "platform/data/strings.h"

namespace lumora {
class TField;
}

namespace lumora::fulltext {

class TkxEngine;
class TkxTextLink;

// The version every full-text component reports.
inline constexpr double kKestrixVersion = 2.11;

// Params switches, with the component that reads them and their default.
inline constexpr std::string_view kParamCreateDataSet = "CreateDataSet";              // words link, entering make; true
inline constexpr std::string_view kParamAddWordIndexAtStart = "AddWordIndexAtStart";  // words link, entering make; false
inline constexpr std::string_view kParamAddWordIndex = "AddWordIndex";                // words link, leaving make; true
inline constexpr std::string_view kParamAddLikeIndex = "AddLikeIndex";                // words link, leaving make; true
inline constexpr std::string_view kParamAddReverseIndex = "AddReverseIndex";          // words link, leaving make; true
inline constexpr std::string_view kParamSaveProperties = "SaveProperties";            // words link; true
inline constexpr std::string_view kParamCacheRequired = "CacheRequired";              // builder, entering make; true

class TkxBase : public TComponent {
 public:
  explicit TkxBase(TComponent* AOwner = nullptr);
  ~TkxBase() override;

  // Switches, one "name=value" line each (the kParam... keys above).
  TStringList& Params() { return params_; }
  const TStringList& Params() const { return params_; }
  // True when the value, upper-cased, is "1", "T" or "TRUE"; an empty or
  // missing value gives defaultValue; anything else is false.
  bool ParamSwitch(std::string_view key, bool defaultValue) const;

  double Version() const { return kKestrixVersion; }
  void SetVersion(double) {}

  // A buffer for one stored bitmap; its size is always a multiple of 16
  // (a request is raised to one; 0 frees it).
  std::uint8_t* Scratch() { return scratch_.get(); }
  int ScratchSize() const { return scratchSize_; }
  void SetScratchSize(int size);

  // The engine states whose entry and exit this component hears of: make,
  // update and search, and more in the descendants.
  virtual TEngineStates NotificationStates() const;
  virtual void StateEntered(TkxEngine& engine, TEngineState state);
  virtual void StateExited(TkxEngine& engine, TEngineState state);

  // Back to the freshly opened condition.
  virtual void Reset();

 private:
  TStringList params_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  int scratchSize_ = 0;
};

using TProcessFieldEvent = std::function<void(TkxTextLink* Sender, TkxEngine* Engine, TField* Field)>;

// Access to the text table: its fields and the number of its current
// record.
class TkxTextLink : public TkxBase {
 public:
  explicit TkxTextLink(TComponent* AOwner = nullptr);

  // The indexed fields, and during a search the subset to look in (all of
  // FieldNames when empty).
  TStringList& FieldNames() { return fieldNames_; }
  const TStringList& FieldNames() const { return fieldNames_; }
  TStringList& SubFieldNames() { return subFieldNames_; }
  const TStringList& SubFieldNames() const { return subFieldNames_; }
  const std::string& IndexFieldName() const { return indexFieldName_; }
  virtual void SetIndexFieldName(const std::string& name);

  TProcessFieldEvent OnProcessField;

  // Verify, rank and match besides the base states.
  TEngineStates NotificationStates() const override;

  // The text table's field of that name, or none.
  virtual TField* FindTextField(const std::string& name) = 0;
  // The integer value of IndexFieldName in the current record.
  virtual int CurrentIndexValue() = 0;
  // The lowest and highest index values of the table (links over tables
  // override these; the base has no records: 0 and -1).
  virtual std::int32_t LowestIndex() { return 0; }
  virtual std::int32_t HighestIndex() { return -1; }

  // Turns the current record into words: the engine's current record
  // becomes its index value, then each field of FieldNames (for a searcher
  // only those of SubFieldNames, when there are any) goes through
  // OnProcessField or the engine's default, after the engine's
  // FieldStarted.
  void ProcessRecord(TkxEngine& engine);

 private:
  TStringList fieldNames_;
  TStringList subFieldNames_;
  std::string indexFieldName_;
};

// Access to the words table. Without a table every row operation raises
// "Words dataset is closed"; the links over tables override them.
class TkxWordsLink : public TkxBase {
 public:
  explicit TkxWordsLink(TComponent* AOwner = nullptr);

  // Write besides the base states.
  TEngineStates NotificationStates() const override;

  int WordFieldSize() const { return wordFieldSize_; }
  int LikeFieldSize() const { return likeFieldSize_; }
  // Builder links only ("ReadOnly property" elsewhere); values outside
  // 5 to 40 (word) or 0 to 40 (like) are refused silently.
  void SetWordFieldSize(int size);
  void SetLikeFieldSize(int size);
  virtual bool IsBuilderLink() const { return false; }

  bool PropertiesRead() const { return propertiesRead_; }
  void SetPropertiesRead(bool value) { propertiesRead_ = value; }

  // The properties row's stream ("Properties not found" when there is none
  // or it is empty), and writing it.
  virtual std::string ReadPropertiesStream();
  virtual void WritePropertiesStream(const std::string& stream);

  // Row operations on the words table.
  virtual bool Locate(const std::string& word, int segment);
  virtual void Insert();
  virtual void Edit();
  virtual void Post();
  virtual void SetWord(const std::string& word);
  virtual void SetLike(const std::string& like);
  virtual void SetSegment(int segment);
  // Writes a bitmap in the stored form (stamp first) into the current row.
  virtual void WriteBitmap(const std::uint8_t* storedRecord);
  // The current row: its word, its segment (-1 without a segment field),
  // and its bitmap read into buffer as a stored record behind a stamp of 0
  // (the total length is returned).
  virtual std::string CurrentWord();
  virtual int CurrentSegment();
  virtual std::int32_t ReadBitmap(std::uint8_t* buffer, std::size_t bufferSize);
  virtual void Next();
  virtual bool Eof();

  // Forgets that the properties were read.
  void Reset() override;

 protected:
  // The sizes of the fields of an existing words table (the word and like
  // sizes of updaters and searchers follow the table, not a setting).
  void SetTableSizes(int wordSize, int likeSize);

 private:
  int wordFieldSize_;
  int likeFieldSize_;
  bool propertiesRead_ = false;
};

// The holder of one record bitmap (the engine's bit set).
class TkxBaseBits : public TkxBase {
 public:
  explicit TkxBaseBits(TComponent* AOwner = nullptr);

  // Bytes of the largest stored record of the set as it is sized now, and
  // of its plain record.
  virtual int StoredRecordSize() const = 0;
  virtual int PlainRecordSize() const { return 12; }
  // The stored form of a cached record: the record itself when it is
  // stored already, else the plain record encoded into buffer (at least
  // StoredRecordSize bytes).
  virtual const std::uint8_t* StoredForm(const std::uint8_t* record, std::uint8_t* buffer) = 0;
};

// Called for each cache entry with its word and record (none for a stop
// word); true asks for the entry to be removed.
using TkxCacheHandler = std::function<bool(const std::string& word, std::uint8_t* record)>;

// The word cache.
class TkxBaseCache : public TkxBase {
 public:
  explicit TkxBaseCache(TComponent* AOwner = nullptr);

  // Calls handler for every entry; afterwards, with clearAll, removes every
  // entry without a handler, and with resetAll also empties the free lists
  // and resets the dictionary and the counters.
  virtual void ForEachEntry(const TkxCacheHandler& handler, bool clearAll, bool resetAll) = 0;
  virtual void FreeRecord(std::uint8_t* record) = 0;
};

}  // namespace lumora::fulltext
