#pragma once
// What a drag between our lists carries: the name of the control it started
// from, the kind of record ("Reference", "Note", "Folder" ...), the name of
// the field the keys come from, and the keys, the selected rows' first (in
// the order the user selected them), then any descendants a tree added.
// Outside programs receive the text (temporary citations or titles) and,
// when there is one, the RTF; from them we receive plain text only.
//
// The MIME type application/x-lumora-rows holds the encoded form, all
// integers little-endian:
// | offset | size | meaning                                             |
// |--------|------|-----------------------------------------------------|
// | 0      | 4    | "LMRW"                                              |
// | 4      | 2    | version, 1                                          |
// | 6      | 2    | length s of the source name (at most 255)           |
// | 8      | s    | source name, UTF-8                                  |
// | ..     | 2    | length k of the kind (at most 64)                   |
// | ..     | k    | kind                                                |
// | ..     | 2    | length f of the key field name (at most 64)         |
// | ..     | f    | key field name                                      |
// | ..     | 4    | count n of keys (at most kMaxDragKeys)              |
// | ..     | 4    | how many of them were selected (at most n)          |
// | ..     | 8*n  | the keys, signed                                    |
// Nothing may follow the keys. A payload that is cut short, longer than
// it says, of another version, or over a limit is refused whole.

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::ui {

inline constexpr const char* kRowsMimeType = "application/x-lumora-rows";
inline constexpr std::uint16_t kDragPayloadVersion = 1;
inline constexpr std::size_t kMaxDragSourceName = 255;
inline constexpr std::size_t kMaxDragKindName = 64;
inline constexpr std::uint32_t kMaxDragKeys = 1u << 20;

struct DragPayload {
  std::string source;  // the control's name
  std::string kind;    // the record kind
  std::string keyField;
  std::vector<std::int64_t> keys;
  // keys[0 .. selectedCount) were selected; the rest are descendants.
  std::size_t selectedCount = 0;
  // For other programs (text/plain, text/rtf); never encoded.
  std::string text;
  std::string rtf;

  bool HasRows() const { return !keys.empty() || !source.empty(); }
};

// Throws std::length_error when a name or the key list is over its limit,
// or when selectedCount exceeds the keys.
std::string EncodeDragPayload(const DragPayload& payload);
// False, with the reason, for anything that is not a whole payload of ours
// within the limits; out is then left empty.
bool DecodeDragPayload(const std::string& bytes, DragPayload& out, std::string* why = nullptr);

}  // namespace lumora::ui
