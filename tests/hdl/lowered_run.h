// A lowered design compiled by our compiler and run block by block by our simulator, in a
// folder of its own: the registers can be loaded before a block, the inputs of its 400 vectors
// set, and every signal read back by its name in the lowered design.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "sim/simulator.h"
#include "store/store.h"

namespace velna::testing {

class LoweredRun {
 public:
  explicit LoweredRun(const std::string& lowered) {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("velna_lowered_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    const std::string file = (dir_ / "lowered.abl").string();
    std::ofstream(file, std::ios::binary) << lowered;
    core_.console = &capture_;
    core_.keyboard = &keys_;
    try {
      size_and_allocate(core_);
      compile_until_complete(core_, design_, {file});
      ok_ = design_fits_tables(core_, design_);
    } catch (const FatalStop&) {
      ok_ = false;
    }
    console_ = capture_.text;
    core_.console = &quiet_;
    if (!ok_) return;
    for (uint32_t s = 0; s < design_.signal_count(); ++s) names_.push_back(signal_name(s));
    sim_ = std::make_unique<Simulator>(core_, design_, marks_);
    sim_->recompile();
  }
  ~LoweredRun() {
    sim_.reset();
    if (ok_) free_all_tables(core_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  LoweredRun(const LoweredRun&) = delete;
  LoweredRun& operator=(const LoweredRun&) = delete;

  bool ok() const { return ok_; }
  const std::string& console() const { return console_; }
  const Design& design() const { return design_; }

  // Signal number of a name, -1 when the design has none.
  int signal(const std::string& name) const {
    for (size_t s = 0; s < names_.size(); ++s)
      if (names_[s] == name) return static_cast<int>(s);
    return -1;
  }
  uint32_t input_count() const { return design_.input_count; }
  uint32_t register_count() const { return design_.sout_count; }

  void set_register(uint32_t signal, int level) { write_byte(core_, kLatchState, signal - design_.input_count, static_cast<uint8_t>(level)); }
  void set_input(uint32_t signal, int vector, int level) { set_history_byte(core_, signal, static_cast<uint32_t>(vector), static_cast<uint8_t>(level)); }
  int level(uint32_t signal, int vector) { return history_byte(core_, signal, static_cast<uint32_t>(vector)) & 1; }
  void simulate() { sim_->simulate_block(1); }

 private:
  std::string signal_name(uint32_t s) {
    if (s < design_.input_count) return read_name(core_, kInputNames, s);
    s -= design_.input_count;
    if (s < design_.sout_count) return read_name(core_, kSoutNames, s);
    return read_name(core_, kUoutNames, s - design_.sout_count);
  }

  std::filesystem::path dir_;
  Core core_{65535};
  CaptureConsole capture_;
  NullConsole quiet_;
  NoKeyboard keys_;
  Design design_;
  MarkTable marks_;
  std::unique_ptr<Simulator> sim_;
  std::vector<std::string> names_;
  std::string console_;
  bool ok_ = false;
};

}  // namespace velna::testing
