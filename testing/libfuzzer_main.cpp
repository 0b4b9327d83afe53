// libFuzzer wrapper around one of the project's fuzz entry functions
// (namespace lumora::fuzz); the build names the function through
// LUMORA_FUZZ_ENTRY. The entry functions check what they read with
// GoogleTest assertions, which throw here, so that a failed check ends the
// run like a crash and libFuzzer keeps the input.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace lumora::fuzz {
int LUMORA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::testing::GTEST_FLAG(throw_on_failure) = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lumora::fuzz::LUMORA_FUZZ_ENTRY(data, size);
}
