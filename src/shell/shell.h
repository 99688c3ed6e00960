// The program shell: command line, capacities, the start-up sequence and the ways the run ends.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "store/store.h"

namespace velna {

// Options of this port ("--" arguments). They are taken out of the argument list before the
// original command line is read, so they change no count, file name or option.
struct PortOptions {
  bool help = false;
  bool version = false;
  std::string display;  // sdl, tty, headless; empty: chosen from the environment
  std::string keys;     // key script file
  std::string sim, out, vectors, probe, vcd, mark, fault;
  std::string tex, svg, block;  // timing diagram of one block: LaTeX, SVG, the block number
  std::string wavejson;         // ... as WaveJSON
  std::string tex_set;          // NAME=VALUE[,...] or fit: the TeX settings of those drawings
  std::string tex_settings;     // a settings file read before tex_set
  std::string tex_first;        // absolute: the scale numbers the stimulus's vectors; block (default)
  // The device step: the part (a name or auto), the JEDEC file, auto placement, the fit report,
  // and a JEDEC file run through the device model in place of the simulator.
  std::string device, jedec, pins, fit_report, jedec_sim;
  bool check = false;
  bool dump = false;    // print the signal tables and product terms after the compile
  bool hdl = false;     // the design files are ABEL-HDL, lowered before the compile
  std::string lower;    // with hdl: where the lowered design goes (its stimulus beside it)
  // How a batch run of more than one block from a regular file goes: on three threads at once
  // (read, simulate, write) where its first blocks show that this pays, else one block after
  // another; or always the one way or the other (the same output; not an option, for tests and
  // benchmarks).
  enum class Pipeline { automatic, serial, threads };
  Pipeline pipeline = Pipeline::automatic;
  bool drawing() const { return !tex.empty() || !svg.empty() || !wavejson.empty(); }
  bool batch() const {
    return !sim.empty() || !out.empty() || !vectors.empty() || !probe.empty() || !vcd.empty() || check ||
           !mark.empty() || !fault.empty() || !tex.empty() || !svg.empty() || !block.empty() || !wavejson.empty() ||
           !tex_set.empty() || !tex_settings.empty() || !tex_first.empty() || device_step();
  }
  bool device_step() const {
    return !device.empty() || !jedec.empty() || !pins.empty() || !fit_report.empty() || !jedec_sim.empty();
  }
  // The options that simulate: without them a device step only fits and writes.
  bool simulates() const {
    return !sim.empty() || !out.empty() || !vectors.empty() || !vcd.empty() || check || !mark.empty() ||
           !fault.empty() || drawing() || !block.empty() || !jedec_sim.empty();
  }
};

// Splits argv into the original's arguments (after the program name) and this port's options.
// An unknown "--" option or a bad value is reported in `error`.
struct SplitArguments {
  std::vector<std::string> args;
  PortOptions options;
  std::string error;
};
SplitArguments split_arguments(int argc, const char* const* argv);

// With no arguments prints the usage banner and the free extended memory and ends the program
// (FatalStop with code 1); otherwise sets the capacity defaults and applies -i -o -s -b from the
// second argument on.
void parse_command_line(Core& core, const std::vector<std::string>& args);

// The whole program; returns the exit code.
int run_program(int argc, const char* const* argv);

}  // namespace velna
