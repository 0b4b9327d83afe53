#include "engine/support/compression.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "engine/support/engine_error.h"

namespace molvex {

namespace {

constexpr std::size_t kStep = 256;

std::atomic<std::size_t> gMaxDecompressedSize{kDefaultMaxDecompressedSize};

std::size_t RoundUp(std::size_t n, std::size_t step) {
  return n > SIZE_MAX - step ? SIZE_MAX / step * step : (n + step - 1) / step * step;
}

// zlib counts in 32-bit units; longer buffers are fed and filled in pieces.
uInt Piece(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX)); }

struct TDeflateStream {
  z_stream z{};
  bool open = false;
  ~TDeflateStream() {
    if (open) deflateEnd(&z);
  }
};

struct TInflateStream {
  z_stream z{};
  bool open = false;
  ~TInflateStream() {
    if (open) inflateEnd(&z);
  }
};

// Thrown inside the routines below and turned into the engine error at
// their edge, so that every failure path frees the partial output.
struct TStreamFailure {};

std::vector<std::uint8_t> Compress(const std::uint8_t* input, std::size_t length) {
  TDeflateStream stream;
  if (deflateInit(&stream.z, 9) != Z_OK) throw TStreamFailure{};
  stream.open = true;

  // Room for incompressible input from the start; growth is the rare case.
  std::vector<std::uint8_t> out(RoundUp(length + length / 10 + 12, kStep));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    if (produced == out.size()) out.resize(out.size() + kStep);
    if (stream.z.avail_in == 0) {
      stream.z.next_in = const_cast<Bytef*>(input + consumed);
      stream.z.avail_in = Piece(length - consumed);
      consumed += stream.z.avail_in;
    }
    stream.z.next_out = out.data() + produced;
    stream.z.avail_out = Piece(out.size() - produced);
    const uInt room = stream.z.avail_out;
    const int rc = deflate(&stream.z, consumed == length ? Z_FINISH : Z_NO_FLUSH);
    produced += room - stream.z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) throw TStreamFailure{};  // there is always room and input or Z_FINISH
  }
  out.resize(produced);
  out.shrink_to_fit();
  return out;
}

std::vector<std::uint8_t> Decompress(const std::uint8_t* input, std::size_t length, std::size_t cap) {
  TInflateStream stream;
  if (inflateInit(&stream.z) != Z_OK) throw TStreamFailure{};
  stream.open = true;

  // The buffer starts at the input length rounded up to 256 bytes and grows
  // by at least that much, doubling once it is larger, so that a highly
  // compressed payload is not copied over and over; it never grows past the
  // cap.
  const std::size_t step = RoundUp(std::max<std::size_t>(length, 1), kStep);
  std::vector<std::uint8_t> out(std::min(step, cap));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    if (stream.z.avail_in == 0 && consumed < length) {
      stream.z.next_in = const_cast<Bytef*>(input + consumed);
      stream.z.avail_in = Piece(length - consumed);
      consumed += stream.z.avail_in;
    }
    std::uint8_t probe;
    const bool atCap = produced == out.size() && out.size() == cap;
    if (atCap) {
      // The output already fills the cap: one more byte means the stream
      // inflates beyond it; none means it may still end here.
      stream.z.next_out = &probe;
      stream.z.avail_out = 1;
    } else {
      if (produced == out.size()) out.resize(std::min(cap, out.size() + std::max(step, out.size())));
      stream.z.next_out = out.data() + produced;
      stream.z.avail_out = Piece(out.size() - produced);
    }
    const uInt room = stream.z.avail_out;
    const int rc = inflate(&stream.z, Z_NO_FLUSH);
    const uInt written = room - stream.z.avail_out;
    if (atCap && written != 0) throw TStreamFailure{};
    produced += written;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR) {
      // No progress although there was room: the stream wants input, and
      // unless a further piece of a very long input is waiting, it is cut
      // short.
      if (stream.z.avail_in != 0 || consumed == length) throw TStreamFailure{};
    } else if (rc != Z_OK) {
      throw TStreamFailure{};  // damaged data, a preset dictionary, no memory
    }
  }
  // One whole stream and nothing after it.
  if (stream.z.avail_in != 0 || consumed != length) throw TStreamFailure{};
  out.resize(produced);
  out.shrink_to_fit();
  return out;
}

}  // namespace

std::size_t MaxDecompressedSize() { return gMaxDecompressedSize.load(std::memory_order_relaxed); }

void SetMaxDecompressedSize(std::size_t bytes) {
  gMaxDecompressedSize.store(bytes == 0 ? kDefaultMaxDecompressedSize : bytes,
                             std::memory_order_relaxed);
}

std::vector<std::uint8_t> CompressBuffer(const void* input, std::size_t length) {
  try {
    return Compress(static_cast<const std::uint8_t*>(input), length);
  } catch (const TStreamFailure&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  RaiseEngineError(MOLVEX_COMPRESS);
}

std::vector<std::uint8_t> DecompressBuffer(const void* input, std::size_t length, std::size_t limit) {
  const std::size_t setting = MaxDecompressedSize();
  const std::size_t cap = limit == 0 ? setting : std::min(limit, setting);
  try {
    return Decompress(static_cast<const std::uint8_t*>(input), length, cap);
  } catch (const TStreamFailure&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  RaiseEngineError(MOLVEX_UNCOMPRESS);
}

}  // namespace molvex
