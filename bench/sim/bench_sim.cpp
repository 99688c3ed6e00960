// Simulator speed on generated designs, from device size to thousands of signals: vectors per
// second, nanoseconds per vector and per literal, and the ratio to the fuse-by-fuse reference
// measured in the same run, and the fastest block's nanoseconds per literal (on a shared machine
// the least disturbed figure). The store tables are generated directly, as a compile leaves them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_designs.h"
#include "reference_sim.h"
#include "sim/simulator.h"

using namespace velna;

namespace {

using bench::BenchDesign;
using bench::Shape;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: fewer repetitions; --only N: shape N alone, without the reference (profiling).
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int only = argc > 2 && std::string(argv[1]) == "--only" ? std::atoi(argv[2]) : -1;
  std::printf("%-22s %7s %8s %12s %10s %9s %9s %12s %9s\n", "design", "terms", "literals", "vectors/s", "ns/vector",
              "ns/lit", "best/lit", "ref ns/vec", "speed-up");
  int index = -1;
  for (const Shape& s0 : bench::kShapes) {
    Shape s = s0;
    if (++index != only && only >= 0) continue;
    if (only >= 0) s.blocks *= 20, s.reference_vectors = 0;
    if (quick) s.blocks = std::max(1, s.blocks / 20), s.reference_vectors = std::max(1, s.reference_vectors / 20);
    BenchDesign fast(s, 7), slow(s, 7);
    Simulator sim(fast.core, fast.design, fast.marks);
    sim.recompile();
    sim.simulate_block(1);  // warm-up
    auto t0 = std::chrono::steady_clock::now();
    double best_s = 1e9;
    for (int b = 0; b < s.blocks; ++b) {
      const auto tb = std::chrono::steady_clock::now();
      sim.simulate_block(1);
      best_s = std::min(best_s, seconds_since(tb));
    }
    const double fast_s = seconds_since(t0);
    const double ns_vector = fast_s * 1e9 / (400.0 * s.blocks);

    double ref_ns_vector = 0;
    if (s.reference_vectors > 0) {
      t0 = std::chrono::steady_clock::now();
      reference::simulate_block(slow.core, slow.design, slow.marks, 1, s.reference_vectors);
      ref_ns_vector = seconds_since(t0) * 1e9 / s.reference_vectors;
    }

    std::printf("%-22s %7llu %8llu %12.0f %10.1f %9.3f %9.3f %12.0f %8.0fx\n", s.name,
                static_cast<unsigned long long>(fast.terms), static_cast<unsigned long long>(fast.literals),
                1e9 / ns_vector, ns_vector, ns_vector / static_cast<double>(fast.literals),
                best_s * 1e9 / 400.0 / static_cast<double>(fast.literals), ref_ns_vector, ref_ns_vector / ns_vector);
  }
  return 0;
}
