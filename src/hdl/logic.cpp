// The function graph and the two-level minimisation of the lowering.
//
// Up to 16 variables a function is a truth table (one bit per input combination, 64 to a word):
// up to 12 variables the prime implicants come from the table of every cube (Quine-McCluskey,
// a bit set per cube shape) and a bounded branch and bound picks the fewest of them; beyond
// that, or when the exact step is too costly, products are grown greedily from uncovered points
// as far as the off-set allows and redundant ones dropped. Beyond 16 variables the function is
// expanded into products (complements by splitting on the most binate variable), each product
// is grown against the complement and redundant ones dropped by a tautology test.
#include "hdl/logic.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

namespace velna::hdl {

// ---- the graph ------------------------------------------------------------------------------

Graph::Graph() {
  nodes_.push_back({kFalse, 0, 0});
  nodes_.push_back({kTrue, 0, 0});
}

int Graph::intern(Kind k, int a, int b) {
  const uint64_t key = (uint64_t{k} << 60) | (uint64_t{static_cast<uint32_t>(a)} << 30) | static_cast<uint32_t>(b);
  auto it = table_.find(key);
  if (it != table_.end()) return it->second;
  if (nodes_.size() >= static_cast<size_t>(kMaxNodes)) throw TooLarge{"its logic grows beyond " + std::to_string(kMaxNodes) + " gates"};
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back({k, a, b});
  table_.emplace(key, id);
  return id;
}

bool Graph::complements(int a, int b) const {
  return (node(a).kind == kNot && node(a).a == b) || (node(b).kind == kNot && node(b).a == a);
}

int Graph::var(int v) { return intern(kVar, v, 0); }

int Graph::make_not(int a) {
  if (a == F) return T;
  if (a == T) return F;
  if (node(a).kind == kNot) return node(a).a;
  return intern(kNot, a, 0);
}

int Graph::make_and(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a == F) return F;
  if (a == T) return b;
  if (a == b) return a;
  if (complements(a, b)) return F;
  return intern(kAnd, a, b);
}

int Graph::make_or(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a == F) return b;
  if (a == T) return T;
  if (a == b) return a;
  if (complements(a, b)) return T;
  return intern(kOr, a, b);
}

int Graph::make_xor(int a, int b) {
  if (node(a).kind == kNot) return make_not(make_xor(node(a).a, b));
  if (node(b).kind == kNot) return make_not(make_xor(a, node(b).a));
  if (a > b) std::swap(a, b);
  if (a == F) return b;
  if (a == T) return make_not(b);
  if (a == b) return F;
  return intern(kXor, a, b);
}

size_t Sop::literals() const {
  size_t n = 0;
  for (const Cube& c : cubes) n += static_cast<size_t>(std::popcount(c.pos | c.neg));
  return n;
}

namespace {

using Cover = std::vector<Cube>;
using Bits = std::vector<uint64_t>;

constexpr uint64_t kPattern[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                  0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
constexpr int kTableVars = 16;  // truth tables up to this many variables
constexpr int kExactVars = 12;  // exact minimisation up to this many

// Work units (about one word operation or one cube operation each) left for one lowering.
struct Budget {
  uint64_t& left;
  void spend(uint64_t n) {
    if (n > left) {
      left = 0;
      throw TooLarge{"it is too complex to lower in reasonable time"};
    }
    left -= n;
  }
};

// Set bits of a word, without relying on the machine having an instruction for it.
inline int ones(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

bool contains(const Cube& a, const Cube& b) { return (a.pos & ~b.pos) == 0 && (a.neg & ~b.neg) == 0; }
bool intersects(const Cube& a, const Cube& b) { return (a.pos & b.neg) == 0 && (a.neg & b.pos) == 0; }
bool universe(const Cube& c) { return (c.pos | c.neg) == 0; }
int literal_count(const Cube& c) { return ones(c.pos | c.neg); }

void check_size(const Cover& c) {
  if (c.size() > kMaxCubes) throw TooLarge{"it expands to more than " + std::to_string(kMaxCubes) + " product terms"};
}

// Drops repeated products and products inside others.
void absorb(Cover& f, Budget& budget) {
  std::sort(f.begin(), f.end(), [](const Cube& a, const Cube& b) {
    int la = literal_count(a), lb = literal_count(b);
    if (la != lb) return la < lb;
    return a.pos != b.pos ? a.pos < b.pos : a.neg < b.neg;
  });
  Cover kept;
  for (const Cube& c : f) {
    budget.spend(kept.size() + 1);
    bool inside = false;
    for (const Cube& k : kept)
      if (contains(k, c)) {
        inside = true;
        break;
      }
    if (!inside) kept.push_back(c);
  }
  f = std::move(kept);
}

Cover cofactor(const Cover& f, int v, bool value) {
  const uint64_t bit = uint64_t{1} << v;
  Cover r;
  r.reserve(f.size());
  for (Cube c : f) {
    if ((value ? c.neg : c.pos) & bit) continue;
    c.pos &= ~bit;
    c.neg &= ~bit;
    r.push_back(c);
  }
  return r;
}

// The variable to split on: the most binate one, else the most frequent.
int split_variable(const Cover& f) {
  int pos_count[64] = {}, neg_count[64] = {};
  for (const Cube& c : f) {
    for (uint64_t p = c.pos; p; p &= p - 1) ++pos_count[std::countr_zero(p)];
    for (uint64_t n = c.neg; n; n &= n - 1) ++neg_count[std::countr_zero(n)];
  }
  int best = -1;
  long best_score = -1;
  for (int v = 0; v < 64; ++v) {
    if (pos_count[v] + neg_count[v] == 0) continue;
    long score = long{pos_count[v]} + neg_count[v];
    if (pos_count[v] && neg_count[v]) score += 1L << 32;
    if (score > best_score) best_score = score, best = v;
  }
  return best;
}

bool binate(const Cover& f) {
  uint64_t p = 0, n = 0;
  for (const Cube& c : f) p |= c.pos, n |= c.neg;
  return (p & n) != 0;
}

Cover complement(const Cover& f, Budget& budget) {
  budget.spend(f.size() + 1);
  if (f.empty()) return {Cube{}};
  for (const Cube& c : f)
    if (universe(c)) return {};
  if (f.size() == 1) {
    Cover r;
    for (uint64_t p = f[0].pos; p; p &= p - 1) r.push_back({0, p & -p});
    for (uint64_t n = f[0].neg; n; n &= n - 1) r.push_back({n & -n, 0});
    return r;
  }
  const int v = split_variable(f);
  const uint64_t bit = uint64_t{1} << v;
  Cover c1 = complement(cofactor(f, v, true), budget);
  Cover c0 = complement(cofactor(f, v, false), budget);
  // A product in both halves stands without the variable.
  Cover r;
  std::vector<Cube> zero_side(c0.begin(), c0.end());
  std::sort(zero_side.begin(), zero_side.end(), [](const Cube& a, const Cube& b) { return a.pos != b.pos ? a.pos < b.pos : a.neg < b.neg; });
  std::vector<bool> used(zero_side.size(), false);
  for (Cube c : c1) {
    auto it = std::lower_bound(zero_side.begin(), zero_side.end(), c, [](const Cube& a, const Cube& b) { return a.pos != b.pos ? a.pos < b.pos : a.neg < b.neg; });
    if (it != zero_side.end() && *it == c) {
      used[static_cast<size_t>(it - zero_side.begin())] = true;
      r.push_back(c);
    } else {
      c.pos |= bit;
      r.push_back(c);
    }
  }
  for (size_t k = 0; k < zero_side.size(); ++k)
    if (!used[k]) r.push_back({zero_side[k].pos, zero_side[k].neg | bit});
  check_size(r);
  absorb(r, budget);
  return r;
}

bool tautology(const Cover& f, Budget& budget) {
  budget.spend(f.size() + 1);
  for (const Cube& c : f)
    if (universe(c)) return true;
  if (f.empty() || !binate(f)) return false;
  const int v = split_variable(f);
  return tautology(cofactor(f, v, true), budget) && tautology(cofactor(f, v, false), budget);
}

Cover product(const Cover& a, const Cover& b, Budget& budget) {
  if (a.size() * b.size() > 4 * kMaxCubes * kMaxCubes / 16)
    throw TooLarge{"it expands to more than " + std::to_string(kMaxCubes) + " product terms"};
  budget.spend(a.size() * b.size() + 1);
  Cover r;
  for (const Cube& x : a)
    for (const Cube& y : b) {
      Cube c{x.pos | y.pos, x.neg | y.neg};
      if ((c.pos & c.neg) == 0) r.push_back(c);
    }
  // Absorption costs the square of what it is given: a product far beyond the bound is refused
  // before it.
  if (r.size() > 4 * kMaxCubes) throw TooLarge{"it expands to more than " + std::to_string(kMaxCubes) + " product terms"};
  absorb(r, budget);
  check_size(r);
  return r;
}

Cover sum(Cover a, const Cover& b, Budget& budget) {
  a.insert(a.end(), b.begin(), b.end());
  absorb(a, budget);
  check_size(a);
  return a;
}

// The variables a function depends on, and its nodes in an order where operands come first
// (a node is always made after its operands, so ascending numbers are such an order).
void reachable(const Graph& g, std::initializer_list<int> roots, std::vector<int>& nodes, std::vector<int>& vars) {
  std::unordered_set<int> seen;
  std::vector<int> stack(roots);
  while (!stack.empty()) {
    int id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const Graph::Node& n = g.node(id);
    if (n.kind == Graph::kVar) vars.push_back(n.a);
    if (n.kind == Graph::kNot || n.kind == Graph::kAnd || n.kind == Graph::kOr || n.kind == Graph::kXor) stack.push_back(n.a);
    if (n.kind == Graph::kAnd || n.kind == Graph::kOr || n.kind == Graph::kXor) stack.push_back(n.b);
  }
  nodes.assign(seen.begin(), seen.end());
  std::sort(nodes.begin(), nodes.end());
  std::sort(vars.begin(), vars.end());
}

// ---- truth tables ---------------------------------------------------------------------------

struct Tables {
  int n = 0;
  size_t words = 1;
  uint64_t valid = ~0ull;  // the bits of the last word that are combinations
  Bits on, dc, off;
};

uint64_t var_word(int i, size_t w) {
  if (i < 6) return kPattern[i];
  return ((w >> (i - 6)) & 1) ? ~0ull : 0;
}

Tables truth_tables(const Graph& g, int on, int dc, const std::vector<int>& nodes, const std::vector<int>& vars, Budget& budget) {
  Tables t;
  t.n = static_cast<int>(vars.size());
  const size_t points = size_t{1} << t.n;
  t.words = std::max<size_t>(1, points / 64);
  if (points < 64) t.valid = (uint64_t{1} << points) - 1;
  budget.spend(nodes.size() * t.words + 1);
  std::unordered_map<int, size_t> index;
  for (size_t k = 0; k < nodes.size(); ++k) index[nodes[k]] = k;
  std::vector<int> local(vars.size());
  std::unordered_map<int, int> var_index;
  for (size_t k = 0; k < vars.size(); ++k) var_index[vars[k]] = static_cast<int>(k);
  struct Step {
    Graph::Kind kind;
    size_t a, b;
    int var;
  };
  std::vector<Step> steps;
  for (int id : nodes) {
    const Graph::Node& n = g.node(id);
    Step s{n.kind, 0, 0, 0};
    if (n.kind == Graph::kVar) s.var = var_index.at(n.a);
    if (n.kind == Graph::kNot || n.kind == Graph::kAnd || n.kind == Graph::kOr || n.kind == Graph::kXor) s.a = index.at(n.a);
    if (n.kind == Graph::kAnd || n.kind == Graph::kOr || n.kind == Graph::kXor) s.b = index.at(n.b);
    steps.push_back(s);
  }
  std::vector<uint64_t> val(nodes.size());
  t.on.assign(t.words, 0);
  t.dc.assign(t.words, 0);
  const size_t on_k = index.at(on), dc_k = index.at(dc);
  for (size_t w = 0; w < t.words; ++w) {
    for (size_t k = 0; k < steps.size(); ++k) {
      const Step& s = steps[k];
      switch (s.kind) {
        case Graph::kFalse: val[k] = 0; break;
        case Graph::kTrue: val[k] = ~0ull; break;
        case Graph::kVar: val[k] = var_word(s.var, w); break;
        case Graph::kNot: val[k] = ~val[s.a]; break;
        case Graph::kAnd: val[k] = val[s.a] & val[s.b]; break;
        case Graph::kOr: val[k] = val[s.a] | val[s.b]; break;
        case Graph::kXor: val[k] = val[s.a] ^ val[s.b]; break;
      }
    }
    t.on[w] = val[on_k] & t.valid;
    t.dc[w] = val[dc_k] & ~val[on_k] & t.valid;
  }
  t.off.resize(t.words);
  for (size_t w = 0; w < t.words; ++w) t.off[w] = ~(t.on[w] | t.dc[w]) & t.valid;
  return t;
}

bool any(const Bits& b) {
  return std::any_of(b.begin(), b.end(), [](uint64_t w) { return w != 0; });
}

// The points with variable i flipped.
void flip(const Bits& s, int i, Bits& out) {
  out.resize(s.size());
  if (i < 6) {
    const int sh = 1 << i;
    for (size_t w = 0; w < s.size(); ++w) out[w] = ((s[w] & kPattern[i]) >> sh) | ((s[w] & ~kPattern[i]) << sh);
  } else {
    const size_t d = size_t{1} << (i - 6);
    for (size_t w = 0; w < s.size(); ++w) out[w] = s[w ^ d];
  }
}

inline bool test_bit(const Bits& b, size_t p) { return (b[p / 64] >> (p % 64)) & 1; }

// Calls f(point) for every point of the cube with fixed bits `value` and free bits `mask`.
template <typename F>
void for_each_point(size_t value, size_t mask, F f) {
  for (size_t sub = mask;; sub = (sub - 1) & mask) {
    f(value | sub);
    if (sub == 0) break;
  }
}

// Greedy growth from uncovered points, then redundant products dropped.
Cover grow_from_table(const Tables& t, Budget& budget) {
  Bits remaining = t.on, flipped;
  // An on-point with no neighbour in the on- or don't-care set is a product of its own.
  {
    Bits care(t.words), near(t.words, 0);
    for (size_t w = 0; w < t.words; ++w) care[w] = t.on[w] | t.dc[w];
    for (int i = 0; i < t.n; ++i) {
      flip(care, i, flipped);
      for (size_t w = 0; w < t.words; ++w) near[w] |= flipped[w];
    }
    budget.spend(static_cast<uint64_t>(t.n + 1) * t.words);
    size_t alone = 0;
    for (size_t w = 0; w < t.words; ++w) alone += static_cast<size_t>(ones(t.on[w] & ~near[w]));
    if (alone > kMaxCubes) throw TooLarge{"it needs more than " + std::to_string(kMaxCubes) + " product terms"};
  }
  struct Grown {
    size_t value, mask;  // the product's fixed bits and free bits
  };
  std::vector<Grown> cover;
  for (size_t w = 0; w < t.words; ++w) {
    while (remaining[w]) {
      const size_t m = w * 64 + static_cast<size_t>(std::countr_zero(remaining[w]));
      Grown g{m, 0};
      // Each step frees the variable whose mirror image misses the off-set and covers the most
      // points still to cover.
      for (;;) {
        int best = -1;
        long best_gain = -1;
        for (int i = 0; i < t.n; ++i) {
          const size_t bit = size_t{1} << i;
          if (g.mask & bit) continue;
          budget.spend((g.mask + 1) / 2 + 1);
          bool hits_off = false;
          long gain = 0;
          for (size_t sub = g.mask;; sub = (sub - 1) & g.mask) {
            const size_t p = (g.value ^ bit) | sub;
            if (test_bit(t.off, p)) {
              hits_off = true;
              break;
            }
            gain += test_bit(remaining, p);
            if (sub == 0) break;
          }
          if (!hits_off && gain > best_gain) best_gain = gain, best = i;
        }
        if (best < 0) break;
        g.mask |= size_t{1} << best;
        g.value &= ~(size_t{1} << best);
      }
      budget.spend(g.mask + 1);
      for_each_point(g.value, g.mask, [&](size_t p) { remaining[p / 64] &= ~(uint64_t{1} << (p % 64)); });
      cover.push_back(g);
      if (cover.size() > kMaxCubes) throw TooLarge{"it needs more than " + std::to_string(kMaxCubes) + " product terms"};
    }
  }
  // Irredundant: a product whose on-points all lie in others goes, the smallest first.
  const size_t points = t.words * 64;
  std::vector<uint16_t> count(points, 0);
  for (const Grown& g : cover) {
    budget.spend(g.mask + 1);
    for_each_point(g.value, g.mask, [&](size_t p) { count[p] += test_bit(t.on, p); });
  }
  std::vector<size_t> order(cover.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ones(cover[a].mask) < ones(cover[b].mask); });
  std::vector<bool> dropped(cover.size(), false);
  for (size_t k : order) {
    bool needed = false;
    for_each_point(cover[k].value, cover[k].mask, [&](size_t p) { needed = needed || (test_bit(t.on, p) && count[p] < 2); });
    if (needed) continue;
    dropped[k] = true;
    for_each_point(cover[k].value, cover[k].mask, [&](size_t p) { count[p] -= test_bit(t.on, p); });
  }
  Cover r;
  for (size_t k = 0; k < cover.size(); ++k) {
    if (dropped[k]) continue;
    Cube c;
    for (int i = 0; i < t.n; ++i) {
      if ((cover[k].mask >> i) & 1) continue;
      if ((cover[k].value >> i) & 1) c.pos |= uint64_t{1} << i;
      else c.neg |= uint64_t{1} << i;
    }
    r.push_back(c);
  }
  return r;
}

// ---- exact minimisation ---------------------------------------------------------------------

struct CoverSearch {
  std::vector<Bits> covers;  // per prime: the on-points it covers, by point index
  std::vector<int> literals;
  std::vector<std::vector<int>> coverers;  // per on-point: the primes that cover it
  size_t words = 0;
  std::vector<int> best;
  int best_literals = 0;
  int fewest_literals = 64;  // of any prime
  uint64_t work = 0;
  bool aborted = false;
  static constexpr uint64_t kWorkLimit = 3000000;

  bool better(size_t count, int lits) const {
    return count < best.size() || (count == best.size() && lits < best_literals);
  }

  void solve(const Bits& uncovered, std::vector<int>& chosen, int lits) {
    if (aborted) return;
    // The point with the fewest primes left, and a lower bound: points no two of which share
    // a prime each need a prime of their own.
    int pick = -1;
    size_t fewest = SIZE_MAX;
    size_t apart = 0;
    std::vector<bool> used(covers.size(), false);
    for (size_t w = 0; w < words; ++w)
      for (uint64_t b = uncovered[w]; b; b &= b - 1) {
        const size_t j = w * 64 + static_cast<size_t>(std::countr_zero(b));
        const auto& cv = coverers[j];
        work += cv.size() + 1;
        if (cv.size() < fewest) fewest = cv.size(), pick = static_cast<int>(j);
        if (std::none_of(cv.begin(), cv.end(), [&](int p) { return used[static_cast<size_t>(p)]; })) {
          ++apart;
          for (int p : cv) used[static_cast<size_t>(p)] = true;
        }
      }
    if (work > kWorkLimit) {
      aborted = true;
      return;
    }
    if (pick < 0) {
      if (better(chosen.size(), lits)) best = chosen, best_literals = lits;
      return;
    }
    if (!better(chosen.size() + apart, lits + static_cast<int>(apart) * fewest_literals)) return;
    std::vector<std::pair<int, int>> order;  // (score, prime): most new points first
    for (int p : coverers[static_cast<size_t>(pick)]) {
      int gain = 0;
      for (size_t w = 0; w < words; ++w) gain += ones(uncovered[w] & covers[static_cast<size_t>(p)][w]);
      work += words;
      order.emplace_back(-gain * 64 + literals[static_cast<size_t>(p)], p);
    }
    std::sort(order.begin(), order.end());
    Bits next(words);
    for (auto [score, p] : order) {
      (void)score;
      for (size_t w = 0; w < words; ++w) next[w] = uncovered[w] & ~covers[static_cast<size_t>(p)][w];
      chosen.push_back(p);
      solve(next, chosen, lits + literals[static_cast<size_t>(p)]);
      chosen.pop_back();
      if (aborted) return;
    }
  }
};

// The prime implicants and a cover of fewest primes; false when that is too costly here.
bool exact_cover(const Tables& t, Budget& budget, Cover& result, bool& proved) {
  const int n = t.n;
  const size_t points = size_t{1} << n;
  const size_t words = t.words;
  Bits care(words);
  for (size_t w = 0; w < words; ++w) care[w] = t.on[w] | t.dc[w];
  budget.spend(points * words * static_cast<size_t>(n + 1) * 3 + 1);
  // imp[m]: the positions v (with v & m == 0) at which the cube of shape m is an implicant.
  std::vector<uint64_t> imp(points * words);
  auto row = [&](size_t m) { return imp.data() + m * words; };
  std::copy(care.begin(), care.end(), row(0));
  for (size_t m = 1; m < points; ++m) {
    const int b = std::countr_zero(m);
    const uint64_t* prev = row(m ^ (size_t{1} << b));
    uint64_t* cur = row(m);
    if (b < 6) {
      const int sh = 1 << b;
      for (size_t w = 0; w < words; ++w) cur[w] = prev[w] & (prev[w] >> sh) & ~kPattern[b];
    } else {
      const size_t d = size_t{1} << (b - 6);
      for (size_t w = 0; w < words; ++w) cur[w] = ((w & d) || w + d >= words) ? 0 : prev[w] & prev[w + d];
    }
  }
  struct Prime {
    size_t v, m;
  };
  std::vector<Prime> primes;
  Bits covered(words);
  std::vector<bool> empty(points);
  for (size_t m = 0; m < points; ++m) {
    const uint64_t* r = row(m);
    empty[m] = std::all_of(r, r + words, [](uint64_t w) { return w == 0; });
  }
  for (size_t m = 0; m < points; ++m) {
    if (empty[m]) continue;
    std::fill(covered.begin(), covered.end(), 0);
    for (int b = 0; b < n; ++b) {
      if (((m >> b) & 1) || empty[m | (size_t{1} << b)]) continue;
      const uint64_t* up = row(m | (size_t{1} << b));
      if (b < 6) {
        const int sh = 1 << b;
        for (size_t w = 0; w < words; ++w) covered[w] |= up[w] | (up[w] << sh);
      } else {
        const size_t d = size_t{1} << (b - 6);
        for (size_t w = 0; w < words; ++w) covered[w] |= up[w] | ((w & d) ? up[w - d] : 0);
      }
    }
    const uint64_t* cur = row(m);
    for (size_t w = 0; w < words; ++w)
      for (uint64_t bits = cur[w] & ~covered[w]; bits; bits &= bits - 1) {
        primes.push_back({w * 64 + static_cast<size_t>(std::countr_zero(bits)), m});
        if (primes.size() > 4096) return false;
      }
  }
  // The on-points, numbered, and which primes cover them.
  std::vector<int> point_index(points, -1);
  int on_points = 0;
  for (size_t p = 0; p < points; ++p)
    if ((t.on[p / 64] >> (p % 64)) & 1) point_index[p] = on_points++;
  if (on_points == 0) {
    result.clear();
    proved = true;
    return true;
  }
  CoverSearch cs;
  cs.words = (static_cast<size_t>(on_points) + 63) / 64;
  cs.coverers.resize(static_cast<size_t>(on_points));
  std::vector<Cube> prime_cubes;
  uint64_t work = 0;
  for (const Prime& pr : primes) {
    Bits cov(cs.words, 0);
    bool useful = false;
    // Every point of the cube: v with any subset of m.
    for (size_t sub = pr.m;; sub = (sub - 1) & pr.m) {
      if (++work > 4000000) return false;
      const int j = point_index[pr.v | sub];
      if (j >= 0) cov[static_cast<size_t>(j) / 64] |= uint64_t{1} << (j % 64), useful = true;
      if (sub == 0) break;
    }
    if (!useful) continue;
    const int id = static_cast<int>(prime_cubes.size());
    Cube c;
    for (int i = 0; i < n; ++i) {
      if ((pr.m >> i) & 1) continue;
      if ((pr.v >> i) & 1) c.pos |= uint64_t{1} << i;
      else c.neg |= uint64_t{1} << i;
    }
    prime_cubes.push_back(c);
    cs.literals.push_back(literal_count(c));
    cs.fewest_literals = std::min(cs.fewest_literals, literal_count(c));
    for (size_t w = 0; w < cs.words; ++w)
      for (uint64_t b = cov[w]; b; b &= b - 1) cs.coverers[w * 64 + static_cast<size_t>(std::countr_zero(b))].push_back(id);
    cs.covers.push_back(std::move(cov));
  }
  budget.spend(work + prime_cubes.size() * cs.words);
  // Essential primes first, then the search over what they leave.
  Bits uncovered(cs.words, 0);
  for (int j = 0; j < on_points; ++j) uncovered[static_cast<size_t>(j) / 64] |= uint64_t{1} << (j % 64);
  std::vector<int> chosen;
  int lits = 0;
  std::vector<bool> taken(prime_cubes.size(), false);
  for (int j = 0; j < on_points; ++j) {
    const auto& cv = cs.coverers[static_cast<size_t>(j)];
    if (cv.size() == 1 && !taken[static_cast<size_t>(cv[0])]) {
      taken[static_cast<size_t>(cv[0])] = true;
      chosen.push_back(cv[0]);
      lits += cs.literals[static_cast<size_t>(cv[0])];
      for (size_t w = 0; w < cs.words; ++w) uncovered[w] &= ~cs.covers[static_cast<size_t>(cv[0])][w];
    }
  }
  // A greedy cover bounds the search from the start.
  {
    Bits u = uncovered;
    std::vector<int> g = chosen;
    int gl = lits;
    while (any(u)) {
      int best = -1, best_gain = 0;
      for (size_t p = 0; p < prime_cubes.size(); ++p) {
        int gain = 0;
        for (size_t w = 0; w < cs.words; ++w) gain += ones(u[w] & cs.covers[p][w]);
        if (gain > best_gain || (gain == best_gain && gain > 0 && cs.literals[p] < cs.literals[static_cast<size_t>(best)]))
          best_gain = gain, best = static_cast<int>(p);
      }
      budget.spend(prime_cubes.size() * cs.words);
      g.push_back(best);
      gl += cs.literals[static_cast<size_t>(best)];
      for (size_t w = 0; w < cs.words; ++w) u[w] &= ~cs.covers[static_cast<size_t>(best)][w];
    }
    cs.best = g;
    cs.best_literals = gl;
  }
  cs.solve(uncovered, chosen, lits);
  budget.spend(cs.work);
  proved = !cs.aborted;
  result.clear();
  for (int p : cs.best) result.push_back(prime_cubes[static_cast<size_t>(p)]);
  return true;
}

// ---- beyond truth tables ----------------------------------------------------------------------

// The products of a graph function over the local variables.
class Expander {
 public:
  Expander(const Graph& g, const std::unordered_map<int, int>& var_index, Budget& budget)
      : g_(g), var_index_(var_index), budget_(budget) {}

  const Cover& of(int root) {
    // Operands before the nodes that use them, without recursion.
    std::vector<std::pair<int, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [id, expanded] = stack.back();
      stack.pop_back();
      if (memo_.count(id)) continue;
      const Graph::Node& n = g_.node(id);
      const bool unary = n.kind == Graph::kNot, binary = n.kind == Graph::kAnd || n.kind == Graph::kOr || n.kind == Graph::kXor;
      if (!expanded && (unary || binary)) {
        stack.emplace_back(id, true);
        stack.emplace_back(n.a, false);
        if (binary) stack.emplace_back(n.b, false);
        continue;
      }
      Cover c;
      switch (n.kind) {
        case Graph::kFalse: break;
        case Graph::kTrue: c.push_back(Cube{}); break;
        case Graph::kVar: c.push_back(Cube{uint64_t{1} << var_index_.at(n.a), 0}); break;
        case Graph::kNot: c = negation(n.a); break;
        case Graph::kAnd: c = product(memo_.at(n.a), memo_.at(n.b), budget_); break;
        case Graph::kOr: c = sum(memo_.at(n.a), memo_.at(n.b), budget_); break;
        case Graph::kXor:
          c = sum(product(memo_.at(n.a), negation(n.b), budget_), product(negation(n.a), memo_.at(n.b), budget_), budget_);
          break;
      }
      memo_.emplace(id, std::move(c));
    }
    return memo_.at(root);
  }

 private:
  const Cover& negation(int id) {
    auto it = negated_.find(id);
    if (it != negated_.end()) return it->second;
    return negated_.emplace(id, complement(memo_.at(id), budget_)).first->second;
  }

  const Graph& g_;
  const std::unordered_map<int, int>& var_index_;
  Budget& budget_;
  std::unordered_map<int, Cover> memo_, negated_;
};

Cover grow_from_products(Cover f, const Cover& dc, Budget& budget) {
  Cover all = sum(f, dc, budget);
  const Cover off = complement(all, budget);
  absorb(f, budget);
  // Largest products first; each literal goes when the product then misses the off-set.
  for (Cube& c : f) {
    for (int i = 0; i < 64; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      if (!((c.pos | c.neg) & bit)) continue;
      Cube wider{c.pos & ~bit, c.neg & ~bit};
      budget.spend(off.size() + 1);
      if (std::none_of(off.begin(), off.end(), [&](const Cube& r) { return intersects(wider, r); })) c = wider;
    }
  }
  absorb(f, budget);
  // Irredundant: a product inside the others and the don't cares goes.
  std::vector<bool> dropped(f.size(), false);
  for (size_t k = f.size(); k-- > 0;) {
    Cover rest;
    for (size_t j = 0; j < f.size(); ++j)
      if (j != k && !dropped[j]) rest.push_back(f[j]);
    rest.insert(rest.end(), dc.begin(), dc.end());
    // Cofactor of the rest by product k.
    Cover cof;
    const Cube& c = f[k];
    for (const Cube& r : rest)
      if (intersects(r, c)) cof.push_back({r.pos & ~c.pos, r.neg & ~c.neg});
    if (tautology(cof, budget)) dropped[k] = true;
  }
  Cover r;
  for (size_t k = 0; k < f.size(); ++k)
    if (!dropped[k]) r.push_back(f[k]);
  return r;
}

}  // namespace

Sop minimise(const Graph& g, int on, int dc, uint64_t& budget_left, bool exact) {
  Budget budget{budget_left};
  std::vector<int> nodes, vars;
  reachable(g, {on, dc}, nodes, vars);
  if (vars.size() > static_cast<size_t>(kMaxSupport))
    throw TooLarge{"it depends on " + std::to_string(vars.size()) + " signals (at most " + std::to_string(kMaxSupport) + ")"};
  Sop sop;
  sop.vars = vars;
  const int n = static_cast<int>(vars.size());
  if (n <= kTableVars) {
    Tables t = truth_tables(g, on, dc, nodes, vars, budget);
    bool done = false;
    if (exact && n <= kExactVars) done = exact_cover(t, budget, sop.cubes, sop.exact);
    if (!done) sop.cubes = grow_from_table(t, budget);
  } else {
    std::unordered_map<int, int> index;
    for (int k = 0; k < n; ++k) index[vars[static_cast<size_t>(k)]] = k;
    Expander ex(g, index, budget);
    Cover f = ex.of(on);
    Cover d = ex.of(dc);
    sop.cubes = grow_from_products(f, d, budget);
  }
  if (sop.cubes.size() > kMaxCubes) throw TooLarge{"it needs more than " + std::to_string(kMaxCubes) + " product terms"};
  // A stable order: the first variables' literals first, true before complemented.
  auto code = [](const Cube& c, int i) {
    const uint64_t bit = uint64_t{1} << i;
    return (c.pos & bit) ? 0 : (c.neg & bit) ? 1 : 2;
  };
  std::sort(sop.cubes.begin(), sop.cubes.end(), [&](const Cube& a, const Cube& b) {
    for (int i = 0; i < n; ++i) {
      int x = code(a, i), y = code(b, i);
      if (x != y) return x < y;
    }
    return false;
  });
  return sop;
}

}  // namespace velna::hdl
