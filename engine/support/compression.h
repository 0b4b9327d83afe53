#pragma once
// Whole-buffer compression: one zlib stream (zlib header, deflate data,
// Adler-32 checksum) at level 9. The remote database protocol carries its
// payloads this way; table files are never compressed.
//
// Decompression reads what a database server sent, so its output has a
// cap: a stream that would inflate beyond it is refused with 15002 before
// the excess is allocated. The cap is a process setting (default 256 MiB);
// a caller that knows the size to expect passes a smaller limit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace molvex {

inline constexpr std::size_t kDefaultMaxDecompressedSize = std::size_t{256} << 20;

// The process-wide cap on decompressed output; 0 restores the default.
std::size_t MaxDecompressedSize();
void SetMaxDecompressedSize(std::size_t bytes);

// Compresses length bytes into a new buffer of exactly the compressed size.
// Any failure, running out of memory included, raises 15001.
std::vector<std::uint8_t> CompressBuffer(const void* input, std::size_t length);

// Inflates one whole zlib stream. limit (0: none) lowers the process cap
// for this call. A damaged or truncated stream, bytes after its end, output
// beyond the cap, or running out of memory raise 15002; nothing is handed
// out then.
std::vector<std::uint8_t> DecompressBuffer(const void* input, std::size_t length,
                                           std::size_t limit = 0);

}  // namespace molvex
