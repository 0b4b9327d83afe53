// libFuzzer wrapper around one of the project's fuzz entry functions; the
// build names the function through LUMORA_FUZZ_ENTRY.
#include <cstddef>
#include <cstdint>

int LUMORA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return LUMORA_FUZZ_ENTRY(data, size);
}
