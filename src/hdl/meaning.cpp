// The meaning of a module, evaluated on values: numbers as integers, bits as 0, 1 and 2 (not
// known), Kleene's logic on bits, and an unknown bit making every bit of a sum or a comparison
// unknown. Each output is the OR of what its assignments give where their conditions hold.
#include "hdl/meaning.h"

#include <algorithm>

#include "hdl/model.h"

namespace velna::hdl {

// Holds the parsed module and evaluates it one phase at a time: set_inputs loads inputs and
// registers and settles the combinational signals, then function gives the value of a signal
// through eval, which caches each expression in memo. The vectors are filled once by read; only
// values, memo and stamp change afterwards.
struct Meaning::State {
  Module m;
  std::vector<std::vector<const Assignment*>> by;
  std::vector<int> order;  // combinational signals, dependencies first
  std::vector<int> inputs, registers, outputs;
  std::vector<uint8_t> values;  // per signal, in the phase being evaluated
  // When number is set only n counts; otherwise bits does, each 0, 1 or 2.
  struct Value {
    bool number = false;
    int64_t n = 0;
    std::vector<uint8_t> bits;  // least significant first
    uint32_t stamp = 0;
  };
  std::vector<Value> memo;  // by expression id, valid where stamp is the phase's
  uint32_t stamp = 0;

  static uint8_t k_not(uint8_t a) { return a == 2 ? 2 : 1 - a; }
  // A 0 decides the result even against an unknown, so 0 AND 2 is 0 while 1 AND 2 is 2.
  static uint8_t k_and(uint8_t a, uint8_t b) { return (a == 0 || b == 0) ? 0 : (a == 1 && b == 1) ? 1 : 2; }
  static uint8_t k_or(uint8_t a, uint8_t b) { return (a == 1 || b == 1) ? 1 : (a == 0 && b == 0) ? 0 : 2; }
  static uint8_t k_xor(uint8_t a, uint8_t b) { return (a == 2 || b == 2) ? 2 : a ^ b; }
  // From bit 63 up the sign is repeated, which also keeps the shift below the width of the type.
  static uint8_t bit_of(int64_t n, int k) { return k < 63 ? ((static_cast<uint64_t>(n) >> k) & 1) : n < 0; }

  // Bit k of an operand: a number in two's complement; a single bit stands for every bit of a
  // logic operation and is zero-extended in arithmetic.
  static uint8_t operand_bit(const Value& v, int k, bool logic) {
    if (v.number) return bit_of(v.n, k);
    if (v.bits.size() == 1 && logic) return v.bits[0];
    return static_cast<size_t>(k) < v.bits.size() ? v.bits[static_cast<size_t>(k)] : 0;
  }
  static bool known(const Value& v, int w) {
    for (int k = 0; k < w; ++k)
      if (operand_bit(v, k, false) == 2) return false;
    return true;
  }

  // The reference points into memo, which is not resized during evaluation, so it stays valid
  // while nested calls fill other entries. set_inputs must have run first: fresh entries carry
  // stamp 0, equal to the initial phase stamp, and would pass as computed.
  const Value& eval(const Expr* e) {
    Value& r = memo[static_cast<size_t>(e->id)];
    if (r.stamp == stamp) return r;
    r.number = false;
    r.bits.clear();
    switch (e->op) {
      case Op::number:
        if (e->width == 0) r.number = true, r.n = e->number;
        else r.bits.push_back(e->number != 0);
        break;
      case Op::dc:
      case Op::clock:
        r.bits.push_back(2);
        break;
      case Op::signal: r.bits.push_back(values[static_cast<size_t>(e->signal)]); break;
      case Op::set:
        // The last element is the least significant, so the set is walked backwards: [a, b, c] is
        // stored as c, b, a.
        for (size_t k = e->args.size(); k-- > 0;) r.bits.push_back(eval(e->args[k]).bits.at(0));
        break;
      case Op::bit_not: {
        const Value& a = eval(e->args[0]);
        for (uint8_t b : a.bits) r.bits.push_back(k_not(b));
        break;
      }
      case Op::negate: {
        const Value& a = eval(e->args[0]);
        Value zero;
        zero.number = true;
        // Computed as 0 - a, so an unknown bit in a makes the whole result unknown.
        arith(zero, a, e->width, true, r.bits);
        break;
      }
      case Op::bit_and: case Op::bit_or: case Op::bit_xor: case Op::bit_xnor: {
        const Value& a = eval(e->args[0]);
        const Value& b = eval(e->args[1]);
        for (int k = 0; k < e->width; ++k) {
          const uint8_t x = operand_bit(a, k, true), y = operand_bit(b, k, true);
          const uint8_t v = e->op == Op::bit_and ? k_and(x, y) : e->op == Op::bit_or ? k_or(x, y) : k_xor(x, y);
          r.bits.push_back(e->op == Op::bit_xnor ? k_not(v) : v);
        }
        break;
      }
      case Op::add: case Op::subtract:
        arith(eval(e->args[0]), eval(e->args[1]), e->width, e->op == Op::subtract, r.bits);
        break;
      default: {
        const int w = std::max(e->args[0]->width, e->args[1]->width);
        const Value& a = eval(e->args[0]);
        const Value& b = eval(e->args[1]);
        if (!known(a, w) || !known(b, w)) {
          r.bits.push_back(2);
          break;
        }
        // The first differing bit decides: for 0110 against 0101, bits 3 and 2 agree and bit 1
        // gives cmp = 1.
        int cmp = 0;  // unsigned, from the most significant bit
        for (int k = w - 1; k >= 0 && cmp == 0; --k) {
          const uint8_t x = operand_bit(a, k, false), y = operand_bit(b, k, false);
          if (x != y) cmp = x < y ? -1 : 1;
        }
        bool t = false;
        switch (e->op) {
          case Op::eq: t = cmp == 0; break;
          case Op::ne: t = cmp != 0; break;
          case Op::lt: t = cmp < 0; break;
          case Op::le: t = cmp <= 0; break;
          case Op::gt: t = cmp > 0; break;
          case Op::ge: t = cmp >= 0; break;
          default: break;
        }
        r.bits.push_back(t);
        break;
      }
    }
    r.stamp = stamp;
    return r;
  }

  // a + b (or a - b), w bits, modulo 2^w; unknown throughout when any operand bit is.
  static void arith(const Value& a, const Value& b, int w, bool subtract, std::vector<uint8_t>& out) {
    if (!known(a, w) || !known(b, w)) {
      out.assign(static_cast<size_t>(w), 2);
      return;
    }
    // Subtraction adds the inverted b with a carry in of 1. With w = 3, 2 - 3 is 010 + 100 + 1 =
    // 111, which is 7, or -1 modulo 8. The inversion 1u - y needs y to be 0 or 1, which the check
    // above ensures.
    unsigned carry = subtract ? 1 : 0;
    for (int k = 0; k < w; ++k) {
      const unsigned y = operand_bit(b, k, false);
      const unsigned s = operand_bit(a, k, false) + (subtract ? 1u - y : y) + carry;
      out.push_back(static_cast<uint8_t>(s & 1));
      carry = s >> 1;
    }
  }

  // Starts at 0, so a signal with no assignment, or none whose condition holds, is 0. An unknown
  // condition with value 1 contributes 2, with value 0 it contributes 0, and a 1 from another
  // assignment overrides an unknown.
  uint8_t function(int s) {
    uint8_t result = 0;
    for (const Assignment* a : by[static_cast<size_t>(s)]) {
      const uint8_t c = a->cond ? eval(a->cond).bits.at(0) : 1;
      if (c == 0) continue;
      uint8_t b;
      if (a->dont_care) {
        b = 2;
      } else {
        const Value& v = eval(a->value);
        // A one-bit value drives whichever target bit is asked for; a wider one must contain
        // a->bit, or at() throws.
        b = v.number ? bit_of(v.n, a->bit) : v.bits.size() == 1 ? v.bits[0] : v.bits.at(static_cast<size_t>(a->bit));
      }
      result = k_or(result, k_and(c, b));
    }
    return result;
  }

  void set_inputs(const uint8_t* in, const uint8_t* regs) {
    // A new stamp invalidates the whole memo without clearing it.
    ++stamp;
    for (size_t k = 0; k < inputs.size(); ++k) values[static_cast<size_t>(inputs[k])] = in[k];
    for (size_t k = 0; k < registers.size(); ++k) values[static_cast<size_t>(registers[k])] = regs[k];
    // Dependencies must come first: a signal read too early would supply its value from the
    // previous phase, and the memo would keep that result for the rest of this one.
    for (int s : order) values[static_cast<size_t>(s)] = function(s);
  }
};

Meaning::Meaning() = default;
// Defined here because destroying the owned State needs its complete type.
Meaning::~Meaning() = default;

// On a Diagnostic the state is dropped, and next_registers and outputs dereference it unchecked,
// so they may be called only after a read that returned true.
bool Meaning::read(std::string_view file_name, std::string_view text, const Options& options, std::string& error) {
  st_ = std::make_unique<State>();
  try {
    read_module(st_->m, file_name, text, options);
  } catch (const Diagnostic& d) {
    error = diagnostic_text(file_name, d);
    st_.reset();
    return false;
  }
  State& s = *st_;
  s.by = assignments_by_target(s.m);
  s.order = combinational_order(s.m);
  s.values.assign(s.m.signals.size(), 0);
  s.memo.resize(s.m.exprs.size());
  inputs_.clear(), registers_.clear(), outputs_.clear();
  for (size_t k = 0; k < s.m.signals.size(); ++k) {
    const Signal& sig = s.m.signals[k];
    // Indices and names are pushed together, so element k of a caller's array belongs to name k.
    // Clocks are left out and take no slot in the input array.
    if (sig.kind == Kind::input && !sig.clock) s.inputs.push_back(static_cast<int>(k)), inputs_.push_back(sig.subset_name);
    if (sig.kind == Kind::registered) s.registers.push_back(static_cast<int>(k)), registers_.push_back(sig.subset_name);
    if (sig.kind == Kind::combinational && !sig.folded()) s.outputs.push_back(static_cast<int>(k)), outputs_.push_back(sig.subset_name);
  }
  return true;
}

// Results go to next and not into values, so every register is computed from the old state. The
// registers are copied before anything is written, so next may be the same array.
void Meaning::next_registers(const uint8_t* inputs, const uint8_t* registers, uint8_t* next) {
  st_->set_inputs(inputs, registers);
  for (size_t k = 0; k < st_->registers.size(); ++k) next[k] = st_->function(st_->registers[k]);
}

// set_inputs has already settled these signals, so they are only copied; an element may be 2.
void Meaning::outputs(const uint8_t* inputs, const uint8_t* registers, uint8_t* out) {
  st_->set_inputs(inputs, registers);
  for (size_t k = 0; k < st_->outputs.size(); ++k) out[k] = st_->values[static_cast<size_t>(st_->outputs[k])];
}

}  // namespace velna::hdl
