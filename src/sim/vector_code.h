// Machine code for the vectors of a block: a design's phases turned into straight-line code once
// per compile, where the host allows it (x86-64 with the assembler library); elsewhere nothing
// is built and the interpreted paths run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velna {

// The fact bytes the code works on, two per signal as the wide path has them (byte 0 is 1 when
// the signal reads low, byte 1 when its source byte is not 0), by area: the inputs (from each
// vector's input bytes), the registered levels of this vector (what the combinational phase
// reads), the combinational levels (read and written in place by the combinational phase), the
// combinational facts the next registered phase reads, the register contents it reads, and the
// register contents this vector latches. All offsets are in bytes and multiples of 16.
struct CodeLayout {
  uint32_t in = 0, so = 0, uo = 0;
  uint32_t reg_level = 0, comb = 0, comb_seen = 0, latch = 0, latch_next = 0, bytes = 0;
  size_t in_stride = 0, out_stride = 0;  // bytes per vector of the input and level rows

  CodeLayout() = default;
  CodeLayout(uint32_t inputs, uint32_t registered, uint32_t combinational);
};

// One output of a phase: its live terms as fact offsets (a literal is the fact byte that fails
// it; the term holds when all of its bytes are 0) and its polarity.
struct CodeOutput {
  bool inverted = false;
  std::vector<std::vector<uint32_t>> terms;
};

// What a call runs on: count vectors from the given rows on, the facts carried from call to
// call. inputs: the vector's input bytes (in_stride a vector, zero-padded); levels: the output
// levels it writes, registered first (out_stride a vector).
struct CodeArgs {
  uint8_t* facts;
  const uint8_t* inputs;
  uint8_t* levels;
  int64_t count;
};

// A vector: the input facts; the registered phase (each output's level into the registered
// levels, its OR value into the next register contents, its level byte); the combinational
// phase in output order (its facts in place, its level byte); then the register contents take
// the latched ones and the facts the next registered phase reads take the combinational ones.
class VectorCode {
 public:
  using Fn = void (*)(const CodeArgs*);
  VectorCode() = default;
  ~VectorCode();
  VectorCode(const VectorCode&) = delete;
  VectorCode& operator=(const VectorCode&) = delete;

  // False (and no code) where code cannot be generated here.
  bool build(const CodeLayout& layout, std::span<const CodeOutput> registered, std::span<const CodeOutput> combinational);
  void reset();
  Fn fn() const { return fn_; }
  size_t size() const { return size_; }

  // Whether this build generates code at all.
  static bool available();

 private:
  Fn fn_ = nullptr;
  size_t size_ = 0;
};

}  // namespace velna
