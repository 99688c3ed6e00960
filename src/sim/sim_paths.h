// Inside the block simulator: the precompiled program, what one block's run hands to an
// evaluation path, the progress line and the check hook. The paths: code_path.cpp, the design as
// machine code, wherever that can be built; otherwise the interpreters, word_path.cpp for designs
// of up to 64 signals and wide_path.cpp for wider ones. simulator.cpp compiles and drives them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "sim/mark_table.h"
#include "sim/simulator.h"
#include "store/store.h"

namespace velna {

struct WordProgram;
struct WideProgram;
struct CodeProgram;
// Each path's file defines how its program record goes.
struct PathDeleter {
  void operator()(WordProgram* p) const;
  void operator()(WideProgram* p) const;
  void operator()(CodeProgram* p) const;
};

struct Simulator::Program {
  Program();
  ~Program();
  bool valid = false;
  uint32_t in = 0, so = 0, uo = 0, L = 0, E = 0, W = 0;
  std::vector<uint8_t> inverted;  // per output index: polarity from output_kind
  // The live terms (contradictory ones and those a combinational output's own value decides
  // are left out) as their literal sets over the signals: term t of output o, t in
  // [out_start[o], out_start[o + 1]), has true literals one[t * words ..] and complemented
  // literals zero[t * words ..], a bit per signal, words = (E + 63) / 64.
  uint32_t words = 0;
  std::vector<uint64_t> one, zero;
  std::vector<uint32_t> out_start;
  // One of these: the machine code, or the interpreter for E <= 64, or the one for wider designs.
  std::unique_ptr<CodeProgram, PathDeleter> code;
  std::unique_ptr<WordProgram, PathDeleter> word;
  std::unique_ptr<WideProgram, PathDeleter> wide;
};

// The mark conditions of one block, precompiled from the mark table.
struct MarkPlan {
  struct Row {
    int32_t signal;  // -1: outside the history, reads as level 0 and is never marked
    uint8_t level;
  };
  std::array<std::vector<Row>, kMarkConditions> rows;
  bool any = false;
};

MarkPlan plan_marks(const MarkTable& marks, uint32_t sgall);

// The check hook at vector i on the history; on_marked(s) for every signal it marks.
template <typename OnMarked>
void check_vector(const MarkPlan& plan, MarkTable& marks, uint8_t* hist, int i, OnMarked on_marked) {
  for (int c = 0; c < kMarkConditions; ++c) {
    const auto& rows = plan.rows[c];
    if (rows.empty()) continue;
    bool holds = true;
    for (const auto& r : rows) {
      const uint8_t lvl = r.signal < 0 ? 0 : (hist[size_t{kHistoryRow} * static_cast<uint32_t>(r.signal) + i] & 1);
      if (lvl != r.level) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    if (marks.hit_count[c] >= marks.pass_count[c]) {
      for (const auto& r : rows) {
        if (r.signal < 0) continue;
        hist[size_t{kHistoryRow} * static_cast<uint32_t>(r.signal) + i] |= kMarkHitBit;
        on_marked(static_cast<uint32_t>(r.signal));
      }
    }
    marks.hit_count[c] = static_cast<int16_t>(marks.hit_count[c] + 1);
  }
}

// The progress line of the vector in progress, counted up in place.
class ProgressLine {
 public:
  void write(Console& con) const {
    con.gotoxy(45, 30);
    con.write(std::string_view(text_, sizeof text_ - 1));
  }
  void next() {
    for (int k = kLastDigit; k > kLastDigit - 4; --k) {
      if (text_[k] == '9') {
        text_[k] = '0';
        continue;
      }
      text_[k] = text_[k] == ' ' ? '1' : static_cast<char>(text_[k] + 1);
      return;
    }
  }

 private:
  static constexpr int kLastDigit = 14;
  char text_[32] = "simulation    0 stop space key ";
};

using Fault = std::pair<uint16_t, uint32_t>;  // (vector, registered output), sorted by vector

// One block as the driver hands it to a path. The path reads the carried state, runs vectors
// 0.. until the blank key, writes every output level into the history and leaves in done the
// vectors run and, when done > 0, the values of the work table after the last vector.
struct BlockRun {
  Console& con;
  Keyboard* kb;
  MarkTable& marks;
  const MarkPlan& plan;  // used when check is true
  bool check;
  uint8_t* hist;
  const uint8_t* latch;  // latch_state: registered output j's register content
  const uint8_t* carry;  // uout_carry: combinational output a at vector 399 of the last block
  const uint8_t* work;   // sim_work: registered values at 0.., combinational ones at SGSO..
  uint32_t SGSO;
  const Fault* fault;
  const Fault* fault_end;
  int done = 0;
  std::vector<uint8_t> reg_value;   // registered output j's value after the faults, 0 or 1
  std::vector<uint8_t> comb_level;  // combinational output a's level, 0 or 1
};

// False (and no code) where the machine code cannot be built.
bool compile_code_path(Simulator::Program& p);
void run_code_path(Simulator::Program& p, BlockRun& run);
void compile_word_path(Simulator::Program& p);
void run_word_path(Simulator::Program& p, BlockRun& run);
void compile_wide_path(Simulator::Program& p);
void run_wide_path(Simulator::Program& p, BlockRun& run);

}  // namespace velna
