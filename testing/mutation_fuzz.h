#pragma once
// A bounded, deterministic mutation-fuzz loop for readers of file and peer
// bytes. It mutates seed inputs (bit flips, byte changes, truncation,
// insertion, duplication, interesting integers) with a fixed seed and feeds
// each result to an entry function, which must not crash, leak or read out
// of bounds; under AddressSanitizer that is what the run checks.
//
// The number of inputs defaults to a few thousand; LUMORA_FUZZ_ITERATIONS
// in the environment raises it for longer runs.
//
// Each reader has one entry function (namespace lumora::fuzz) that the
// bounded run here and its libFuzzer target share. Its seeds are committed
// in testing/fuzz_corpus/<target>/: RunCorpusFuzz starts from them, and
// with LUMORA_FUZZ_WRITE_CORPUS=1 in the environment it writes the seeds
// the test builds there first (seed-NN files; other files, such as the
// inputs of crashes found and fixed, stay).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace lumora::testing {

using FuzzEntry = std::function<void(const std::uint8_t* data, std::size_t size)>;

struct FuzzOptions {
  std::size_t iterations = 4000;  // overridden by LUMORA_FUZZ_ITERATIONS
  std::uint64_t seed = 0x5EED1234ABCDull;
  std::size_t maxSize = 1 << 16;
};

// Runs entry on every seed, every truncation of the first seed's first
// bytes, and then on mutated inputs. Returns the number of inputs fed.
std::size_t RunMutationFuzz(const std::vector<std::vector<std::uint8_t>>& seeds,
                            const FuzzEntry& entry, FuzzOptions options = {});

// Every file of the target's committed corpus, in name order; empty when
// there is none.
std::vector<std::vector<std::uint8_t>> LoadFuzzCorpus(std::string_view target);

// RunMutationFuzz over the seeds the test built, followed by every corpus
// input that is not one of them. A target without a committed corpus is a
// test failure.
std::size_t RunCorpusFuzz(std::string_view target, const std::vector<std::vector<std::uint8_t>>& built,
                          const FuzzEntry& entry, FuzzOptions options = {});

}  // namespace lumora::testing
