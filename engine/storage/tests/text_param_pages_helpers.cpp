#include "engine/storage/tests/text_param_pages_helpers.h"

#include <algorithm>
#include <cstring>

#include "engine/support/engine_error.h"

namespace lumora::testing {

using molvex::TPage;

TMemoryTextParamPages::~TMemoryTextParamPages() = default;

molvex::TPageFormat TMemoryTextParamPages::TextIndexFormat() {
  molvex::TPageFormat format;
  format.KeyLength = molvex::kSysTextKeyLength;
  format.Unique = false;
  format.Compression = molvex::kSysTextCompression;
  return format;
}

TPage* TMemoryTextParamPages::Find(std::uint32_t n) const {
  auto it = Pages.find(n);
  return it == Pages.end() ? nullptr : it->second.get();
}

// A DataRoot of 0 means there is no chain, so the reader falls back to the defaults.
bool TMemoryTextParamPages::FetchDataRootPage(TPage*& page) {
  page = nullptr;
  if (DataRoot == 0) return false;
  return FetchPage(DataRoot, page) && page != nullptr;
}

bool TMemoryTextParamPages::FetchPage(std::uint32_t n, TPage*& page) {
  page = nullptr;
  ++Fetches;
  // With RestartAfter 1, the first call drops it to 0 and succeeds; the second resets it to -1 and
  // refuses, so the restart happens only once. Refused calls still count in Fetches.
  if (RestartAfter == 0) {
    RestartAfter = -1;
    return false;
  }
  if (RestartAfter > 0) --RestartAfter;
  TPage* found = Find(n);
  if (found == nullptr) RaiseChainCorrupt();
  found->Pin();
  page = found;
  return true;
}

void TMemoryTextParamPages::ReleasePage(TPage* page) {
  if (page != nullptr) page->Unpin();
}

// The page comes back pinned, so the caller must release it. Page numbers only grow and are never
// reused.
void TMemoryTextParamPages::NewPage(TPage*& page) {
  auto made = std::make_unique<TPage>();
  made->Bind(NextPageNumber, molvex::kSysTextSlot, TextIndexFormat());
  made->Clear();
  made->Pin();
  page = made.get();
  Pages[NextPageNumber++] = std::move(made);
}

void TMemoryTextParamPages::RaiseChainCorrupt() const {
  molvex::RaiseEngineError(molvex::MOLVEX_INDEXCORRUPT, "", "", "Library", "biblio");
}

std::vector<std::uint8_t> TMemoryTextParamPages::Images() const {
  std::vector<std::uint8_t> out;
  // A number with no page still gets a zeroed image, so page n always starts at byte (n-1)·4,096.
  for (std::uint32_t n = 1; n < NextPageNumber; ++n) {
    std::uint8_t image[molvex::kIndexPageSize] = {};
    if (TPage* page = Find(n)) page->SaveToBuffer(image);
    out.insert(out.end(), image, image + molvex::kIndexPageSize);
  }
  return out;
}

void TMemoryTextParamPages::LoadImages(const std::uint8_t* data, std::size_t size) {
  Pages.clear();
  NextPageNumber = 1;
  // A size of 5,000 gives two pages; the second holds 904 bytes and then zeros. Loaded pages start
  // unpinned.
  for (std::size_t at = 0; at < size; at += molvex::kIndexPageSize) {
    std::uint8_t image[molvex::kIndexPageSize] = {};
    std::memcpy(image, data + at, std::min<std::size_t>(molvex::kIndexPageSize, size - at));
    auto page = std::make_unique<TPage>();
    page->Bind(NextPageNumber, molvex::kSysTextSlot, TextIndexFormat());
    Pages[NextPageNumber++] = std::move(page);
    Pages[NextPageNumber - 1]->LoadFromBuffer(image, false);
  }
}

std::size_t TMemoryTextParamPages::TotalPins() const {
  std::size_t pins = 0;
  for (const auto& [n, page] : Pages) pins += page->PinCount();
  return pins;
}

}  // namespace lumora::testing
