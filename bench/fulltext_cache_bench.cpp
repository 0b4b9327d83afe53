// The word cache under the churn of updates and searches: words looked up
// (Zipf-like), their bitmaps changed, old stored records replaced by plain
// ones, and Trim compressing and purging. Run with AltMemMgr's free lists
// and without, and print the time per operation of each, so that the free
// lists stay only while they pay.
//
//   fulltext_cache_bench [--ops N] [--vocab N] [--records N] [--limit-kb N]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_engine.h"

namespace {

using namespace lumora::fulltext;

// A words table that takes every write and keeps nothing.
class TNullWordsLink : public TkxWordsLink {
 public:
  ~TNullWordsLink() override { BeginDestroy(); }
  bool Locate(const std::string&, int) override { return false; }
  void Insert() override {}
  void Edit() override {}
  void Post() override {}
  void SetWord(const std::string&) override {}
  void SetLike(const std::string&) override {}
  void SetSegment(int) override {}
  void WriteBitmap(const std::uint8_t*) override {}
};

class TSpanTextLink : public TkxTextLink {
 public:
  explicit TSpanTextLink(std::int32_t records) : records_(records) {}
  ~TSpanTextLink() override { BeginDestroy(); }
  lumora::TField* FindTextField(const std::string&) override { return nullptr; }
  int CurrentIndexValue() override { return 0; }
  std::int32_t LowestIndex() override { return 0; }
  std::int32_t HighestIndex() override { return records_ - 1; }

 private:
  std::int32_t records_;
};

class TBenchEngine : public TkxReadEngine {
 public:
  TBenchEngine() { SetBits(std::make_unique<TkxBits>()); }
  using TkxEngine::SetState;
};

double Run(bool altMemMgr, long ops, int vocab, std::int32_t records, long limitKb) {
  TNullWordsLink words;
  TSpanTextLink text(records);
  TkxCache cache;
  cache.SetAltMemMgr(altMemMgr);
  cache.SetMemoryLimit(limitKb);
  TBenchEngine engine;
  engine.SetWordsLink(&words);
  engine.SetTextLink(&text);
  engine.SetCache(&cache);
  engine.SetState({esUpdate});
  auto& bits = static_cast<TkxBits&>(*engine.Bits());
  std::vector<std::string> names(static_cast<std::size_t>(vocab));
  for (int i = 0; i < vocab; ++i) names[static_cast<std::size_t>(i)] = "W" + std::to_string(i * 2654435761u);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto start = std::chrono::steady_clock::now();
  for (long op = 0; op < ops; ++op) {
    // Zipf-like: word rank from a power law.
    const auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(vocab), u(rng))) - 1;
    const TkxCacheGet got = cache.Get(names[rank], true, 2147483647);
    if (got.record) {
      const auto old = got.old;
      bits.ChangeBit(got.record, old, old ? static_cast<std::size_t>(RecordLength(old)) : 0,
                     static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(records)), true);
      if (old) cache.FreeRecord(old);
      SetRecordStamp(got.record, -std::abs(RecordStamp(got.record)));
    }
    if (op % 256 == 255) cache.Trim(engine);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  engine.SetState({});
  return seconds * 1e9 / static_cast<double>(ops);
}

long Arg(int argc, char** argv, const char* name, long fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atol(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const long ops = Arg(argc, argv, "--ops", 2000000);
  const int vocab = static_cast<int>(Arg(argc, argv, "--vocab", 50000));
  const auto records = static_cast<std::int32_t>(Arg(argc, argv, "--records", 20000));
  const long limitKb = Arg(argc, argv, "--limit-kb", 4000);
  // Alternating rounds, the best of each: the machine's other work and the
  // first touch of fresh memory weigh on single runs.
  double with = 1e300, without = 1e300;
  for (int round = 0; round < 3; ++round) {
    without = std::min(without, Run(false, ops, vocab, records, limitKb));
    with = std::min(with, Run(true, ops, vocab, records, limitKb));
  }
  std::printf("ops %ld, vocabulary %d, records %d, limit %ld KB\n", ops, vocab, records, limitKb);
  std::printf("free lists on:  %8.1f ns/op\nfree lists off: %8.1f ns/op\nratio on/off:   %8.2f\n", with, without,
              with / without);
  return 0;
}
