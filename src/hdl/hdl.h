// The opt-in ABEL-HDL front end: reads a design in the language users' existing designs are
// written in and lowers it to the subset text the compiler reads, with its test vectors as a
// stimulus file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velna::hdl {

struct Options {
  // The pin every clock named by .CLK must be on, where a device is given (1 on the GAL16V8 and
  // the GAL22V10); 0: any input may be the clock.
  int clock_pin = 0;
};

struct Lowered {
  std::string design;    // the subset design text, as the compiler reads it
  std::string stimulus;  // the TEST_VECTORS carried over as a test-vector file ("" when none)
  std::string error;     // "file:line:column: message" when the design cannot be lowered
  std::vector<std::string> warnings;  // "file:line:column: warning: message"
  std::string module;    // the MODULE name
};

// Lowers one ABEL-HDL file; `file_name` names it in diagnostics.
Lowered lower_design(std::string_view file_name, std::string_view text, const Options& options = {});

}  // namespace velna::hdl
