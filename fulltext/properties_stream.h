#pragma once
// The properties stream: the settings a build stores in the properties row
// of the words table, which every updater and searcher reads before its
// first use, so that all of them cut text into the same words.
//
// Tagged values: an integer is tag 2 and 1 byte, 3 and 2 bytes or 4 and 4
// bytes (little-endian, signed, the shortest form that holds it); a string
// is tag 6, a 1-byte length and the bytes (below 256) or tag 12, a 4-byte
// length and the bytes; a Boolean is the byte 9 (true) or 8 (false); a list
// is tag 1, its items and tag 0. The items, in order:
//
// | item | value                                                       |
// |------|-------------------------------------------------------------|
// | 1    | integer: the index version, 2110                            |
// | 2    | integer: 32 (read and ignored)                              |
// | 3    | list of strings: the indexed fields (FieldNames)            |
// |      | version 200 only: one more Boolean, skipped                 |
// | 4    | string: the field that numbers the records (IndexFieldName) |
// | 5    | integer: MinWordLen                                         |
// | 6    | list of strings: the omit list, upper-cased                 |
// | 7    | integer: SegmentSize when segmented, else 0                 |
// | 8    | string: WordDelims in caret notation                        |
// | 9    | Boolean: Ansi                                               |
// | 10   | Boolean: the pair-word flag (versions 2040 and later only)  |
// | 11   | Boolean true, only in the stream of a build that was        |
// |      | cancelled or failed: the index is incomplete                |
//
// A complete build writes items 1 to 10 only, so its stream does not
// change with the mark's existence.
//
// The stream comes from a file: the reader checks every tag, length and
// count against the bytes it has and refuses anything else with EKestrix
// "Properties not found".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::fulltext {

inline constexpr std::int32_t kPropertiesVersion = 2110;
// The first version whose stream carries the pair-word flag.
inline constexpr std::int32_t kPairWordsVersion = 2040;
// The old version with an extra Boolean after the field names.
inline constexpr std::int32_t kVersion200 = 200;

struct TkxProperties {
  std::int32_t Version = kPropertiesVersion;
  std::vector<std::string> FieldNames;
  std::string IndexFieldName;
  std::int32_t MinWordLen = 1;
  std::vector<std::string> OmitList;
  std::int32_t SegmentSize = 0;
  std::string WordDelims;
  bool Ansi = true;
  bool PairWords = false;
  // The index misses records: its build was cancelled or failed.
  bool Incomplete = false;

  bool operator==(const TkxProperties&) const = default;
};

// The stream of the settings; the version written is props.Version, and
// the pair-word flag is written from version 2040 on.
std::string WritePropertiesStream(const TkxProperties& props);
// The settings of a stream; EKestrix 30495 for a short or malformed one.
TkxProperties ReadPropertiesStream(std::string_view stream);

}  // namespace lumora::fulltext
