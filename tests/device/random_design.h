// Random designs drawn to fit a part: for a GAL16V8 in each of its modes (simple: gates alone;
// complex: combinational outputs read back; registered: registers with or without
// combinational outputs), for a GAL22V10 with outputs of every size its macrocells have. Inputs,
// outputs written inverted, feedback through registered and combinational outputs, terms that
// are always or never true; pin numbers declared (as the part has them) or left to the fitter.
// Every registered term carries !r, a synchronous reset, so that a first vector with r high
// starts the part and the simulation alike.
#pragma once
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "device/fit.h"

namespace velna::device::testing {

struct RandomDesign {
  std::string text;
  Mode mode = Mode::none;  // what a GAL16V8 design was drawn for
};

inline RandomDesign random_design(Part part, Mode mode, unsigned seed) {
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  const bool gal16 = part == Part::gal16v8;

  struct Output {
    std::string name;
    bool registered, inverted;
    int terms, pin = 0;
    bool may_be_read = false;  // combinational terms of later outputs may read it
  };
  // The macrocells: pin and product terms for a combinational and a registered output.
  struct Cell {
    int pin, comb_terms, reg_terms;
    bool feedback, input;
  };
  std::vector<Cell> cells;
  std::vector<int> dedicated;  // input pins without a macrocell
  if (gal16) {
    for (int p = 19; p >= 12; --p) {
      Cell c{p, 8, 8, false, true};
      if (mode == Mode::simple) c.input = p != 15 && p != 16;
      if (mode == Mode::complex) c.comb_terms = 7, c.feedback = c.input = p != 12 && p != 19;
      if (mode == Mode::registered) c.comb_terms = 7, c.feedback = true;
      cells.push_back(c);
    }
    for (int p = 2; p <= 9; ++p) dedicated.push_back(p);
    if (mode != Mode::registered) dedicated.push_back(1), dedicated.push_back(11);
  } else {
    const int sizes[10] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};
    for (int i = 0; i < 10; ++i) cells.push_back({23 - i, sizes[i], sizes[i], true, true});
    for (int p = 2; p <= 11; ++p) dedicated.push_back(p);
    dedicated.push_back(13);
  }
  std::shuffle(cells.begin(), cells.end(), rng);

  // Outputs, each on its own macrocell (the pin is declared only when the design declares pins).
  const int outputs = pick(mode == Mode::complex ? 2 : 1, static_cast<int>(cells.size()));
  const bool registers = mode == Mode::registered || (!gal16 && chance(75));
  std::vector<Output> outs;
  std::vector<Cell> used(cells.begin(), cells.begin() + outputs);
  if (mode == Mode::complex) {
    // Read-back outputs need a feedback cell: sort those first.
    std::stable_sort(used.begin(), used.end(), [](const Cell& a, const Cell& b) { return a.feedback > b.feedback; });
  }
  int regs = 0, combs = 0;
  for (int i = 0; i < outputs; ++i) {
    const Cell& c = used[static_cast<size_t>(i)];
    Output o;
    o.registered = registers && (i == 0 || chance(50));
    o.inverted = chance(50);
    o.name = (o.registered ? "q" : "y") + std::to_string(o.registered ? regs++ : combs++);
    const int max = o.registered ? c.reg_terms : c.comb_terms;
    o.terms = chance(30) ? max : pick(1, max);
    o.pin = c.pin;
    o.may_be_read = !o.registered && mode != Mode::simple && c.feedback;
    outs.push_back(o);
  }
  // Inputs: r, then a0.. on the dedicated pins and the free macrocells' pins that read inputs.
  std::vector<int> input_pins = dedicated;
  for (size_t i = static_cast<size_t>(outputs); i < cells.size(); ++i)
    if (cells[i].input) input_pins.push_back(cells[i].pin);
  if (!gal16 && !registers) input_pins.push_back(1);
  std::shuffle(input_pins.begin(), input_pins.end(), rng);
  const int inputs = pick(1, std::min<int>(static_cast<int>(input_pins.size()), 12));
  std::vector<std::string> in_names{"r"};
  for (int i = 1; i < inputs; ++i) in_names.push_back("a" + std::to_string(i));

  const bool declare = chance(60);
  std::string text = "module rnd" + std::to_string(seed % 100000) + "\n\n";
  if (registers && chance(50)) text += declare ? "clk pin 1 ;\n" : "clk pin ;\n";  // read by no term
  for (int i = 0; i < inputs; ++i)
    text += in_names[static_cast<size_t>(i)] + " pin " + (declare ? std::to_string(input_pins[static_cast<size_t>(i)]) : "") + " ;\n";
  std::vector<Output> order = outs;
  std::shuffle(order.begin(), order.end(), rng);  // declarations in any order
  for (const Output& o : order) text += o.name + " pin " + (declare ? std::to_string(o.pin) : "") + " ;\n";
  text += "\nequations\n\n";

  // A term of output i: literals of inputs, registers, and (combinational terms only) the
  // combinational outputs before it that the part reads back; now and then a signal and its
  // complement, a term never true.
  auto term = [&](size_t i, bool registered) {
    std::vector<std::string> from = in_names;
    for (size_t j = 0; j < outs.size(); ++j)
      if (outs[j].registered || (!registered && j < i && outs[j].may_be_read)) from.push_back(outs[j].name);
    std::vector<std::string> lits;
    if (registered) lits.push_back("!r");
    const int n = pick(registered ? 0 : 1, 4);
    for (int k = 0; k < n; ++k) {
      // Inputs half the time, so that outputs follow the stimulus.
      const std::string& name = chance(50) ? in_names[static_cast<size_t>(pick(0, inputs - 1))]
                                           : from[static_cast<size_t>(pick(0, static_cast<int>(from.size()) - 1))];
      lits.push_back((chance(50) ? "!" : "") + name);
    }
    if (i == 1 && mode == Mode::complex && outs[0].may_be_read && !registered) lits.push_back(outs[0].name);
    if (chance(3)) {
      const std::string& l = lits.back();
      lits.push_back(l[0] == '!' ? l.substr(1) : "!" + l);
    }
    std::string t;
    for (const std::string& l : lits) t += (t.empty() ? "" : " & ") + l;
    return t;
  };
  for (size_t i = 0; i < outs.size(); ++i) {
    const Output& o = outs[i];
    std::string eq = std::string(o.inverted ? "!" : "") + o.name + (o.registered ? " := " : " = ");
    for (int k = 0; k < o.terms; ++k) {
      const std::string t = term(i, o.registered);
      eq += (k ? "\n    # " : "") + t;
    }
    text += eq + " ;\n";
  }
  text += "\nend\n";
  return {text, mode};
}

}  // namespace velna::device::testing
