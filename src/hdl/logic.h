// Two-level logic for the lowering: Boolean functions as a shared graph of AND, OR, XOR and NOT
// over the design's signals, and their minimisation into a sum of products with don't cares:
// exact (Quine-McCluskey primes and a bounded exact cover) up to 12 signals, otherwise the
// expand and irredundant steps of the well-known heuristic, all within bounds that refuse a
// function whose products blow up instead of running out of time or memory.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velna::hdl {

// A function beyond the bounds; `what` says which bound, for the message.
struct TooLarge {
  std::string what;
};

class Graph {
 public:
  enum Kind : uint8_t { kFalse, kTrue, kVar, kNot, kAnd, kOr, kXor };
  struct Node {
    Kind kind;
    int a, b;  // operands; the variable number for kVar
  };
  static constexpr int F = 0, T = 1;
  static constexpr int kMaxNodes = 1 << 22;

  Graph();
  int var(int v);
  int make_not(int a);
  int make_and(int a, int b);
  int make_or(int a, int b);
  int make_xor(int a, int b);
  const Node& node(int id) const { return nodes_[static_cast<size_t>(id)]; }
  size_t size() const { return nodes_.size(); }

 private:
  int intern(Kind k, int a, int b);
  bool complements(int a, int b) const;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, int> table_;
};

// A product term over up to 64 variables: bit i of `pos` asks variable i to be 1, of `neg` to be 0.
struct Cube {
  uint64_t pos = 0, neg = 0;
  bool operator==(const Cube&) const = default;
};

// A sum of products; variable i of the cubes is graph variable vars[i].
struct Sop {
  std::vector<int> vars;
  std::vector<Cube> cubes;
  bool exact = false;  // the minimum number of products (and then of literals) was proved
  size_t literals() const;
};

constexpr int kMaxSupport = 64;     // variables of one function
constexpr size_t kMaxCubes = 4096;  // products of one function or of any step on the way

// A sum of products that is 1 wherever `on` is 1 and 0 wherever both `on` and `dc` are 0 (dc:
// where the value does not matter). `budget` is the work left for the whole lowering, spent
// here. Throws TooLarge.
// `exact` false: the heuristic alone, for a quick estimate.
Sop minimise(const Graph& g, int on, int dc, uint64_t& budget, bool exact = true);

}  // namespace velna::hdl
