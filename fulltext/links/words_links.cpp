/*
 * Binds the words table for the engines: one row per word, or per word and segment, with a count,
 * a size and a bitmap held in a bytes, char or blob field, plus a properties row written with size
 * 0. Fields are found by name on opening and kept as raw pointers. Free notifications unbind them
 * when the table drops its fields, and the next Rebind-calling check binds them again if the link
 * was opened. Scans step over the properties row, row writes count statistics, and in the write
 * state a transaction is committed and restarted every transactions_ posts. Make recreates the
 * table exclusively through DefineTable; leaving make adds secondary indexes and reopens the table
 * shared.
 */
#include "fulltext/links/words_links.h"

#include <string>
#include <vector>

#include "engine/components/molvex_table.h"
#include "fulltext/bitmaps/bitmap_row.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/table_adapters.h"
#include "fulltext/text_utils.h"
#include "fulltext/words_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"

namespace lumora::fulltext {

// The bitmap fields of the current row, for the split of bitmap_row.h.
class TkxWordsDataSetLink::TRow final : public TkxBitmapRow {
 public:
  // Adapts the link's bound fields to TkxBitmapRow for WriteBitmapRow and ReadBitmapRow. An absent
  // bytes or char field reports size 0 and reads as empty; count, size and blob are used directly,
  // and every caller runs RequireOpen first.
  explicit TRow(TkxWordsDataSetLink& link) : link_(link) {}
  int BytesFieldSize() const override { return link_.bytes_ ? link_.bytes_->Size() : 0; }
  int CharFieldSize() const override { return link_.char_ ? link_.char_->Size() : 0; }
  void SetCount(std::int32_t count) override { link_.count_->SetAsInteger(count); }
  void SetSize(std::int32_t size) override { link_.size_->SetAsInteger(size); }
  void SetBytes(std::string_view bytes) override {
    // An empty byte string is stored as null rather than as a zero-length value.
    if (link_.bytes_) link_.bytes_->SetValue(bytes.empty() ? Variant() : Variant::FromBytes(bytes));
  }
  void SetChars(std::string_view chars) override {
    if (link_.char_) link_.char_->SetAsString(std::string(chars));
  }
  void SetBlob(std::string_view blob) override { link_.blob_->SetAsString(std::string(blob)); }
  std::int32_t Size() const override { return link_.size_->AsInteger(); }
  std::string Bytes() const override { return link_.bytes_ ? link_.bytes_->Value().AsBytes() : std::string(); }
  std::string Chars() const override { return link_.char_ ? link_.char_->AsString() : std::string(); }
  std::string Blob() const override { return link_.blob_->AsString(); }

 private:
  TkxWordsDataSetLink& link_;
};

TkxWordsDataSetLink::TkxWordsDataSetLink(TComponent* AOwner) : TkxWordsLink(AOwner) {}

TkxWordsDataSetLink::~TkxWordsDataSetLink() { BeginDestroy(); }

// --- Sizes -----------------------------------------------------------------------------

void TkxWordsDataSetLink::CheckSizeWritable(unsigned capability) const {
  // Only builder links may change sizes, and only those the capability mask allows.
  if (!IsBuilderLink()) RaiseKestrix(kxeReadOnlyProperty);
  if ((Capabilities() & capability) == 0) RaiseKestrix(kxeCapabilityNotSupported);
}

void TkxWordsDataSetLink::SetBlobFieldSize(int size) {
  CheckSizeWritable(wcBlobSize);
  // 0 turns the field off; other out-of-range sizes are ignored silently. A positive size turns
  // the bytes and char fields off, so at most one of the three sizes is positive.
  if (size != 0 && (size < kMinBitmapFieldSize || size > kMaxBitmapFieldSize)) return;
  blobFieldSize_ = size;
  if (size > 0) bytesFieldSize_ = charFieldSize_ = 0;
}

void TkxWordsDataSetLink::SetBytesFieldSize(int size) {
  CheckSizeWritable(wcBytesSize);
  if (size != 0 && (size < kMinBitmapFieldSize || size > kMaxBitmapFieldSize)) return;
  bytesFieldSize_ = size;
  if (size > 0) blobFieldSize_ = charFieldSize_ = 0;
}

void TkxWordsDataSetLink::SetCharFieldSize(int size) {
  CheckSizeWritable(wcCharSize);
  // Char sizes must also be a multiple of 4: 30 is refused whatever the range.
  if (size != 0 && (size < kMinCharFieldSize || size > kMaxCharFieldSize || size % 4 != 0)) return;
  charFieldSize_ = size;
  if (size > 0) blobFieldSize_ = bytesFieldSize_ = 0;
}

void TkxWordsDataSetLink::SetTransactions(int rows) {
  if ((Capabilities() & wcTransactions) == 0) RaiseKestrix(kxeCapabilityNotSupported);
  // Negative values are ignored; 0 turns transactions off, since StartTransaction returns when
  // transactions_ is not positive.
  if (rows >= 0) transactions_ = rows;
}

int TkxWordsDataSetLink::ActualWordSize() const { return word_ ? word_->Size() : 0; }

int TkxWordsDataSetLink::ActualLikeSize() const { return like_ ? like_->Size() : 0; }

// --- Opening and scanning ------------------------------------------------------------------

void TkxWordsDataSetLink::Open() {
  lumora::TDataSet* table = DataSet();
  if (table == nullptr) RaiseKestrix(kxeInvalidWordsDataSet);
  if (!table->Active()) table->Open();
  // A table missing any of the four required fields raises here, with opened_ left unset.
  if (!BindFields()) RaiseKestrix(kxeInvalidWordsDataSet);
  opened_ = true;
}

bool TkxWordsDataSetLink::BindFields() {
  // Old notifications are removed before the new pointers are taken.
  UnbindFields();
  lumora::TDataSet* table = DataSet();
  auto find = [table](std::string_view name) { return table->FindField(name); };
  lumora::TField* word = find(kxWordField);
  lumora::TField* count = find(kxCountField);
  lumora::TField* size = find(kxSizeField);
  lumora::TField* blob = find(kxBlobField);
  // Word, count, size and blob are required; the other fields stay null when absent.
  if (!word || !count || !size || !blob) return false;
  word_ = word;
  count_ = count;
  size_ = size;
  blob_ = blob;
  like_ = find(kxLikeField);
  bytes_ = find(kxBytesField);
  char_ = find(kxCharField);
  reverse_ = find(kxReverseField);
  segment_ = find(kxSegmentField);
  for (lumora::TField* f : {word_, like_, bytes_, char_, blob_, reverse_, segment_, count_, size_})
    if (f) f->FreeNotification(this);
  // Reading links take the word and like sizes from the actual field widths; builder links keep
  // their configured sizes.
  if (!IsBuilderLink()) SetTableSizes(word_->Size(), like_ ? like_->Size() : 0);
  return true;
}

void TkxWordsDataSetLink::UnbindFields() {
  for (lumora::TField* f : {word_, like_, bytes_, char_, blob_, reverse_, segment_, count_, size_})
    if (f) RemoveFreeNotification(f);
  word_ = like_ = bytes_ = char_ = blob_ = reverse_ = segment_ = count_ = size_ = nullptr;
}

void TkxWordsDataSetLink::Notification(TComponent* AComponent, TOperation Operation) {
  TkxWordsLink::Notification(AComponent, Operation);
  // Only the removal of one of the bound fields matters here.
  if (Operation != TOperation::opRemove || AComponent == nullptr) return;
  for (lumora::TField* f : {word_, like_, bytes_, char_, blob_, reverse_, segment_, count_, size_})
    if (f == AComponent) {
      // The table let its fields go (closed, or reopened by another
      // component): the next row operation binds the new ones.
      UnbindFields();
      return;
    }
}

void TkxWordsDataSetLink::Rebind() {
  // Binds again only when unbound and the link was opened through Open; a closed link stays
  // unbound.
  if (word_ != nullptr || !opened_) return;
  lumora::TDataSet* table = DataSet();
  if (table == nullptr || !table->Active()) return;
  BindFields();
}

void TkxWordsDataSetLink::Close() {
  if (lumora::TDataSet* table = DataSet()) table->Close();
  ForgetBinding();
}

void TkxWordsDataSetLink::ForgetBinding() {
  UnbindFields();
  opened_ = false;
  indexInUse_ = TkxWordsIndex::None;
  // The index choice and properties-read flag are dropped, so the next update or search reads the
  // properties again.
  SetPropertiesRead(false);
}

bool TkxWordsDataSetLink::Active() {
  Rebind();
  const lumora::TDataSet* table = DataSet();
  return word_ != nullptr && table != nullptr && table->Active();
}

bool TkxWordsDataSetLink::Segmented() {
  Rebind();
  return segment_ != nullptr;
}

bool TkxWordsDataSetLink::HasReverseField() {
  Rebind();
  return reverse_ != nullptr;
}

void TkxWordsDataSetLink::RequireOpen() {
  Rebind();
  const lumora::TDataSet* table = DataSet();
  if (!word_ || table == nullptr || !table->Active()) RaiseKestrix(kxeWordsDataSetClosed);
}

// Size 0 marks the properties row, which WritePropertiesStream writes with that size.
bool TkxWordsDataSetLink::IsPropertiesRow() { return !DataSet()->IsEmpty() && size_->AsInteger() == 0; }

void TkxWordsDataSetLink::SkipPropertiesRow(bool forward) {
  lumora::TDataSet* table = DataSet();
  if (forward) {
    while (!table->Eof() && IsPropertiesRow()) table->Next();
    // The properties row as the last row: the scan has ended.
    if (table->Eof() && IsPropertiesRow()) table->Next();
    return;
  }
  while (!table->Bof() && IsPropertiesRow()) table->Prior();
  if (table->Bof() && IsPropertiesRow()) {
    // The properties row first: the scan is before the first word.
    table->Next();
    if (IsPropertiesRow()) table->Next();
    if (!table->Eof()) table->Prior();
  }
}

void TkxWordsDataSetLink::First() {
  RequireOpen();
  DataSet()->First();
  SkipPropertiesRow(true);
}

void TkxWordsDataSetLink::Next() {
  RequireOpen();
  DataSet()->Next();
  SkipPropertiesRow(true);
}

void TkxWordsDataSetLink::Prior() {
  RequireOpen();
  DataSet()->Prior();
  SkipPropertiesRow(false);
}

bool TkxWordsDataSetLink::Eof() {
  RequireOpen();
  lumora::TDataSet* table = DataSet();
  // Also true on an empty table or on the properties row, so scanners stop there.
  return table->Eof() || table->IsEmpty() || IsPropertiesRow();
}

// --- The current row ----------------------------------------------------------------------

std::string TkxWordsDataSetLink::CurrentWord() {
  RequireOpen();
  return word_->AsString();
}

std::string TkxWordsDataSetLink::CurrentLike() {
  RequireOpen();
  return like_ ? like_->AsString() : std::string();
}

std::string TkxWordsDataSetLink::CurrentReverse() {
  RequireOpen();
  return reverse_ ? reverse_->AsString() : std::string();
}

int TkxWordsDataSetLink::CurrentSegment() {
  RequireOpen();
  // -1 for a table without a segment field.
  return segment_ ? segment_->AsInteger() : -1;
}

std::int32_t TkxWordsDataSetLink::CurrentCount() {
  RequireOpen();
  return count_->AsInteger();
}

std::int32_t TkxWordsDataSetLink::CurrentSize() {
  RequireOpen();
  return size_->AsInteger();
}

bool TkxWordsDataSetLink::Locate(const std::string& word, int segment) {
  RequireOpen();
  // The segment joins the key only when the table has a segment field and segment is not negative;
  // otherwise the first row with the word is found.
  if (segment_ && segment >= 0) {
    return DataSet()->Locate(std::string(kxWordField) + ";" + std::string(kxSegmentField),
                             Variant(std::vector<Variant>{Variant(word), Variant(segment)}), 0);
  }
  return DataSet()->Locate(std::string(kxWordField), Variant(word), 0);
}

// --- Writing rows --------------------------------------------------------------------------

void TkxWordsDataSetLink::Insert() {
  RequireOpen();
  DataSet()->Insert();
  ++statistics_.Inserted;
}

void TkxWordsDataSetLink::Edit() {
  RequireOpen();
  DataSet()->Edit();
  ++statistics_.Edited;
}

void TkxWordsDataSetLink::Delete() {
  RequireOpen();
  DataSet()->Delete();
  ++statistics_.Deleted;
}

void TkxWordsDataSetLink::Post() {
  RequireOpen();
  DataSet()->Post();
  if (AfterPost) AfterPost(this);
  // With transactions_ at 500, the 500th post in a transaction commits it and starts another;
  // StartTransaction resets the row count.
  if (inTransaction_ && transactions_ > 0 && ++rowsInTransaction_ >= transactions_) {
    CommitTransaction();
    StartTransaction();
  }
}

void TkxWordsDataSetLink::SetWord(const std::string& word) {
  RequireOpen();
  word_->SetAsString(word);
  // The reverse field is kept in step with every word set.
  if (reverse_) reverse_->SetAsString(ReverseText(word));
}

void TkxWordsDataSetLink::SetLike(const std::string& like) {
  RequireOpen();
  if (like_) like_->SetAsString(like);
}

void TkxWordsDataSetLink::SetSegment(int segment) {
  RequireOpen();
  if (segment_) segment_->SetAsInteger(segment);
}

void TkxWordsDataSetLink::SetCount(std::int32_t count) {
  RequireOpen();
  count_->SetAsInteger(count);
}

void TkxWordsDataSetLink::WriteBitmap(const std::uint8_t* storedRecord) {
  RequireOpen();
  TRow row(*this);
  WriteBitmapRow(storedRecord, row);
  // Counts the size that WriteBitmapRow stored in the size field.
  statistics_.BytesWritten += row.Size();
}

std::int32_t TkxWordsDataSetLink::ReadBitmap(std::uint8_t* buffer, std::size_t bufferSize) {
  RequireOpen();
  TRow row(*this);
  const std::int32_t length = ReadBitmapRow(row, buffer, bufferSize);
  ++statistics_.BitmapsRead;
  statistics_.BytesRead += length;
  return length;
}

// --- The properties row --------------------------------------------------------------------

std::string TkxWordsDataSetLink::ReadPropertiesStream() {
  if (!Active()) Open();
  UseIndex(TkxWordsIndex::Word);
  // In a segmented table the properties row sits at segment 0. A missing row, a null blob or an
  // empty stream all raise "properties not found".
  if (!Locate(PropertiesRowKey(ActualWordSize()), segment_ ? 0 : -1) || blob_->IsNull())
    RaiseKestrix(kxePropertiesNotFound);
  std::string stream = blob_->AsString();
  if (stream.empty()) RaiseKestrix(kxePropertiesNotFound);
  return stream;
}

void TkxWordsDataSetLink::WritePropertiesStream(const std::string& stream) {
  // With the switch off, nothing is written.
  if (!ParamSwitch(kParamSaveProperties, true)) return;
  RequireOpen();
  lumora::TDataSet* table = DataSet();
  const std::string key = PropertiesRowKey(ActualWordSize());
  table->DisableControls();
  // The position is kept so that writing the properties does not move the scan.
  const TBookmark position = table->IsEmpty() ? TBookmark() : table->GetBookmark();
  try {
    // Without an index in use the row is appended rather than searched for.
    if (indexInUse_ != TkxWordsIndex::None && Locate(key, segment_ ? 0 : -1)) {
      table->Edit();
    } else {
      table->Append();
      word_->SetAsString(key);
      if (reverse_) reverse_->SetAsString(ReverseText(key));
      if (segment_) segment_->SetAsInteger(0);
      size_->SetAsInteger(0);
    }
    blob_->SetAsString(stream);
    table->Post();
    if (!position.empty() && table->BookmarkValid(position)) table->GotoBookmark(position);
  } catch (...) {
    // Leaves insert or edit state before the controls come back and the error is rethrown.
    if (table->State() != lumora::TDataSetState::dsBrowse) table->Cancel();
    table->EnableControls();
    throw;
  }
  table->EnableControls();
}

// --- Transactions ----------------------------------------------------------------------------

void TkxWordsDataSetLink::StartTransaction() {
  if (transactions_ <= 0 || inTransaction_ || DataSet() == nullptr) return;
  TableTransaction(*DataSet(), TkxTransaction::Start);
  inTransaction_ = true;
  rowsInTransaction_ = 0;
}

void TkxWordsDataSetLink::CommitTransaction() {
  if (!inTransaction_ || DataSet() == nullptr) return;
  // Cleared before the commit call, so a failing commit still leaves the link outside a
  // transaction.
  inTransaction_ = false;
  TableTransaction(*DataSet(), TkxTransaction::Commit);
}

// --- Engine states ----------------------------------------------------------------------------

void TkxWordsDataSetLink::DefineTable(lumora::TDataSet& table, bool segmented) {
  lumora::TFieldDefs& defs = table.FieldDefs();
  // Word and, when segmented, segment form the primary unique index below, so each word occurs
  // once per segment.
  defs.Add(std::string(kxWordField), TFieldType::ftString, WordFieldSize(), true);
  if (segmented) defs.Add(std::string(kxSegmentField), TFieldType::ftSmallint, 0, true);
  if (ReverseField) defs.Add(std::string(kxReverseField), TFieldType::ftString, WordFieldSize());
  defs.Add(std::string(kxCountField), TFieldType::ftInteger);
  if (LikeFieldSize() > 0) defs.Add(std::string(kxLikeField), TFieldType::ftString, LikeFieldSize());
  defs.Add(std::string(kxSizeField), TFieldType::ftInteger);
  if (bytesFieldSize_ > 0) defs.Add(std::string(kxBytesField), TFieldType::ftBytes, bytesFieldSize_);
  if (charFieldSize_ > 0) defs.Add(std::string(kxCharField), TFieldType::ftString, charFieldSize_);
  // The blob field is always defined; its size is 0 whenever the bytes or char field holds the
  // bitmap.
  defs.Add(std::string(kxBlobField), TFieldType::ftBlob, blobFieldSize_);
  const std::string wordIndex =
      segmented ? std::string(kxWordField) + ";" + std::string(kxSegmentField) : std::string(kxWordField);
  DefineIndex(std::string(kxWordIndex), wordIndex, lumora::ixPrimary | lumora::ixUnique);
}

void TkxWordsDataSetLink::StateEntered(TkxEngine& engine, TEngineState state) {
  TkxWordsLink::StateEntered(engine, state);
  lumora::TDataSet* table = DataSet();
  switch (state) {
    case esMake:
      if (table == nullptr) RaiseKestrix(kxeInvalidWordsDataSet);
      Close();
      // Make runs in this order: close, take exclusive access, recreate and define the table
      // unless the switch is off, then open. With the switch off the existing table is opened as
      // it is.
      SetTableExclusive(*table, true);
      if (ParamSwitch(kParamCreateDataSet, true)) {
        RecreateTable(*table, true);
        DefineTable(*table, engine.Segmented());
        CreateTable(*table);
      }
      Open();
      break;
    case esWrite: StartTransaction(); break;
    case esUpdate:
    case esSearch:
      if (!Active()) Open();
      if (!PropertiesRead()) {
        // The properties are read once per opening, through the engine when it is a read engine.
        if (auto* reader = dynamic_cast<TkxReadEngine*>(&engine)) reader->ReadProperties();
      }
      // Paired with the EnableControls in StateExited for esSearch.
      if (state == esSearch) DataSet()->DisableControls();
      break;
    default: break;
  }
}

void TkxWordsDataSetLink::StateExited(TkxEngine& engine, TEngineState state) {
  TkxWordsLink::StateExited(engine, state);
  lumora::TDataSet* table = DataSet();
  switch (state) {
    case esWrite: CommitTransaction(); break;
    case esSearch:
      if (table != nullptr) table->EnableControls();
      break;
    case esMake: {
      if (table == nullptr) return;
      const bool cancelled = engine.Cancelled();
      // Secondary indexes are added only after a build that was not cancelled; the like index is
      // skipped when one already exists.
      if (!cancelled && Active()) {
        if (like_ != nullptr && ParamSwitch(kParamAddLikeIndex, true) && !HasLikeIndex())
          AddTableIndex(std::string(kxLikeIndex), std::string(kxLikeField) + ";" + std::string(kxWordField));
        if (reverse_ != nullptr && ParamSwitch(kParamAddReverseIndex, true))
          AddTableIndex(std::string(kxReverseIndex), std::string(kxReverseField));
      }
      // Any open transaction is committed before the table is closed and reopened shared.
      CommitTransaction();
      Close();
      SetTableExclusive(*table, false);
      Open();
      if (!cancelled && ParamSwitch(kParamAddWordIndex, true)) UseIndex(TkxWordsIndex::Word);
      break;
    }
    default: break;
  }
}

// --- Tables with indexes ---------------------------------------------------------------------

void TkxWordsBaseTableLink::UseIndex(TkxWordsIndex index) {
  RequireOpen();
  switch (index) {
    case TkxWordsIndex::None: SetIndexFieldNames(""); break;
    case TkxWordsIndex::Word:
      SetIndexFieldNames(Segmented() ? std::string(kxWordField) + ";" + std::string(kxSegmentField)
                                     : std::string(kxWordField));
      break;
    case TkxWordsIndex::Like:
      // The like order needs both the like field and an index on like;word.
      if (LikeFieldOf() == nullptr || !HasLikeIndex()) RaiseKestrix(kxeLikeNotAvailable);
      SetIndexFieldNames(std::string(kxLikeField) + ";" + std::string(kxWordField));
      break;
    case TkxWordsIndex::Reverse:
      if (ReverseFieldOf() == nullptr) RaiseKestrix(kxeReverseNotAvailable);
      SetIndexFieldNames(std::string(kxReverseField));
      break;
  }
  SetIndexInUse(index);
}

void TkxWordsDataSetLink::FindNearest(const std::string& pattern, char anyChars, char oneChar) {
  RequireOpen();
  // The prefix ends at the first wildcard: "comp*ter" with '*' as anyChars gives "comp". A pattern
  // that starts with a wildcard gives an empty prefix and goes to the first word.
  const std::size_t cut = pattern.find_first_of(std::string{anyChars, oneChar});
  const std::string prefix = pattern.substr(0, cut);
  if (prefix.empty()) {
    First();
    return;
  }
  // A nearest search needs an order, so the word index is the default.
  if (indexInUse_ == TkxWordsIndex::None) UseIndex(TkxWordsIndex::Word);
  GoToNearest(prefix);
  SkipPropertiesRow(true);
}

// --- TMolvexTable ------------------------------------------------------------------------------

void TkxCustomWordsMolvexLink::SetMolvexTable(molvex::TMolvexTable* table) {
  // Setting the same table does nothing; otherwise the link closes and drops its binding before
  // switching.
  if (table == table_) return;
  if (Active()) Close();
  ForgetBinding();
  table_ = table;
}

lumora::TDataSet* TkxCustomWordsMolvexLink::DataSet() const { return table_; }

bool TkxCustomWordsMolvexLink::HasLikeIndex() {
  if (table_ == nullptr) return false;
  table_->UpdateIndexDefs();
  const std::string wanted = std::string(kxLikeField) + ";" + std::string(kxWordField);
  lumora::TIndexDefs& defs = table_->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    // Only the exact field list like;word counts.
    if (SameNameText(defs[i].Fields, wanted)) return true;
  }
  return false;
}

void TkxCustomWordsMolvexLink::SetIndexFieldNames(const std::string& fields) { table_->SetIndexFieldNames(fields); }

void TkxCustomWordsMolvexLink::DefineIndex(const std::string& name, const std::string& fields, unsigned options) {
  table_->IndexDefs().Add(name, fields, options);
}

void TkxCustomWordsMolvexLink::AddTableIndex(const std::string& name, const std::string& fields) {
  table_->AddIndex(name, fields, 0);
}

void TkxCustomWordsMolvexLink::GoToNearest(const std::string& prefix) { table_->FindNearest({Variant(prefix)}); }

TkxMakeWordsMolvexLink::TkxMakeWordsMolvexLink(TComponent* AOwner) : TkxCustomWordsMolvexLink(AOwner) {
  // Builders start with a bytes field of 28, subject to the same range check, which clears the
  // blob and char sizes when accepted.
  SetBytesFieldSize(28);
}

}  // namespace lumora::fulltext
