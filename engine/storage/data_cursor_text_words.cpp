// TDataCursor: the word index "Sys Text" (index 32) and the text functions
// TEXTSEARCH and TEXTOCCURS. The word key and the list work are in
// text_words.h; here the words come from records and go into the index.

#include <cstring>
#include <algorithm>
#include <set>
#include <string>

#include <unicode/uchar.h>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/text_words.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/utf8_text.h"
#include "engine/support/word_split.h"

namespace molvex {

namespace {

// Index 32 is the cursor's current index while the word keys are worked on;
// the index the cursor had comes back on every path.
class TTextIndexSelection {
 public:
  explicit TTextIndexSelection(TDataCursor& cursor)
      : cursor_(cursor), index_(cursor.IndexNumber), useBitmap_(cursor.UseBitmap) {
    cursor_.SelectIndex(kSysTextSlot);
  }
  ~TTextIndexSelection() {
    try {
      cursor_.SelectIndex(index_);
    } catch (...) {
      // The index was described a moment ago; its header cannot fail now
      // in a way the caller could act on.
    }
    cursor_.UseBitmap = useBitmap_;
  }
  TTextIndexSelection(const TTextIndexSelection&) = delete;
  TTextIndexSelection& operator=(const TTextIndexSelection&) = delete;

 private:
  TDataCursor& cursor_;
  std::uint8_t index_;
  bool useBitmap_;
};

// Holds one pinned index page.
class TPinnedPage {
 public:
  explicit TPinnedPage(TDataCursor& cursor) : cursor_(cursor) {}
  ~TPinnedPage() { Release(); }
  TPinnedPage(const TPinnedPage&) = delete;
  TPinnedPage& operator=(const TPinnedPage&) = delete;
  TPage*& Out() { return page_; }
  TPage* operator->() const { return page_; }
  void Release() {
    if (page_ != nullptr) cursor_.ReleasePage(page_);
    page_ = nullptr;
  }

 private:
  TDataCursor& cursor_;
  TPage* page_ = nullptr;
};

// Whether every character of text is lower case or has no case.
bool AllLowerOrCaseless(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const UChar32 c = static_cast<UChar32>(Utf8Decode(text, pos));
    if (u_isUUppercase(c) || u_istitle(c)) return false;
  }
  return true;
}

std::string_view WordOfKey(const std::uint8_t* key) {
  const char* text = reinterpret_cast<const char*>(key + kWordKeyWordAt);
  return std::string_view(text, strnlen(text, kWordKeyWordBytes));
}

}  // namespace

// --- Words ----------------------------------------------------------------------------

void TDataCursor::SplitWords(std::string_view text, TLanguageStringList& out, bool wildcards) {
  LoadTextIndexParams();
  out.LanguageId = LanguageId;
  out.SortId = SortId;
  out.SetDuplicates(TDuplicates::Ignore);
  out.SetSorted(true);
  SplitTextWords(text, out, TextParams.SpaceChars, TextParams.IncludeChars, true, wildcards);
}

bool TDataCursor::TextSearch(std::uint16_t /*fieldNumber*/, std::string_view searchText,
                             std::string_view fieldText) {
  TLanguageStringList search;
  TLanguageStringList field;
  SplitWords(searchText, search, true);
  SplitWords(fieldText, field, false);
  return TextWordsFound(search, field, TextParams.StopWords);
}

std::int32_t TDataCursor::TextOccurs(std::uint16_t /*fieldNumber*/, std::string_view searchText,
                                     std::string_view fieldText) {
  TLanguageStringList search;
  TLanguageStringList field;
  SplitWords(searchText, search, true);
  SplitWords(fieldText, field, false);
  return TextWordsOccurring(search, field, TextParams.StopWords);
}

// --- Fields -----------------------------------------------------------------------------

std::vector<TFieldDesc> TDataCursor::TextIndexedFields() const {
  std::vector<TFieldDesc> fields;
  if (!Active || IsRemote()) return fields;
  const TIndexDesc desc = Table->IndexFile().GetIndexDescriptor(kSysTextSlot);
  const TDataFile& data = Table->DataFile();
  const std::size_t recordSize = data.GetRecordSize();
  for (int i = 0; i < desc.ListedFieldCount(); ++i) {
    const std::uint16_t number = desc.FieldNumber(i);
    TFieldDesc field;
    // In restructure mode the list names stored positions.
    const bool found = RestructureMode ? data.GetFieldDesc(number, field) : data.FindFieldDescByNumber(number, field);
    if (!found) continue;
    const bool text = field.DataType() == dtString || (field.DataType() == dtBlob && field.SubType() == stMemo);
    if (!text || field.FieldOffset() < kRecordHeaderSize) continue;
    const std::size_t room = field.DataType() == dtBlob ? 8 : field.PhysicalSize();
    if (field.FieldOffset() + 1 + room > recordSize) RaiseTableError(MOLVEX_HEADERCORRUPT, field.FieldName());
    fields.push_back(field);
  }
  return fields;
}

bool TDataCursor::FieldText(const TFieldDesc& field, const std::uint8_t* record, bool original,
                            std::string_view& text) const {
  text = {};
  const std::uint8_t* at = record + field.FieldOffset();
  if (field.DataType() == dtString) {
    if (at[0] == 0) return false;
    const char* value = reinterpret_cast<const char*>(at + 1);
    text = std::string_view(value, strnlen(value, field.PhysicalSize()));
    return true;
  }
  const TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr || !buffer->Modified()) return false;
  const std::uint8_t* bytes = original ? buffer->GetOriginalBuffer() : buffer->GetBuffer();
  const std::int32_t size = original ? buffer->OriginalSize() : buffer->Size();
  if (bytes != nullptr) text = std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  return true;
}

// --- Word keys --------------------------------------------------------------------------

namespace {

// Calls act with the word key of each word of words that is not a stop
// word, in the list's order; stops early when act returns false. Returns
// whether it went through the whole list.
template <typename Act>
bool ForEachWordKey(const TLanguageStringList& words, const TLanguageStringList& stopWords, std::uint16_t fieldNumber,
                    std::int32_t id, Act act) {
  std::uint8_t key[kWordKeyLength];
  for (std::size_t i = 0; i < words.Count(); ++i) {
    if (IsStopWord(stopWords, words.Strings(i))) continue;
    BuildWordKey(fieldNumber, words.Strings(i), id, key);
    if (!act(key)) return false;
  }
  return true;
}

}  // namespace

void TDataCursor::InsertWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id,
                                 std::int32_t recordNumber) {
  TLanguageStringList words;
  SplitWords(text, words, false);
  TTextIndexSelection selection(*this);
  ForEachWordKey(words, TextParams.StopWords, fieldNumber, id, [&](const std::uint8_t* key) {
    InsertKey(key, static_cast<std::uint32_t>(recordNumber));
    return true;
  });
}

void TDataCursor::DeleteWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id) {
  TLanguageStringList words;
  SplitWords(text, words, false);
  TTextIndexSelection selection(*this);
  ForEachWordKey(words, TextParams.StopWords, fieldNumber, id, [&](const std::uint8_t* key) {
    DeleteKey(key);
    return true;
  });
}

bool TDataCursor::ReplaceWordKeys(std::uint16_t fieldNumber, std::string_view newText, std::string_view oldText,
                                  std::int32_t newId, std::int32_t oldId, std::int32_t recordNumber) {
  TLanguageStringList newWords;
  TLanguageStringList oldWords;
  SplitWords(newText, newWords, false);
  SplitWords(oldText, oldWords, false);
  // Keys of words in both texts stay when the id stays.
  if (newId == oldId) RemoveCommonWords(newWords, oldWords);
  TTextIndexSelection selection(*this);
  bool changed = false;
  ForEachWordKey(oldWords, TextParams.StopWords, fieldNumber, oldId, [&](const std::uint8_t* key) {
    DeleteKey(key);
    changed = true;
    return true;
  });
  ForEachWordKey(newWords, TextParams.StopWords, fieldNumber, newId, [&](const std::uint8_t* key) {
    InsertKey(key, static_cast<std::uint32_t>(recordNumber));
    changed = true;
    return true;
  });
  return changed;
}

bool TDataCursor::CheckWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id,
                                std::int32_t recordNumber) {
  TLanguageStringList words;
  SplitWords(text, words, false);
  TTextIndexSelection selection(*this);
  return ForEachWordKey(words, TextParams.StopWords, fieldNumber, id, [&](const std::uint8_t* key) {
    return LocateKeyWithRecord(key, static_cast<std::uint32_t>(recordNumber));
  });
}

// --- Records ----------------------------------------------------------------------------

void TDataCursor::AddTextWords(const std::uint8_t* record) {
  for (const TFieldDesc& field : TextIndexedFields()) {
    std::string_view text;
    if (FieldText(field, record, false, text)) {
      InsertWordKeys(field.FieldNumber(), text, GetRecordId(record), GetRecordLink(record));
    }
  }
}

bool TDataCursor::UpdateTextWords(const std::uint8_t* newRecord, const std::uint8_t* oldRecord) {
  bool changed = false;
  const std::int32_t recordNumber = GetRecordLink(oldRecord);
  for (const TFieldDesc& field : TextIndexedFields()) {
    std::string_view newText;
    std::string_view oldText;
    if (field.DataType() == dtString) {
      const bool hasNew = FieldText(field, newRecord, false, newText);
      const bool hasOld = FieldText(field, oldRecord, false, oldText);
      if (!hasNew && !hasOld) continue;
    } else {
      // The memo's stored words are the original copy of its open buffer.
      if (!FieldText(field, newRecord, false, newText)) continue;
      FieldText(field, newRecord, true, oldText);
    }
    if (ReplaceWordKeys(field.FieldNumber(), newText, oldText, GetRecordId(newRecord), GetRecordId(oldRecord),
                        recordNumber)) {
      changed = true;
    }
  }
  return changed;
}

void TDataCursor::RemoveTextWords(const std::uint8_t* record) {
  for (const TFieldDesc& field : TextIndexedFields()) {
    std::string_view text;
    if (FieldText(field, record, field.DataType() == dtBlob, text)) {
      DeleteWordKeys(field.FieldNumber(), text, GetRecordId(record));
    }
  }
}

namespace {

// A stored record's text fields one by one, its memos loaded from the BLOB
// file into internal buffers opened on a copy of the record.
template <typename Use>
void ForEachStoredText(TDataCursor& cursor, const std::vector<TFieldDesc>& fields, const std::uint8_t* record,
                       std::size_t recordSize, Use use) {
  std::vector<std::uint8_t> copy(record, record + recordSize);
  copy.resize(std::max<std::size_t>(copy.size(), cursor.RecordSize), 0);
  for (const TFieldDesc& field : fields) {
    if (field.DataType() == dtString) {
      const std::uint8_t* at = record + field.FieldOffset();
      if (at[0] == 0) continue;
      const char* value = reinterpret_cast<const char*>(at + 1);
      if (!use(field, std::string_view(value, strnlen(value, field.PhysicalSize())))) return;
      continue;
    }
    const std::uint16_t number = cursor.RestructureMode ? field.FieldNumber() : field.Position();
    std::int32_t size = 0;
    cursor.CheckBlobResult(cursor.OpenBlob(number, copy.data(), TDataCursor::bmReadWrite, true, true, size),
                           field.FieldName());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    const std::uint16_t code = cursor.GetBlob(number, copy.data(), 0, text.data(), size, read, true);
    cursor.CheckBlobResult(cursor.FreeBlob(number, copy.data(), true, true), field.FieldName());
    cursor.CheckBlobResult(code, field.FieldName());
    if (!use(field, std::string_view(text))) return;
  }
}

}  // namespace

void TDataCursor::IndexRecordText(const std::uint8_t* record) {
  const std::int32_t id = GetRecordId(record);
  const std::int32_t recordNumber = GetRecordLink(record);
  ForEachStoredText(*this, TextIndexedFields(), record, Table->DataFile().GetRecordSize(),
                    [&](const TFieldDesc& field, std::string_view text) {
                      InsertWordKeys(field.FieldNumber(), text, id, recordNumber);
                      return true;
                    });
}

bool TDataCursor::VerifyTextWords(const std::uint8_t* record) {
  const std::int32_t id = GetRecordId(record);
  const std::int32_t recordNumber = GetRecordLink(record);
  bool sound = true;
  ForEachStoredText(*this, TextIndexedFields(), record, Table->DataFile().GetRecordSize(),
                    [&](const TFieldDesc& field, std::string_view text) {
                      sound = CheckWordKeys(field.FieldNumber(), text, id, recordNumber);
                      return sound;
                    });
  return sound;
}

// --- The index form of TEXTSEARCH -------------------------------------------------------

namespace {

// What the word walk does with a key: ends at it, takes its record or
// passes over it.
enum class TWordKeyVisit : std::uint8_t { Stop, Take, Skip };

}  // namespace

template <typename Inside, typename Visit>
void TDataCursor::ScanWordKeys(const std::uint8_t* lower, Inside inside, Visit visit) {
  for (int attempt = 0; attempt <= TKeyMaintenance::kMaxRestarts; ++attempt) {
    KeyMaintenance->SelectIndex(kSysTextSlot);
    std::vector<std::uint32_t> records;
    bool restart = false;
    TPinnedPage page(*this);
    if (!FetchRootPage(page.Out(), restart)) {
      if (restart) continue;
      return;  // an empty index
    }
    // Down to the leaf that holds the first key at or above lower.
    for (int level = 1; !page->IsLeaf(); ++level) {
      if (!page->IsBranch() || level > TDescentPath::kMaxLevel) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
      int position = 0;
      page->FindInsertPosition(*KeyMaintenance, lower, position);
      const std::uint32_t child = page->GetReference(position < 1 ? 1 : position);
      page.Release();
      if (!FetchPage(child, page.Out())) {
        restart = true;
        break;
      }
    }
    if (restart) continue;
    int position = 0;
    page->FindInsertPosition(*KeyMaintenance, lower, position);
    if (position < 1) position = 1;
    // Along the leaves while the keys are inside; a chain that comes back
    // to a page is damage, not a longer range.
    std::set<std::uint32_t> seen{page->Number()};
    bool done = false;
    while (!done) {
      for (; position <= page->EntryCount(); ++position) {
        const std::uint8_t* key = page->EntryKey(position);
        if (KeyMaintenance->CompareKeys(key, lower, KeySize) < 0) continue;
        const TWordKeyVisit what = inside(key);
        if (what == TWordKeyVisit::Stop) {
          done = true;
          break;
        }
        if (what == TWordKeyVisit::Take) records.push_back(page->GetReference(position));
      }
      if (done) break;
      const std::uint32_t next = page->NextPage();
      if (next == 0) break;
      if (!seen.insert(next).second) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
      page.Release();
      if (!FetchPage(next, page.Out())) {
        restart = true;
        break;
      }
      if (!page->IsLeaf()) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
      position = 1;
    }
    if (restart) continue;
    for (std::uint32_t record : records) visit(record);
    return;
  }
  RaiseTableError(MOLVEX_LOCKTIMEOUT);
}

void TDataCursor::ApplyTextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                                  TRecordsBitmap& candidates) {
  TLanguageStringList search;
  SplitWords(searchText, search, true);
  TTextIndexSelection selection(*this);
  TRecordsBitmap work;
  const bool collated = LanguageId != 0;
  for (std::size_t i = 0; i < search.Count(); ++i) {
    const std::string& word = search.Strings(i);
    if (IsStopWord(TextParams.StopWords, word)) continue;
    const bool prefix = IsWildcardWord(word);
    const std::string_view wanted = prefix ? std::string_view(word).substr(0, word.size() - 1) : word;
    std::uint8_t lower[kWordKeyLength];
    BuildWordKey(fieldNumber, wanted, 0, lower);
    std::memset(lower + kWordKeyIdAt, 0, kWordKeyLength - kWordKeyIdAt);
    const std::string lowerWord(WordOfKey(lower));
    const std::size_t length = Utf8CodePointCount(lowerWord);
    // The index orders words by the collation with case (lower before
    // upper), while a search ignores case; the keys of one word in any case
    // lie together, from its lower-case form on. A word holding a
    // character that stays upper case when lowered gives no such start;
    // the walk then starts at the field's first key. The words that begin
    // with a prefix lie together only in byte order: under a collation an
    // expansion or a contraction can put a word between them that does not
    // begin with it ("ae*" and "ärger" in the phone-book order) or one that
    // does outside them ("c*" and "chico" in traditional Spanish), so
    // there every word key of the field is looked at.
    bool wholeField = false;
    if (collated && !(prefix && length == 0)) {
      std::string start = Utf8LowerCase(WordOfKey(lower));
      wholeField = prefix || !AllLowerOrCaseless(start);
      std::memset(lower + kWordKeyWordAt, 0, kWordKeyWordBytes);
      if (!wholeField) std::memcpy(lower + kWordKeyWordAt, start.data(), std::min(start.size(), kWordKeyWordBytes));
    }
    auto inside = [&](const std::uint8_t* key) {
      if (std::memcmp(key, lower, kWordKeyWordAt) != 0) return TWordKeyVisit::Stop;
      if (prefix && length == 0) return TWordKeyVisit::Take;
      const int c = LocaleCompareStrings(LanguageId, SortId, WordOfKey(key), lowerWord, prefix ? length : 0, true);
      if (c == 0) return TWordKeyVisit::Take;
      return wholeField || (collated && c < 0) ? TWordKeyVisit::Skip : TWordKeyVisit::Stop;
    };
    work.SetRecordCount(candidates.RecordCount());
    work.Clear();
    ScanWordKeys(lower, inside, [&](std::uint32_t record) { work.SetBit(static_cast<std::int32_t>(record)); });
    candidates.AndWith(work);
  }
  // Stop words narrow nothing: a search of stop words only leaves every
  // candidate, as TextSearch finds it in every record.
}

}  // namespace molvex
