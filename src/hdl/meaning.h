// What an ABEL-HDL module means, vector by vector, worked out from the module as read (never
// from its lowered form), so that the lowered design can be checked against it: the new
// register contents from the vector's inputs and the old contents, and the combinational
// outputs from the inputs and the new contents. Values are 0, 1, or 2 where the design leaves
// the value open (don't care, or a value that depends on one).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hdl/hdl.h"

namespace velna::hdl {

class Meaning {
 public:
  Meaning();
  ~Meaning();
  Meaning(const Meaning&) = delete;
  Meaning& operator=(const Meaning&) = delete;

  // Reads the module; false with "file:line:column: message" in `error`.
  bool read(std::string_view file_name, std::string_view text, const Options& options, std::string& error);

  // The signals as the lowered design names them: the inputs (the clock left out), the
  // registered outputs, the combinational outputs that have a pin there.
  const std::vector<std::string>& input_names() const { return inputs_; }
  const std::vector<std::string>& register_names() const { return registers_; }
  const std::vector<std::string>& output_names() const { return outputs_; }

  // inputs and registers hold 0 or 1 in the order of the names above.
  void next_registers(const uint8_t* inputs, const uint8_t* registers, uint8_t* next);
  void outputs(const uint8_t* inputs, const uint8_t* registers, uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> st_;
  std::vector<std::string> inputs_, registers_, outputs_;
};

}  // namespace velna::hdl
