// The meaning of a module, evaluated on values: numbers as integers, bits as 0, 1 and 2 (not
// known), Kleene's logic on bits, and an unknown bit making every bit of a sum or a comparison
// unknown. Each output is the OR of what its assignments give where their conditions hold.
#include "hdl/meaning.h"

#include <unordered_map>

#include "hdl/model.h"

namespace velna::hdl {

struct Meaning::State {
  Module m;
  std::vector<std::vector<const Assignment*>> by;
  std::vector<int> order;  // combinational signals, dependencies first
  std::vector<int> inputs, registers, outputs;
  std::vector<uint8_t> values;  // per signal, in the phase being evaluated
  std::unordered_map<const Expr*, size_t> index;
  struct Value {
    bool number = false;
    int64_t n = 0;
    std::vector<uint8_t> bits;  // least significant first
    uint32_t stamp = 0;
  };
  std::vector<Value> memo;
  uint32_t stamp = 0;

  static uint8_t k_not(uint8_t a) { return a == 2 ? 2 : 1 - a; }
  static uint8_t k_and(uint8_t a, uint8_t b) { return (a == 0 || b == 0) ? 0 : (a == 1 && b == 1) ? 1 : 2; }
  static uint8_t k_or(uint8_t a, uint8_t b) { return (a == 1 || b == 1) ? 1 : (a == 0 && b == 0) ? 0 : 2; }
  static uint8_t k_xor(uint8_t a, uint8_t b) { return (a == 2 || b == 2) ? 2 : a ^ b; }
  static uint8_t bit_of(int64_t n, int k) { return k < 63 ? ((static_cast<uint64_t>(n) >> k) & 1) : n < 0; }

  static std::vector<uint8_t> operand(const Value& v, int w, bool logic) {
    std::vector<uint8_t> r;
    if (v.number) {
      for (int k = 0; k < w; ++k) r.push_back(bit_of(v.n, k));
    } else if (v.bits.size() == 1 && logic) {
      r.assign(static_cast<size_t>(w), v.bits[0]);
    } else {
      r = v.bits;
      r.resize(static_cast<size_t>(w), 0);
    }
    return r;
  }
  static bool known(const std::vector<uint8_t>& a) {
    for (uint8_t b : a)
      if (b == 2) return false;
    return true;
  }

  const Value& eval(const Expr* e) {
    Value& r = memo[index.at(e)];
    if (r.stamp == stamp) return r;
    Value v;
    switch (e->op) {
      case Op::number:
        if (e->width == 0) v.number = true, v.n = e->number;
        else v.bits.push_back(e->number != 0);
        break;
      case Op::dc:
      case Op::clock:
        v.bits.push_back(2);
        break;
      case Op::signal: v.bits.push_back(values[static_cast<size_t>(e->signal)]); break;
      case Op::set:
        for (size_t k = e->args.size(); k-- > 0;) v.bits.push_back(eval(e->args[k]).bits.at(0));
        break;
      case Op::bit_not:
        for (uint8_t b : eval(e->args[0]).bits) v.bits.push_back(k_not(b));
        break;
      case Op::negate: {
        std::vector<uint8_t> a = operand(eval(e->args[0]), e->width, false);
        v.bits = arith(std::vector<uint8_t>(a.size(), 0), a, true);
        break;
      }
      case Op::bit_and: case Op::bit_or: case Op::bit_xor: case Op::bit_xnor: {
        const int w = e->width;
        std::vector<uint8_t> a = operand(eval(e->args[0]), w, true), b = operand(eval(e->args[1]), w, true);
        for (int k = 0; k < w; ++k) {
          uint8_t x = a[static_cast<size_t>(k)], y = b[static_cast<size_t>(k)];
          uint8_t r2 = e->op == Op::bit_and ? k_and(x, y) : e->op == Op::bit_or ? k_or(x, y) : k_xor(x, y);
          v.bits.push_back(e->op == Op::bit_xnor ? k_not(r2) : r2);
        }
        break;
      }
      case Op::add: case Op::subtract: {
        const int w = e->width;
        v.bits = arith(operand(eval(e->args[0]), w, false), operand(eval(e->args[1]), w, false), e->op == Op::subtract);
        break;
      }
      default: {
        const int w = std::max(e->args[0]->width, e->args[1]->width);
        std::vector<uint8_t> a = operand(eval(e->args[0]), w, false), b = operand(eval(e->args[1]), w, false);
        if (!known(a) || !known(b)) {
          v.bits.push_back(2);
          break;
        }
        int cmp = 0;  // unsigned, from the most significant bit
        for (int k = w - 1; k >= 0 && cmp == 0; --k)
          if (a[static_cast<size_t>(k)] != b[static_cast<size_t>(k)]) cmp = a[static_cast<size_t>(k)] < b[static_cast<size_t>(k)] ? -1 : 1;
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
        v.bits.push_back(t);
        break;
      }
    }
    Value& slot = memo[index.at(e)];
    slot = std::move(v);
    slot.stamp = stamp;
    return slot;
  }

  // a + b (or a - b), modulo 2^width; unknown throughout when any operand bit is.
  static std::vector<uint8_t> arith(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool subtract) {
    std::vector<uint8_t> r(a.size(), 2);
    if (!known(a) || !known(b)) return r;
    unsigned carry = subtract ? 1 : 0;
    for (size_t k = 0; k < a.size(); ++k) {
      unsigned y = subtract ? 1u - b[k] : b[k];
      unsigned s = a[k] + y + carry;
      r[k] = static_cast<uint8_t>(s & 1);
      carry = s >> 1;
    }
    return r;
  }

  uint8_t function(int s) {
    uint8_t result = 0;
    for (const Assignment* a : by[static_cast<size_t>(s)]) {
      uint8_t c = a->cond ? eval(a->cond).bits.at(0) : 1;
      uint8_t b;
      if (a->dont_care) {
        b = 2;
      } else {
        const Value& v = eval(a->value);
        b = v.number ? bit_of(v.n, a->bit) : v.bits.size() == 1 ? v.bits[0] : v.bits.at(static_cast<size_t>(a->bit));
      }
      result = k_or(result, k_and(c, b));
    }
    return result;
  }

  void set_inputs(const uint8_t* in, const uint8_t* regs) {
    ++stamp;
    for (size_t k = 0; k < inputs.size(); ++k) values[static_cast<size_t>(inputs[k])] = in[k];
    for (size_t k = 0; k < registers.size(); ++k) values[static_cast<size_t>(registers[k])] = regs[k];
    for (int s : order) values[static_cast<size_t>(s)] = function(s);
  }
};

Meaning::Meaning() = default;
Meaning::~Meaning() = default;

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
  for (const Expr& e : s.m.exprs) s.index.emplace(&e, s.index.size());
  s.memo.resize(s.index.size());
  inputs_.clear(), registers_.clear(), outputs_.clear();
  for (size_t k = 0; k < s.m.signals.size(); ++k) {
    const Signal& sig = s.m.signals[k];
    if (sig.kind == Kind::input && !sig.clock) s.inputs.push_back(static_cast<int>(k)), inputs_.push_back(sig.subset_name);
    if (sig.kind == Kind::registered) s.registers.push_back(static_cast<int>(k)), registers_.push_back(sig.subset_name);
    if (sig.kind == Kind::combinational && !sig.folded()) s.outputs.push_back(static_cast<int>(k)), outputs_.push_back(sig.subset_name);
  }
  return true;
}

void Meaning::next_registers(const uint8_t* inputs, const uint8_t* registers, uint8_t* next) {
  st_->set_inputs(inputs, registers);
  for (size_t k = 0; k < st_->registers.size(); ++k) next[k] = st_->function(st_->registers[k]);
}

void Meaning::outputs(const uint8_t* inputs, const uint8_t* registers, uint8_t* out) {
  st_->set_inputs(inputs, registers);
  for (size_t k = 0; k < st_->outputs.size(); ++k) out[k] = st_->values[static_cast<size_t>(st_->outputs[k])];
}

}  // namespace velna::hdl
