// The block simulator: evaluates the compiled sum-of-products fuse map over the 400 vectors of
// one block, reading inputs from the history (or first from the stimulus file) and writing the
// outputs back, with the register contents carried from block to block.
#pragma once
#include <cstdint>
#include <memory>

#include "compiler/design.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

class Simulator {
 public:
  Simulator(Core& core, const Design& design, MarkTable& marks);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Precompiles every output's terms from the store tables (15, 16, 17 and the fuse map); call
  // once after every compile. simulate_block compiles on its first call if this was not called.
  void recompile();
  // Simulates one block: mode 0 is FILE SIM (the stimulus file is read first), any other MEM SIM.
  void simulate_block(int mode);
  // Whether the phases may run as machine code generated for the design (where the host allows
  // it; the default) or always through the interpreter; takes effect at the next recompile.
  void set_generated_code(bool on) { generate_code_ = on; }
  // Whether the blocks run as machine code (after recompile), and whether this build makes any.
  bool runs_generated_code() const;
  static bool generates_code();

  struct Program;  // the precompiled terms

 private:
  Core& core_;
  const Design& design_;
  MarkTable& marks_;
  std::unique_ptr<Program> program_;
  bool generate_code_ = true;
};

}  // namespace velna
