// An ABEL-HDL module as the reader leaves it: the declared signals with their pins, attributes
// and kinds, every assignment bit by bit under the condition that guards it (equations, WHEN,
// truth tables and state diagrams all end up as assignments), and the test vectors. The lowering
// and the evaluator of the module's meaning both work from this model.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hdl/hdl.h"

namespace velna::hdl {

struct Pos {
  int line = 1;
  int column = 1;
};

// A diagnostic that ends the reading: "file:line:column: message".
struct Diagnostic {
  Pos pos;
  std::string message;
};

enum class Op : uint8_t {
  number,   // `number`, of no width of its own (0) or, inside a set, one bit (width 1)
  dc,       // .X.: don't care, one bit
  clock,    // .C. .K. .U. .D.: a clock pulse (test vectors only), one bit
  signal,   // `signal`, one bit
  set,      // args, most significant first
  bit_not,  // !a, per bit
  negate,   // -a, two's complement
  bit_and, bit_or, bit_xor, bit_xnor,  // per bit; a one-bit operand stands for every bit
  add, subtract,                       // modulo 2^width; a one-bit operand is zero-extended
  eq, ne, lt, le, gt, ge,              // unsigned, one bit
};

// One node of an expression; `width` is its number of bits (0: a number that takes the width of
// what it meets, two's complement).
struct Expr {
  Op op = Op::number;
  int width = 0;
  int64_t number = 0;
  int signal = -1;
  std::vector<const Expr*> args;
  Pos pos;
  int depth = 1;  // of the tree below it, itself included
  int id = 0;     // its index in Module::exprs
};

enum class Kind : uint8_t { input, registered, combinational };

struct Signal {
  std::string name;         // as the design writes it
  std::string subset_name;  // as the lowered design writes it
  Pos pos;                  // where it is declared
  bool node = false;        // declared with NODE
  int pin = 0;              // 0: no number given
  bool attr_reg = false, attr_com = false, attr_buffer = false, attr_invert = false;
  Kind kind = Kind::input;
  bool clock = false;       // the clock input: named by .CLK or pulsed with .C. in test vectors
  Pos first_assignment;
  // A combinational node is folded into the equations that read it and has no pin of its own
  // in the lowered design.
  bool folded() const { return node && kind == Kind::combinational; }
};

// Bit `bit` (0 = least significant) of `value`, taken `width` bits wide, assigned to `target`
// where `cond` holds (nullptr: always). A don't-care assignment leaves the target free there.
struct Assignment {
  int target = -1;
  bool registered = false;
  const Expr* cond = nullptr;
  const Expr* value = nullptr;
  int width = 1;
  int bit = 0;
  bool dont_care = false;
  Pos pos;
};

// The test vectors of all TEST_VECTORS sections, columns merged: values '0' '1' 'x' 'c' for
// inputs, '0' '1' 'X' for outputs.
struct TestVectors {
  std::vector<int> inputs, outputs;  // signal indices
  std::vector<std::string> input_rows, output_rows;
  std::vector<Pos> row_pos;
};

struct Module {
  std::string file_name;
  std::string name;
  std::string title;
  std::string device;  // from a DEVICE declaration, "" when none
  std::vector<Signal> signals;
  std::deque<Expr> exprs;  // every expression node; pointers stay valid
  std::vector<Assignment> assignments;
  TestVectors vectors;
  int clock = -1;  // the clock signal, -1 when none
  std::vector<std::string> warnings;  // "file:line:column: warning: ..."

  bool has_registers() const {
    for (const Signal& s : signals)
      if (s.kind == Kind::registered) return true;
    return false;
  }
};

// Reads and checks an ABEL-HDL module; throws Diagnostic.
void read_module(Module& m, std::string_view file_name, std::string_view text, const Options& options);

// The combinational signals, each after every combinational signal it reads (the reader has
// refused loops).
std::vector<int> combinational_order(const Module& m);

// The assignments of each signal, by signal index.
std::vector<std::vector<const Assignment*>> assignments_by_target(const Module& m);

// "file:line:column: message".
std::string diagnostic_text(std::string_view file_name, const Diagnostic& d);

// The limits that keep a reading bounded whatever the input.
constexpr int kMaxSetWidth = 256;
constexpr int kMaxNesting = 200;
constexpr int kMaxSignals = 4096;

}  // namespace velna::hdl
