#pragma once
// Character maps: the 256 byte values in the collation order of a language
// and sort, map[0] the smallest, map[255] the largest.
//
// In UTF-8 only the 128 ASCII bytes are characters of their own, so they
// are the part that is sorted (case-sensitive collation, equal characters
// in byte order). The bytes 0x80-0xFF follow in byte order; they are never
// a "next" or "previous" character of their own. Language 0's map is the
// identity.
//
// Maps are built once per language and sort per process (the build costs
// a few hundred collation compares) and copied out on every cursor open.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace molvex {

using TCharMap = std::array<std::uint8_t, 256>;

struct CharMapEntry {
  std::uint16_t LanguageId;
  std::uint16_t SortId;
  TCharMap Map;
};

// Builds the map of a language and sort. Raises 15878 when the language has
// no collator in that sort.
void BuildCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map);

// The maps built so far, one entry per language and sort.
class TLanguageCharMapsList {
 public:
  TLanguageCharMapsList();

  // Copies the map of the language and sort into map, building and adding
  // it on first use.
  void GetLanguageCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map);
  std::size_t Count() const;

 private:
  mutable std::mutex lock_;  // guards entries_: search, build and append
  std::vector<CharMapEntry> entries_;
};

// The process's list, made on first use.
TLanguageCharMapsList& LanguageCharMaps();

// Engine start-up and shut-down. Initialize makes the list when it does not
// exist; Finalize frees it with every map built. No map may be asked for
// while either runs.
void InitializeLanguageCharMaps();
void FinalizeLanguageCharMaps();

// LanguageCharMaps().GetLanguageCharMap.
void GetLanguageCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map);

}  // namespace molvex
