#pragma once
// The words links over datasets: the rows of a words table (words_table.h)
// for the engines.
//
// | class                     | level                                         |
// |---------------------------|-----------------------------------------------|
// | TkxWordsDataSetLink       | any dataset: binding, rows, bitmaps, the      |
// |                           | properties row, statistics, transactions      |
// | TkxWordsBaseTableLink     | a table with indexes: the index in use        |
// | TkxCustomWordsMolvexLink  | TMolvexTable                                  |
// | TkxMakeWordsMolvexLink    | builders: sizes writable (word, like, BLOB,   |
// |                           | bytes), transactions                          |
// | TkxWordsMolvexLink        | updaters and searchers: transactions          |
//
// Every scan (First, Next, Prior, Eof) steps over the properties row, the
// one row whose kxSize is 0. Row operations on a closed table raise "Words
// dataset is closed".

#include <cstdint>
#include <functional>
#include <string>

#include "fulltext/kx_base.h"

namespace lumora {
class TDataSet;
}  // namespace lumora

namespace molvex {
class TMolvexTable;
}  // namespace molvex

namespace lumora::fulltext {

enum class TkxWordsIndex : int { None, Word, Like, Reverse };

// What a words link may change besides the word and like sizes.
enum TkxWordsCapability : unsigned {
  wcBlobSize = 1,
  wcBytesSize = 2,
  wcCharSize = 4,
  wcTransactions = 8,
};

struct TkxWordsStatistics {
  std::int64_t Inserted = 0;
  std::int64_t Edited = 0;
  std::int64_t Deleted = 0;
  std::int64_t BitmapsRead = 0;
  std::int64_t BytesRead = 0;
  std::int64_t BytesWritten = 0;
};

using TkxWordsNotify = std::function<void(class TkxWordsDataSetLink* Sender)>;

class TkxWordsDataSetLink : public TkxWordsLink {
 public:
  explicit TkxWordsDataSetLink(TComponent* AOwner = nullptr);
  ~TkxWordsDataSetLink() override;

  // --- Published -------------------------------------------------------------
  int BlobFieldSize() const { return blobFieldSize_; }
  int BytesFieldSize() const { return bytesFieldSize_; }
  int CharFieldSize() const { return charFieldSize_; }
  // Builder links with the capability; a size outside its range (0, or 24
  // to 1024; char 0, or 32 to 252 by 4) is refused silently, and a size
  // set makes the other two 0.
  void SetBlobFieldSize(int size);
  void SetBytesFieldSize(int size);
  void SetCharFieldSize(int size);
  int Transactions() const { return transactions_; }
  // Rows per transaction (0: none); negative values are refused silently.
  void SetTransactions(int rows);
  bool ReverseField = false;
  TkxWordsNotify AfterPost;

  // The table (nil: none).
  virtual lumora::TDataSet* DataSet() const = 0;
  virtual unsigned Capabilities() const = 0;

  // --- Rows ----------------------------------------------------------------------
  // Opens the table and binds its fields: kxWord, kxCount, kxSize and
  // kxBlob must be there ("Invalid Words DataSet", also without a table).
  // The link hears of the end of every bound field: when another component
  // closes and reopens the table (which makes its fields anew), the link
  // binds the new fields at its next row operation.
  void Open();
  void Close();
  bool Active();
  bool Segmented();
  // Whether the words table has the kxReverse field.
  bool HasReverseField();
  void First();
  void Next() override;
  void Prior();
  bool Eof() override;
  std::string CurrentWord() override;
  std::string CurrentLike();
  std::string CurrentReverse();
  int CurrentSegment() override;
  std::int32_t CurrentCount();
  std::int32_t CurrentSize();
  // Exact: by word and segment when segmented and segment >= 0, else by
  // word alone.
  bool Locate(const std::string& word, int segment) override;
  // The first row whose key in the index in use is not below the literal
  // prefix of pattern (before the first wildcard); an empty prefix: First.
  void FindNearest(const std::string& pattern, char anyChars, char oneChar);
  virtual void UseIndex(TkxWordsIndex index) = 0;
  TkxWordsIndex IndexInUse() const { return indexInUse_; }
  void Insert() override;
  void Edit() override;
  void Delete();
  void Post() override;
  void SetWord(const std::string& word) override;
  void SetLike(const std::string& like) override;
  void SetSegment(int segment) override;
  void SetCount(std::int32_t count);
  void WriteBitmap(const std::uint8_t* storedRecord) override;
  std::int32_t ReadBitmap(std::uint8_t* buffer, std::size_t bufferSize) override;
  std::string ReadPropertiesStream() override;
  // Only while "SaveProperties" holds.
  void WritePropertiesStream(const std::string& stream) override;
  void StartTransaction();
  void CommitTransaction();

  // The engine's states: entering make recreates the table (unless
  // "CreateDataSet" is false) and opens it exclusively; leaving make adds
  // the like and reverse indexes (unless cancelled), commits and opens the
  // table shared again; write brackets a transaction; update and search
  // open the table and have the engine read the properties once; a search
  // disables the table's controls.
  void StateEntered(TkxEngine& engine, TEngineState state) override;
  void StateExited(TkxEngine& engine, TEngineState state) override;

  const TkxWordsStatistics& Statistics() const { return statistics_; }
  // The actual sizes of the bound fields (0 for a field that is missing).
  int ActualWordSize() const;
  int ActualLikeSize() const;

 protected:
  // Whether the table has an index over kxLike;kxWord.
  virtual bool HasLikeIndex() = 0;
  // Positions on the first row whose key in the index in use is not below
  // prefix.
  virtual void GoToNearest(const std::string& prefix) = 0;
  // Adds a secondary index to the table (open or closed).
  virtual void AddTableIndex(const std::string& name, const std::string& fields) = 0;
  // Adds an index definition for the table's creation.
  virtual void DefineIndex(const std::string& name, const std::string& fields, unsigned options) = 0;
  void SetIndexInUse(TkxWordsIndex index) { indexInUse_ = index; }
  lumora::TField* ReverseFieldOf() const { return reverse_; }
  lumora::TField* LikeFieldOf() const { return like_; }
  void RequireOpen();
  // Forgets the bound fields, the index in use and the properties flag
  // without touching the table.
  void ForgetBinding();

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  class TRow;
  bool IsPropertiesRow();
  // Binds the fields of the open table (false when a required one is
  // missing), and forgets them.
  bool BindFields();
  void UnbindFields();
  // Binds the fields again when the table was reopened since they were
  // bound.
  void Rebind();
  void SkipPropertiesRow(bool forward);
  void CheckSizeWritable(unsigned capability) const;
  // The fields and the primary index "kxWord" of a new words table.
  void DefineTable(lumora::TDataSet& table, bool segmented);

  int blobFieldSize_ = 0;
  int bytesFieldSize_ = 0;
  int charFieldSize_ = 0;
  int transactions_ = 0;
  TkxWordsIndex indexInUse_ = TkxWordsIndex::None;
  TkxWordsStatistics statistics_;
  int rowsInTransaction_ = 0;
  bool inTransaction_ = false;

  lumora::TField* word_ = nullptr;
  lumora::TField* like_ = nullptr;
  lumora::TField* bytes_ = nullptr;
  lumora::TField* char_ = nullptr;
  lumora::TField* blob_ = nullptr;
  lumora::TField* reverse_ = nullptr;
  lumora::TField* segment_ = nullptr;
  lumora::TField* count_ = nullptr;
  lumora::TField* size_ = nullptr;
  // Fields were bound by Open and the table was not closed through the
  // link since.
  bool opened_ = false;
};

// A table with indexes: the index in use is chosen by field names.
class TkxWordsBaseTableLink : public TkxWordsDataSetLink {
 public:
  using TkxWordsDataSetLink::TkxWordsDataSetLink;
  // Word: kxWord;kxSegment (kxWord unsegmented); like: kxLike;kxWord
  // ("Like not available" without the field or index); reverse: kxReverse
  // ("Reverse not available" without the field).
  void UseIndex(TkxWordsIndex index) override;

 protected:
  virtual void SetIndexFieldNames(const std::string& fields) = 0;
};

class TkxCustomWordsMolvexLink : public TkxWordsBaseTableLink {
 public:
  explicit TkxCustomWordsMolvexLink(TComponent* AOwner = nullptr) : TkxWordsBaseTableLink(AOwner) {}
  molvex::TMolvexTable* MolvexTable() const { return table_; }
  void SetMolvexTable(molvex::TMolvexTable* table);
  lumora::TDataSet* DataSet() const override;

 protected:
  bool HasLikeIndex() override;
  void GoToNearest(const std::string& prefix) override;
  void AddTableIndex(const std::string& name, const std::string& fields) override;
  void DefineIndex(const std::string& name, const std::string& fields, unsigned options) override;
  void SetIndexFieldNames(const std::string& fields) override;

 private:
  molvex::TMolvexTable* table_ = nullptr;
};

class TkxMakeWordsMolvexLink : public TkxCustomWordsMolvexLink {
 public:
  explicit TkxMakeWordsMolvexLink(TComponent* AOwner = nullptr);
  bool IsBuilderLink() const override { return true; }
  unsigned Capabilities() const override { return wcBlobSize | wcBytesSize | wcTransactions; }
};

class TkxWordsMolvexLink : public TkxCustomWordsMolvexLink {
 public:
  using TkxCustomWordsMolvexLink::TkxCustomWordsMolvexLink;
  unsigned Capabilities() const override { return wcTransactions; }
};

}  // namespace lumora::fulltext
