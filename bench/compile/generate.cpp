// Builds synthetic design texts from a shape and a seed (a small xorshift generator, so the same
// seed gives the same design on every platform).
#include "generate.h"

#include <vector>

namespace velna::bench {

std::string generate_design(const DesignShape& shape, uint32_t seed) {
  // The xorshift step maps zero to zero, so a zero seed would repeat one value for the whole text;
  // a fixed nonzero state replaces it.
  Random rnd{seed ? seed : 0x9E3779B9u};
  auto in = [](int i) { return "i" + std::to_string(i); };
  auto reg = [](int i) { return "r" + std::to_string(i); };
  auto out = [](int i) { return "y" + std::to_string(i); };
  std::string text = "module bench\n\" generated design\n";
  for (int i = 0; i < shape.inputs; ++i) text += in(i) + " pin ;\n";
  for (int i = 0; i < shape.sregs; ++i) text += reg(i) + " pin ;\n";
  for (int i = 0; i < shape.couts; ++i) text += out(i) + " pin ;\n";
  text += "equations\n";

  // One draw picks the signal, inputs first and then registers: with 150 inputs, k = 200 names
  // r50. A second draw picks the polarity. Reordering the draws changes the text a seed gives.
  auto literal = [&](bool registered_ok) {
    int pool = shape.inputs + (registered_ok ? shape.sregs : 0);
    int k = rnd.below(pool);
    std::string name = k < shape.inputs ? in(k) : reg(k - shape.inputs);
    return (rnd.next() & 1 ? "!" : "") + name;
  };
  // extra() runs once per term, after the literals, so each term draws its own feeder.
  auto sum = [&](auto&& extra) {
    std::string s;
    for (int t = 0; t < shape.terms_per_output; ++t) {
      if (t) s += "\n  # ";
      for (int l = 0; l < shape.literals_per_term; ++l) s += (l ? " & " : "") + literal(true);
      s += extra();
    }
    return s + " ;\n";
  };
  for (int j = 0; j < shape.sregs; ++j) text += reg(j) + " := " + sum([] { return std::string(); });

  const int groups = shape.nest_levels + 1;
  // Groups written from the highest first: a user's output comes before the outputs it uses.
  std::vector<int> order;
  // With 7 outputs and 3 groups the order is 2, 5, 1, 4, 0, 3, 6.
  for (int g = groups - 1; g >= 0; --g)
    for (int u = g; u < shape.couts; u += groups) order.push_back(u);
  for (int u : order) {
    int g = u % groups;
    auto feeder = [&]() -> std::string {
      if (g == 0) return "";
      // Rounded up, since the last stride may be partial: 7 outputs, 3 groups and g = 2 give (7 -
      // 1 + 2) / 3 = 2, which are y1 and y4. It is at least 1 here, because output u - 1 is in
      // that group.
      int members = (shape.couts - (g - 1) + groups - 1) / groups;  // outputs of group g - 1
      return " & " + out(g - 1 + groups * rnd.below(members));
    };
    text += out(u) + " = " + sum(feeder);
  }
  return text + "end\n";
}

std::string generate_design(int inputs, int sregs, int couts, int terms_per_output,
                            int nest_levels, uint32_t seed) {
  // literals_per_term keeps its default of 3.
  DesignShape shape;
  shape.inputs = inputs;
  shape.sregs = sregs;
  shape.couts = couts;
  shape.terms_per_output = terms_per_output;
  shape.nest_levels = nest_levels;
  return generate_design(shape, seed);
}

DesignShape flat_shape(int inputs, int sregs, int couts, int terms_per_output, int literals_per_term) {
  DesignShape d;
  d.inputs = inputs;
  d.sregs = sregs;
  d.couts = couts;
  d.terms_per_output = terms_per_output;
  d.literals_per_term = literals_per_term;
  d.nest_levels = 1;
  return d;
}

}  // namespace velna::bench
