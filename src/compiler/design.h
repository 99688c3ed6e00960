// What a compile leaves behind for the simulator, the screens and the exports: the signal
// counts, the product-term counters, the file names. The tables themselves are store tables;
// the name lists are also kept here so the passes can look names up by hashing.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/text/text.h"

namespace velna {

struct Design {
  uint16_t input_count = 0;   // inputs: signal numbers 0 .. input_count-1
  uint16_t sout_count = 0;    // registered outputs follow
  uint16_t uout_count = 0;    // combinational outputs come last
  uint16_t pin_count = 0;
  uint16_t term_width = 0;    // columns per half of a product term
  uint16_t max_nest_level = 0;
  uint32_t output_count = 0;  // outputs recorded by the analysis passes
  uint32_t total_terms = 0;
  uint32_t term_index = 0;
  uint32_t term_start = 0;
  uint32_t fuse_bits_used = 0;
  int source_count = 0;       // names given: response-file names, or arguments (options included)

  std::string macro_library_name = "std.lib";
  std::string base_name;
  std::string fz_file_name, ls_file_name, pin_file_name, txt_file_name;
  std::vector<std::string> design_files;  // in reading order

  // Working state of one compile (reset by compile_design). The name lists are in reading
  // order, before the output sort renumbers the combinational outputs: read the tables after it.
  std::vector<std::string> pin_names, input_names, sout_names, uout_names;  // as in the tables
  std::unordered_map<std::string, uint32_t> signal_number;  // name -> signal number, first match
  std::vector<std::vector<std::string>> macro_calls;        // per design file: call names in order
  int current_file = 0;             // index into design_files of the file being read
  std::string open_output;          // name of the output the recorder has open ("" when none)
  bool output_open = false;
  TextOut* doc = nullptr;           // the documentation file while the analysis passes run
  std::string library_cache_name;   // the macro library as last read
  TextFile library_cache;
  bool library_cached = false;
  // The design files as first read, by name: a restart reads them again from memory. Kept, with
  // the macro library, from one compile to the next.
  std::unordered_map<std::string, TextFile> file_cache;

  uint32_t signal_count() const { return uint32_t{input_count} + sout_count + uout_count; }
};

}  // namespace velna
