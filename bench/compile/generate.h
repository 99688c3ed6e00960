// Synthetic designs for benchmarks: a chosen number of inputs, registered outputs and
// combinational outputs, a fixed number of product terms per output, and combinational outputs
// stacked in levels so that the nesting analysis and the sort have work to do.
#pragma once
#include <cstdint>
#include <string>

namespace velna::bench {

struct DesignShape {
  int inputs = 0;
  int sregs = 0;             // registered outputs (their terms use inputs and registered feedback)
  int couts = 0;             // combinational outputs
  int terms_per_output = 4;  // keep terms x 2 x (signals) below 65,536 bits
  int nest_levels = 0;       // combinational levels above the first: max_nest_level of the result
  int literals_per_term = 3;
};

// The design text: pin declarations, then the equations, then "end". Combinational output u
// belongs to group u mod (nest_levels + 1); every term of an output in group g > 0 uses one
// output of group g - 1, written after it so the sort must reorder them. Same seed, same text.
std::string generate_design(const DesignShape& shape, uint32_t seed);

// The shape of the batch benchmarks' designs: combinational outputs in one level above the first.
DesignShape flat_shape(int inputs, int sregs, int couts, int terms_per_output, int literals_per_term);

// The generators' random numbers (xorshift32): the same seed gives the same sequence.
struct Random {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint32_t>(n)) : 0; }
};

// The same with the shape given field by field.
std::string generate_design(int inputs, int sregs, int couts, int terms_per_output,
                            int nest_levels, uint32_t seed);

}  // namespace velna::bench
