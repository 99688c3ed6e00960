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

// A test-vector file as the batch run sees it: the header's column names, the number of vector
// lists, and the expected output values after each list's "->".
struct TestVectorFile {
  bool header_found = false;              // both bracketed header lists were read
  std::vector<std::string> input_names;   // header columns before "->"
  std::vector<std::string> output_names;  // header columns after "->" (none for "[]")
  uint64_t vector_count = 0;              // vector lists begun, counted as FILE SIM counts them
  std::vector<int8_t> expected;           // vector_count x output_names: 0, 1, or -1 don't care
  std::vector<size_t> vector_offset;      // byte offset of the "[" that begins each vector list
  int expected_at(uint64_t vector, size_t column) const {
    return expected[vector * output_names.size() + column];
  }
};

// Parses the bytes of a test-vector file (carriage returns already dropped). Expected values
// 0 L l and 1 H h count; X, .X., anything else and missing values are don't-care.
TestVectorFile parse_test_vectors(std::string_view bytes);

struct FaultSpec {
  std::string name;     // registered output
  uint64_t vector = 0;  // global vector number
};
// Parses NAME@VECTOR[,...]; false with a one-line reason in error when an item is malformed.
bool parse_fault_list(std::string_view text, std::vector<FaultSpec>& faults, std::string& error);

}  // namespace velna
