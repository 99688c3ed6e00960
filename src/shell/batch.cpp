// Batch runs: the start-up tables as after "__Ok__", then the test-vector file read once, block
// by block, each block of 400 simulated with the register contents carried between blocks, its
// results appended to the block file, the exported test vectors and the Value Change Dump,
// compared with the expected outputs and counted against the mark conditions. Output files are
// written under a temporary name and renamed only when complete (see OutputFile).
#include "shell/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "compiler/compiler.h"
#include "compiler/text/text.h"
#include "device/fit.h"
#include "device/jedec.h"
#include "screens/result/result_state.h"
#include "screens/result/vector_files.h"
#include "screens/setup/mark_file.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/startup_tables.h"
#include "shell/batch_drawing.h"
#include "shell/block_queue.h"
#include "files/output_file.h"
#include "shell/top_menu.h"
#include "shell/vcd.h"
#include "sim/mark_table.h"
#include "sim/simulator.h"
#include "sim/stimulus.h"
#include "sim/transpose.h"

namespace velna {

// ---- fault lists ------------------------------------------------------------------------------

bool parse_fault_list(std::string_view text, std::vector<FaultSpec>& faults, std::string& error) {
  faults.clear();
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t at = item.rfind('@');
    if (at == std::string_view::npos || at == 0) {
      error = "--fault: '" + std::string(item) + "' is not NAME@VECTOR";
      return false;
    }
    std::string_view number = item.substr(at + 1);
    uint64_t v = 0;
    bool ok = !number.empty() && number.size() <= 18;
    for (char ch : number) {
      if (ch < '0' || ch > '9') {
        ok = false;
        break;
      }
      v = v * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (!ok) {
      error = "--fault: bad vector number in '" + std::string(item) + "'";
      return false;
    }
    faults.push_back({std::string(item.substr(0, at)), v});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

// ---- the run ------------------------------------------------------------------------------------

namespace {

struct BatchError {
  std::string message;
};

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Restores the console and keyboard of the run, whatever way the batch run ends.
struct IoSwap {
  Core& core;
  Console* console;
  Keyboard* keyboard;
  explicit IoSwap(Core& c) : core(c), console(c.console), keyboard(c.keyboard) {}
  ~IoSwap() {
    core.console = console;
    core.keyboard = keyboard;
  }
};

std::string date_text() {
  std::time_t t = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) t = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
  char text[64] = "";
  std::tm tm{};
  if (gmtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &tm);
  return text;
}

std::string file_base(const std::string& name) {
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// One warning line on standard error, after what standard output holds so far.
void warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "zuvurud: warning: %s\n", text.c_str());
}


class BatchRun {
 public:
  BatchRun(Core& core, Design& design, const PortOptions& options)
      : core_(core), design_(design), opt_(options), io_(core) {}
  ~BatchRun() {
    vcd_writer_.reset();
    if (vcd_ != nullptr) std::fclose(vcd_);
  }
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  int run();

 private:
  void start_up();
  void fit_device();
  void load_part();
  void run_part(uint64_t first, int count);
  void write_device_files();
  void load_inputs();
  const std::string* derived_stimulus() const;
  void resolve_faults();
  void resolve_check_columns();
  void open_outputs();
  void check_fault_vectors(uint64_t vectors);
  std::optional<uint64_t> vectors_before_run();
  void check_drawing_block(uint64_t blocks);
  int run_block(Simulator& sim, uint64_t block);  // the block's vectors
  bool threads_pay() const;
  void run_blocks_pipelined(Simulator& sim, BatchDrawings& drawings);
  void begin_block(uint64_t first);
  void simulate_block(Simulator& sim, uint64_t first, int count, const int8_t* expected);
  void write_results(const uint8_t* rows, uint64_t first, int count);
  BatchError read_failure(const std::string& error) const { return {"cannot read " + opt_.sim + ": " + error}; }
  void check_block(uint64_t first, int count, const int8_t* expected);
  void count_marks(uint64_t first, int count);
  void finish_outputs();
  void print_report();
  uint8_t* history_row(uint32_t signal) { return history_.data() + uint64_t{signal} * kHistoryRow; }
  std::string signal_name(uint32_t s);
  void line(const std::string& text) { stdout_console()->write(text + "\n"); }
  Console* stdout_console() { return io_.console; }

  Core& core_;
  Design& design_;
  const PortOptions& opt_;
  IoSwap io_;
  CleanupOnSignal cleanup_;  // before the output files: their temporary names are removed on a signal
  NoKeyboard no_keys_;
  NullConsole quiet_;
  MarkTable marks_;
  ResultState state_;
  std::span<uint8_t> history_;

  StimulusStream stimulus_;
  uint64_t vector_count_ = 0;  // vectors simulated
  uint64_t blocks_ = 0;
  bool faults_checked_ = false;  // against the number of vectors, known before the run
  // The history rows a run can write: the design's signals and those the mark check marks. Only
  // they are prepared before a block; the others keep the zero vectors the start-up gave them,
  // which is what a preparation leaves in them.
  uint32_t rows_in_use_ = UINT32_MAX;
  std::optional<uint64_t> counted_;  // the vectors of the --sim file, counted before the run
  struct Probe {  // the blocks after the first run one after another: their seconds and text
    double read = 0, simulate = 0, write = 0;
    uint64_t blocks = 0, bytes = 0;
  } probe_;

  struct Fault {
    uint32_t signal;
    uint64_t vector;
  };
  std::vector<Fault> faults_;
  std::vector<int> check_signal_;  // per output column of the file: signal number
  std::vector<const uint8_t*> check_rows_;  // their history rows
  uint64_t mismatches_ = 0, compared_ = 0;

  struct MarkStats {
    bool used = false;
    uint64_t hits = 0, marked = 0;
    std::vector<uint64_t> first_marked;
    int16_t block_hits = 0;
  };
  std::array<MarkStats, kMarkConditions> mark_stats_{};

  std::vector<uint32_t> probe_inputs_, probe_outputs_;
  std::unique_ptr<OutputFile> out_file_, vectors_file_out_, vcd_file_;
  TextOut out_, vectors_out_;
  std::FILE* vcd_ = nullptr;
  std::unique_ptr<VcdWriter> vcd_writer_;

  bool fitted_ = false;
  device::FitDesign fit_design_;
  device::Fit fit_;
  std::unique_ptr<OutputFile> jedec_file_, report_file_;
  std::unique_ptr<device::PartRun> part_run_;  // --jedec-sim: the part in place of the simulator
  std::vector<uint8_t> levels_;                // per signal, one vector of the part
  std::vector<bool> input_read_;               // per input: a term reads it
};

std::string BatchRun::signal_name(uint32_t s) {
  if (s < design_.input_count) return read_name(core_, kInputNames, s);
  s -= design_.input_count;
  if (s < design_.sout_count) return read_name(core_, kSoutNames, s);
  return read_name(core_, kUoutNames, s - design_.sout_count);
}

void BatchRun::start_up() {
  // Every table below is indexed directly from here on.
  if (!design_fits_tables(core_, design_)) throw BatchError{"the design's signals do not fit the tables"};
  history_ = core_.xms.block(core_.handle(kHistory));
  post_compile_init(core_, marks_);
  build_default_probe_table(core_, design_, state_);
  set_signal_kinds(core_, design_);
}

// The device step: the design fitted into the part (or the first of the two that takes it, for
// auto), or every reason it does not fit, one line each, before any file is written.
void BatchRun::fit_device() {
  const std::pair<const char*, const std::string*> needing[] = {
      {"--jedec", &opt_.jedec}, {"--pins", &opt_.pins}, {"--fit-report", &opt_.fit_report}, {"--jedec-sim", &opt_.jedec_sim}};
  if (opt_.device.empty()) {
    for (const auto& [option, value] : needing)
      if (!value->empty()) throw BatchError{std::string(option) + " needs --device=NAME (GAL16V8, GAL22V10 or auto)"};
    return;
  }
  fit_design_ = device::read_fit_design(core_, design_);
  std::vector<device::Part> parts;
  if (opt_.device == "auto") parts = {device::Part::gal16v8, device::Part::gal22v10};
  else parts = {*device::part_by_name(opt_.device)};  // checked with the options
  std::string reasons;
  for (device::Part part : parts) {
    std::vector<std::string> problems;
    if (device::fit_design(fit_design_, part, opt_.pins == "auto", fit_, problems)) {
      fitted_ = true;
      return;
    }
    for (const std::string& p : problems)
      reasons += (reasons.empty() ? "" : "\nzuvurud: ") +
                 (parts.size() > 1 ? std::string(device::part_info(part).name) + ": " : std::string()) + p;
  }
  throw BatchError{reasons};
}

// --jedec-sim: the JEDEC file read (and checked) as the fitted part's, and run in place of the
// simulator with its pins taken as the fit places the design's signals.
void BatchRun::load_part() {
  if (opt_.jedec_sim.empty()) return;
  if (!opt_.fault.empty()) throw BatchError{"--fault cannot be used with --jedec-sim: a part has no faults to set"};
  std::string bytes, error;
  {
    // A JEDEC file of either part is a few kilobytes; 1 MB leaves room for notes and test fields.
    constexpr size_t kLargestJedec = size_t{1} << 20;
    int open_error = 0;
    const int fd = open_for_reading(opt_.jedec_sim, true, open_error);
    if (fd < 0) throw BatchError{"cannot read " + opt_.jedec_sim + ": " + error_text(open_error)};
    char buffer[65536];
    ssize_t n = 0;
    while (bytes.size() <= kLargestJedec && (n = ::read(fd, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<size_t>(n));
    const int read_error = n < 0 ? errno : 0;
    ::close(fd);
    if (read_error != 0) throw BatchError{"cannot read " + opt_.jedec_sim + ": " + error_text(read_error)};
    if (bytes.size() > kLargestJedec) throw BatchError{opt_.jedec_sim + " is larger than a JEDEC file of either part can be (1 MB)"};
    core_.inputs.add(opt_.jedec_sim, InputKind::kSource);
  }
  device::JedecFile file;
  if (!device::read_jedec(bytes, file, error, &fit_.part)) throw BatchError{opt_.jedec_sim + ": " + error};
  size_t differ = 0;
  for (size_t n = 0; n < file.map.fuses.size(); ++n) differ += file.map.fuses[n] != fit_.map.fuses[n];
  if (differ != 0)
    warn(opt_.jedec_sim + " is not this design's fit (" + std::to_string(differ) +
         " fuses differ): its pins are read as the fit places the signals");
  part_run_ = std::make_unique<device::PartRun>(file.map, fit_design_, fit_);
  if (!part_run_->configuration_error().empty()) warn(opt_.jedec_sim + ": " + part_run_->configuration_error());
  levels_.assign(fit_design_.signals.size(), 0);
  input_read_ = device::read_by_terms(fit_design_);
}

// One block on the part: every vector's inputs driven, one clock pulse, the outputs read into
// their history rows as the simulator writes them (the level bit; marker and fault bits kept).
void BatchRun::run_part(uint64_t first, int count) {
  const uint32_t inputs = design_.input_count;
  for (int v = 0; v < count; ++v) {
    for (uint32_t s = 0; s < inputs; ++s) {
      const uint8_t code = history_row(s)[v] & kValueCode;
      if (code == 2 && input_read_[s])
        throw BatchError{"--jedec-sim: " + signal_name(s) + " is c (a clock level) at vector " +
                         std::to_string(first + static_cast<uint64_t>(v)) + ": a pin takes 0 or 1 (x counts as 1)"};
      levels_[s] = code & 1;
    }
    if (!part_run_->vector(levels_))
      throw BatchError{"--jedec-sim: the part of " + opt_.jedec_sim + " does not settle at vector " +
                       std::to_string(first + static_cast<uint64_t>(v))};
    for (uint32_t s = inputs; s < levels_.size(); ++s) {
      uint8_t& h = history_row(s)[v];
      h = static_cast<uint8_t>((h & ~1u) | levels_[s]);
    }
    if (core_.check_on == 1) check_hook(core_, design_, marks_, v);
  }
}

// The JEDEC file and the fit report, under their temporary names until the run commits them.
void BatchRun::write_device_files() {
  if (!fitted_) return;
  auto write = [](std::unique_ptr<OutputFile>& file, const std::string& name, std::string_view bytes, bool crlf) {
    file = std::make_unique<OutputFile>(name);
    if (!file->error().empty()) throw BatchError{file->error()};
    TextOut out;
    if (!out.create(file->path())) throw BatchError{"cannot create " + name + ": " + std::strerror(errno)};
    if (crlf) out.write(bytes);
    else out.write_bytes(bytes);
    if (!out.close()) throw BatchError{"cannot write " + name + ": " + std::strerror(out.error())};
  };
  if (!opt_.jedec.empty())
    write(jedec_file_, opt_.jedec, device::write_jedec(fit_.map, device::jedec_text(fit_design_, fit_)), false);
  if (!opt_.fit_report.empty()) write(report_file_, opt_.fit_report, device::fit_report(fit_design_, fit_), true);
}

// A design file read in another language stands, as --sim, for the test vectors it carried.
const std::string* BatchRun::derived_stimulus() const {
  for (const auto& [name, text] : design_.derived_stimulus)
    if (same_file(name, opt_.sim)) return &text;
  return nullptr;
}

void BatchRun::load_inputs() {
  if (opt_.sim.empty()) return;
  std::string error;
  if (const std::string* derived = derived_stimulus()) {
    stimulus_.open_bytes(*derived);
  } else {
    if (!stimulus_.open(opt_.sim, error)) throw BatchError{"cannot read " + opt_.sim + ": " + error};
    core_.inputs.add(opt_.sim, InputKind::kStimulus);
  }
  if (!stimulus_.header_found()) throw BatchError{opt_.sim + ": no test_vectors header ([inputs] -> [outputs])"};
  std::string unknown;
  for (const std::string& column : stimulus_.input_names()) {
    bool known = column.empty();
    for (uint32_t j = 0; j < design_.input_count && !known; ++j)
      known = same_string(read_name(core_, kInputNames, j), column) != 0;
    if (!known) unknown += (unknown.empty() ? "" : ", ") + column;
  }
  if (!unknown.empty()) warn(opt_.sim + ": columns that name no input are skipped: " + unknown);
  stimulus_.bind_inputs(core_, design_);
  stimulus_.want_expected(opt_.check);
  core_.stimulus_file_name = opt_.sim.substr(0, kNameMax);
}

void BatchRun::resolve_faults() {
  if (opt_.fault.empty()) return;
  std::vector<FaultSpec> specs;
  std::string error;
  if (!parse_fault_list(opt_.fault, specs, error)) throw BatchError{error};
  for (const FaultSpec& f : specs) {
    int found = -1;
    for (uint32_t j = 0; j < design_.sout_count && found < 0; ++j)
      if (same_string(read_name(core_, kSoutNames, j), f.name)) found = static_cast<int>(j);
    if (found < 0) throw BatchError{"--fault: " + f.name + " is not a registered output"};
    faults_.push_back({design_.input_count + static_cast<uint32_t>(found), f.vector});
  }
  if (std::optional<uint64_t> vectors = vectors_before_run()) check_fault_vectors(*vectors);
}

// The number of vectors before the run, for the checks that need it: counted where the file
// can be read twice; none for a pipe, whose checks come after the run.
std::optional<uint64_t> BatchRun::vectors_before_run() {
  if (opt_.sim.empty()) return kBlockVectors;  // one block of the start-up inputs
  if (!stimulus_.regular_file()) return std::nullopt;
  if (!counted_) {
    StimulusStream counter;
    std::string error;
    if (!counter.open(opt_.sim, error)) throw BatchError{"cannot read " + opt_.sim + ": " + error};
    uint64_t vectors = 0;
    while (int n = counter.next_block({})) vectors += static_cast<uint64_t>(n);
    if (!counter.read_error().empty()) throw BatchError{"cannot read " + opt_.sim + ": " + counter.read_error()};
    counted_ = vectors;
  }
  return counted_;
}

// The timing diagram's block must be one the run has.
void BatchRun::check_drawing_block(uint64_t blocks) {
  if (!opt_.drawing()) return;
  if (opt_.block.empty()) {
    if (blocks == 0) throw BatchError{drawing_block_problem(opt_, 0, blocks)};
    return;
  }
  const uint64_t block = std::stoull(opt_.block);  // digits only, checked with the options
  if (block >= blocks) throw BatchError{drawing_block_problem(opt_, block, blocks)};
}

void BatchRun::check_fault_vectors(uint64_t vectors) {
  faults_checked_ = true;
  for (const Fault& f : faults_) {
    if (f.vector < vectors) continue;
    if (vectors == 0) throw BatchError{"--fault: " + opt_.sim + " has no vectors to set a fault in"};
    const std::string name = signal_name(f.signal);
    throw BatchError{"--fault: vector " + std::to_string(f.vector) + " of " + name + " is beyond the last vector (" +
                     std::to_string(vectors - 1) + ")"};
  }
}

void BatchRun::resolve_check_columns() {
  if (!opt_.check) return;
  if (opt_.sim.empty()) throw BatchError{"--check needs --sim=FILE with the expected outputs"};
  for (const std::string& name : stimulus_.output_names()) {
    int found = -1;
    for (uint32_t s = design_.input_count; s < design_.signal_count(); ++s)
      if (same_string(signal_name(s), name)) {
        found = static_cast<int>(s);
        break;
      }
    if (found < 0) throw BatchError{opt_.sim + ": output column '" + name + "' is not a declared output"};
    check_signal_.push_back(found);
  }
}

void BatchRun::open_outputs() {
  const std::pair<const char*, const std::string*> named[] = {
      {"--out", &opt_.out},     {"--vectors", &opt_.vectors}, {"--vcd", &opt_.vcd},
      {"--tex", &opt_.tex},     {"--svg", &opt_.svg},         {"--wavejson", &opt_.wavejson},
      {"--jedec", &opt_.jedec}, {"--fit-report", &opt_.fit_report}};
  auto identity = [](const std::string& name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(link_target(name), ec);
    return ec ? name : p.string();
  };
  for (size_t i = 0; i < std::size(named); ++i) {
    const std::string& out = *named[i].second;
    if (out.empty()) continue;
    // The files the run has read (design files, response file, macro library, key script,
    // --sim, --probe, --mark): an output must not replace one of them.
    if (const std::string in = core_.inputs.replaced_by(out); !in.empty())
      throw BatchError{std::string(named[i].first) + "=" + out + " would replace the input file " + in};
    for (size_t j = i + 1; j < std::size(named); ++j)
      if (!named[j].second->empty() && identity(out) == identity(*named[j].second))
        throw BatchError{std::string(named[i].first) + " and " + named[j].first + " name the same file " + out};
  }
  write_device_files();
  if (!opt_.out.empty()) {
    out_file_ = std::make_unique<OutputFile>(opt_.out);
    if (!out_file_->error().empty()) throw BatchError{out_file_->error()};
    if (!out_.create(out_file_->path())) throw BatchError{"cannot create " + opt_.out + ": " + std::strerror(errno)};
    write_block_header(core_, design_, out_);
  }
  if (!opt_.vectors.empty()) {
    vectors_file_out_ = std::make_unique<OutputFile>(opt_.vectors);
    if (!vectors_file_out_->error().empty()) throw BatchError{vectors_file_out_->error()};
    if (!vectors_out_.create(vectors_file_out_->path()))
      throw BatchError{"cannot create " + opt_.vectors + ": " + std::strerror(errno)};
    write_vector_header(core_, design_, vectors_out_);
    // The signals the probe rows name, in signal order, once per naming row.
    std::unordered_map<std::string, int> rows_naming;
    for (uint32_t r = 0; r < core_.cap.SGALL; ++r) {
      std::string name = read_name(core_, kProbeName, r);
      if (!name.empty()) ++rows_naming[name];
    }
    for (uint32_t s = 0; s < design_.signal_count(); ++s) {
      auto it = rows_naming.find(signal_name(s));
      for (int k = 0; it != rows_naming.end() && k < it->second; ++k)
        (s < design_.input_count ? probe_inputs_ : probe_outputs_).push_back(s);
    }
  }
  if (!opt_.vcd.empty()) {
    vcd_file_ = std::make_unique<OutputFile>(opt_.vcd);
    if (!vcd_file_->error().empty()) throw BatchError{vcd_file_->error()};
    vcd_ = std::fopen(vcd_file_->path().c_str(), "wb");
    if (vcd_ == nullptr) throw BatchError{"cannot create " + opt_.vcd + ": " + std::strerror(errno)};
    std::vector<std::string> names;
    for (uint32_t s = 0; s < design_.signal_count(); ++s) names.push_back(signal_name(s));
    std::string scope = design_.base_name.empty() ? file_base(design_.ls_file_name) : file_base(design_.base_name);
    vcd_writer_ = std::make_unique<VcdWriter>(vcd_);
    vcd_writer_->begin(date_text(), "VELNA ver 1.4 (zuvurud)", scope.empty() ? "design" : scope, names);
  }
}

// expected: the block's expected values, 400 a column. A block that matches is counted in one
// pass; one with a mismatch goes value by value for the lines in their order.
void BatchRun::check_block(uint64_t first, int count, const int8_t* expected) {
  const size_t width = check_signal_.size();
  check_rows_.clear();
  for (int s : check_signal_) check_rows_.push_back(history_row(static_cast<uint32_t>(s)));
  uint64_t compared = 0;
  if (compare_levels(check_rows_.data(), static_cast<uint32_t>(width), count, expected, kBlockVectors, compared) == 0) {
    compared_ += compared;
    return;
  }
  for (int v = 0; v < count; ++v) {
    const uint64_t g = first + static_cast<uint64_t>(v);
    for (size_t k = 0; k < width; ++k) {
      int want = expected[k * kBlockVectors + size_t(v)];
      if (want < 0) continue;
      ++compared_;
      int got = history_row(static_cast<uint32_t>(check_signal_[k]))[v] & 1;
      if (got == want) continue;
      ++mismatches_;
      line("mismatch at vector " + std::to_string(g) + ": " + stimulus_.output_names()[k] + " expected " +
           std::to_string(want) + " got " + std::to_string(got));
    }
  }
}

// Counts, over the reported vectors, where each mark condition held and which of those the
// check marked: the first pass_count occurrences of every block pass unmarked.
void BatchRun::count_marks(uint64_t first, int count) {
  for (int c = 0; c < kMarkConditions; ++c) {
    MarkStats& st = mark_stats_[c];
    st.block_hits = 0;
    std::vector<std::pair<uint32_t, int>> rows;  // signal, required level
    for (int e = 0; e < kMarkNames; ++e) {
      const auto& row = marks_.mark_row[e];
      if (!((row[kMarkMask] >> c) & 1)) continue;
      rows.push_back({static_cast<uint16_t>(row[kMarkSignal]), (row[kMarkLevel] >> c) & 1});
    }
    if (rows.empty()) continue;
    st.used = true;
    for (int v = 0; v < count; ++v) {
      bool holds = true;
      for (const auto& [signal, level] : rows) {
        int got = signal < core_.cap.SGALL ? (history_row(signal)[v] & 1) : 0;
        if (got != level) {
          holds = false;
          break;
        }
      }
      if (!holds) continue;
      ++st.hits;
      if (st.block_hits >= marks_.pass_count[c]) {
        ++st.marked;
        if (st.first_marked.size() < 10) st.first_marked.push_back(first + static_cast<uint64_t>(v));
      }
      if (st.block_hits < INT16_MAX) ++st.block_hits;
    }
  }
}

void check_step(const std::string& problem) {
  if (!problem.empty()) throw BatchError{problem};
}

void BatchRun::begin_block(uint64_t first) {
  prepare_run(core_, design_, marks_, rows_in_use_);
  // Faults of earlier blocks would act again: only this block's faults stay set.
  for (uint32_t j = 0; j < design_.sout_count; ++j) {
    uint8_t* row = history_row(design_.input_count + j);
    for (int v = 0; v < kBlockVectors; ++v) row[v] &= static_cast<uint8_t>(~kFaultBit);
  }
  for (const Fault& f : faults_)
    if (f.vector >= first && f.vector < first + kBlockVectors) history_row(f.signal)[f.vector - first] |= kFaultBit;
}

// The inputs are in the history already.
void BatchRun::simulate_block(Simulator& sim, uint64_t first, int count, const int8_t* expected) {
  vector_count_ += static_cast<uint64_t>(count);
  if (part_run_) {
    run_part(first, count);
  } else {
    core_.console = &quiet_;
    sim.simulate_block(1);
    core_.console = io_.console;
  }
  if (opt_.check) check_block(first, count, expected);
  if (core_.check_on) count_marks(first, count);
}

// The block's lines of the result files, from rows laid out as the history's.
void BatchRun::write_results(const uint8_t* rows, uint64_t first, int count) {
  if (out_.is_open()) write_block_lines(rows, design_, out_, static_cast<uint32_t>(first), count);
  if (vectors_out_.is_open()) write_vector_lines_of(rows, vectors_out_, probe_inputs_, probe_outputs_, first, count);
  if (vcd_writer_) vcd_writer_->add_block(rows, design_.input_count, count);
}

int BatchRun::run_block(Simulator& sim, uint64_t block) {
  const uint64_t first = block * kBlockVectors;
  const auto t0 = Clock::now();
  begin_block(first);
  const auto t1 = Clock::now();
  int count = kBlockVectors;
  if (!opt_.sim.empty()) {
    // The block's vector lists go straight into the input rows.
    count = stimulus_.next_block(history_);
    if (!stimulus_.read_error().empty()) throw read_failure(stimulus_.read_error());
  }
  const auto t2 = Clock::now();
  simulate_block(sim, first, count, stimulus_.expected_values().data());
  const auto t3 = Clock::now();
  write_results(history_.data(), first, count);
  const auto t4 = Clock::now();
  if (block > 0) {
    probe_.read += seconds(t2 - t1);
    probe_.simulate += seconds(t1 - t0) + seconds(t3 - t2);
    probe_.write += seconds(t4 - t3);
    ++probe_.blocks;
  }
  return count;
}

// Whether the rest of the run goes faster on three threads, from the blocks run one after
// another since block 1 (block 0 pays for what comes first): a block's time then is the sum of
// its parts, on threads the largest of them, the simulation's with the hand-over of the block's
// rows (a fixed cost, and the copies in and out). The threads must also win back what starting
// them and the end of the run cost over the blocks the file has left.
bool BatchRun::threads_pay() const {
  const double blocks = double(probe_.blocks);
  const double read = probe_.read / blocks, simulate = probe_.simulate / blocks, write = probe_.write / blocks;
  const double rows = double(kHistoryRow) * (design_.input_count + design_.signal_count());
  const double hand_over = 0.5e-6 + rows / 1e10;
  const double serial = read + simulate + write, threads = std::max({read, simulate + hand_over, write});
  const uint64_t left = stimulus_.file_size() > stimulus_.offset() ? stimulus_.file_size() - stimulus_.offset() : 0;
  const double blocks_left = double(left) * blocks / double(std::max<uint64_t>(1, probe_.bytes));
  return threads < 0.9 * serial && blocks_left * (serial - threads) > 1e-3;
}

struct StagedBlock {  // a block read ahead: its input rows, expected values, count or read error
  int count = 0;
  std::vector<uint8_t> inputs;
  std::vector<int8_t> expected;
  std::string error;
  std::exception_ptr failure;
};

struct SimulatedBlock {  // a block simulated: the rows of its signals, for the writer
  uint64_t first = 0;
  int count = 0;
  std::vector<uint8_t> rows;
};

// The blocks after the first of a longer run, on three threads: a reader forms the blocks ahead
// in copies of the input rows while this thread simulates and checks one in the history, and a
// writer forms the result files' lines of the blocks before from copies of their rows. Only this thread
// touches the history and the console, in block order, and the writer takes the blocks in order,
// so every line and byte comes out as one block after another gives them. Between blocks the
// input rows change where the stimulus writes them and where the check marks them, which
// prepare_run clears again (it keeps their value codes, the simulator writes the other rows), so
// the reader's copy of them, prepared in the history, is what the serial run has there.
void BatchRun::run_blocks_pipelined(Simulator& sim, BatchDrawings& drawings) {
  const size_t input_bytes = size_t{kHistoryRow} * design_.input_count;
  const size_t signal_bytes = size_t{kHistoryRow} * design_.signal_count();
  const bool writes = out_.is_open() || vectors_out_.is_open() || vcd_writer_ != nullptr;
  // Up to 256 blocks queued at each hand-over, fewer where the copies would pass 4 MB; a waiting
  // thread woken for 256 KB of them (a block at least), which keeps wake-ups a millisecond or so
  // apart on small designs; the copies' buffers handed back for the next blocks.
  auto depth = [](size_t bytes) { return std::clamp<size_t>((size_t{4} << 20) / (bytes + 1), 2, 256); };
  auto wake = [](size_t bytes) { return (size_t{256} << 10) / (bytes + 1); };
  BlockQueue<StagedBlock> staged(depth(input_bytes), wake(input_bytes));
  BlockQueue<SimulatedBlock> simulated(depth(signal_bytes), wake(signal_bytes));
  SpareBuffers<uint8_t> spare_inputs, spare_rows;
  SpareBuffers<int8_t> spare_expected;
  std::exception_ptr write_failure;
  struct Threads {
    BlockQueue<StagedBlock>& staged;
    BlockQueue<SimulatedBlock>& simulated;
    std::thread reader, writer;
    // The reader stops at its next block; the writer writes what is queued (as the serial run
    // would have) and stops.
    void join() {
      staged.close();
      simulated.close();
      if (reader.joinable()) reader.join();
      if (writer.joinable()) writer.join();
    }
    ~Threads() { join(); }
  } threads{staged, simulated, {}, {}};

  // The reader's input rows start as the history's, as the first block left them.
  std::vector<uint8_t> input_rows(history_.begin(), history_.begin() + input_bytes);
  threads.reader = std::thread([this, &staged, &spare_inputs, &spare_expected, rows = std::move(input_rows)]() mutable {
    try {
      while (stimulus_.more()) {
        StagedBlock b;
        b.count = stimulus_.next_block(rows);
        b.error = stimulus_.read_error();
        b.inputs = spare_inputs.take(rows.size());
        std::copy(rows.begin(), rows.end(), b.inputs.begin());
        if (opt_.check) {
          const std::vector<int8_t>& e = stimulus_.expected_values();
          b.expected = spare_expected.take(e.size());
          std::copy(e.begin(), e.end(), b.expected.begin());
        }
        const bool failed = !b.error.empty();
        if (!staged.push(std::move(b)) || failed) break;
      }
    } catch (...) {
      StagedBlock b;
      b.failure = std::current_exception();
      staged.push(std::move(b));
    }
    staged.close();
  });
  if (writes)
    threads.writer = std::thread([this, &simulated, &spare_rows, &write_failure] {
      try {
        while (std::optional<SimulatedBlock> b = simulated.pop()) {
          write_results(b->rows.data(), b->first, b->count);
          spare_rows.give(std::move(b->rows));
        }
      } catch (...) {
        write_failure = std::current_exception();
        simulated.close();
      }
    });

  while (std::optional<StagedBlock> b = staged.pop()) {
    if (b->failure) std::rethrow_exception(b->failure);
    const uint64_t first = blocks_ * kBlockVectors;
    // The read-ahead rows go in first: the block's preparation then clears in them what the
    // check marked in earlier blocks, as it does in the serial run.
    std::copy(b->inputs.begin(), b->inputs.end(), history_.begin());
    spare_inputs.give(std::move(b->inputs));
    begin_block(first);
    if (!b->error.empty()) throw read_failure(b->error);
    simulate_block(sim, first, b->count, b->expected.data());
    spare_expected.give(std::move(b->expected));
    if (writes) {
      SimulatedBlock done{first, b->count, spare_rows.take(signal_bytes)};
      std::copy(history_.begin(), history_.begin() + signal_bytes, done.rows.begin());
      if (!simulated.push(std::move(done))) break;  // the writer failed
    }
    check_step(drawings.after_block(blocks_, b->count));
    ++blocks_;
  }
  threads.join();
  if (write_failure) std::rethrow_exception(write_failure);
}

void BatchRun::finish_outputs() {
  bool ok = true;
  std::string failed;
  int error = 0;
  if (out_.is_open()) {
    out_.write("\nend\n");
    if (!out_.close()) ok = false, failed = opt_.out, error = out_.error();
  }
  if (vectors_out_.is_open()) {
    vectors_out_.write("\nend\n");
    if (!vectors_out_.close() && ok) ok = false, failed = opt_.vectors, error = vectors_out_.error();
  }
  if (vcd_writer_) {
    const bool written = vcd_writer_->finish();
    vcd_writer_.reset();
    const bool closed = std::fclose(vcd_) == 0;
    const int close_error = closed ? 0 : errno;
    vcd_ = nullptr;
    if ((!written || !closed) && ok) ok = false, failed = opt_.vcd, error = written ? close_error : 0;
  }
  if (!ok) throw BatchError{"cannot write " + failed + (error != 0 ? ": " + error_text(error) : "")};
  for (OutputFile* p : {out_file_.get(), vectors_file_out_.get(), vcd_file_.get(), jedec_file_.get(), report_file_.get()})
    if (p != nullptr && !p->commit())
      throw BatchError{"cannot replace " + p->final_name() + ": " + std::strerror(errno)};
}

void BatchRun::print_report() {
  if (fitted_) {
    for (const std::string& text : device::fit_summary(fit_design_, fit_)) line(text);
    if (!opt_.jedec.empty()) line("JEDEC file: " + opt_.jedec);
    if (!opt_.fit_report.empty()) line("fit report: " + opt_.fit_report);
  }
  if (!opt_.simulates()) return;
  line("simulated " + std::to_string(vector_count_) + " vectors in " + std::to_string(blocks_) +
       (blocks_ == 1 ? " block" : " blocks") +
       (part_run_ ? std::string(" on the ") + device::part_info(fit_.part).name + " that " + opt_.jedec_sim + " programs"
                  : std::string()));
  if (!faults_.empty()) line("faults set: " + std::to_string(faults_.size()));
  if (core_.check_on) {
    for (int c = 0; c < kMarkConditions; ++c) {
      const MarkStats& st = mark_stats_[c];
      if (!st.used) continue;
      std::string text = "mark BP" + std::to_string(c + 1) + ": " + std::to_string(st.hits) + " hits, " +
                         std::to_string(st.marked) + " marked";
      if (!st.first_marked.empty()) {
        text += ", first at";
        for (uint64_t v : st.first_marked) text += " " + std::to_string(v);
      }
      line(text);
    }
  }
  if (!opt_.out.empty()) line("block file: " + opt_.out);
  if (!opt_.vectors.empty()) line("test vectors: " + opt_.vectors);
  if (!opt_.vcd.empty()) line("value change dump: " + opt_.vcd);
  if (opt_.check)
    line("check: " + std::to_string(mismatches_) + (mismatches_ == 1 ? " mismatch in " : " mismatches in ") +
         std::to_string(compared_) + " compared values");
}

int BatchRun::run() {
  core_.keyboard = &no_keys_;
  start_up();
  fit_device();
  load_part();
  // The TeX settings file is read with the drawings; no output may replace it.
  if (!opt_.tex_settings.empty()) core_.inputs.add(opt_.tex_settings, InputKind::kSource);
  if (!opt_.simulates()) {
    open_outputs();
    finish_outputs();
    print_report();
    return 0;
  }
  if (!opt_.probe.empty() && opt_.vectors.empty() && !opt_.drawing())
    warn("--probe=" + opt_.probe + " is used only with --vectors, --tex, --svg and --wavejson");
  load_inputs();
  resolve_faults();
  resolve_check_columns();
  // Only the table's words are read, whatever the file; a pipe is waited on.
  if (!opt_.probe.empty())
    if (TableLoad l = load_probe_table(core_, design_, opt_.probe, false); !l)
      throw BatchError{"cannot read " + opt_.probe + ": " + l.reason(false)};
  if (!opt_.mark.empty()) {
    if (TableLoad l = load_mark_table(marks_, core_, design_, opt_.mark, false); !l)
      throw BatchError{"cannot read " + opt_.mark + ": " + l.reason(false)};
    core_.check_on = 1;
  }
  open_outputs();
  rows_in_use_ = std::max(design_.signal_count(), core_.check_on ? marked_rows_end(marks_, core_.cap.SGALL) : 0u);

  Simulator sim(core_, design_, marks_);
  sim.recompile();
  // The timing diagram of one block (--tex, --svg, --wavejson, --block) is written right after its run.
  BatchDrawings drawings(core_, design_, opt_);
  std::optional<uint64_t> vectors;
  if (opt_.drawing()) vectors = vectors_before_run();
  const uint64_t unknown = UINT64_MAX;  // a pipe: the block is checked after the run
  check_step(drawings.prepare(vectors ? (*vectors + kBlockVectors - 1) / kBlockVectors : unknown));
  std::error_code no_throw;
  const bool stimulus_is_file = !opt_.sim.empty() && std::filesystem::is_regular_file(opt_.sim, no_throw);
  uint64_t block_1_offset = 0;  // where block 1's text begins
  bool chosen = false;          // the program has chosen how the rest goes
  // Without --sim one block of the start-up inputs.
  for (; opt_.sim.empty() ? blocks_ < 1 : stimulus_.more(); ++blocks_) {
    // A run of more than one block from a regular file. A pipe or a device is read block by
    // block as before: a reader thread waiting on a stalled writer would hold up the end of a
    // run that an error has stopped.
    // The program's own choice is made once the blocks after the first have read 512 KB of the
    // file (the reads and writes of the files go in 256 KB steps) or there are 64 of them.
    using Pipeline = PortOptions::Pipeline;
    bool threads = false;
    if (stimulus_is_file && opt_.pipeline == Pipeline::threads) threads = blocks_ == 1;
    if (stimulus_is_file && opt_.pipeline == Pipeline::automatic && !chosen && blocks_ >= 2) {
      probe_.bytes = stimulus_.offset() - block_1_offset;
      chosen = probe_.bytes >= (size_t{512} << 10) || probe_.blocks >= 64;
      threads = chosen && threads_pay();
    }
    if (threads) {
      run_blocks_pipelined(sim, drawings);
      break;
    }
    if (blocks_ == 1) block_1_offset = stimulus_.offset();
    const int count = run_block(sim, blocks_);
    check_step(drawings.after_block(blocks_, count));
  }
  if (!faults_checked_) check_fault_vectors(vector_count_);
  if (!vectors) check_drawing_block(blocks_);
  // No compared value is no passed check.
  if (opt_.check && vector_count_ == 0) throw BatchError{opt_.sim + " has no vectors to check"};
  finish_outputs();
  check_step(drawings.commit());
  print_report();
  for (const std::string& text : drawings.report()) line(text);
  return mismatches_ != 0 ? 2 : 0;
}

}  // namespace

int run_batch(Core& core, Design& design, const PortOptions& options) {
  int code = 1;
  {
    std::unique_ptr<BatchRun> run;
    try {
      run = std::make_unique<BatchRun>(core, design, options);
      code = run->run();
    } catch (const BatchError& e) {
      run.reset();  // removes what was half-written
      std::fflush(stdout);
      std::fprintf(stderr, "zuvurud: %s\n", e.message.c_str());
      code = 1;
    }
  }
  std::fflush(stdout);
  return code;
}

}  // namespace velna
