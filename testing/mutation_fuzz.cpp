/*
 * Deterministic fuzz driver. RunCorpusFuzz may first rewrite the committed seed files, then loads
 * the corpus, merges it after the test's built seeds and passes everything to RunMutationFuzz.
 * That feeds each seed, then prefixes of the first seed, then a counted number of inputs drawn
 * from one mt19937_64 seeded from the options. The same seeds, options and iteration count
 * therefore give the same sequence of inputs. Each input reaches the entry through a heap copy of
 * its own size.
 */
#include "testing/mutation_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace lumora::testing {

namespace {

// Only a decimal count above zero overrides: "abc" or "0" keeps the fallback, and text after the
// digits is ignored, so "5000x" gives 5000.
std::size_t IterationsFromEnvironment(std::size_t fallback) {
  if (const char* v = std::getenv("LUMORA_FUZZ_ITERATIONS")) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    if (end != v && n > 0) return static_cast<std::size_t>(n);
  }
  return fallback;
}

void Mutate(std::vector<std::uint8_t>& data, std::mt19937_64& rng, std::size_t maxSize) {
  static const std::uint32_t kInteresting[] = {0,          1,          0x7F,       0x80,
                                               0xFF,       0x100,      0x7FFF,     0x8000,
                                               0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                                               0xFFFFFFFF, 0xFFFFFFFE, 255,        256};
  // pick(n) draws an index in [0, n); for n == 0 it returns 0 instead of taking a remainder by
  // zero.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  // Makes one to four mutations per call, each of one of seven kinds (cases 0 to 5 and the
  // default).
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!data.empty()) data[pick(data.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!data.empty()) data[pick(data.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2:  // truncate
        // pick(size + 1) can return the size itself, so the data may keep its length or shrink all
        // the way to empty.
        data.resize(pick(data.size() + 1));
        break;
      case 3:  // insert random bytes
        if (data.size() < maxSize) {
          std::size_t at = pick(data.size() + 1);
          std::size_t n = 1 + pick(16);
          for (std::size_t i = 0; i < n; ++i)
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
        }
        break;
      case 4:  // overwrite with an interesting integer, little- or big-endian
        if (data.size() >= 4) {
          std::uint32_t v = kInteresting[pick(std::size(kInteresting))];
          // The start is drawn from [0, size - 4], so all four bytes land inside; with size 4 the
          // only start is 0.
          std::size_t at = pick(data.size() - 3);
          bool big = rng() & 1;
          for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<std::uint8_t>(v >> (8 * (big ? 3 - i : i)));
        }
        break;
      case 5:  // duplicate a slice
        if (!data.empty() && data.size() < maxSize) {
          std::size_t from = pick(data.size());
          // The slice length is 1 to min(64, bytes from `from` to the end), so the copy never runs
          // past the end; from = size - 1 gives exactly 1 byte.
          std::size_t n = 1 + pick(std::min<std::size_t>(64, data.size() - from));
          std::vector<std::uint8_t> slice(data.begin() + static_cast<std::ptrdiff_t>(from),
                                          data.begin() + static_cast<std::ptrdiff_t>(from + n));
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(pick(data.size() + 1)),
                      slice.begin(), slice.end());
        }
        break;
      default:  // erase a slice
        if (!data.empty()) {
          std::size_t from = pick(data.size());
          // Erases from 1 byte up to everything from `from` to the end; with from 0 the data can
          // become empty.
          std::size_t n = 1 + pick(data.size() - from);
          data.erase(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + n));
        }
        break;
    }
    // Insertion and duplication check maxSize only beforehand and can overshoot it by up to 16 or
    // 64 bytes. This cut brings each round back within maxSize.
    if (data.size() > maxSize) data.resize(maxSize);
  }
}

namespace fs = std::filesystem;

fs::path CorpusFolder(std::string_view target) {
  const char* root = std::getenv("LUMORA_FUZZ_CORPUS");
  // A set, non-empty LUMORA_FUZZ_CORPUS wins over the build's folder. The target name is always
  // the subfolder.
  return fs::path(root != nullptr && *root != '\0' ? root : LUMORA_FUZZ_CORPUS_DIR) / std::string(target);
}

// Replaces the corpus's seed-NN files with the built seeds.
void WriteSeeds(const fs::path& folder, const std::vector<std::vector<std::uint8_t>>& seeds) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(folder)) {
    // rfind with position 0 is a prefix test, so only names that start with "seed-" are removed.
    if (entry.path().filename().string().rfind("seed-", 0) == 0) fs::remove(entry.path());
  }
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    // Two digits keep name order for up to 100 seeds. From then on LoadFuzzCorpus's sort puts
    // "seed-100" before "seed-11".
    std::snprintf(name, sizeof name, "seed-%02zu", i);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> LoadFuzzCorpus(std::string_view target) {
  std::vector<std::vector<std::uint8_t>> inputs;
  const fs::path folder = CorpusFolder(target);
  std::error_code error;
  // The error_code overload makes a missing or unreadable folder give an empty result instead of
  // throwing.
  if (!fs::is_directory(folder, error)) return inputs;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Sorts because directory_iterator yields entries in no fixed order, and the fuzz sequence
  // depends on the order of the seeds.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

std::size_t RunCorpusFuzz(std::string_view target, const std::vector<std::vector<std::uint8_t>>& built,
                          const FuzzEntry& entry, FuzzOptions options) {
  const char* write = std::getenv("LUMORA_FUZZ_WRITE_CORPUS");
  // Any value whose first character is not '0' turns writing on, so "1" or "yes" writes the seeds,
  // while "" or "0" leaves the corpus untouched.
  if (write != nullptr && *write != '\0' && *write != '0') WriteSeeds(CorpusFolder(target), built);
  const auto corpus = LoadFuzzCorpus(target);
  EXPECT_FALSE(corpus.empty()) << "no committed corpus in " << CorpusFolder(target)
                               << " (LUMORA_FUZZ_WRITE_CORPUS=1 writes the built seeds there)";
  std::vector<std::vector<std::uint8_t>> seeds = built;
  for (const auto& input : corpus) {
    // The match is on exact content, so corpus files identical to a built seed, such as freshly
    // written seed-NN files, are not fed twice. Built seeds come first and the other corpus files
    // follow in name order.
    if (std::find(built.begin(), built.end(), input) == built.end()) seeds.push_back(input);
  }
  return RunMutationFuzz(seeds, entry, options);
}

std::size_t RunMutationFuzz(const std::vector<std::vector<std::uint8_t>>& seeds,
                            const FuzzEntry& entry, FuzzOptions options) {
  std::size_t fed = 0;
  auto feed = [&](const std::vector<std::uint8_t>& input) {
    // A heap copy of exactly the input's size, so that ASan sees any read
    // past its end.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), copy.get());
    entry(copy.get(), input.size());
    ++fed;
  };
  for (const auto& s : seeds) feed(s);
  if (!seeds.empty()) {
    const auto& first = seeds.front();
    // Prefixes have lengths from 0 up to min(size, 512) - 1. A 10-byte first seed gives ten inputs
    // of 0 to 9 bytes; the full seed was already fed above.
    for (std::size_t n = 0; n < first.size() && n < 512; ++n)
      feed(std::vector<std::uint8_t>(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  std::mt19937_64 rng(options.seed);
  std::size_t iterations = IterationsFromEnvironment(options.iterations);
  std::vector<std::uint8_t> current;
  for (std::size_t i = 0; i < iterations; ++i) {
    // About one iteration in eight, and every iteration when there are no seeds, starts from 0 to
    // 255 random bytes instead of a seed.
    if (seeds.empty() || rng() % 8 == 0) {
      current.assign(static_cast<std::size_t>(rng() % 256), 0);
      for (auto& b : current) b = static_cast<std::uint8_t>(rng());
    } else {
      current = seeds[rng() % seeds.size()];
    }
    Mutate(current, rng, options.maxSize);
    feed(current);
  }
  // The count is seeds + prefixes + iterations. For example, 3 seeds, a 10-byte first seed and
  // 4000 iterations give 4013.
  return fed;
}

}  // namespace lumora::testing
