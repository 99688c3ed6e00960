// The word-wide back half against the plain reference loops: nesting, sorting, fuse pattern and
// listing on generated tables (empty outputs, contradictory cells, feedback, loops, names up to
// the 34 characters a record holds, and maps whose last terms run past BITMAPRANGE) must leave
// the same console text, tables and files; the pin file is compared too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "compiler/fuse_pattern.h"
#include "compiler/listing.h"
#include "compiler/nesting.h"
#include "compiler/sorting.h"
#include "table_fixture.h"

namespace velna::testing {
namespace {

struct Generated {
  std::vector<std::string> inputs, souts, uouts;
  std::vector<OutputSpec> outputs;
};

Generated generate(std::mt19937& rng, bool loops, bool fill_map, bool wide, uint32_t map_bits) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Generated g;
  // Wide designs take more than one 64-column word per half term.
  const int ni = pick(0, wide ? 40 : 6), ns = pick(fill_map ? 1 : 0, wide ? 20 : 3),
            nu = pick(loops ? 1 : 0, wide ? 150 : 9);
  for (int i = 0; i < ni; ++i) g.inputs.push_back("i" + std::to_string(i));
  for (int i = 0; i < ns; ++i) g.souts.push_back("q" + std::to_string(i));
  // Wide designs also have names of up to 34 characters ("y149" and 30 "z").
  for (int i = 0; i < nu; ++i)
    g.uouts.push_back("y" + std::to_string(i) + std::string(static_cast<size_t>(pick(0, 3) * (wide ? 10 : 1)), 'z'));
  const int W = ni + ns + nu;
  std::vector<int> rank(nu);
  for (int i = 0; i < nu; ++i) rank[i] = i;
  std::shuffle(rank.begin(), rank.end(), rng);
  auto term = [&](int self) {  // self: the combinational output the term belongs to, or -1
    std::string t(W, 'x');
    for (int c = 0; c < W; ++c) {
      const int u = c - ni - ns;
      if (u >= 0 && self >= 0 && !loops && rank[u] >= rank[self]) continue;
      const int r = pick(0, 99);
      const int x = wide ? 90 : 55;
      t[c] = r < x ? 'x' : r < x + (100 - x) * 2 / 5 ? '1' : r < 95 + x / 20 ? '0' : 'd';
    }
    return t;
  };
  for (int o = 0; o < ns + nu; ++o) {
    OutputSpec s;
    s.kind = static_cast<uint16_t>(o < ns ? pick(1, 2) : pick(0, 1) * 3);
    const int n = fill_map && o >= ns && pick(0, 1) ? 0 : pick(0, 3);
    for (int k = 0; k < n; ++k) s.terms.push_back(term(o < ns ? -1 : o - ns));
    g.outputs.push_back(s);
  }
  if (fill_map && W > 0) {
    // Filler terms in the first registered output so that the map ends near BITMAPRANGE.
    uint32_t terms = 0;
    for (const OutputSpec& s : g.outputs) terms += static_cast<uint32_t>(s.terms.size());
    const int64_t target = int64_t{map_bits} + pick(-3, 3) * W - int64_t{terms} * 2 * W;
    for (int64_t k = 0; k < target / (2 * W); ++k) g.outputs[0].terms.push_back(term(-1));
  }
  return g;
}

// Runs the four steps as the compile driver does, stopping at a fatal stop.
template <class Nest, class Sort, class Fuse, class List, class Pin>
void run_chain(TableFixture& f, Nest nest, Sort sort, Fuse fuse, List list, Pin pin) {
  try {
    nest(f.core, f.design);
    sort(f.core, f.design);
    fuse(f.core, f.design);
    TextOut ls;
    ASSERT_TRUE(ls.create(f.design.ls_file_name));
    list(f.core, f.design, ls);
    ls.close();
    TextOut pins;
    ASSERT_TRUE(pins.create(f.design.pin_file_name));
    pin(f.core, f.design, pins);
    pins.close();
  } catch (const FatalStop&) {
    f.out.text += "<fatal>";
  }
}

void compare_with_reference(int trials) {
  for (int trial = 0; trial < trials; ++trial) {
    std::mt19937 rng(static_cast<uint32_t>(trial) * 7919u + 17u);
    const bool loops = trial % 10 == 9;
    const bool fill_map = trial % 4 == 1;
    const bool wide = trial % 3 == 2;
    const uint16_t kb = wide ? 16 : 1;
    const Generated g = generate(rng, loops, fill_map, wide, uint32_t{kb} * 8192);
    TableFixture fast(kb, 200), ref(kb, 200);
    const int unclosed = fill_map ? static_cast<int>(rng() % 3) : 0;  // terms of an output never closed
    for (TableFixture* f : {&fast, &ref}) {
      f->build(g.inputs, g.souts, g.uouts, g.outputs);
      f->design.total_terms += unclosed;
    }
    fast.name_files("rnd_fast");
    ref.name_files("rnd_ref");
    run_chain(fast, compute_nest_levels, sort_outputs, write_fuse_pattern, write_listing, write_pin_file);
    run_chain(ref, ref_compute_nest_levels, ref_sort_outputs, ref_write_fuse_pattern, ref_write_listing,
              ref_write_pin_file);

    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(fast.out.text, ref.out.text);
    EXPECT_EQ(fast.core.compile_restart, ref.core.compile_restart);
    EXPECT_EQ(fast.design.max_nest_level, ref.design.max_nest_level);
    EXPECT_EQ(fast.design.fuse_bits_used, ref.design.fuse_bits_used);
    for (int t : {kFuseMap, kFuseCopyA, kFuseCopyB, kUoutNames, kOutputKind, kTermCount, kFirstFuseBit,
                  kNestLevel, kSimWork})
      ASSERT_EQ(fast.table_bytes(t), ref.table_bytes(t)) << "table " << t;
    EXPECT_EQ(file_bytes(fast.design.txt_file_name), file_bytes(ref.design.txt_file_name));
    EXPECT_EQ(file_bytes(fast.design.fz_file_name), file_bytes(ref.design.fz_file_name));
    EXPECT_EQ(file_bytes(fast.design.ls_file_name), file_bytes(ref.design.ls_file_name));
    EXPECT_EQ(file_bytes(fast.design.pin_file_name), file_bytes(ref.design.pin_file_name));
  }
}

TEST(BackHalfRandom, WordWideEqualsReferenceLoops) { compare_with_reference(400); }

TEST(BackHalfRandom, PortableGatherEqualsReferenceLoops) {
  setenv("VELNA_NO_BMI2", "1", 1);
  compare_with_reference(150);
  unsetenv("VELNA_NO_BMI2");
}

}  // namespace
}  // namespace velna::testing
