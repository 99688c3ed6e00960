// Batch runs: the start-up tables as after "__Ok__", then the test-vector file simulated in
// blocks of 400 with the register contents carried between blocks, each block's results
// appended to the block file, the exported test vectors and the Value Change Dump, compared
// with the expected outputs and counted against the mark conditions. Output files are written
// under a temporary name and renamed only when complete.
#include "shell/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "compiler/text/text.h"
#include "screens/result/result_state.h"
#include "screens/result/vector_files.h"
#include "screens/setup/mark_file.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/startup_tables.h"
#include "shell/batch_drawing.h"
#include "shell/top_menu.h"
#include "shell/vcd.h"
#include "sim/mark_table.h"
#include "sim/simulator.h"
#include "sim/stimulus.h"

namespace velna {

// ---- test-vector files ------------------------------------------------------------------------

namespace {

int expected_value(std::string_view token) {
  size_t b = 0, e = token.size();
  while (b < e && static_cast<unsigned char>(token[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(token[e - 1]) <= ' ') --e;
  token = token.substr(b, e - b);
  if (token == "0" || token == "L" || token == "l") return 0;
  if (token == "1" || token == "H" || token == "h") return 1;
  return -1;
}

bool name_char(unsigned char c) { return c >= 33 && c <= 127 && c != ',' && c != ']'; }

}  // namespace

TestVectorFile parse_test_vectors(std::string_view bytes) {
  TestVectorFile f;
  size_t pos = bytes.find("test_vectors");
  if (pos == std::string_view::npos) return f;
  pos += std::strlen("test_vectors");
  // States as the FILE SIM reader has them (0..8), plus 9: inside the expected list after "->",
  // 10: after that list, waiting for ";".
  int state = 0;
  std::string name, token;
  size_t column = 0;
  size_t width = 0;
  auto end_name = [&](std::vector<std::string>& names) {
    if (name.size() > kNameMax) name.resize(kNameMax);
    names.push_back(name);
    name.clear();
  };
  auto end_token = [&]() {
    if (column < width) f.expected[(f.vector_count - 1) * width + column] = static_cast<int8_t>(expected_value(token));
    token.clear();
    ++column;
  };
  auto begin_vector = [&]() {
    f.vector_offset.push_back(pos);
    ++f.vector_count;
    f.expected.resize(f.vector_count * width, -1);
  };
  for (; pos < bytes.size(); ++pos) {
    unsigned char c = static_cast<unsigned char>(bytes[pos]);
    if (c == 0xFF) break;
    switch (state) {
      case 0:
        if (c == '(') state = 1;
        break;
      case 1:
        if (c == '[') state = 2;
        break;
      case 2:
        if (c == ',') {
          end_name(f.input_names);
        } else if (c == ']') {
          end_name(f.input_names);
          state = 3;
        } else if (name_char(c)) {
          name.push_back(static_cast<char>(c));
        }
        break;
      case 3:
        if (c == '[') state = 4;
        break;
      case 4:
        if (c == ',') {
          end_name(f.output_names);
        } else if (c == ']') {
          end_name(f.output_names);
          if (f.output_names.size() == 1 && f.output_names[0].empty()) f.output_names.clear();
          width = f.output_names.size();
          f.header_found = true;
          state = 5;
        } else if (name_char(c)) {
          name.push_back(static_cast<char>(c));
        }
        break;
      case 5:
        if (c == '[') begin_vector(), state = 6;
        break;
      case 6:
        if (c == ']') state = 7;
        break;
      case 7:
        if (c == '[') column = 0, token.clear(), state = 9;
        else if (c == ';') state = 8;
        break;
      case 9:
        if (c == ',') {
          end_token();
        } else if (c == ']') {
          end_token();
          state = 10;
        } else if (c == ';') {
          end_token();
          state = 8;
        } else {
          token.push_back(static_cast<char>(c));
        }
        break;
      case 10:
        if (c == ';') state = 8;
        break;
      case 8:
        if (c == '[') begin_vector(), state = 6;
        break;
    }
  }
  return f;
}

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

// An output file written under "<name>.tmp<pid>" beside its final name; renamed when committed,
// removed otherwise.
class PendingFile {
 public:
  explicit PendingFile(std::string final_name)
      : final_(std::move(final_name)), temp_(final_ + ".tmp" + std::to_string(::getpid())) {}
  ~PendingFile() { abort(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& temp() const { return temp_; }
  const std::string& final_name() const { return final_; }
  bool commit() {
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) return false;
    committed_ = true;
    return true;
  }
  void abort() {
    if (!committed_) std::remove(temp_.c_str());
    committed_ = true;
  }

 private:
  std::string final_, temp_;
  bool committed_ = false;
};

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

std::string read_file_bytes(const std::string& path, bool& ok) {
  TextFile f;
  ok = f.open(path);
  std::string bytes;
  if (!ok) return bytes;
  for (int c = f.get(); c != EOF; c = f.get()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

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

constexpr uint64_t kStimulusVectors = 406;  // vector lists the FILE SIM reader takes in one call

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
  void load_inputs();
  void resolve_faults();
  void resolve_check_columns();
  void open_outputs();
  void run_block(Simulator& sim, uint64_t block);
  void write_vector_lines_from(uint64_t first, int count);
  void check_block(uint64_t first, int count);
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
  NoKeyboard no_keys_;
  NullConsole quiet_;
  MarkTable marks_;
  ResultState state_;
  std::span<uint8_t> history_;

  TestVectorFile vectors_file_;
  std::string stimulus_bytes_;
  TextFile stimulus_;
  uint64_t vector_count_ = kBlockVectors;  // without --sim: one block of the start-up inputs
  uint64_t blocks_ = 0;

  struct Fault {
    uint32_t signal;
    uint64_t vector;
  };
  std::vector<Fault> faults_;
  std::vector<int> check_signal_;  // per output column of the file: signal number
  uint64_t mismatches_ = 0, compared_ = 0;

  struct MarkStats {
    bool used = false;
    uint64_t hits = 0, marked = 0;
    std::vector<uint64_t> first_marked;
    int16_t block_hits = 0;
  };
  std::array<MarkStats, kMarkConditions> mark_stats_{};

  std::vector<uint32_t> probe_inputs_, probe_outputs_;
  std::unique_ptr<PendingFile> out_file_, vectors_file_out_, vcd_file_;
  TextOut out_, vectors_out_;
  std::FILE* vcd_ = nullptr;
  std::unique_ptr<VcdWriter> vcd_writer_;
};

std::string BatchRun::signal_name(uint32_t s) {
  if (s < design_.input_count) return read_name(core_, kInputNames, s);
  s -= design_.input_count;
  if (s < design_.sout_count) return read_name(core_, kSoutNames, s);
  return read_name(core_, kUoutNames, s - design_.sout_count);
}

void BatchRun::start_up() {
  history_ = core_.xms.block(core_.handle(kHistory));
  if (history_.size() < uint64_t{core_.cap.SGALL} * kHistoryRow) throw BatchError{"the vector history is not allocated"};
  post_compile_init(core_, marks_);
  build_default_probe_table(core_, design_, state_);
  set_signal_kinds(core_, design_);
}

void BatchRun::load_inputs() {
  if (opt_.sim.empty()) return;
  bool ok = false;
  std::string bytes = read_file_bytes(opt_.sim, ok);
  if (!ok) throw BatchError{"cannot read " + opt_.sim};
  vectors_file_ = parse_test_vectors(bytes);
  if (!vectors_file_.header_found)
    throw BatchError{opt_.sim + ": no test_vectors header ([inputs] -> [outputs])"};
  vector_count_ = vectors_file_.vector_count;
  std::string unknown;
  for (const std::string& column : vectors_file_.input_names) {
    bool known = column.empty();
    for (uint32_t j = 0; j < design_.input_count && !known; ++j)
      known = same_string(read_name(core_, kInputNames, j), column) != 0;
    if (!known) unknown += (unknown.empty() ? "" : ", ") + column;
  }
  if (!unknown.empty()) warn(opt_.sim + ": columns that name no input are skipped: " + unknown);
  stimulus_bytes_ = std::move(bytes);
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
    if (f.vector >= vector_count_)
      throw BatchError{"--fault: vector " + std::to_string(f.vector) + " of " + f.name + " is beyond the last vector (" +
                       std::to_string(vector_count_ == 0 ? 0 : vector_count_ - 1) + ")"};
    faults_.push_back({design_.input_count + static_cast<uint32_t>(found), f.vector});
  }
}

void BatchRun::resolve_check_columns() {
  if (!opt_.check) return;
  if (opt_.sim.empty()) throw BatchError{"--check needs --sim=FILE with the expected outputs"};
  for (const std::string& name : vectors_file_.output_names) {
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
  const std::pair<const char*, const std::string*> named[] = {{"--out", &opt_.out}, {"--vectors", &opt_.vectors}, {"--vcd", &opt_.vcd}};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 3; ++j)
      if (!named[i].second->empty() && *named[i].second == *named[j].second)
        throw BatchError{std::string(named[i].first) + " and " + named[j].first + " name the same file " + *named[i].second};
  if (!opt_.out.empty()) {
    out_file_ = std::make_unique<PendingFile>(opt_.out);
    if (!out_.create(out_file_->temp())) throw BatchError{"cannot create " + opt_.out};
    write_block_header(core_, design_, out_);
  }
  if (!opt_.vectors.empty()) {
    vectors_file_out_ = std::make_unique<PendingFile>(opt_.vectors);
    if (!vectors_out_.create(vectors_file_out_->temp())) throw BatchError{"cannot create " + opt_.vectors};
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
    vcd_file_ = std::make_unique<PendingFile>(opt_.vcd);
    vcd_ = std::fopen(vcd_file_->temp().c_str(), "wb");
    if (vcd_ == nullptr) throw BatchError{"cannot create " + opt_.vcd};
    std::vector<std::string> names;
    for (uint32_t s = 0; s < design_.signal_count(); ++s) names.push_back(signal_name(s));
    std::string scope = design_.base_name.empty() ? file_base(design_.ls_file_name) : file_base(design_.base_name);
    vcd_writer_ = std::make_unique<VcdWriter>(vcd_);
    vcd_writer_->begin(date_text(), "VELNA ver 1.4 (zuvurud)", scope.empty() ? "design" : scope, names);
  }
}

void BatchRun::write_vector_lines_from(uint64_t first, int count) {
  write_vector_lines_of(core_, vectors_out_, probe_inputs_, probe_outputs_, first, count);
}

void BatchRun::check_block(uint64_t first, int count) {
  const size_t width = check_signal_.size();
  for (int v = 0; v < count; ++v) {
    const uint64_t g = first + static_cast<uint64_t>(v);
    for (size_t k = 0; k < width; ++k) {
      int want = vectors_file_.expected_at(g, k);
      if (want < 0) continue;
      ++compared_;
      int got = history_row(static_cast<uint32_t>(check_signal_[k]))[v] & 1;
      if (got == want) continue;
      ++mismatches_;
      line("mismatch at vector " + std::to_string(g) + ": " + vectors_file_.output_names[k] + " expected " +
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

void BatchRun::run_block(Simulator& sim, uint64_t block) {
  const uint64_t first = block * kBlockVectors;
  const int count = static_cast<int>(std::min<uint64_t>(kBlockVectors, vector_count_ - first));
  prepare_run(core_, design_, marks_);
  // Faults of earlier blocks would act again: only this block's faults stay set.
  for (uint32_t j = 0; j < design_.sout_count; ++j) {
    uint8_t* row = history_row(design_.input_count + j);
    for (int v = 0; v < kBlockVectors; ++v) row[v] &= static_cast<uint8_t>(~kFaultBit);
  }
  for (const Fault& f : faults_)
    if (f.vector >= first && f.vector < first + kBlockVectors) history_row(f.signal)[f.vector - first] |= kFaultBit;
  if (!opt_.sim.empty()) {
    // The reader sees the header and this block's vector lists only, so that a long file is not
    // scanned again from its beginning for every block; the state it reaches is the same.
    const auto& at = vectors_file_.vector_offset;
    const size_t begin = at[first];
    const size_t end = first + kStimulusVectors < at.size() ? at[first + kStimulusVectors] : stimulus_bytes_.size();
    std::string slice = stimulus_bytes_.substr(0, at[0]);
    slice.append(stimulus_bytes_, begin, end - begin);
    stimulus_.open_bytes(slice);
    read_stimulus_vectors(core_, design_, stimulus_, 0, true);
  }
  core_.console = &quiet_;
  sim.simulate_block(1);  // the inputs are in the history already
  core_.console = io_.console;

  if (out_.is_open()) write_block_lines(core_, design_, out_, static_cast<uint32_t>(first), count);
  if (vectors_out_.is_open()) write_vector_lines_from(first, count);
  if (vcd_writer_) vcd_writer_->add_block(history_.data(), design_.input_count, count);
  if (opt_.check) check_block(first, count);
  if (core_.check_on) count_marks(first, count);
}

void BatchRun::finish_outputs() {
  bool ok = true;
  std::string failed;
  if (out_.is_open()) {
    out_.write("\nend\n");
    if (!out_.close()) ok = false, failed = opt_.out;
  }
  if (vectors_out_.is_open()) {
    vectors_out_.write("\nend\n");
    if (!vectors_out_.close() && ok) ok = false, failed = opt_.vectors;
  }
  if (vcd_writer_) {
    bool written = vcd_writer_->finish();
    vcd_writer_.reset();
    if (std::fclose(vcd_) != 0) written = false;
    vcd_ = nullptr;
    if (!written && ok) ok = false, failed = opt_.vcd;
  }
  if (!ok) throw BatchError{"cannot write " + failed};
  for (PendingFile* p : {out_file_.get(), vectors_file_out_.get(), vcd_file_.get()})
    if (p != nullptr && !p->commit()) throw BatchError{"cannot rename " + p->temp() + " to " + p->final_name()};
}

void BatchRun::print_report() {
  line("simulated " + std::to_string(vector_count_) + " vectors in " + std::to_string(blocks_) +
       (blocks_ == 1 ? " block" : " blocks"));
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
  if (!opt_.probe.empty() && opt_.vectors.empty() && opt_.tex.empty() && opt_.svg.empty())
    warn("--probe=" + opt_.probe + " is used only with --vectors, --tex and --svg");
  load_inputs();
  resolve_faults();
  resolve_check_columns();
  if (!opt_.probe.empty() && !load_probe_table(core_, design_, opt_.probe))
    throw BatchError{"cannot read " + opt_.probe};
  if (!opt_.mark.empty()) {
    if (!load_mark_table(marks_, core_, design_, opt_.mark)) throw BatchError{"cannot read " + opt_.mark};
    core_.check_on = 1;
  }
  open_outputs();

  Simulator sim(core_, design_, marks_);
  sim.recompile();
  blocks_ = (vector_count_ + kBlockVectors - 1) / kBlockVectors;
  // The timing diagram of one block (--tex, --svg, --block) is written right after its run.
  BatchDrawings drawings(core_, design_, opt_);
  auto drawing_step = [](const std::string& problem) {
    if (!problem.empty()) throw BatchError{problem};
  };
  drawing_step(drawings.prepare(blocks_));
  for (uint64_t b = 0; b < blocks_; ++b) {
    run_block(sim, b);
    drawing_step(drawings.after_block(b));
  }
  finish_outputs();
  drawing_step(drawings.commit());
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
