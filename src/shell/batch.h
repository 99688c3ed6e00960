// Batch runs: after the compile, the design is simulated without the screens, block by block,
// from a test-vector file, and the results go to block files, exported test vectors, a Value
// Change Dump, an expected-output check and a mark report.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/design.h"
#include "shell/shell.h"
#include "store/store.h"

namespace velna {

// Runs the batch options after a complete compile; returns the exit code: 0, 2 when --check
// found a mismatch, 1 for a bad option value or a file that cannot be read or written (with one
// line "zuvurud: ..." on standard error).
int run_batch(Core& core, Design& design, const PortOptions& options);

struct FaultSpec {
  std::string name;     // registered output
  uint64_t vector = 0;  // global vector number
};
// Parses NAME@VECTOR[,...]; false with a one-line reason in error when an item is malformed.
bool parse_fault_list(std::string_view text, std::vector<FaultSpec>& faults, std::string& error);

}  // namespace velna
