// Times the four back-half steps of the compiler on generated tables: a large design (3,000
// signals, 20,000 product terms, combinational levels 0..4, a 120-Mbit fuse map) for the
// word-wide steps, and a smaller one on which the plain reference loops are timed as well, to
// report the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "compiler/fuse_pattern.h"
#include "compiler/listing.h"
#include "compiler/nesting.h"
#include "compiler/sorting.h"
#include "table_fixture.h"

namespace velna::testing {
namespace {

struct Shape {
  int inputs, souts, uouts, terms, levels;
};

// Registered outputs first, then the combinational outputs in `levels` layers: an output of
// layer l uses outputs of layer l+1, so layer l gets nesting level l. Eight random input
// literals per term.
std::unique_ptr<TableFixture> make_design(const Shape& s) {
  const uint32_t W = s.inputs + s.souts + s.uouts;
  const uint64_t bits = uint64_t{static_cast<uint32_t>(s.terms)} * 2 * W;
  const uint16_t kb = static_cast<uint16_t>(bits / 8192 + 2);
  const uint16_t cap = static_cast<uint16_t>(std::max({s.inputs, s.souts, s.uouts}) + 1);
  auto f = std::make_unique<TableFixture>(kb, cap);
  Design& d = f->design;
  Core& core = f->core;
  d.input_count = static_cast<uint16_t>(s.inputs);
  d.sout_count = static_cast<uint16_t>(s.souts);
  d.uout_count = static_cast<uint16_t>(s.uouts);
  d.term_width = d.pin_count = static_cast<uint16_t>(W);
  for (int i = 0; i < s.inputs; ++i) write_name(core, kInputNames, i, "in" + std::to_string(i));
  for (int i = 0; i < s.souts; ++i) write_name(core, kSoutNames, i, "reg" + std::to_string(i));
  for (int i = 0; i < s.uouts; ++i) write_name(core, kUoutNames, i, "out" + std::to_string(i));
  std::mt19937 rng(12345);
  std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
  auto set = [&](uint64_t b) { map[b / 8] = static_cast<uint8_t>(map[b / 8] | (1u << (b % 8))); };
  const int outputs = s.souts + s.uouts;
  const int per_layer = (s.uouts + s.levels - 1) / s.levels;
  uint32_t term = 0;
  for (int o = 0; o < outputs; ++o) {
    const int n = s.terms / outputs + (o < s.terms % outputs ? 1 : 0);
    write_word(core, kOutputKind, o, static_cast<uint16_t>(o < s.souts ? 1 + o % 2 : (o % 3 ? 0 : 3)));
    write_word(core, kTermCount, o, static_cast<uint16_t>(n));
    write_u32(core, kFirstFuseBit, o, term * 2 * W);
    const int layer = o < s.souts ? -1 : (o - s.souts) / per_layer;
    for (int k = 0; k < n; ++k, ++term) {
      const uint64_t start = uint64_t{term} * 2 * W;
      for (int l = 0; l < 8; ++l) set(start + (rng() % 2) * W + rng() % s.inputs);
      const int next = layer + 1;
      if (layer >= 0 && next < s.levels) {
        const int u = next * per_layer + static_cast<int>(rng() % per_layer);
        if (u < s.uouts) set(start + (rng() % 2) * W + s.inputs + s.souts + u);
      } else if (layer < 0) {
        set(start + s.inputs + s.souts + rng() % s.uouts);
      }
    }
  }
  d.total_terms = term;
  d.output_count = static_cast<uint32_t>(outputs);
  f->name_files("bench");
  return f;
}

const Shape kLarge{400, 100, 2500, 20000, 5};
const Shape kSmall{60, 20, 220, 2000, 5};

struct Snapshot {
  std::vector<std::vector<uint8_t>> tables;
  Design design;
  void take(TableFixture& f) {
    tables.clear();
    for (int t = 0; t < kTableCount; ++t) tables.push_back(f.table_bytes(t));
    design = f.design;
  }
  void restore(TableFixture& f) const {
    for (int t = 0; t < kTableCount; ++t) {
      std::span<uint8_t> b = f.core.xms.block(f.core.handle(t));
      std::copy(tables[t].begin(), tables[t].end(), b.begin());
    }
    f.design = design;
    f.out.text.clear();
    f.remove_files();  // the fuse section is appended: start each run from no file
  }
};

template <class Nest, class Sort, class Fuse, class List>
void run_steps(TableFixture& f, Nest nest, Sort sort, Fuse fuse, List list) {
  nest(f.core, f.design);
  sort(f.core, f.design);
  fuse(f.core, f.design);
  TextOut ls;
  ls.create(f.design.ls_file_name);
  list(f.core, f.design, ls);
  ls.close();
}

TableFixture& large() {
  static std::unique_ptr<TableFixture> f = make_design(kLarge);
  return *f;
}

// Each step alone on the large design, from the tables the step before it leaves.
void BM_step(benchmark::State& state) {
  TableFixture& f = large();
  static Snapshot before[4];
  static bool ready = false;
  if (!ready) {
    Snapshot start;
    start.take(f);
    before[0].take(f);
    compute_nest_levels(f.core, f.design);
    before[1].take(f);
    sort_outputs(f.core, f.design);
    before[2].take(f);
    before[3].take(f);
    start.restore(f);
    ready = true;
  }
  const int step = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    before[step].restore(f);
    state.ResumeTiming();
    switch (step) {
      case 0: compute_nest_levels(f.core, f.design); break;
      case 1: sort_outputs(f.core, f.design); break;
      case 2: write_fuse_pattern(f.core, f.design); break;
      default: {
        TextOut ls;
        ls.create(f.design.ls_file_name);
        write_listing(f.core, f.design, ls);
        ls.close();
      }
    }
  }
  static const char* names[] = {"compute_nest_levels", "sort_outputs", "write_fuse_pattern", "write_listing"};
  state.SetLabel(names[step]);
  state.counters["fuse_Mbit"] = static_cast<double>(uint64_t{static_cast<uint32_t>(kLarge.terms)} * 2 * f.design.term_width) / 1e6;
}
BENCHMARK(BM_step)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// All four steps on the large design.
void BM_all_large(benchmark::State& state) {
  TableFixture& f = large();
  Snapshot start;
  start.take(f);
  for (auto _ : state) {
    state.PauseTiming();
    start.restore(f);
    state.ResumeTiming();
    run_steps(f, compute_nest_levels, sort_outputs, write_fuse_pattern, write_listing);
  }
  start.restore(f);
}
BENCHMARK(BM_all_large)->Unit(benchmark::kMillisecond)->Iterations(3);

// The small design, word-wide and through the reference loops; the counter is the ratio.
void BM_ratio_small(benchmark::State& state) {
  std::unique_ptr<TableFixture> f = make_design(kSmall);
  Snapshot start;
  start.take(*f);
  double fast_s = 0, ref_s = 0;
  for (auto _ : state) {
    start.restore(*f);
    auto t0 = std::chrono::steady_clock::now();
    run_steps(*f, compute_nest_levels, sort_outputs, write_fuse_pattern, write_listing);
    auto t1 = std::chrono::steady_clock::now();
    start.restore(*f);
    run_steps(*f, ref_compute_nest_levels, ref_sort_outputs, ref_write_fuse_pattern, ref_write_listing);
    auto t2 = std::chrono::steady_clock::now();
    fast_s += std::chrono::duration<double>(t1 - t0).count();
    ref_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["fast_ms"] = 1e3 * fast_s / static_cast<double>(state.iterations());
  state.counters["reference_ms"] = 1e3 * ref_s / static_cast<double>(state.iterations());
  state.counters["reference_over_fast"] = ref_s / fast_s;
}
BENCHMARK(BM_ratio_small)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace velna::testing

BENCHMARK_MAIN();
