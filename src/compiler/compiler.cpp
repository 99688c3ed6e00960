// The compile driver: decides the design files and the derived names, runs the four reading
// passes and the four analysis passes over every file (pass-major), checks the capacities
// (doubling one and asking for a fresh compile when it is too small), then runs the nesting
// analysis, the output sort and the writers of the .fz, .txt, .ls and .pin files.
#include "compiler/compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/equations.h"
#include "compiler/fuse.h"
#include "compiler/fuse_pattern.h"
#include "compiler/listing.h"
#include "compiler/macros.h"
#include "compiler/nesting.h"
#include "compiler/signals.h"
#include "compiler/sorting.h"
#include "platform/encoding.h"

namespace velna {
namespace {

void reset_design(Design& design) {
  Design fresh;
  fresh.fuse_bits_used = design.fuse_bits_used;  // left as the last fuse-pattern step set it
  // The files read: the same arguments name the same files in the next compile.
  fresh.file_cache = std::move(design.file_cache);
  fresh.library_cache_name = std::move(design.library_cache_name);
  fresh.library_cache = std::move(design.library_cache);
  fresh.library_cached = design.library_cached;
  fresh.record = std::move(design.record);
  fresh.read_as = std::move(design.read_as);
  fresh.derived_stimulus = std::move(design.derived_stimulus);
  design = std::move(fresh);
}

// Doubles a capacity that its count has reached and re-allocates every table.
void grow_if_full(Core& core, uint16_t& capacity, uint32_t count, const char* name, const char* option,
                  const char* counted) {
  if (count + 1 <= capacity) return;
  capacity = doubled_capacity(core, capacity, name, option, count, counted);
  free_all_tables(core);
  size_and_allocate(core);
  core.compile_restart = 1;
}

void capacity_check(Core& core, const Design& design) {
  grow_if_full(core, core.cap.SGIN, design.input_count, "SGIN", "-i", "inputs");
  grow_if_full(core, core.cap.SGUO, design.uout_count, "SGUO", "-o", "combinational outputs");
  grow_if_full(core, core.cap.SGSO, design.sout_count, "SGSO", "-s", "registered outputs");
}

// Design files are read once per run; every later pass and compile takes the bytes from memory.
void open_design_file(Core& core, Design& design, TextFile& file, const std::string& name) {
  auto it = design.file_cache.find(name);
  if (it == design.file_cache.end()) {
    if (!file.open(name)) {
      core.out().write("read open err !!\n");
      report_unreadable(core, name, file.error());
      fatal_stop(core);
    }
    core.inputs.add(name, InputKind::kSource);
    if (design.read_as) design.read_as->read(core, design, name, file);
    design.file_cache.emplace(name, file);
    return;
  }
  file = it->second;
}

void close_out(Core& core, TextOut& out) {
  if (!out.close()) core.out().write("Close Error !! \n"), ++core.close_errors;
}

void create_out(Core& core, TextOut& out, const std::string& name) {
  if (!out.create(name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
}

// The base name: the first argument up to its first "." (searched after the last "/", so that
// a path such as ./cpu.abl still gives ./cpu), every "@" dropped.
std::string base_name_of(const std::string& first) {
  size_t slash = first.rfind('/');
  size_t dot = first.find('.', slash == std::string::npos ? 0 : slash + 1);
  std::string base;
  for (size_t i = 0; i < first.size() && i < dot; ++i)
    if (first[i] != '@') base.push_back(first[i]);
  return base;
}

// A derived file that is one of the files read (a design file named cpu.txt, a response file
// list.txt) would be replaced by the compile: refused before anything is written.
void refuse_inputs_as_outputs(Core& core, const Design& design) {
  std::vector<std::string> inputs = design.design_files;
  if (!design.response_file_name.empty()) inputs.push_back(design.response_file_name);
  for (const std::string* out : {&design.txt_file_name, &design.fz_file_name, &design.ls_file_name, &design.pin_file_name})
    for (const std::string& in : inputs)
      if (same_file(*out, in)) {
        if (auto* console = dynamic_cast<StdoutConsole*>(core.console)) console->flush();
        std::fprintf(stderr, "zuvurud: %s is also an input file: the compile would replace it\n", out->c_str());
        fatal_stop(core);
      }
}

// The macro library the design names is one of the run's inputs also when no macro call read
// it: where the library search would find it, in the current folder or beside a design file.
void note_macro_library(Core& core, const Design& design) {
  const std::string& name = design.macro_library_name;
  core.inputs.add(name, InputKind::kSource);
  if (name.find('/') != std::string::npos) return;
  for (const std::string& file : design.design_files)
    if (const size_t slash = file.rfind('/'); slash != std::string::npos)
      core.inputs.add(file.substr(0, slash + 1) + name, InputKind::kSource);
}

using Pass = void (*)(Core&, Design&, TextFile&);

// Passes the console text on and keeps a copy.
class TeeConsole : public Console {
 public:
  TeeConsole(Console& to, std::string& copy) : to_(to), copy_(copy) {}
  void write(std::string_view sjis) override {
    copy_.append(sjis);
    to_.write(sjis);
  }
  void flush() override { to_.flush(); }

 private:
  Console& to_;
  std::string& copy_;
};

// Copies what core.out() receives while it lives (also when a fatal stop leaves).
struct ConsoleCopy {
  Core& core;
  Console* saved;
  TeeConsole tee;
  ConsoleCopy(Core& c, std::string& copy) : core(c), saved(c.console), tee(*c.console, copy) { c.console = &tee; }
  ~ConsoleCopy() { core.console = saved; }
};

// Runs one pass over every design file with its console line; `run` false only prints the
// lines (and before each file `before(l)`). copies, when given, receives what the pass printed
// for each file. Returns false when a restart is pending after a file (only the reading passes
// stop for it).
template <typename Before>
bool run_pass(Core& core, Design& design, int k, Pass pass, bool stop_on_restart, bool run, Before before,
              std::string* copies = nullptr) {
  design.current_pass = k;
  for (size_t l = 0; l < design.design_files.size(); ++l) {
    const std::string& name = design.design_files[l];
    core.stimulus_file_name = name;
    core.out().printf("pass %d [%-2d]%-35s\n", k, static_cast<int>(l), name.c_str());
    TextFile file;
    open_design_file(core, design, file, name);
    design.current_file = static_cast<int>(l);
    before(l);
    if (run) {
      if (copies) {
        ConsoleCopy copy(core, copies[l]);
        pass(core, design, file);
      } else {
        pass(core, design, file);
      }
    }
    if (stop_on_restart && core.compile_restart == 1) return false;
  }
  return true;
}

bool run_pass(Core& core, Design& design, int k, Pass pass, bool stop_on_restart, std::string* copies = nullptr) {
  return run_pass(core, design, k, pass, stop_on_restart, true, [](size_t) {}, copies);
}

// The record of this run's compiles when it fits these arguments and files, else a new one.
CompileRecord& record_for(Design& design, const std::vector<std::string>& args) {
  if (!design.record || design.record->args != args || design.record->design_files != design.design_files) {
    design.record = std::make_shared<CompileRecord>();
    design.record->args = args;
    design.record->design_files = design.design_files;
  }
  return *design.record;
}

// The reading passes as the record has them: the same console lines and text, the same names in
// the tables, the same design.
void replay_reading(Core& core, Design& design, const CompileRecord& rec) {
  const size_t files = design.design_files.size();
  for (int k = 0; k < 4; ++k)
    run_pass(core, design, k, nullptr, false, false,
             [&](size_t l) { core.out().write(rec.reading_text[static_cast<size_t>(k) * files + l]); });
  Design restored = rec.after_reading;
  restored.file_cache = std::move(design.file_cache);
  restored.library_cache_name = std::move(design.library_cache_name);
  restored.library_cache = std::move(design.library_cache);
  restored.library_cached = design.library_cached;
  restored.record = std::move(design.record);
  restored.read_as = std::move(design.read_as);
  restored.derived_stimulus = std::move(design.derived_stimulus);
  restored.fuse_bits_used = design.fuse_bits_used;
  design = std::move(restored);
  for (uint32_t i = 0; i < design.pin_names.size(); ++i) write_name(core, kPinNames, i, design.pin_names[i]);
  for (uint32_t i = 0; i < design.sout_names.size(); ++i) write_name(core, kSoutNames, i, design.sout_names[i]);
  for (uint32_t i = 0; i < design.uout_names.size(); ++i) write_name(core, kUoutNames, i, design.uout_names[i]);
}

}  // namespace

std::vector<std::string> read_response_file(Core& core, const std::string& name) {
  TextFile file;
  if (!file.open(name)) {
    core.out().write("read open err !!\n");
    report_unreadable(core, name, file.error());
    fatal_stop(core);
  }
  core.inputs.add(name, InputKind::kSource);
  std::vector<std::string> names;
  std::string word;
  auto take = [&] {
    if (!word.empty()) {
      core.out().printf("[%-2d]%s\n", static_cast<int>(names.size()), word.c_str());
      names.push_back(word);
    }
    word.clear();
  };
  for (int c = file.get(); c != EOF; c = file.get()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') {
      word.push_back(static_cast<char>(c));
      if (word.size() > 160) word.clear();
    } else if (c == ' ' || c == '\r' || c == '\n') {
      take();
    }
  }
  take();  // the last name, also without a line end after it
  return names;
}

bool design_fits_tables(Core& core, const Design& design) {
  const Capacities& c = core.cap;
  if (design.input_count > c.SGIN || design.sout_count > c.SGSO || design.uout_count > c.SGUO ||
      uint32_t{c.SGSO} + c.SGUO != c.SGOUT || uint32_t{c.SGIN} + c.SGOUT != c.SGALL || design.signal_count() > c.SGALL)
    return false;
  auto holds = [&](int table, uint64_t bytes) { return core.xms.block(core.handle(table)).size() >= bytes; };
  const uint64_t n = c.SGALL;
  return holds(kProbeWindow, 110 * n) && holds(kHistory, kHistoryRow * n) && holds(kProbeName, kNameRecord * n) &&
         holds(kSignalKind, n) && holds(kProbeSignal, 2 * n) && holds(kInputNames, uint64_t{kNameRecord} * c.SGIN) &&
         holds(kSoutNames, uint64_t{kNameRecord} * c.SGSO) && holds(kUoutNames, uint64_t{kNameRecord} * c.SGUO) &&
         holds(kStimulusNames, uint64_t{kNameRecord} * c.SGIN) && holds(kOutputKind, 2 * n) &&
         holds(kTermCount, 2 * n) && holds(kFirstFuseBit, 4 * n) && holds(kLatchState, c.SGSO) &&
         holds(kUoutCarry, c.SGUO) && holds(kSimWork, uint64_t{c.SGSO} + c.SGUO);
}

void compile_until_complete(Core& core, Design& design, const std::vector<std::string>& args) {
  do {
    core.compile_restart = 0;
    compile_design(core, design, args);
  } while (core.compile_restart == 1);
}

void compile_design(Core& core, Design& design, const std::vector<std::string>& args) {
  // A fresh start: nothing of an earlier compile survives but the capacities.
  reset_design(design);
  core.close_errors = 0;
  {
    std::span<uint8_t> levels = core.xms.block(core.handle(kNestLevel));
    std::memset(levels.data(), 0, std::min<size_t>(levels.size(), 2u * core.cap.SGUO));
    std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
    std::memset(core.xms.xfer_buffer.data(), 0, 128);
    std::memset(map.data(), 0, std::min<size_t>(map.size(), core.cap.bitmap_bytes));
  }

  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].empty() || args[i][0] != '-')
      core.out().printf("file name %d %s\n", static_cast<int>(i), args[i].c_str());
  design.macro_library_name = "std.lib";
  if (args.empty()) return;

  core.out().write(SJ("● 論理式 読み込み中 ●\n"));
  core.stimulus_file_name = args[0];
  core.vector_file_name = "tmp.abl";
  const std::string first = args[0];

  if (!first.empty() && first[0] == '@') {
    std::string response = first.substr(1);
    design.response_file_name = response;
    core.out().printf(SJ("◎ resfile %s ◎\n").c_str(), response.c_str());
    design.design_files = read_response_file(core, response);
    design.source_count = static_cast<int>(design.design_files.size());
  } else {
    for (const std::string& a : args)
      if (a.empty() || a[0] != '-') design.design_files.push_back(a);
    design.source_count = static_cast<int>(args.size());
  }
  core.out().printf(SJ("◎ read %d file ◎\n").c_str(), design.source_count);

  design.base_name = base_name_of(first);
  design.fz_file_name = design.base_name + ".fz";
  design.ls_file_name = design.base_name + ".ls";
  design.pin_file_name = design.base_name + ".pin";
  design.txt_file_name = design.base_name + ".txt";
  // Before any pass: the documentation file is created while the design files are still read.
  refuse_inputs_as_outputs(core, design);
  design.macro_calls.assign(design.design_files.size(), {});

  // Reading passes, pass-major: every file's pins before any file's outputs. After a restart
  // they are replayed from the record of the first compile.
  CompileRecord& rec = record_for(design, args);
  const size_t files = design.design_files.size();
  if (rec.reading) {
    replay_reading(core, design, rec);
  } else {
    const Pass reading[4] = {
        scan_pins, scan_macro_outputs,
        [](Core& c, Design& d, TextFile& f) { scan_equation_outputs(c, d, f, true); },
        [](Core& c, Design& d, TextFile& f) { scan_equation_outputs(c, d, f, false); }};
    std::vector<std::string> text(4 * files);
    for (int k = 0; k < 4; ++k)
      if (!run_pass(core, design, k, reading[k], true, text.data() + k * files)) return;
    rec.reading_text = std::move(text);
    rec.after_reading = design;
    rec.after_reading.record.reset();
    rec.reading = true;
  }

  // input_count is still 0 here: the input list exists only after finish_signal_tables.
  capacity_check(core, design);
  if (core.compile_restart == 1) return;
  finish_signal_tables(core, design);

  core.out().write(SJ("● 論理式 解析中     ●\n"));
  TextOut doc;
  if (!doc.create(design.txt_file_name)) {
    core.out().printf("%s write open err !!", design.txt_file_name.c_str());
    fatal_stop(core);
  }
  design.doc = &doc;
  struct DocReset {
    Design& d;
    ~DocReset() { d.doc = nullptr; }  // also when a fatal stop leaves the passes
  } doc_reset{design};
  // Macro outputs before direct equations, registered before combinational: the order in
  // which the reading passes listed the names, so output index o matches the name tables.
  const Pass analysis[4] = {
      [](Core& c, Design& d, TextFile& f) { expand_macros(c, d, f, true); },
      [](Core& c, Design& d, TextFile& f) { analyse_equations(c, d, f, true); },
      [](Core& c, Design& d, TextFile& f) { expand_macros(c, d, f, false); },
      [](Core& c, Design& d, TextFile& f) { analyse_equations(c, d, f, false); }};
  // When an earlier analysis ran to its end, it showed that nothing but the capacity rule of the
  // fuse map speaks in these passes, and at which pass and file each fuse bit is first set. A
  // compile that will restart (the map too small at some bit, or too few inputs for the step
  // after) then only prints the lines, with the capacity rule where the first bit beyond the map
  // would be set; its tables and documentation file are made again by the next compile.
  const uint32_t range = core.cap.BITMAPRANGE;
  const bool map_short = rec.analysis && std::any_of(rec.highest_bit.begin(), rec.highest_bit.end(),
                                                      [range](int64_t b) { return b > int64_t{range}; });
  const bool inputs_short = design.input_count + 1u > core.cap.SGIN;
  if (rec.analysis && (map_short || inputs_short)) {
    for (int k = 0; k < 4; ++k)
      run_pass(core, design, k, nullptr, false, false, [&](size_t l) {
        const int64_t b = rec.highest_bit[static_cast<size_t>(k) * files + l];
        if (core.compile_restart != 1 && b > int64_t{core.cap.BITMAPRANGE})
          fuse_capacity_rule(core, static_cast<uint32_t>(b));
      });
  } else {
    const bool noting = !rec.analysis;
    if (noting) rec.highest_bit.assign(4 * files, -1), rec.unknown_name = false;
    rec.noting = noting;
    struct NotingReset {
      CompileRecord& r;
      ~NotingReset() { r.noting = false; }
    } noting_reset{rec};
    for (int k = 0; k < 4; ++k) run_pass(core, design, k, analysis[k], false);
    // Every listed output must have been recorded, or its terms would be missing.
    if (design.output_count < design.signal_count() - design.input_count) {
      uint32_t o = design.output_count;
      design_error(core, SJ("\n<error> %s の論理式が解析できません\n"),
                   o < design.sout_count ? design.sout_names[o]
                                         : design.uout_names[o - design.sout_count]);
    }
    if (noting) rec.analysis = !rec.unknown_name;
  }
  design.doc = nullptr;
  close_out(core, doc);

  capacity_check(core, design);
  if (core.compile_restart == 1) return;

  compute_nest_levels(core, design);
  sort_outputs(core, design);

  core.out().write(SJ("● ﾋｭ-ｽﾞﾊﾟﾀ-ﾝ変換中  ●\n"));
  write_fuse_pattern(core, design);

  TextOut ls;
  create_out(core, ls, design.ls_file_name);
  write_listing(core, design, ls);
  close_out(core, ls);
  TextOut pin;
  create_out(core, pin, design.pin_file_name);
  write_pin_file(core, design, pin);
  close_out(core, pin);

  core.out().printf(SJ("ﾋｭ-ｽﾞﾊﾟﾀ-ﾝﾌｧｲﾙ %s [%lu]\n").c_str(), design.fz_file_name.c_str(),
                    static_cast<unsigned long>(design.fuse_bits_used));
  core.out().printf(SJ("論理式ﾌｧｲﾙ     %s\n").c_str(), design.ls_file_name.c_str());
  core.out().printf(SJ("ﾋﾟﾝﾌｧｲﾙ        %s\n").c_str(), design.pin_file_name.c_str());
  core.out().printf(SJ("資料ﾌｧｲﾙ       %s\n").c_str(), design.txt_file_name.c_str());
  note_macro_library(core, design);
}

}  // namespace velna
