// The opt-in ABEL-HDL front end: reads a design in the language users' existing designs are
// written in and lowers it to the subset text the compiler reads.
#pragma once
#include <string>
#include <string_view>

namespace velna::hdl {

struct Lowered {
  std::string design;    // the subset design text, as the compiler reads it
  std::string stimulus;  // the TEST_VECTORS carried over as a test-vector file ("" when none)
  std::string error;     // "file:line:column: message" when the design cannot be lowered
};

// Lowers one ABEL-HDL file; `file_name` names it in diagnostics.
Lowered lower_design(std::string_view file_name, std::string_view text);

}  // namespace velna::hdl
