// Simulator speed on generated designs, from device size to thousands of signals: vectors per
// second, nanoseconds per vector and per literal, and the ratio to the fuse-by-fuse reference
// measured in the same run. The store tables are generated directly, as a compile leaves them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "reference_sim.h"
#include "sim/simulator.h"

using namespace velna;

namespace {

struct Shape {
  const char* name;
  uint16_t in, so, uo;
  int terms_per_output;
  int min_literals, max_literals;
  int blocks;            // fast blocks timed
  int reference_vectors;  // reference vectors timed
};

struct Bench {
  Core core{65535};
  NullConsole out;
  NoKeyboard keys;
  Design design;
  MarkTable marks;
  uint64_t literals = 0;
  uint64_t terms = 0;

  explicit Bench(const Shape& s, uint32_t seed) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = static_cast<uint16_t>(s.in + 1);
    core.cap.SGSO = static_cast<uint16_t>(s.so + 1);
    core.cap.SGUO = static_cast<uint16_t>(s.uo + 1);
    const uint32_t E = uint32_t{s.in} + s.so + s.uo;
    const uint64_t bits = (uint64_t{s.so} + s.uo) * s.terms_per_output * 2 * E;
    core.cap.bitmap_kb = static_cast<uint16_t>(bits / 8192 + 2);
    size_and_allocate(core);
    design.input_count = s.in;
    design.sout_count = s.so;
    design.uout_count = s.uo;
    design.term_width = static_cast<uint16_t>(E);
    std::mt19937 rng(seed);
    auto fuse = core.xms.block(core.handle(kFuseMap));
    uint32_t next = 0;
    for (uint32_t o = 0; o < uint32_t{s.so} + s.uo; ++o) {
      const bool reg = o < s.so;
      write_word(core, kOutputKind, o, static_cast<uint16_t>(reg ? 1 + rng() % 2 : (rng() % 2) * 3));
      write_word(core, kTermCount, o, static_cast<uint16_t>(s.terms_per_output));
      write_u32(core, kFirstFuseBit, o, next);
      for (int k = 0; k < s.terms_per_output; ++k) {
        const int n = s.min_literals + static_cast<int>(rng() % (s.max_literals - s.min_literals + 1));
        for (int l = 0; l < n; ++l) {
          uint32_t sig = rng() % E;
          uint32_t bit = next + (rng() % 2 ? sig : E + sig);
          fuse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
        literals += n;
        ++terms;
        next += 2 * E;
      }
    }
    auto hist = core.xms.block(core.handle(kHistory));
    for (uint32_t sig = 0; sig < s.in; ++sig)
      for (uint32_t v = 0; v < 400; ++v) hist[kHistoryRow * sig + v] = static_cast<uint8_t>(rng() % 2);
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: fewer repetitions; --only N: shape N alone, without the reference (profiling).
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int only = argc > 2 && std::string(argv[1]) == "--only" ? std::atoi(argv[2]) : -1;
  const Shape shapes[] = {
      {"device 16+8+8", 16, 8, 8, 4, 1, 4, 2000, 400},
      {"device 32+16+16", 32, 16, 16, 6, 2, 6, 1000, 400},
      {"medium 100+100+100", 100, 100, 100, 8, 2, 6, 100, 20},
      {"large 1000+1000+1000", 1000, 1000, 1000, 10, 2, 6, 10, 1},
  };
  std::printf("%-22s %7s %8s %12s %10s %9s %12s %9s\n", "design", "terms", "literals", "vectors/s", "ns/vector",
              "ns/lit", "ref ns/vec", "speed-up");
  int index = -1;
  for (const Shape& s0 : shapes) {
    Shape s = s0;
    if (++index != only && only >= 0) continue;
    if (only >= 0) s.blocks *= 20, s.reference_vectors = 0;
    if (quick) s.blocks = std::max(1, s.blocks / 20), s.reference_vectors = std::max(1, s.reference_vectors / 20);
    Bench fast(s, 7), slow(s, 7);
    Simulator sim(fast.core, fast.design, fast.marks);
    sim.recompile();
    sim.simulate_block(1);  // warm-up
    auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < s.blocks; ++b) sim.simulate_block(1);
    const double fast_s = seconds_since(t0);
    const double ns_vector = fast_s * 1e9 / (400.0 * s.blocks);

    double ref_ns_vector = 0;
    if (s.reference_vectors > 0) {
      t0 = std::chrono::steady_clock::now();
      reference::simulate_block(slow.core, slow.design, slow.marks, 1, s.reference_vectors);
      ref_ns_vector = seconds_since(t0) * 1e9 / s.reference_vectors;
    }

    std::printf("%-22s %7llu %8llu %12.0f %10.1f %9.3f %12.0f %8.0fx\n", s.name,
                static_cast<unsigned long long>(fast.terms), static_cast<unsigned long long>(fast.literals),
                1e9 / ns_vector, ns_vector, ns_vector / static_cast<double>(fast.literals), ref_ns_vector,
                ref_ns_vector / ns_vector);
  }
  return 0;
}
