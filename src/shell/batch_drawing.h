// The timing diagram of one block of a batch run: the LaTeX document that the wave screen's
// file output writes after that block's run, the same drawing as SVG, and the block as WaveJSON.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "export/tex_settings.h"
#include "shell/shell.h"
#include "store/store.h"

namespace velna {

// Why block `block` of a run of `blocks` blocks cannot be drawn: "--block=K: the run has N
// blocks (0 to N-1)", or, when the run has none, "--tex: the run has no block (FILE has no
// vectors)".
std::string drawing_block_problem(const PortOptions& options, uint64_t block, uint64_t blocks);

// Used in three steps of the run; each returns one line that says what went wrong, or nothing.
// Files are written under a temporary name and renamed only when complete; whatever is not
// committed is removed when the object goes.
class BatchDrawings {
 public:
  BatchDrawings(Core& core, const Design& design, const PortOptions& options);
  ~BatchDrawings();
  BatchDrawings(const BatchDrawings&) = delete;
  BatchDrawings& operator=(const BatchDrawings&) = delete;

  // Before the simulation, once the number of blocks is known and the probe table is loaded:
  // the block number, the settings (the defaults, then --tex-settings, then --tex-set), and the
  // files, created empty under their temporary names.
  std::string prepare(uint64_t blocks);
  // After each block's run: writes the documents of its `count` vectors when it is the chosen
  // block (a last block shorter than 400 is drawn as far as the stimulus goes).
  std::string after_block(uint64_t block, int count);
  // After the run: gives the complete files their names.
  std::string commit();
  // The lines of the run's report that name the files written.
  std::vector<std::string> report() const;

 private:
  struct Pending;
  Core& core_;
  const Design& design_;
  const PortOptions& opt_;
  TexSettings tex_;
  uint64_t block_ = 0;
  int count_ = kBlockVectors;  // the chosen block's vectors
  bool absolute_ = false;  // --tex-first=absolute
  std::unique_ptr<Pending> tex_file_, svg_file_, wavejson_file_;
  bool written_ = false;
};

}  // namespace velna
