// The expected-value check of the batch runs: the values compared and those that differ, counted
// against a plain count over every column width and vector count that changes its steps.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/transpose.h"
#include "store/store.h"

namespace velna::testing {
namespace {

TEST(CompareLevels, CountsAsAValueByValueComparison) {
  std::mt19937 rng(5);
  for (uint32_t n : {1u, 2u, 8u, 15u, 16u, 17u, 33u, 40u})
    for (int count : {1, 15, 16, 17, 399, 400}) {
      SCOPED_TRACE(std::to_string(n) + " columns, " + std::to_string(count) + " vectors");
      std::vector<uint8_t> hist(size_t{kHistoryRow} * n);
      for (auto& b : hist) b = static_cast<uint8_t>(rng());  // the level is bit 0; the rest is noise
      std::vector<const uint8_t*> rows;
      for (uint32_t k = 0; k < n; ++k) rows.push_back(hist.data() + size_t{kHistoryRow} * ((k * 7) % n));  // any order
      // Matching values, don't-cares, and a few that differ, a row of `count` per column;
      // nothing after the last row.
      std::vector<int8_t> expected(size_t(count) * n);
      uint64_t want_compared = 0, want_differ = 0;
      for (int v = 0; v < count; ++v)
        for (uint32_t k = 0; k < n; ++k) {
          const int level = rows[k][v] & 1;
          const uint32_t r = rng() % 16;
          int8_t& e = expected[size_t(k) * count + size_t(v)];
          e = static_cast<int8_t>(r == 0 ? -1 : r == 1 ? level ^ 1 : level);
          want_compared += r != 0;
          want_differ += r == 1;
        }
      uint64_t compared = 3;
      EXPECT_EQ(compare_levels(rows.data(), n, count, expected.data(), size_t(count), compared), want_differ);
      EXPECT_EQ(compared, 3 + want_compared);
    }
}

}  // namespace
}  // namespace velna::testing
