#include "engine/storage/text_index_params.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/support/little_endian.h"
#include "engine/support/utf8_text.h"
#include "engine/support/word_split.h"

namespace molvex {

namespace {

// An item starts the next page when it would reach this position.
constexpr std::uint32_t kChainPageLimit = kPageDataSize + 1;  // 4,084

// Holds the one pinned page of a walk and gives it back on every path.
class TChainPage {
 public:
  explicit TChainPage(TTextParamPages& pages) : pages_(pages) {}
  ~TChainPage() { Release(); }
  TChainPage(const TChainPage&) = delete;
  TChainPage& operator=(const TChainPage&) = delete;

  TPage* Get() const { return page_; }
  TPage*& Slot() { return page_; }
  void Release() {
    if (page_ != nullptr) pages_.ReleasePage(page_);
    page_ = nullptr;
  }

 private:
  TTextParamPages& pages_;
  TPage* page_ = nullptr;
};

// The reader: the items of the stream in order, page by page.
class TChainReader {
 public:
  explicit TChainReader(TTextParamPages& pages) : pages_(pages), page_(pages) {}

  // False when the index has no chain; 8965 for a first page of another
  // kind.
  bool Start() {
    if (!pages_.FetchDataRootPage(page_.Slot())) return false;
    if (page_.Get() == nullptr || page_.Get()->Kind() != pkRawData) pages_.RaiseChainCorrupt();
    visited_.insert(page_.Get()->Number());
    return true;
  }

  // False when a page read asks for a restart. size is at most 4,083 (the
  // callers check lengths read from the file first).
  bool Read(std::uint8_t* out, std::uint32_t size) {
    if (position_ + size >= kChainPageLimit && !Advance()) return false;
    std::memcpy(out, page_.Get()->RawData() + position_, size);
    position_ += size;
    return true;
  }

  bool ReadInt(std::int32_t& value) {
    std::uint8_t bytes[4];
    if (!Read(bytes, 4)) return false;
    value = GetLEInt32(bytes);
    return true;
  }

  // A length item that must lie within 0..limit.
  bool ReadLength(std::uint32_t limit, std::uint32_t& length) {
    std::int32_t value = 0;
    if (!ReadInt(value)) return false;
    if (value < 0 || static_cast<std::uint32_t>(value) > limit) pages_.RaiseChainCorrupt();
    length = static_cast<std::uint32_t>(value);
    return true;
  }

 private:
  bool Advance() {
    const std::uint32_t next = page_.Get()->NextPage();
    if (next == 0 || !pages_.IsValidPageNumber(next) || !visited_.insert(next).second)
      pages_.RaiseChainCorrupt();
    page_.Release();
    if (!pages_.FetchPage(next, page_.Slot())) return false;
    if (page_.Get() == nullptr || page_.Get()->Kind() != pkRawData) pages_.RaiseChainCorrupt();
    position_ = 0;
    return true;
  }

  TTextParamPages& pages_;
  TChainPage page_;
  std::uint32_t position_ = 0;
  // Page numbers met so far: a link back into the chain is a loop.
  std::set<std::uint32_t> visited_;
};

// The writer: places the items page by page, reusing the chain's pages.
class TChainWriter {
 public:
  explicit TChainWriter(TTextParamPages& pages) : pages_(pages), page_(pages) {}

  bool Start() {
    if (!pages_.FetchDataRootPage(page_.Slot()) || page_.Get() == nullptr ||
        page_.Get()->Kind() != pkRawData) {
      // No chain yet, or a first page that is no raw data page (which must
      // not be overwritten: it may belong to a tree). A new first page.
      page_.Release();
      pages_.NewPage(page_.Slot());
      pages_.SetDataRootPage(page_.Get()->Number());
    }
    visited_.insert(page_.Get()->Number());
    Prepare();
    return true;
  }

  bool Write(const std::uint8_t* bytes, std::uint32_t size) {
    if (position_ + size >= kChainPageLimit && !Advance()) return false;
    std::memcpy(page_.Get()->RawData() + position_, bytes, size);
    position_ += size;
    return true;
  }

  bool WriteInt(std::int32_t value) {
    std::uint8_t bytes[4];
    PutLEInt32(bytes, value);
    return Write(bytes, 4);
  }

 private:
  // A page about to be filled: raw data, zeroed, marked for writing.
  void Prepare() {
    TPage* page = page_.Get();
    page->SetKind(pkRawData);
    std::memset(page->RawData(), 0, kPageDataSize);
    page->MarkModified();
    position_ = 0;
  }

  bool Advance() {
    TPage* current = page_.Get();
    const std::uint32_t next = current->NextPage();
    TPage* following = nullptr;
    if (next != 0 && pages_.IsValidPageNumber(next) && visited_.count(next) == 0) {
      if (!pages_.FetchPage(next, following)) return false;
      if (following != nullptr && following->Kind() != pkRawData) {
        // Not a page of the chain: leave it alone and link a new one.
        pages_.ReleasePage(following);
        following = nullptr;
      }
    }
    if (following == nullptr) {
      pages_.NewPage(following);
      following->SetNextPage(0);
      current->SetNextPage(following->Number());
      current->MarkModified();
    }
    following->SetPriorPage(current->Number());
    visited_.insert(following->Number());
    page_.Release();
    page_.Slot() = following;
    Prepare();
    return true;
  }

  TTextParamPages& pages_;
  TChainPage page_;
  std::uint32_t position_ = 0;
  std::set<std::uint32_t> visited_;
};

}  // namespace

void TTextIndexParams::SetDefaults() {
  StopWords.Clear();
  SetDefaultTextIndexParams(StopWords, SpaceChars, IncludeChars);
}

bool ReadTextParamChain(TTextParamPages& pages, TTextIndexParams& params) {
  TChainReader reader(pages);
  if (!reader.Start()) {
    params.SetDefaults();
    return true;
  }
  params.StopWords.Clear();
  std::int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  if (count < 0) pages.RaiseChainCorrupt();
  std::uint8_t word[kPageDataSize];
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!reader.ReadLength(kPageDataSize, length)) return false;
    // Words are written at most 255 bytes long; a longer one is damage.
    if (length > kMaxStopWordBytes) pages.RaiseChainCorrupt();
    if (!reader.Read(word, length)) return false;
    params.StopWords.Add(std::string_view(reinterpret_cast<const char*>(word), length));
  }
  for (TCharSet* set : {&params.SpaceChars, &params.IncludeChars}) {
    std::uint32_t length = 0;
    if (!reader.ReadLength(kPageDataSize, length)) return false;
    if (length != kCharSetBytes) pages.RaiseChainCorrupt();
    if (!reader.Read(set->Bits.data(), kCharSetBytes)) return false;
  }
  return true;
}

bool WriteTextParamChain(TTextParamPages& pages, const TTextIndexParams& params) {
  TChainWriter writer(pages);
  if (!writer.Start()) return false;
  const std::size_t count = params.StopWords.Count();
  if (!writer.WriteInt(static_cast<std::int32_t>(count))) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = params.StopWords.Strings(i);
    const std::size_t length = Utf8CutLength(text, kMaxStopWordBytes);
    if (!writer.WriteInt(static_cast<std::int32_t>(length))) return false;
    if (!writer.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(length)))
      return false;
  }
  for (const TCharSet* set : {&params.SpaceChars, &params.IncludeChars}) {
    if (!writer.WriteInt(static_cast<std::int32_t>(kCharSetBytes))) return false;
    if (!writer.Write(set->Bits.data(), kCharSetBytes)) return false;
  }
  return true;
}

}  // namespace molvex
