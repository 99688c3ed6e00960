// What a compile leaves behind for the simulator, the screens and the exports: the signal
// counts, the product-term counters, the file names. The tables themselves are store tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

  uint32_t signal_count() const { return uint32_t{input_count} + sout_count + uout_count; }
};

}  // namespace velna
