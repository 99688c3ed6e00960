// The ABEL-HDL front end's entry point: reads the module, turns every output into a minimal sum
// of products, and writes the subset design and the stimulus of its test vectors.
//
// How the vectors run decides what an equation may read. Every vector is one clock: the
// registers take their new values from the vector's inputs and the old register contents, then
// the combinational outputs follow from the inputs and the new contents. The subset's simulator
// gives a registered equation the combinational outputs of the vector before, so a register
// that reads a combinational output gets that output's logic folded into its own equation;
// combinational outputs read each other's pins directly, in dependency order. Combinational
// nodes have no pin and are folded wherever they are read. Registered outputs keep the true
// polarity (their contents start at 0, and the subset feeds a register back without its output
// inversion); combinational outputs take whichever polarity needs fewer products.
#include "hdl/hdl.h"

#include <algorithm>

#include "hdl/logic.h"
#include "hdl/model.h"

namespace velna::hdl {
namespace {

constexpr uint64_t kBudget = 400000000000;  // work units for one lowering

// A bit as the graph sees it: 1 where `one`, unknown where `x`, else 0.
struct TB {
  int one = Graph::F;
  int x = Graph::F;
};

// A value: a number (no width of its own) or bits, least significant first.
struct Sym {
  bool number = false;
  int64_t n = 0;
  std::vector<TB> bits;
};

class Symbolic {
 public:
  // registered_phase: as a registered equation reads its signals (combinational outputs folded
  // in), else as a combinational one (other outputs' pins read, nodes folded).
  Symbolic(Graph& g, const Module& m, const std::vector<std::vector<const Assignment*>>& by, const std::vector<int>& order,
           bool registered_phase)
      : g_(g), m_(m), by_(by), registered_phase_(registered_phase), comb_(m.signals.size()) {
    for (int s : order) {
      if (!registered_phase_ && !m_.signals[static_cast<size_t>(s)].folded()) continue;
      comb_[static_cast<size_t>(s)] = function(s);
    }
  }

  // The signal's value in this phase: the OR of what its assignments give where they hold.
  TB function(int s) {
    std::vector<TB> parts;
    for (const Assignment* a : by_[static_cast<size_t>(s)]) {
      TB c = a->cond ? eval(a->cond).bits.at(0) : TB{Graph::T, Graph::F};
      TB v = a->dont_care ? TB{Graph::F, Graph::T} : assigned_bit(*a);
      parts.push_back(k_and(c, v));
    }
    return or_all(parts, 0, parts.size());
  }

 private:
  TB or_all(const std::vector<TB>& xs, size_t b, size_t e) {
    if (b >= e) return {};
    if (e - b == 1) return xs[b];
    size_t mid = b + (e - b) / 2;
    return k_or(or_all(xs, b, mid), or_all(xs, mid, e));
  }

  TB assigned_bit(const Assignment& a) {
    const Sym& v = eval(a.value);
    if (v.number) return constant(bit_of(v.n, a.bit));
    if (v.bits.size() == 1) return v.bits[0];
    return v.bits.at(static_cast<size_t>(a.bit));
  }

  static bool bit_of(int64_t n, int k) { return k < 63 ? ((static_cast<uint64_t>(n) >> k) & 1) : n < 0; }
  static TB constant(bool b) { return {b ? Graph::T : Graph::F, Graph::F}; }

  TB signal_bit(int s) {
    const Signal& sig = m_.signals[static_cast<size_t>(s)];
    if (sig.kind == Kind::combinational && (registered_phase_ || sig.folded())) return comb_[static_cast<size_t>(s)];
    return {g_.var(s), Graph::F};
  }

  // Kleene's three-valued logic on graph bits.
  int zero(const TB& a) { return g_.make_not(g_.make_or(a.one, a.x)); }
  TB k_not(const TB& a) { return {zero(a), a.x}; }
  TB k_and(const TB& a, const TB& b) {
    if (a.x == Graph::F && b.x == Graph::F) return {g_.make_and(a.one, b.one), Graph::F};
    int one = g_.make_and(a.one, b.one);
    int z = g_.make_or(zero(a), zero(b));
    return {one, g_.make_not(g_.make_or(one, z))};
  }
  TB k_or(const TB& a, const TB& b) {
    if (a.x == Graph::F && b.x == Graph::F) return {g_.make_or(a.one, b.one), Graph::F};
    int one = g_.make_or(a.one, b.one);
    int z = g_.make_and(zero(a), zero(b));
    return {one, g_.make_not(g_.make_or(one, z))};
  }
  TB k_xor(const TB& a, const TB& b) {
    if (a.x == Graph::F && b.x == Graph::F) return {g_.make_xor(a.one, b.one), Graph::F};
    int x = g_.make_or(a.x, b.x);
    return {g_.make_and(g_.make_xor(a.one, b.one), g_.make_not(x)), x};
  }

  // A logic operand w bits wide: a number in two's complement, one bit repeated.
  std::vector<TB> logic_operand(const Sym& s, int w) {
    std::vector<TB> r;
    if (s.number) {
      for (int k = 0; k < w; ++k) r.push_back(constant(bit_of(s.n, k)));
    } else if (s.bits.size() == 1) {
      r.assign(static_cast<size_t>(w), s.bits[0]);
    } else {
      r = s.bits;
    }
    return r;
  }
  // An arithmetic operand w bits wide: a number in two's complement, one bit zero-extended.
  std::vector<TB> arith_operand(const Sym& s, int w) {
    std::vector<TB> r;
    if (s.number) {
      for (int k = 0; k < w; ++k) r.push_back(constant(bit_of(s.n, k)));
    } else {
      r = s.bits;
      r.resize(static_cast<size_t>(w), TB{});
    }
    return r;
  }
  // Where any bit of an arithmetic operand is unknown, every bit of the result is.
  int any_unknown(const std::vector<TB>& a, const std::vector<TB>& b) {
    int x = Graph::F;
    for (const TB& t : a) x = g_.make_or(x, t.x);
    for (const TB& t : b) x = g_.make_or(x, t.x);
    return x;
  }
  std::vector<int> add(const std::vector<TB>& a, const std::vector<TB>& b, bool invert_b, int carry) {
    std::vector<int> r;
    for (size_t k = 0; k < a.size(); ++k) {
      int x = a[k].one, y = invert_b ? g_.make_not(b[k].one) : b[k].one;
      int p = g_.make_xor(x, y);
      r.push_back(g_.make_xor(p, carry));
      carry = g_.make_or(g_.make_and(x, y), g_.make_and(carry, p));
    }
    return r;
  }
  // a < b, unsigned.
  int less(const std::vector<TB>& a, const std::vector<TB>& b) {
    int lt = Graph::F;
    for (size_t k = 0; k < a.size(); ++k) {
      int x = a[k].one, y = b[k].one;
      lt = g_.make_or(g_.make_and(g_.make_not(x), y), g_.make_and(g_.make_not(g_.make_xor(x, y)), lt));
    }
    return lt;
  }

  const Sym& eval(const Expr* e) {
    auto it = memo_.find(e);
    if (it != memo_.end()) return it->second;
    Sym r;
    switch (e->op) {
      case Op::number:
        if (e->width == 0) r.number = true, r.n = e->number;
        else r.bits.push_back(constant(e->number != 0));
        break;
      case Op::dc:
      case Op::clock:
        r.bits.push_back({Graph::F, Graph::T});
        break;
      case Op::signal: r.bits.push_back(signal_bit(e->signal)); break;
      case Op::set:
        for (size_t k = e->args.size(); k-- > 0;) r.bits.push_back(eval(e->args[k]).bits.at(0));
        break;
      case Op::bit_not:
        for (const TB& b : eval(e->args[0]).bits) r.bits.push_back(k_not(b));
        break;
      case Op::negate: {
        const int w = e->width;
        std::vector<TB> a = arith_operand(eval(e->args[0]), w);
        std::vector<TB> z(static_cast<size_t>(w), TB{});
        const int x = any_unknown(a, z);
        for (int s : add(z, a, true, Graph::T)) r.bits.push_back({g_.make_and(s, g_.make_not(x)), x});
        break;
      }
      case Op::bit_and: case Op::bit_or: case Op::bit_xor: case Op::bit_xnor: {
        const int w = e->width;
        std::vector<TB> a = logic_operand(eval(e->args[0]), w), b = logic_operand(eval(e->args[1]), w);
        for (int k = 0; k < w; ++k) {
          const TB& x = a[static_cast<size_t>(k)];
          const TB& y = b[static_cast<size_t>(k)];
          TB v = e->op == Op::bit_and ? k_and(x, y) : e->op == Op::bit_or ? k_or(x, y) : k_xor(x, y);
          r.bits.push_back(e->op == Op::bit_xnor ? k_not(v) : v);
        }
        break;
      }
      case Op::add: case Op::subtract: {
        const int w = e->width;
        std::vector<TB> a = arith_operand(eval(e->args[0]), w), b = arith_operand(eval(e->args[1]), w);
        const int x = any_unknown(a, b);
        const bool sub = e->op == Op::subtract;
        for (int s : add(a, b, sub, sub ? Graph::T : Graph::F)) r.bits.push_back({g_.make_and(s, g_.make_not(x)), x});
        break;
      }
      default: {  // relations
        const int w = std::max(e->args[0]->width, e->args[1]->width);
        std::vector<TB> a = arith_operand(eval(e->args[0]), w), b = arith_operand(eval(e->args[1]), w);
        const int x = any_unknown(a, b);
        int v = Graph::F;
        switch (e->op) {
          case Op::eq:
          case Op::ne: {
            int same = Graph::T;
            for (int k = 0; k < w; ++k)
              same = g_.make_and(same, g_.make_not(g_.make_xor(a[static_cast<size_t>(k)].one, b[static_cast<size_t>(k)].one)));
            v = e->op == Op::eq ? same : g_.make_not(same);
            break;
          }
          case Op::lt: v = less(a, b); break;
          case Op::ge: v = g_.make_not(less(a, b)); break;
          case Op::gt: v = less(b, a); break;
          case Op::le: v = g_.make_not(less(b, a)); break;
          default: break;
        }
        r.bits.push_back({g_.make_and(v, g_.make_not(x)), x});
        break;
      }
    }
    return memo_.emplace(e, std::move(r)).first->second;
  }

  Graph& g_;
  const Module& m_;
  const std::vector<std::vector<const Assignment*>>& by_;
  bool registered_phase_;
  std::vector<TB> comb_;
  std::unordered_map<const Expr*, Sym> memo_;
};

bool name_safe_for_subset(const std::string& name) {
  for (const char* k : {"pin", "end", "equations", "test_vectors", "macrolib"})
    if (name.rfind(k, 0) == 0) return false;
  return name.find("macrolib") == std::string::npos && name.size() <= 34;
}

struct Equation {
  int signal;
  bool registered;
  bool inverted;
  Sop sop;
};

class Lowering {
 public:
  Lowering(const Module& m) : m_(m), by_(assignments_by_target(m)) {}

  Lowered run() {
    Lowered out;
    out.module = m_.name;
    out.warnings = m_.warnings;
    const std::vector<int> order = combinational_order(m_);
    Symbolic reg_phase(g_, m_, by_, order, true);
    Symbolic comb_phase(g_, m_, by_, order, false);
    std::vector<Equation> equations;
    size_t pins = 0;
    for (const Signal& sig : m_.signals) pins += !sig.folded();
    for (size_t s = 0; s < m_.signals.size(); ++s) {
      const Signal& sig = m_.signals[s];
      if (sig.kind == Kind::input || sig.folded()) continue;
      const int id = static_cast<int>(s);
      try {
        const bool reg = sig.kind == Kind::registered;
        TB f = reg ? reg_phase.function(id) : comb_phase.function(id);
        Equation eq{id, reg, false, minimise(g_, f.one, f.x, budget_)};
        const bool constant = eq.sop.cubes.empty() || (eq.sop.cubes.size() == 1 && eq.sop.cubes[0] == Cube{});
        if (!reg && !sig.attr_buffer && !constant) {
          // The complement is minimised in full only where a quick estimate says it may win.
          const int off = g_.make_not(g_.make_or(f.one, f.x));
          auto fewer = [](const Sop& a, const Sop& b) {
            return a.cubes.size() < b.cubes.size() || (a.cubes.size() == b.cubes.size() && a.literals() < b.literals());
          };
          Sop other = minimise(g_, off, f.x, budget_, false);
          if (sig.attr_invert || !fewer(eq.sop, other)) {
            Sop exact = minimise(g_, off, f.x, budget_);
            if (fewer(exact, other)) other = std::move(exact);
          }
          if (sig.attr_invert || fewer(other, eq.sop)) eq.sop = std::move(other), eq.inverted = true;
        }
        // The compiler steps through one output's terms in 16 bits.
        const size_t width = 2 * pins, most = 65535 / width;
        if (std::max<size_t>(eq.sop.cubes.size(), 1) > most)
          throw TooLarge{"it needs " + std::to_string(eq.sop.cubes.size()) + " product terms, and with " + std::to_string(pins) +
                         " signals the compiler takes at most " + std::to_string(most) + " for one output"};
        equations.push_back(std::move(eq));
      } catch (const TooLarge& t) {
        throw Diagnostic{sig.first_assignment, "the equation of " + sig.name + " cannot be lowered: " + t.what};
      }
    }
    out.design = design_text(equations);
    out.stimulus = stimulus_text(out.warnings);
    return out;
  }

 private:
  // A signal for the literals of a constant output: any other signal of the lowered design
  // that is not the clock.
  int reference_for(int target) const {
    for (size_t s = 0; s < m_.signals.size(); ++s) {
      const Signal& sig = m_.signals[s];
      if (static_cast<int>(s) != target && !sig.folded() && !sig.clock) return static_cast<int>(s);
    }
    return target;
  }

  const std::string& name(int s) const { return m_.signals[static_cast<size_t>(s)].subset_name; }

  std::string equation_text(const Equation& eq) const {
    std::string t = (eq.inverted ? "!" : "") + name(eq.signal) + (eq.registered ? " := " : " = ");
    const std::vector<Cube>& cubes = eq.sop.cubes;
    if (cubes.empty() || (cubes.size() == 1 && cubes[0] == Cube{})) {
      const std::string& r = name(reference_for(eq.signal));
      return t + r + (cubes.empty() ? " & !" : " # !") + r + " ;\n";
    }
    for (size_t k = 0; k < cubes.size(); ++k) {
      if (k > 0) t += "\n    # ";
      bool first = true;
      for (size_t i = 0; i < eq.sop.vars.size(); ++i) {
        const uint64_t bit = uint64_t{1} << i;
        if (!((cubes[k].pos | cubes[k].neg) & bit)) continue;
        if (!first) t += " & ";
        first = false;
        if (cubes[k].neg & bit) t += "!";
        t += name(eq.sop.vars[i]);
      }
    }
    return t + " ;\n";
  }

  std::string design_text(const std::vector<Equation>& equations) const {
    std::string t;
    if (name_safe_for_subset(m_.name)) t += "module " + m_.name + "\n";
    // A node's number is no pin of the part: a registered node is declared without it.
    for (const Signal& s : m_.signals) {
      if (s.folded()) continue;
      t += s.subset_name + " pin" + (s.pin && !s.node ? " " + std::to_string(s.pin) : std::string()) + " ;\n";
    }
    t += "equations\n";
    for (bool registered : {true, false})
      for (const Equation& eq : equations)
        if (eq.registered == registered) t += equation_text(eq);
    t += "end\n";
    return t;
  }

  std::string stimulus_text(std::vector<std::string>& warnings) const {
    const TestVectors& tv = m_.vectors;
    if (tv.input_rows.empty()) return "";
    std::vector<size_t> outs;
    for (size_t k = 0; k < tv.outputs.size(); ++k) {
      const Signal& s = m_.signals[static_cast<size_t>(tv.outputs[k])];
      if (s.folded()) {
        warnings.push_back(diagnostic_text(m_.file_name, Diagnostic{tv.row_pos.front(), "warning: node " + s.name +
                                                                                               " is folded into the equations that read it: its test-vector column is not checked"}));
        continue;
      }
      outs.push_back(k);
    }
    std::string t = "\" test vectors carried over from the ABEL-HDL design\ntest_vectors\n([";
    for (size_t k = 0; k < tv.inputs.size(); ++k) t += (k ? "," : "") + name(tv.inputs[k]);
    t += "] -> [";
    for (size_t k = 0; k < outs.size(); ++k) t += (k ? "," : "") + name(tv.outputs[outs[k]]);
    t += "])\n";
    for (size_t r = 0; r < tv.input_rows.size(); ++r) {
      t += "[";
      for (size_t k = 0; k < tv.inputs.size(); ++k) {
        if (k) t += ",";
        t += tv.input_rows[r][k];
      }
      t += "] -> [";
      for (size_t k = 0; k < outs.size(); ++k) {
        if (k) t += ",";
        t += tv.output_rows[r][outs[k]];
      }
      t += "] ;\n";
    }
    return t;
  }

  const Module& m_;
  std::vector<std::vector<const Assignment*>> by_;
  Graph g_;
  uint64_t budget_ = kBudget;
};

}  // namespace

Lowered lower_design(std::string_view file_name, std::string_view text, const Options& options) {
  Module m;
  try {
    read_module(m, file_name, text, options);
    return Lowering(m).run();
  } catch (const Diagnostic& d) {
    Lowered r;
    r.error = diagnostic_text(file_name, d);
    r.module = m.name;
    return r;
  } catch (const TooLarge& t) {
    Lowered r;
    r.error = std::string(file_name) + ":1:1: the design cannot be lowered: " + t.what;
    return r;
  }
}

}  // namespace velna::hdl
