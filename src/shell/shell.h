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
  bool check = false;
  bool dump = false;    // print the signal tables and product terms after the compile
  // How a batch run of more than one block from a regular file goes: on three threads at once
  // (read, simulate, write) where its first blocks show that this pays, else one block after
  // another; or always the one way or the other (the same output; not an option, for tests and
  // benchmarks).
  enum class Pipeline { automatic, serial, threads };
  Pipeline pipeline = Pipeline::automatic;
  bool batch() const {
    return !sim.empty() || !out.empty() || !vectors.empty() || !probe.empty() || !vcd.empty() || check ||
           !mark.empty() || !fault.empty() || !tex.empty() || !svg.empty() || !block.empty();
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
