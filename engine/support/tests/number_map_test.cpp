#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/support/number_map.h"

namespace molvex {
namespace {

// Random adds, replacements and removals, checked against std::map after
// every step. Keys come from a small range, so runs of the probe sequence
// are long and wrap around the table's end, where the backward shift of a
// removal is easiest to get wrong.
TEST(NumberMap, AgreesWithAnOrderedMapThroughRandomChanges) {
  std::vector<int> values(64);
  TNumberMap<int> map;
  std::map<std::uint32_t, int*> expected;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    const auto key = static_cast<std::uint32_t>(random() % 300);
    int* value = &values[random() % values.size()];
    if (random() % 3 == 0) {
      EXPECT_EQ(map.Erase(key), expected.erase(key) == 1);
    } else {
      map.Insert(key, value);
      expected[key] = value;
    }
    ASSERT_EQ(map.size(), expected.size());
    for (std::uint32_t k = 0; k < 300; k += 7) {
      auto it = expected.find(k);
      ASSERT_EQ(map.Find(k), it == expected.end() ? nullptr : it->second) << "key " << k << " step " << step;
    }
  }
  std::size_t visited = 0;
  map.ForEach([&](int*) { ++visited; });
  EXPECT_EQ(visited, expected.size());
  map.clear();
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_FALSE(map.Erase(1));
}

}  // namespace
}  // namespace molvex
