// Places a design's signals on the pins and macrocells of a part and fills its fuse map: the
// product terms into the rows of each output's macrocell, every literal onto the column that
// carries the level the simulator reads there, and the architecture fuses that give each pin
// the simulator's polarity.
#include <algorithm>
#include <array>
#include <optional>

#include "device/fit.h"

namespace velna::device {
namespace {

constexpr int kNone = -1;

// One output logic macrocell.
struct Cell {
  int pin = 0;
  int first_row = 0;              // its first row in the AND array
  int rows = 0;                   // the rows of its block
  int feedback_column = kNone;    // true column of its feedback into the array; none in this mode
};

// What a part offers in one mode: which pin each column reads, which pins the macrocells drive.
struct Layout {
  Part part = Part::gal16v8;
  Mode mode = Mode::none;
  const PartInfo* info = nullptr;  // the pins and the AND array's width
  std::vector<int> input_column;  // per pin number: the true column that reads the pin, or none
  std::vector<int> cell_of_pin;   // per pin number: the macrocell driving it, or none
  std::vector<Cell> cells;
  bool registered_mode = false;   // GAL16V8: pins 1 and 11 are the clock and /OE only
  bool clock_shared = false;      // GAL22V10: pin 1 is an input too, but the clock when registers are used

  const char* part_name() const { return info->name; }
  // "GAL16V8 in complex mode", "GAL22V10"
  std::string part_in_mode() const {
    std::string s = part_name();
    if (mode != Mode::none) s += std::string(" in ") + mode_name(mode) + " mode";
    return s;
  }
  std::string part_phrase() const { return "a " + part_in_mode(); }  // "a GAL16V8 in complex mode"
  // The rows an output of this kind takes in cell c: the first term row, the number of terms,
  // and its output-enable row (none where the output is always enabled or the pin /OE rules).
  struct Rows {
    int first = 0, terms = 0, enable = kNone;
  };
  Rows rows_for(int c, SignalKind kind) const {
    const Cell& cell = cells[static_cast<size_t>(c)];
    if (part == Part::gal22v10) return {cell.first_row + 1, cell.rows - 1, cell.first_row};
    if (mode == Mode::simple) return {cell.first_row, cell.rows, kNone};
    if (kind == SignalKind::registered) return {cell.first_row, cell.rows, kNone};
    return {cell.first_row + 1, cell.rows - 1, cell.first_row};
  }
};

Layout layout_of(Part part, Mode mode) {
  Layout L;
  L.part = part;
  L.mode = mode;
  L.info = &part_info(part);
  L.input_column.assign(L.info->pin_count + 1, kNone);
  L.cell_of_pin.assign(L.info->pin_count + 1, kNone);
  if (part == Part::gal16v8) {
    L.registered_mode = mode == Mode::registered;
    for (int p = 2; p <= 9; ++p) L.input_column[p] = 4 * (p - 2);
    for (int n = 0; n < 8; ++n) {  // macrocell n drives pin 19 - n from rows 8n .. 8n + 7
      Cell c{19 - n, 8 * n, 8, kNone};
      const int own = 4 * n + 2;   // the column pair of its feedback buffer
      if (mode == Mode::registered || (mode == Mode::complex && n >= 1 && n <= 6)) c.feedback_column = own;
      L.cells.push_back(c);
      L.cell_of_pin[c.pin] = n;
    }
    if (mode == Mode::registered) {
      for (int p = 12; p <= 19; ++p) L.input_column[p] = 4 * (19 - p) + 2;
    } else if (mode == Mode::complex) {
      L.input_column[1] = 2;
      L.input_column[11] = 30;
      for (int p = 13; p <= 18; ++p) L.input_column[p] = 4 * (19 - p) + 2;
    } else {
      // Simple mode: each feedback buffer reads the neighbouring pin; pins 15 and 16 reach none.
      L.input_column[1] = 2;
      L.input_column[11] = 30;
      const std::array<std::pair<int, int>, 6> neighbour{{{19, 6}, {18, 10}, {17, 14}, {14, 18}, {13, 22}, {12, 26}}};
      for (auto [p, col] : neighbour) L.input_column[p] = col;
    }
  } else {
    L.clock_shared = true;
    for (int p = 1; p <= 11; ++p) L.input_column[p] = 4 * (p - 1);
    L.input_column[13] = 42;
    int row = 1;  // row 0 is the asynchronous reset
    for (int i = 0; i < 10; ++i) {  // cell i drives pin 23 - i
      Cell c{23 - i, row, kGal22v10Terms[i] + 1, 4 * i + 2};  // the output enable and the terms
      row += c.rows;
      L.cells.push_back(c);
      L.cell_of_pin[c.pin] = i;
      L.input_column[c.pin] = c.feedback_column;
    }
  }
  return L;
}

// What the design asks of every signal, whatever the part.
struct Needs {
  std::vector<bool> read;       // some product term reads the signal
  std::vector<std::vector<uint32_t>> readers;  // the outputs whose terms read it
};

Needs needs_of(const FitDesign& d) {
  Needs n;
  const size_t count = d.signals.size();
  n.read.assign(count, false);
  n.readers.resize(count);
  for (uint32_t o = 0; o < count; ++o)
    for (const Term& t : d.signals[o].terms)
      for (const Literal& l : t) {
        if (l.signal >= count) continue;
        n.read[l.signal] = true;
        auto& r = n.readers[l.signal];
        if (std::find(r.begin(), r.end(), o) == r.end()) r.push_back(o);
      }
  return n;
}

class Placer {
 public:
  Placer(const FitDesign& d, const Needs& n, const Layout& L, bool auto_pins)
      : d_(d), n_(n), L_(L), auto_pins_(auto_pins) {
    clocked_ = std::any_of(d.signals.begin(), d.signals.end(),
                           [](const DesignSignal& s) { return s.kind == SignalKind::registered; });
  }

  bool place(Fit& fit, std::vector<std::string>& problems);

 private:
  std::string pin_text(int p) const { return "pin " + std::to_string(p); }
  const std::string& name(uint32_t s) const { return d_.signals[s].name; }
  bool output(uint32_t s) const { return d_.signals[s].kind != SignalKind::input; }
  size_t terms_of(uint32_t s) const { return d_.signals[s].terms.size(); }
  std::string mode_suffix() const { return " (" + L_.part_in_mode() + ")"; }
  // Why pin p cannot take signal s, or "" when it can.
  std::string refusal(uint32_t s, int p) const;
  void place_declared();
  void place_outputs();
  void place_inputs();
  void fill_fuses(Fit& fit) const;
  int column_of(const Literal& l, bool registered_term) const;

  const FitDesign& d_;
  const Needs& n_;
  const Layout& L_;
  bool auto_pins_;
  bool clocked_ = false;
  std::vector<int> pin_;      // per signal
  std::vector<int> owner_;    // per pin: the signal on it, or none
  std::vector<std::string> problems_;
};

std::string Placer::refusal(uint32_t s, int p) const {
  const std::string who = name(s) + " is on " + pin_text(p);
  const int cell = L_.cell_of_pin[p];
  const SignalKind kind = d_.signals[s].kind;
  if (L_.registered_mode && (p == 1 || p == 11)) {
    if (kind == SignalKind::input && !n_.read[s]) return "";  // the clock or /OE, as the design names it
    return who + (p == 1 ? ", the clock of a registered " : ", the output enable of a registered ") + L_.part_name();
  }
  if (kind == SignalKind::input) {
    if (!n_.read[s]) {
      // Read by no term, it needs no column; the pin must only be free of a driver.
      if (cell != kNone && L_.input_column[p] == kNone && L_.mode == Mode::simple)
        return who + ", an output of " + L_.part_phrase();
      return "";
    }
    if (L_.clock_shared && p == 1 && clocked_)
      return who + ", the clock of a " + L_.part_name() + " with registered outputs";
    if (L_.input_column[p] == kNone) {
      if (cell != kNone && L_.mode == Mode::simple) return who + ", an output of " + L_.part_phrase();
      return who + ", which " + L_.part_phrase() + " cannot read";
    }
    return "";
  }
  if (cell == kNone) return who + ", an input-only pin of a " + L_.part_name();
  const Layout::Rows rows = L_.rows_for(cell, kind);
  if (terms_of(s) > static_cast<size_t>(rows.terms))
    return name(s) + " needs " + std::to_string(terms_of(s)) + " product terms, " + pin_text(p) + " has " +
           std::to_string(rows.terms) + mode_suffix();
  if (n_.read[s] && L_.cells[cell].feedback_column == kNone) {
    const uint32_t reader = n_.readers[s].front();
    return name(s) + " (" + pin_text(p) + ") is read by " + name(reader) + ", but " + L_.part_phrase() +
           (L_.mode == Mode::simple ? " feeds no output back into the array" : " has no feedback from " + pin_text(p));
  }
  return "";
}

void Placer::place_declared() {
  if (auto_pins_) return;
  for (uint32_t s = 0; s < d_.signals.size(); ++s) {
    const int p = d_.signals[s].declared_pin;
    if (p < 0) continue;
    if (p < 1 || p > L_.info->pin_count) {
      problems_.push_back(name(s) + " is on " + pin_text(p) + ", a " + L_.part_name() + " has pins 1 to " +
                          std::to_string(L_.info->pin_count));
      continue;
    }
    if (const bool ground = p == L_.info->ground_pin; ground || p == L_.info->supply_pin) {
      problems_.push_back(name(s) + " is on " + pin_text(p) + ", the " + (ground ? "ground" : "supply") + " pin of a " +
                          L_.part_name());
      continue;
    }
    if (owner_[p] != kNone) {
      problems_.push_back(name(static_cast<uint32_t>(owner_[p])) + " and " + name(s) + " are both on " + pin_text(p));
      continue;
    }
    owner_[p] = static_cast<int>(s);
    pin_[s] = p;
    std::string why = refusal(s, p);
    if (!why.empty()) problems_.push_back(why);
  }
}

void Placer::place_outputs() {
  std::vector<uint32_t> todo;
  for (uint32_t s = 0; s < d_.signals.size(); ++s)
    if (output(s) && pin_[s] == 0) todo.push_back(s);
  // Outputs read back first (they need a feedback path), then the largest first: each takes the
  // smallest free macrocell that holds it, so the large ones stay for the large outputs.
  std::stable_sort(todo.begin(), todo.end(), [&](uint32_t a, uint32_t b) {
    if (n_.read[a] != n_.read[b]) return n_.read[a] > n_.read[b];
    return terms_of(a) > terms_of(b);
  });
  for (uint32_t s : todo) {
    const SignalKind kind = d_.signals[s].kind;
    int best = kNone;
    bool any_free = false, big_enough = false;
    int largest = 0;
    auto key = [&](int c) {
      const Cell& cell = L_.cells[c];
      return std::make_tuple(L_.rows_for(c, kind).terms, cell.feedback_column != kNone,
                             L_.input_column[cell.pin] != kNone, -cell.pin);
    };
    for (int c = 0; c < static_cast<int>(L_.cells.size()); ++c) {
      const Cell& cell = L_.cells[c];
      if (owner_[cell.pin] != kNone) continue;
      any_free = true;
      const int terms = L_.rows_for(c, kind).terms;
      largest = std::max(largest, terms);
      if (static_cast<size_t>(terms) < terms_of(s)) continue;
      big_enough = true;
      if (n_.read[s] && cell.feedback_column == kNone) continue;
      if (best == kNone || key(c) < key(best)) best = c;
    }
    if (best == kNone) {
      if (!any_free)
        problems_.push_back(name(s) + " has no free pin: the " + std::to_string(L_.cells.size()) + " output pins of " +
                            L_.part_phrase() + " are taken");
      else if (!big_enough)
        problems_.push_back(name(s) + " needs " + std::to_string(terms_of(s)) + " product terms, no free output pin of " +
                            L_.part_phrase() + " has more than " + std::to_string(largest));
      else
        problems_.push_back(name(s) + " is read by " + name(n_.readers[s].front()) + ", but no free output pin of " +
                            L_.part_phrase() + " feeds back into the array");
      continue;
    }
    pin_[s] = L_.cells[best].pin;
    owner_[pin_[s]] = static_cast<int>(s);
  }
}

void Placer::place_inputs() {
  std::vector<int> order;  // the dedicated input pins first, then the free macrocells' pins
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 1; p <= L_.info->pin_count; ++p) {
      if (L_.input_column[p] == kNone || (L_.cell_of_pin[p] != kNone) != (pass == 1)) continue;
      if (L_.clock_shared && p == 1 && clocked_) continue;
      order.push_back(p);
    }
  size_t next = 0;
  for (uint32_t s = 0; s < d_.signals.size(); ++s) {
    if (output(s) || pin_[s] != 0 || !n_.read[s]) continue;
    while (next < order.size() && owner_[order[next]] != kNone) ++next;
    if (next == order.size()) {
      problems_.push_back(name(s) + " has no free pin: every pin that " + L_.part_phrase() + " reads is taken");
      continue;
    }
    pin_[s] = order[next];
    owner_[pin_[s]] = static_cast<int>(s);
  }
}

// The true or complement column of the literal. A registered output's feedback carries /Q: on
// a GAL16V8 that is the pin's level (its buffer inverts), on a GAL22V10 the inverse of the
// register. The simulator's registered terms read a register's content (the sum it latched,
// before any output inversion), its combinational terms the output's level.
int Placer::column_of(const Literal& l, bool registered_term) const {
  const DesignSignal& sig = d_.signals[l.signal];
  const int p = pin_[l.signal];
  if (sig.kind == SignalKind::input) return L_.input_column[p] + (l.complement ? 1 : 0);
  const int feedback = L_.cells[L_.cell_of_pin[p]].feedback_column;
  bool swap = false;
  if (sig.kind == SignalKind::registered) {
    if (L_.part == Part::gal16v8)
      swap = registered_term && sig.inverted;  // /Q is the pin; the register is its inverse when inverted
    else
      swap = registered_term || !sig.inverted;  // /Q is the inverse of the register
  }
  return feedback + ((l.complement != swap) ? 1 : 0);
}

void Placer::fill_fuses(Fit& fit) const {
  FuseMap& map = fit.map;
  map = FuseMap(L_.part);
  const int w = L_.info->row_width;
  auto row_all = [&](int row, uint8_t v) { std::fill_n(map.fuses.begin() + w * row, w, v); };
  const bool gal16 = L_.part == Part::gal16v8;
  if (gal16) {
    std::fill(map.fuses.begin() + 2128, map.fuses.begin() + 2192, uint8_t{1});  // every term takes part
    map.fuses[2192] = L_.mode == Mode::registered ? 0 : 1;                      // SYN
    map.fuses[2193] = L_.mode == Mode::simple ? 0 : 1;                          // AC0
  }
  for (int c = 0; c < static_cast<int>(L_.cells.size()); ++c) {
    const Cell& cell = L_.cells[c];
    const int s = owner_[cell.pin];
    const bool drives = s != kNone && output(static_cast<uint32_t>(s));
    if (!drives) {
      // Not an output: no row ever true, so the pin is an input (or left open).
      if (gal16) map.fuses[2120 + c] = (L_.mode == Mode::simple && (cell.pin == 15 || cell.pin == 16)) ? 0 : 1;
      else map.fuses[5809 + 2 * c] = 1;  // S1: combinational, its feedback from the pin
      continue;
    }
    const DesignSignal& sig = d_.signals[static_cast<size_t>(s)];
    const bool registered = sig.kind == SignalKind::registered;
    const Layout::Rows rows = L_.rows_for(c, sig.kind);
    if (rows.enable != kNone) row_all(rows.enable, 1);  // the output-enable term, always true
    for (size_t k = 0; k < sig.terms.size(); ++k) {
      const int row = rows.first + static_cast<int>(k);
      row_all(row, 1);
      for (const Literal& l : sig.terms[k]) map.fuses[static_cast<size_t>(w * row + column_of(l, registered))] = 0;
    }
    if (gal16) {
      map.fuses[2048 + c] = sig.inverted ? 0 : 1;  // XOR: 1 active high
      map.fuses[2120 + c] = (L_.mode == Mode::simple || registered) ? 0 : 1;  // AC1
    } else {
      map.fuses[5808 + 2 * c] = sig.inverted ? 0 : 1;  // S0: 1 active high
      map.fuses[5809 + 2 * c] = registered ? 0 : 1;    // S1: 0 registered
    }
    fit.terms_available[static_cast<size_t>(s)] = rows.terms;
  }
}

bool Placer::place(Fit& fit, std::vector<std::string>& problems) {
  pin_.assign(d_.signals.size(), 0);
  owner_.assign(static_cast<size_t>(L_.info->pin_count) + 1, kNone);
  place_declared();
  place_outputs();
  place_inputs();
  if (!problems_.empty()) {
    problems = problems_;
    return false;
  }
  fit = Fit{};
  fit.part = L_.part;
  fit.mode = L_.mode;
  fit.pin = pin_;
  fit.terms_available.assign(d_.signals.size(), 0);
  fit.clocked = clocked_;
  fit.output_enable_pin = L_.registered_mode && clocked_ ? 11 : 0;  // /OE enables the registered outputs
  fill_fuses(fit);
  put_signature(fit.map, d_.module);
  return true;
}

// Rules of the design itself, whatever the part: a registered term that reads a combinational
// output would see, on the part, that output as it is at the clock edge (from the same vector's
// inputs); the simulator gives it the output's level of the vector before.
std::vector<std::string> design_problems(const FitDesign& d, bool auto_pins) {
  std::vector<std::string> problems;
  auto named = [&](const DesignSignal& s) {
    return auto_pins || s.declared_pin < 0 ? s.name : s.name + " (pin " + std::to_string(s.declared_pin) + ")";
  };
  // The compile refuses combinational loops; a design built otherwise is held to the same rule,
  // since the simulator gives a combinational term that reads itself or a later output that
  // output's level of the vector before, and the part settles (or oscillates) instead.
  auto later_combinational = [&](uint32_t o) -> int {
    for (const Term& t : d.signals[o].terms)
      for (const Literal& l : t)
        if (l.signal >= o && l.signal < d.signals.size() && d.signals[l.signal].kind == SignalKind::combinational)
          return static_cast<int>(l.signal);
    return -1;
  };
  for (uint32_t o = 0; o < d.signals.size(); ++o) {
    if (d.signals[o].kind != SignalKind::combinational) continue;
    if (const int u = later_combinational(o); u >= 0)
      problems.push_back(named(d.signals[o]) + " reads " + named(d.signals[static_cast<size_t>(u)]) +
                         ", a combinational output computed after it: a combinational loop");
  }
  for (const DesignSignal& s : d.signals) {
    if (s.kind != SignalKind::registered) continue;
    std::vector<uint32_t> seen;
    for (const Term& t : s.terms)
      for (const Literal& l : t) {
        if (l.signal >= d.signals.size() || d.signals[l.signal].kind != SignalKind::combinational) continue;
        if (std::find(seen.begin(), seen.end(), l.signal) != seen.end()) continue;
        seen.push_back(l.signal);
        problems.push_back(named(s) + " reads the combinational output " + named(d.signals[l.signal]) +
                           " in its registered equation: the part clocks in " + d.signals[l.signal].name +
                           " as the same vector's inputs make it, the simulation its level of the vector before");
      }
  }
  return problems;
}

}  // namespace

std::vector<bool> read_by_terms(const FitDesign& design) { return needs_of(design).read; }

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::simple: return "simple";
    case Mode::complex: return "complex";
    case Mode::registered: return "registered";
    case Mode::none: break;
  }
  return "";
}

bool fit_design(const FitDesign& design, Part part, bool auto_pins, Fit& fit, std::vector<std::string>& problems) {
  problems = design_problems(design, auto_pins);
  if (!problems.empty()) return false;
  const Needs needs = needs_of(design);
  // A GAL16V8 holds registers in registered mode alone: the placer meets no registered output
  // in the other modes.
  std::vector<Mode> modes{Mode::none};
  if (part == Part::gal16v8) {
    const bool registered = std::any_of(design.signals.begin(), design.signals.end(),
                                        [](const DesignSignal& s) { return s.kind == SignalKind::registered; });
    modes = registered ? std::vector<Mode>{Mode::registered}
                       : std::vector<Mode>{Mode::simple, Mode::complex, Mode::registered};
  }
  std::optional<std::vector<std::string>> fewest;
  for (Mode m : modes) {
    const Layout layout = layout_of(part, m);
    std::vector<std::string> why;
    if (Placer(design, needs, layout, auto_pins).place(fit, why)) return true;
    if (!fewest || why.size() < fewest->size()) fewest = std::move(why);
  }
  problems = std::move(*fewest);
  return false;
}

std::vector<uint32_t> power_up_differences(const FitDesign& design, const Fit& fit) {
  std::vector<uint32_t> out;
  // A GAL16V8's register holds the inverse of an active-high pin; every register starts at 0.
  if (fit.part != Part::gal16v8) return out;
  for (uint32_t s = 0; s < design.signals.size(); ++s)
    if (design.signals[s].kind == SignalKind::registered && !design.signals[s].inverted) out.push_back(s);
  return out;
}

}  // namespace velna::device
