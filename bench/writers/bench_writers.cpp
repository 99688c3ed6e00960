// Result-file writers on the generated designs: nanoseconds per vector for the block file lines
// (--out), the test-vector lines of every signal (--vectors) and the Value Change Dump (--vcd),
// each written to a file in a private directory, beside the simulator's own time per vector on
// the same design, the time of writing the block file's bytes from memory in large writes (what
// the file system costs), and the block file lines formed and handed to /dev/null (what forming
// them costs).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_designs.h"
#include "screens/result/vector_files.h"
#include "shell/vcd.h"
#include "sim/simulator.h"

using namespace velna;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::vector<std::string> names_of(Core& core, const Design& d) {
  std::vector<std::string> names;
  for (uint32_t s = 0; s < d.input_count; ++s) names.push_back(read_name(core, kInputNames, s));
  for (uint32_t s = 0; s < d.sout_count; ++s) names.push_back(read_name(core, kSoutNames, s));
  for (uint32_t s = 0; s < d.uout_count; ++s) names.push_back(read_name(core, kUoutNames, s));
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: fewer repetitions; --only N: shape N alone, more repetitions (profiling).
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int only = argc > 2 && std::string(argv[1]) == "--only" ? std::atoi(argv[2]) : -1;
  std::string tmpl = (std::filesystem::temp_directory_path() / "velna-writers-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl;

  std::printf("%-22s %9s %9s %9s %9s %9s %9s %8s %8s %9s\n", "design", "sim ns/v", "out ns/v", "bytes/v", "raw ns/v",
              "form ns/v", "vec ns/v", "vcd ns/v", "out/sim", "form/sim");
  int index = -1;
  for (const bench::Shape& s0 : bench::kShapes) {
    bench::Shape s = s0;
    if (++index != only && only >= 0) continue;
    if (only >= 0) s.blocks *= 10;
    if (quick) s.blocks = std::max(1, s.blocks / 20);
    // The simulator alone, on the design bench_sim times.
    double sim_ns = 0;
    {
      bench::BenchDesign b(s, 7);
      Simulator sim(b.core, b.design, b.marks);
      sim.recompile();
      sim.simulate_block(1);
      auto t0 = Clock::now();
      for (int k = 0; k < s.blocks; ++k) sim.simulate_block(1);
      sim_ns = seconds_since(t0) * 1e9 / (400.0 * s.blocks);
    }
    // The writers on a history with every input value code, outputs simulated.
    bench::BenchDesign b(s, 7, 4);
    Simulator sim(b.core, b.design, b.marks);
    sim.recompile();
    sim.simulate_block(1);
    const double vectors = 400.0 * s.blocks;

    const std::string out_name = (dir / "run.out").string();
    TextOut out;
    out.create(out_name);
    write_block_header(b.core, b.design, out);
    auto t0 = Clock::now();
    for (int k = 0; k < s.blocks; ++k) write_block_lines(b.core, b.design, out, static_cast<uint32_t>(400 * k), 400);
    out.close();
    const double out_ns = seconds_since(t0) * 1e9 / vectors;
    const double bytes = static_cast<double>(std::filesystem::file_size(out_name));

    // The same bytes from memory, 1 MB a write.
    double raw_ns = 0;
    {
      std::string all(static_cast<size_t>(bytes), '0');
      std::FILE* f = std::fopen((dir / "raw.out").string().c_str(), "wb");
      t0 = Clock::now();
      for (size_t at = 0; at < all.size(); at += 1 << 20)
        std::fwrite(all.data() + at, 1, std::min<size_t>(1 << 20, all.size() - at), f);
      std::fclose(f);
      raw_ns = seconds_since(t0) * 1e9 / vectors;
    }

    out.create("/dev/null");
    t0 = Clock::now();
    for (int k = 0; k < s.blocks; ++k) write_block_lines(b.core, b.design, out, static_cast<uint32_t>(400 * k), 400);
    out.close();
    const double form_ns = seconds_since(t0) * 1e9 / vectors;

    std::vector<uint32_t> inputs, outputs;
    for (uint32_t k = 0; k < b.design.signal_count(); ++k) (k < b.design.input_count ? inputs : outputs).push_back(k);
    out.create((dir / "run.vec").string());
    t0 = Clock::now();
    for (int k = 0; k < s.blocks; ++k) write_vector_lines_of(b.core, out, inputs, outputs, 400ull * k, 400);
    out.close();
    const double vec_ns = seconds_since(t0) * 1e9 / vectors;

    std::FILE* vf = std::fopen((dir / "run.vcd").string().c_str(), "wb");
    double vcd_ns = 0;
    {
      VcdWriter w(vf);
      w.begin("today", "bench", "bench", names_of(b.core, b.design));
      const uint8_t* hist = b.core.xms.block(b.core.handle(kHistory)).data();
      t0 = Clock::now();
      for (int k = 0; k < s.blocks; ++k) w.add_block(hist, b.design.input_count, 400);
      w.finish();
      vcd_ns = seconds_since(t0) * 1e9 / vectors;
    }
    std::fclose(vf);

    std::printf("%-22s %9.1f %9.1f %9.0f %9.1f %9.1f %9.1f %8.1f %8.2f %9.2f\n", s.name, sim_ns, out_ns,
                bytes / vectors, raw_ns, form_ns, vec_ns, vcd_ns, out_ns / sim_ns, form_ns / sim_ns);
    std::filesystem::remove(out_name);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
