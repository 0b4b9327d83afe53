#pragma once
// An in-memory chain of raw data pages for tests of the text-index
// parameter reader and writer: pages kept as objects, a data root, page
// reads that can ask for one restart, and the raw images of the pages for
// damage and fuzzing.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/text_index_params.h"

namespace lumora::testing {

class TMemoryTextParamPages : public molvex::TTextParamPages {
 public:
  TMemoryTextParamPages() = default;
  ~TMemoryTextParamPages() override;

  bool FetchDataRootPage(molvex::TPage*& page) override;
  bool FetchPage(std::uint32_t n, molvex::TPage*& page) override;
  void ReleasePage(molvex::TPage* page) override;
  void NewPage(molvex::TPage*& page) override;
  void SetDataRootPage(std::uint32_t n) override { DataRoot = n; }
  bool IsValidPageNumber(std::uint32_t n) const override { return n >= 1 && n < NextPageNumber; }
  [[noreturn]] void RaiseChainCorrupt() const override;

  // A page for inspection (not pinned); nullptr when it does not exist.
  molvex::TPage* Find(std::uint32_t n) const;
  // Pages 1..NextPageNumber-1 as 4,096-byte images, back to back, and the
  // reverse: pages from such images (a partial last image is zero-filled).
  // Loading raises 8965 for an image no page can have.
  std::vector<std::uint8_t> Images() const;
  void LoadImages(const std::uint8_t* data, std::size_t size);
  // Pins not yet given back.
  std::size_t TotalPins() const;

  static molvex::TPageFormat TextIndexFormat();

  std::uint32_t DataRoot = 0;
  std::uint32_t NextPageNumber = 1;
  // When 0 or more: that many more FetchPage calls succeed, then one asks
  // for a restart.
  int RestartAfter = -1;
  std::size_t Fetches = 0;
  std::map<std::uint32_t, std::unique_ptr<molvex::TPage>> Pages;
};

}  // namespace lumora::testing
