// Compile benchmark: four generated designs, each doubling inputs, outputs and product terms,
// compiled in a private directory. Prints the time of each compile phase (reading passes,
// analysis, nesting and sort, file writers), fuse-map bits per second, the ratio of each size's
// time to the size before, and the writers' time over the time of writing the same bytes with
// one write per file into fresh files (the best of five): the writers' time once as the compile
// took it ("write s") and once as the best of five runs of the writers alone after the compile,
// into fresh files ("best s"). Then per file its bytes, the writer's time, its time forming the
// bytes alone (written to /dev/null) and the time of one write of its bytes. Then the restart
// cost: a 1000+1000+1000 design compiled from the default capacities (which double until they
// fit) and with the final capacities given.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/fuse_pattern.h"
#include "compiler/listing.h"
#include "generate.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "store/store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the time at which each phase's first console line appears.
class PhaseConsole : public velna::Console {
 public:
  PhaseConsole() { reset(); }
  void write(std::string_view sjis) override {
    for (size_t i = 0; i < markers_.size(); ++i)
      if (!seen_[i] && sjis.find(markers_[i]) != std::string_view::npos) {
        seen_[i] = true;
        at_[i] = Clock::now();
      }
    if (sjis.find("@@") != std::string_view::npos) restarted = true;
    if (seen_.back() && txt_before_writers == 0 && std::filesystem::exists("bench.txt"))
      txt_before_writers = std::filesystem::file_size("bench.txt");
  }
  void reset() {
    txt_before_writers = 0;
    seen_.assign(markers_.size(), false);
    at_.assign(markers_.size(), Clock::now());
  }
  Clock::time_point at(size_t i) const { return at_[i]; }
  bool restarted = false;
  uintmax_t txt_before_writers = 0;  // documentation file size when the writers begin

 private:
  std::vector<std::string> markers_{velna::utf8_to_sjis("● 論理式 解析中"), "output nesting level.",
                                    velna::utf8_to_sjis("● ﾋｭ-ｽﾞﾊﾟﾀ-ﾝ変換中")};
  std::vector<bool> seen_;
  std::vector<Clock::time_point> at_;
};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string file_bytes(const std::string& name, uintmax_t from = 0) {
  std::ifstream f(name, std::ios::binary);
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  std::string bytes(size > static_cast<std::streamoff>(from) ? static_cast<size_t>(size) - from : 0, '\0');
  f.seekg(static_cast<std::streamoff>(from));
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

constexpr int kRounds = 5;
const char* const kFiles[4] = {"bench.txt", "bench.fz", "bench.ls", "bench.pin"};

// The bytes each writer produced: the fuse section of the documentation file (from txt_from),
// the fuse pattern, listing and pin files.
std::vector<std::string> writer_outputs(uintmax_t txt_from) {
  return {file_bytes(kFiles[0], txt_from), file_bytes(kFiles[1]), file_bytes(kFiles[2]), file_bytes(kFiles[3])};
}

// Seconds to write bytes with one write into a fresh file; the best of kRounds.
double raw_write_seconds(const std::string& bytes) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove("raw");
    const auto t0 = Clock::now();
    const int fd = ::open("raw", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::printf("raw write failed\n");
    ::close(fd);
    best = std::min(best, seconds(t0, Clock::now()));
  }
  std::filesystem::remove("raw");
  return best;
}

// Runs writer k (0: fuse section and fuse pattern file, which one writer forms together; 2:
// listing; 3: pin file) as the compile does.
void run_writer(velna::Core& core, velna::Design& design, int k) {
  if (k == 0) return velna::write_fuse_pattern(core, design);
  velna::TextOut out;
  if (!out.create(k == 2 ? design.ls_file_name : design.pin_file_name)) std::printf("create failed\n");
  if (k == 2)
    velna::write_listing(core, design, out);
  else
    velna::write_pin_file(core, design, out);
  out.close();
}

// Seconds of writer k into fresh files (the documentation file cut back to txt_from first),
// or into /dev/null when to_null; the best of kRounds.
double writer_seconds(velna::Core& core, velna::Design& design, int k, uintmax_t txt_from, bool to_null) {
  std::string* const files[4] = {&design.txt_file_name, &design.fz_file_name, &design.ls_file_name,
                                 &design.pin_file_name};
  std::string saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = *files[i];
  if (to_null)
    for (std::string* f : files) *f = "/dev/null";
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    if (!to_null) {
      if (k == 0) {
        std::filesystem::resize_file(kFiles[0], txt_from);
        std::filesystem::remove(kFiles[1]);
      } else {
        std::filesystem::remove(kFiles[k]);
      }
    }
    const auto t0 = Clock::now();
    run_writer(core, design, k);
    best = std::min(best, seconds(t0, Clock::now()));
  }
  for (int i = 0; i < 4; ++i) *files[i] = saved[i];
  return best;
}

// Compiles bench.abl from the given capacities until no restart is asked; returns the seconds
// and the compile count, and leaves the final capacities in cap.
double compile_from(velna::Capacities& cap, int& compiles, std::string& console_text) {
  struct Capture : velna::Console {
    std::string text;
    void write(std::string_view s) override { text += s; }
  } console;
  velna::QueueKeyboard keys;
  velna::Core core(65535);
  core.console = &console;
  core.keyboard = &keys;
  core.cap = cap;
  velna::Design design;
  compiles = 0;
  const auto t0 = Clock::now();
  velna::size_and_allocate(core);
  do {
    core.compile_restart = 0;
    velna::compile_design(core, design, {"bench.abl"});
    ++compiles;
  } while (core.compile_restart == 1);
  const double t = seconds(t0, Clock::now());
  cap = core.cap;
  velna::free_all_tables(core);
  console_text = std::move(console.text);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int sizes = argc > 1 ? std::atoi(argv[1]) : 4;
  std::string tmpl = (std::filesystem::temp_directory_path() / "velna-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  std::filesystem::path dir = tmpl;
  std::filesystem::current_path(dir);

  std::printf("%-5s %7s %7s %7s %7s %9s %8s %8s %8s %8s %8s %10s %6s %4s %7s %9s %8s %8s\n", "size", "signals",
              "terms", "fuseKB", "compiles", "bits", "read s", "analyse", "nest+sort", "write s",
              "total s", "Mbit/s", "ratio", "nest", "raw s", "write/raw", "best s", "best/raw");
  double previous = 0;
  struct PerFile {
    uintmax_t bytes[4]{};
    double raw[4]{}, write[4]{}, form[4]{};
  };
  std::vector<PerFile> per_file(static_cast<size_t>(sizes));
  for (int k = 0; k < sizes; ++k) {
    const int scale = 1 << k;
    velna::bench::DesignShape shape;
    shape.inputs = 150 * scale;
    shape.sregs = 125 * scale;
    shape.couts = 125 * scale;
    shape.terms_per_output = 10;
    shape.nest_levels = 5;
    const int signals = shape.inputs + shape.sregs + shape.couts;
    const long terms = long{shape.sregs + shape.couts} * shape.terms_per_output;
    const uint64_t bits = uint64_t(terms) * 2 * signals;
    {
      std::ofstream f("bench.abl");
      f << velna::bench::generate_design(shape, 12345u + k);
    }
    // Each size compiles into fresh files, as the one write per file it is compared with does:
    // the files of the size before are not left for the compile to cut back.
    for (const char* name : kFiles) std::filesystem::remove(name);
    PhaseConsole console;
    velna::QueueKeyboard keys;
    velna::Core core(65535);
    core.console = &console;
    core.keyboard = &keys;
    // Capacities chosen so that no restart happens: each count stays below its capacity.
    core.cap.SGIN = static_cast<uint16_t>(shape.inputs + 1);
    core.cap.SGSO = static_cast<uint16_t>(shape.sregs + 1);
    core.cap.SGUO = static_cast<uint16_t>(shape.couts + 1);
    core.cap.bitmap_kb = static_cast<uint16_t>(bits / 8192 + 1);
    velna::Design design;
    int compiles = 0;
    Clock::time_point start, end;
    try {
      velna::size_and_allocate(core);
      do {
        console.reset();
        core.compile_restart = 0;
        start = Clock::now();
        velna::compile_design(core, design, {"bench.abl"});
        end = Clock::now();
        ++compiles;
      } while (core.compile_restart == 1);
    } catch (const velna::FatalStop&) {
      std::printf("size %d: the compile stopped with an error\n", k);
      return 1;
    }
    const double total = seconds(start, end);
    const uintmax_t txt_from = console.txt_before_writers;
    const std::vector<std::string> bytes = writer_outputs(txt_from);
    PerFile& pf = per_file[k];
    for (int f = 0; f < 4; ++f) pf.bytes[f] = bytes[f].size(), pf.raw[f] = raw_write_seconds(bytes[f]);
    for (int w : {0, 2, 3}) {
      pf.write[w] = writer_seconds(core, design, w, txt_from, false);
      pf.form[w] = writer_seconds(core, design, w, txt_from, true);
    }
    if (writer_outputs(txt_from) != bytes) std::printf("size %d: the writers gave other bytes when run again\n", k);
    const double write = pf.write[0] + pf.write[2] + pf.write[3];
    const double raw = pf.raw[0] + pf.raw[1] + pf.raw[2] + pf.raw[3];
    const double in_compile = seconds(console.at(2), end);
    std::printf("%-5d %7d %7ld %7u %7d %9llu %8.3f %8.3f %8.3f %8.3f %8.3f %10.1f %6.2f %4u %7.3f %9.2f %8.3f %8.2f\n", k,
                signals, terms, core.cap.bitmap_kb, compiles,
                static_cast<unsigned long long>(bits), seconds(start, console.at(0)),
                seconds(console.at(0), console.at(1)), seconds(console.at(1), console.at(2)),
                in_compile, total, bits / total / 1e6,
                previous > 0 ? total / previous : 0.0, design.max_nest_level, raw, in_compile / raw, write,
                write / raw);
    previous = total;
    velna::free_all_tables(core);
  }

  // Per file: the fuse section and the fuse pattern file are formed by one writer, so their
  // times are given together on the first line.
  std::printf("\n%-5s %-10s %10s %8s %8s %8s %9s\n", "size", "file", "bytes", "write s", "form s", "raw s",
              "write/raw");
  for (int k = 0; k < sizes; ++k) {
    const PerFile& pf = per_file[static_cast<size_t>(k)];
    const char* label[3] = {".txt+.fz", ".ls", ".pin"};
    for (int j = 0; j < 3; ++j) {
      const int w = j == 0 ? 0 : j + 1;
      const uintmax_t b = j == 0 ? pf.bytes[0] + pf.bytes[1] : pf.bytes[w];
      const double raw = j == 0 ? pf.raw[0] + pf.raw[1] : pf.raw[w];
      std::printf("%-5d %-10s %10ju %8.4f %8.4f %8.4f %9.2f\n", k, label[j], b, pf.write[w], pf.form[w], raw,
                  pf.write[w] / raw);
    }
  }

  // Restarts: the default capacities double until the design fits; then the same compile with
  // the final capacities given. The console text of the restarting compile is printed as a
  // length and a checksum so that a change in it shows.
  {
    velna::bench::DesignShape shape;
    shape.inputs = shape.sregs = shape.couts = 1000;
    shape.terms_per_output = 10;
    shape.literals_per_term = 5;
    shape.nest_levels = 5;
    {
      std::ofstream f("bench.abl");
      f << velna::bench::generate_design(shape, 777u);
    }
    std::printf("\n%-28s %8s %8s %8s %6s %14s\n", "1000+1000+1000 10x5", "compiles", "seconds", "ratio", "-b", "console");
    velna::Capacities grown;
    int compiles = 0;
    std::string text;
    const double t_grown = compile_from(grown, compiles, text);
    uint64_t sum = 1469598103934665603ull;
    for (unsigned char c : text) sum = (sum ^ c) * 1099511628211ull;
    std::printf("%-28s %8d %8.3f %8s %6u %6zu/%07llx\n", "default capacities", compiles, t_grown, "",
                grown.bitmap_kb, text.size(), static_cast<unsigned long long>(sum & 0xFFFFFFF));
    velna::Capacities given = grown;
    const double t_given = compile_from(given, compiles, text);
    std::printf("%-28s %8d %8.3f %8.2f %6u\n", "final capacities given", compiles, t_given, t_grown / t_given,
                given.bitmap_kb);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
