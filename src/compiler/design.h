// What a compile leaves behind for the simulator, the screens and the exports: the signal
// counts, the product-term counters, the file names. The tables themselves are store tables;
// the name lists are also kept here so the passes can look names up by hashing.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/text/text.h"

namespace velna {

struct CompileRecord;
struct Core;
struct Design;

// Reads design files written in another language: turns a file, as first read, into the text
// the passes read, or ends the run with its own message.
class DesignReader {
 public:
  virtual ~DesignReader() = default;
  virtual void read(Core& core, Design& design, const std::string& name, TextFile& file) = 0;
};

// A "pin" of the pin pass: the name before it, and the text after it where a declaration gives
// its pin number (the numbers, blanks and commas that follow "pin" and the character that ends
// them, never past a ";", the line end or a comment).
struct PinDeclaration {
  std::string name, after;
  bool operator==(const PinDeclaration&) const = default;
};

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
  std::string response_file_name;         // "" without a response file

  // Working state of one compile (reset by compile_design). The name lists are in reading
  // order, before the output sort renumbers the combinational outputs: read the tables after it.
  std::vector<std::string> pin_names, input_names, sout_names, uout_names;  // as in the tables
  std::vector<PinDeclaration> pin_declarations;  // every one the pin pass met, repeats included
  std::unordered_map<std::string, uint32_t> signal_number;  // name -> signal number, first match
  std::vector<std::vector<std::string>> macro_calls;        // per design file: call names in order
  int current_file = 0;             // index into design_files of the file being read
  int current_pass = 0;             // the pass running (0..3, reading or analysis)
  std::string open_output;          // name of the output the recorder has open ("" when none)
  bool output_open = false;
  TextOut* doc = nullptr;           // the documentation file while the analysis passes run
  std::string library_cache_name;   // the macro library as last read
  TextFile library_cache;
  bool library_cached = false;
  // The design files as first read, by name: a restart reads them again from memory. Kept, with
  // the macro library, from one compile to the next.
  std::unordered_map<std::string, TextFile> file_cache;
  std::shared_ptr<CompileRecord> record;  // what the compiles before this one saw
  // Set for designs in another language (--hdl), and kept like the cache.
  std::shared_ptr<DesignReader> read_as;
  // The test vectors read_as carried over from each design file, as a stimulus ("" for none).
  std::unordered_map<std::string, std::string> derived_stimulus;

  uint32_t signal_count() const { return uint32_t{input_count} + sout_count + uout_count; }
};

// What the compiles of one run saw, for the compiles after a restart (same arguments, same
// files): the reading passes do not depend on the capacities, so their console text and the
// design they leave are replayed; and once an analysis has run to its end, where a later one
// finds the fuse map too small is known from the highest fuse bit of each pass and file.
struct CompileRecord {
  std::vector<std::string> args, design_files;
  bool reading = false;                   // the reading passes are recorded
  std::vector<std::string> reading_text;  // what reading pass k printed for file l (k * files + l)
  Design after_reading;                   // the design as the reading passes left it
  bool analysis = false;   // an analysis ran to its end: highest_bit holds for every later one
  bool noting = false;     // the analysis running notes its fuse bits
  bool unknown_name = false;  // a literal after a restart names no signal: no replay
  std::vector<int64_t> highest_bit;  // per analysis pass k and file l; -1: no fuse bit
  void note_bit(const Design& d, uint32_t n) {
    int64_t& h = highest_bit[static_cast<size_t>(d.current_pass) * design_files.size() +
                             static_cast<size_t>(d.current_file)];
    h = std::max<int64_t>(h, n);
  }
};

}  // namespace velna
