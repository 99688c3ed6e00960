// The block simulator: evaluates the compiled sum-of-products fuse map over the 400 vectors of
// one block, reading inputs from the history (or first from the stimulus file) and writing the
// outputs back, with the register contents carried from block to block.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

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
  // Whether the blocks run as machine code generated for the design, where the host allows it:
  // for designs of up to 64 signals when it is faster than the one-word interpreter on a trial
  // block (the default), always, or never. Takes effect at the next recompile.
  enum class Code { measured, always, never };
  void set_generated_code(Code use) { code_use_ = use; }
  // Whether the blocks run as machine code (after recompile), and whether this build makes any.
  bool runs_generated_code() const;
  static bool generates_code();

  struct Program;  // the precompiled terms

 private:
  bool faster_by_trial(Program& p);
  Core& core_;
  const Design& design_;
  MarkTable& marks_;
  std::unique_ptr<Program> program_;
  Code code_use_ = Code::measured;
};

}  // namespace velna
