/*
 * Builds, caches and hands out per-language character maps. BuildCharMap sorts the ASCII slots
 * with the collator. TLanguageCharMapsList keeps each built map in a vector searched under its
 * mutex, so each language and sort is built once and then copied out. LanguageCharMaps creates the
 * single list lazily behind an atomic pointer, and FinalizeLanguageCharMaps deletes it.
 */
#include "engine/support/language_char_maps.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "engine/support/collation.h"

namespace molvex {

namespace {
constexpr std::size_t kInitialCapacity = 256;
// Only map slots 0 to 127 are reordered; slots 128 to 255 keep the identity order that iota wrote.
constexpr int kAsciiCount = 128;
}  // namespace

void BuildCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map) {
  std::iota(map.begin(), map.end(), std::uint8_t{0});
  if (languageId == 0) return;
  // Ties (ICU ignores control characters, so they all equal each other and
  // sort first) go by byte value, which keeps the order total and the map
  // the same on every build.
  std::sort(map.begin(), map.begin() + kAsciiCount, [&](std::uint8_t a, std::uint8_t b) {
    int c = LocaleCompareChars(languageId, sortId, a, b);
    return c != 0 ? c < 0 : a < b;
  });
}

TLanguageCharMapsList::TLanguageCharMapsList() { entries_.reserve(kInitialCapacity); }

void TLanguageCharMapsList::GetLanguageCharMap(std::uint16_t languageId, std::uint16_t sortId,
                                               TCharMap& map) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const CharMapEntry& e : entries_) {
    if (e.LanguageId == languageId && e.SortId == sortId) {
      map = e.Map;
      return;
    }
  }
  // The map is built while lock_ is held, so two threads asking for the same new language cannot
  // both append it; if BuildCharMap throws, nothing is appended.
  CharMapEntry entry{languageId, sortId, {}};
  BuildCharMap(languageId, sortId, entry.Map);
  entries_.push_back(entry);
  map = entry.Map;
}

std::size_t TLanguageCharMapsList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

namespace {

std::mutex gListCreation;
std::atomic<TLanguageCharMapsList*> gList{nullptr};

}  // namespace

TLanguageCharMapsList& LanguageCharMaps() {
  // Lock-free fast path: the acquire load pairs with the release store below, so a list seen here
  // is fully constructed.
  TLanguageCharMapsList* list = gList.load(std::memory_order_acquire);
  if (list != nullptr) return *list;
  std::lock_guard guard(gListCreation);
  // Loaded again under the lock, since another thread may have created the list between the first
  // load and taking the lock.
  list = gList.load(std::memory_order_acquire);
  if (list == nullptr) {
    list = new TLanguageCharMapsList;
    gList.store(list, std::memory_order_release);
  }
  return *list;
}

void InitializeLanguageCharMaps() { LanguageCharMaps(); }

void FinalizeLanguageCharMaps() {
  std::lock_guard guard(gListCreation);
  delete gList.exchange(nullptr, std::memory_order_acq_rel);
}

void GetLanguageCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map) {
  LanguageCharMaps().GetLanguageCharMap(languageId, sortId, map);
}

}  // namespace molvex
