#pragma once
// The words table: one row per word (and segment) holding the bitmap of the
// records that contain it, plus one properties row.
//
// | field     | type          | size                                     | present                       |
// |-----------|---------------|------------------------------------------|-------------------------------|
// | kxWord    | string        | WordFieldSize (default 20, 5 to 40)      | always, required              |
// | kxSegment | 16-bit integer| -                                        | when the index is segmented   |
// | kxReverse | string        | WordFieldSize                            | when the reverse option is on |
// | kxCount   | 32-bit integer| -                                        | always                        |
// | kxLike    | string        | LikeFieldSize (default 5, 0 to 40)       | when LikeFieldSize > 0        |
// | kxSize    | 32-bit integer| -                                        | always                        |
// | kxBytes   | bytes         | BytesFieldSize (0, or 24 to 1024)        | when BytesFieldSize > 0       |
// | kxChar    | string        | CharFieldSize (0, or 32 to 252, by 4)    | when CharFieldSize > 0        |
// | kxBlob    | BLOB          | BlobFieldSize (0, or 24 to 1024)         | always                        |
//
// Indexes: the primary "kxWord" over kxWord;kxSegment (kxWord alone when not
// segmented), "kxLike" over kxLike;kxWord, "kxReverse" over kxReverse.
// The properties row's kxWord is two characters 127, "Properties" and two
// more characters 127, cut to the word field size; its kxSize is 0, so
// every scan steps over it, and its kxBlob holds the properties stream.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::fulltext {

inline constexpr std::string_view kxWordField = "kxWord";
inline constexpr std::string_view kxSegmentField = "kxSegment";
inline constexpr std::string_view kxReverseField = "kxReverse";
inline constexpr std::string_view kxCountField = "kxCount";
inline constexpr std::string_view kxLikeField = "kxLike";
inline constexpr std::string_view kxSizeField = "kxSize";
inline constexpr std::string_view kxBytesField = "kxBytes";
inline constexpr std::string_view kxCharField = "kxChar";
inline constexpr std::string_view kxBlobField = "kxBlob";

inline constexpr std::string_view kxWordIndex = "kxWord";
inline constexpr std::string_view kxLikeIndex = "kxLike";
inline constexpr std::string_view kxReverseIndex = "kxReverse";

inline constexpr int kDefaultWordFieldSize = 20;
inline constexpr int kMinWordFieldSize = 5;
inline constexpr int kMaxWordFieldSize = 40;
inline constexpr int kDefaultLikeFieldSize = 5;
inline constexpr int kMaxLikeFieldSize = 40;
inline constexpr int kMinBitmapFieldSize = 24;  // bytes and BLOB fields
inline constexpr int kMaxBitmapFieldSize = 1024;
inline constexpr int kMinCharFieldSize = 32;
inline constexpr int kMaxCharFieldSize = 252;

// The key of the properties row, cut to the word field size.
inline std::string PropertiesRowKey(int wordFieldSize) {
  const std::string key = "\x7F\x7FProperties\x7F\x7F";
  return key.substr(0, wordFieldSize < 0 ? 0 : static_cast<std::size_t>(wordFieldSize));
}

}  // namespace lumora::fulltext
