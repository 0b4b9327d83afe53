#pragma once
// The text-index parameters of a table (stop words, space characters,
// include characters) and the chain of raw data pages that keeps them in the
// index file.
//
// The chain starts at the data root page of index 32 ("Sys Text"). Its pages
// are index pages of kind 4, each with 4,083 data bytes after the 13-byte
// page header, linked through the header's next-page field. The content is
// one stream of items, all integers little-endian:
//
// | item            | size | meaning                                      |
// |-----------------|------|----------------------------------------------|
// | word count      | 4    | number of stop words, 0 or more              |
// | per word:       |      |                                              |
// |   length        | 4    | 0..255                                       |
// |   bytes         | n    | the word (UTF-8)                             |
// | space length    | 4    | always 32                                    |
// | space set       | 32   | TCharSet bits of the space characters        |
// | include length  | 4    | always 32                                    |
// | include set     | 32   | TCharSet bits of the include characters      |
//
// Placement rule: no item is split across pages (a length and the bytes it
// counts are two items). When the position in the page plus the item's size
// reaches 4,084, the item starts at position 0 of the next page of the
// chain. Writing reuses the pages of the chain in order and links new ones
// at its end; pages past the last one used stay linked.
//
// The chain comes from a file, so the reader trusts nothing in it: every
// length and count is checked before use, and a page kind other than 4, a
// missing or invalid next link, a page met twice, a negative word count, an
// item longer than a page, a word longer than 255 bytes or a set length
// other than 32 raises 8965 "Index page buffers corrupt".

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/support/char_set.h"
#include "engine/support/language_string_list.h"

namespace molvex {

class TPage;

// Longest stop word kept, in bytes.
inline constexpr std::size_t kMaxStopWordBytes = 255;
// Bytes of one set as stored.
inline constexpr std::uint32_t kCharSetBytes = 32;

struct TTextIndexParams {
  // Sorted by the table's collation without regard to case, duplicates
  // ignored; the owner sets its language and sort.
  TLanguageStringList StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;

  // The 22 default stop words and the default character sets.
  void SetDefaults();
};

// The pages of the chain, as the cursor reaches them through its table's
// index file. Every page handed out is pinned until ReleasePage.
class TTextParamPages {
 public:
  virtual ~TTextParamPages() = default;

  // The chain's first page; false (and no page) when the index has none.
  virtual bool FetchDataRootPage(TPage*& page) = 0;
  // Page n; false (and no page) when another session changed the table
  // meanwhile and the whole read must start again.
  virtual bool FetchPage(std::uint32_t n, TPage*& page) = 0;
  virtual void ReleasePage(TPage* page) = 0;
  // A cleared new page of the index, pinned.
  virtual void NewPage(TPage*& page) = 0;
  virtual void SetDataRootPage(std::uint32_t n) = 0;
  // Whether n may name a page of the file (1 .. last page).
  virtual bool IsValidPageNumber(std::uint32_t n) const = 0;

  // 8965 with the table's names.
  [[noreturn]] virtual void RaiseChainCorrupt() const = 0;
};

// Reads the parameters from the chain; an index without a data root page
// gives the defaults. False when a page read asked for a restart (params is
// then incomplete and the caller reads again). 8965 for a damaged chain.
bool ReadTextParamChain(TTextParamPages& pages, TTextIndexParams& params);

// Writes the parameters into the chain, creating its first page when the
// index has none. Words longer than 255 bytes are written cut at a sequence
// start. False when a page read asked for a restart.
bool WriteTextParamChain(TTextParamPages& pages, const TTextIndexParams& params);

}  // namespace molvex
