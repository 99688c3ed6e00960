// The minimisation: every sum of products it returns is 1 on the on-set and 0 on the off-set,
// by each of its three ways (exact, grown from the truth table, grown from expanded products),
// and the exact way finds the fewest products where a greedy choice would not.
#include <gtest/gtest.h>

#include <random>

#include "hdl/logic.h"

namespace velna::hdl {
namespace {

// The graph's value at a point (variable v = bit v of `point`).
bool value(const Graph& g, int id, uint64_t point) {
  const Graph::Node& n = g.node(id);
  switch (n.kind) {
    case Graph::kFalse: return false;
    case Graph::kTrue: return true;
    case Graph::kVar: return (point >> n.a) & 1;
    case Graph::kNot: return !value(g, n.a, point);
    case Graph::kAnd: return value(g, n.a, point) && value(g, n.b, point);
    case Graph::kOr: return value(g, n.a, point) || value(g, n.b, point);
    case Graph::kXor: return value(g, n.a, point) != value(g, n.b, point);
  }
  return false;
}

bool cover_value(const Sop& s, uint64_t point) {
  for (const Cube& c : s.cubes) {
    bool all = true;
    for (size_t i = 0; i < s.vars.size() && all; ++i) {
      const bool v = (point >> s.vars[i]) & 1;
      if (((c.pos >> i) & 1) && !v) all = false;
      if (((c.neg >> i) & 1) && v) all = false;
    }
    if (all) return true;
  }
  return false;
}

// A random function of n variables: an OR of a few random products, XORed now and then.
int random_function(Graph& g, int n, std::mt19937_64& rng, int products) {
  int f = Graph::F;
  for (int p = 0; p < products; ++p) {
    int t = Graph::T;
    for (int v = 0; v < n; ++v) {
      const int r = static_cast<int>(rng() % 4);
      if (r == 0) t = g.make_and(t, g.var(v));
      if (r == 1) t = g.make_and(t, g.make_not(g.var(v)));
    }
    f = rng() % 5 == 0 ? g.make_xor(f, t) : g.make_or(f, t);
  }
  return f;
}

TEST(Minimise, CoversTheOnSetAndMissesTheOffSetByEveryMethod) {
  std::mt19937_64 rng(3);
  // 4..12 variables: exact; 14 and 16: grown from the table; 20 and 24: grown from products.
  for (int n : {4, 7, 12, 14, 16, 20, 24}) {
    for (int trial = 0; trial < 6; ++trial) {
      Graph g;
      const int on = random_function(g, n, rng, 6);
      const int dc = trial % 2 ? random_function(g, n, rng, 2) : Graph::F;
      uint64_t budget = 400'000'000;
      const Sop s = minimise(g, on, dc, budget);
      const bool every_point = n <= 16;
      std::mt19937_64 points(trial);
      for (uint64_t k = 0; k < (every_point ? (uint64_t{1} << n) : 20000); ++k) {
        const uint64_t p = every_point ? k : points() & ((uint64_t{1} << n) - 1);
        const bool want_on = value(g, on, p), free = value(g, dc, p);
        if (want_on) {
          ASSERT_TRUE(cover_value(s, p)) << "n " << n << " trial " << trial << " point " << p;
        } else if (!free) {
          ASSERT_FALSE(cover_value(s, p)) << "n " << n << " trial " << trial << " point " << p;
        }
      }
    }
  }
}

TEST(Minimise, ExactCoverFindsTheFewestProducts) {
  // On-set {0, 1, 2, 5, 6, 7} of three variables: six primes in a cycle, no essential one; the
  // fewest products are three.
  Graph g;
  const int a = g.var(0), b = g.var(1), c = g.var(2);
  auto point = [&](int m) {
    return g.make_and(g.make_and(m & 1 ? a : g.make_not(a), m & 2 ? b : g.make_not(b)), m & 4 ? c : g.make_not(c));
  };
  int f = Graph::F;
  for (int m : {0, 1, 2, 5, 6, 7}) f = g.make_or(f, point(m));
  uint64_t budget = 1'000'000;
  Sop s = minimise(g, f, Graph::F, budget);
  EXPECT_TRUE(s.exact);
  EXPECT_EQ(s.cubes.size(), 3u);
  EXPECT_EQ(s.literals(), 6u);
  // With the don't cares {3, 4} the function is 1 everywhere: one product without literals.
  s = minimise(g, f, g.make_or(point(3), point(4)), budget);
  ASSERT_EQ(s.cubes.size(), 1u);
  EXPECT_EQ(s.cubes[0], Cube{});
  // No on-point: no product.
  EXPECT_TRUE(minimise(g, Graph::F, point(3), budget).cubes.empty());
}

TEST(Minimise, ABlowUpIsRefusedAndTheBudgetBoundsTheWork) {
  Graph g;
  int parity = Graph::F;
  for (int v = 0; v < 24; ++v) parity = g.make_xor(parity, g.var(v));
  uint64_t budget = 400'000'000;
  EXPECT_THROW(minimise(g, parity, Graph::F, budget), TooLarge);
  Graph h;
  int wide = Graph::T;
  for (int v = 0; v < 65; ++v) wide = h.make_and(wide, h.var(v));
  budget = 400'000'000;
  EXPECT_THROW(minimise(h, wide, Graph::F, budget), TooLarge);
  Graph k;
  std::mt19937_64 rng(5);
  const int f = random_function(k, 12, rng, 8);
  budget = 10;
  EXPECT_THROW(minimise(k, f, Graph::F, budget), TooLarge);
}

}  // namespace
}  // namespace velna::hdl
