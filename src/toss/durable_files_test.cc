// The runs of taken message numbers.
#include "toss/durable_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace vorlix {
namespace {

TEST(NumberRuns, TakenAndFirstFree) {
  NumberRuns runs;
  for (uint32_t n : {5u, 7u, 6u, 9u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u, 3u, 7u, 0x80000000u}) runs.Take(n);
  static const struct {
    uint32_t number;
    bool taken;
    uint32_t firstFree;
  } cases[] = {
      {0, true, 2},          {2, false, 2},         {3, true, 4},          {4, false, 4},
      {5, true, 8},          {7, true, 8},          {8, false, 8},         {9, true, 10},
      {0x80000000u, true, 0x80000001u}, {0x7FFFFFFFu, false, 0x7FFFFFFFu},
      {0xFFFFFFFDu, false, 0xFFFFFFFDu}, {0xFFFFFFFEu, true, 2},  // past the top, on at 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runs.Taken(c.number), c.taken) << c.number;
    EXPECT_EQ(runs.FirstFree(c.number), c.firstFree) << c.number;
  }
}

// Against a plain set of numbers, in an order that joins runs from both
// sides, dense (long runs) and spread (mostly numbers alone).
TEST(NumberRuns, AgreesWithASetOfNumbers) {
  for (uint32_t range : {3000u, 20000u}) {
    SCOPED_TRACE(range);
    NumberRuns runs;
    std::set<uint32_t> taken;
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
      x = x * 1103515245u + 12345u;
      const uint32_t n = (x >> 8) % range;
      runs.Take(n);
      taken.insert(n);
    }
    for (uint32_t n = 0; n < range + 100; ++n) {
      ASSERT_EQ(runs.Taken(n), taken.count(n) == 1) << n;
      uint32_t free = n;
      while (taken.count(free) == 1) ++free;
      ASSERT_EQ(runs.FirstFree(n), free) << n;
    }
  }
}

}  // namespace
}  // namespace vorlix
