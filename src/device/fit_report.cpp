// The fit as people read it: the report file (every pin with its signal, kind, polarity and
// terms, the fuse count and checksum, the power-up differences), the batch run's summary lines
// and the design specification of the JEDEC file.
#include <algorithm>

#include "device/fit.h"

namespace velna::device {
namespace {

// Gives "GAL16V8, registered mode"; a GAL22V10 has Mode::none and gets its bare name. The report,
// the batch summary and the JEDEC text share this wording.
std::string device_phrase(const Fit& fit) {
  std::string s = part_info(fit.part).name;
  if (fit.mode != Mode::none) s += std::string(", ") + mode_name(fit.mode) + " mode";
  return s;
}

// Missing parts degrade instead of failing: no module name gives a placeholder, no source file
// drops the parentheses.
std::string design_phrase(const FitDesign& d) {
  std::string s = d.module.empty() ? std::string("(no module name)") : d.module;
  if (!d.source.empty()) s += " (" + d.source + ")";
  return s;
}

// The ranges must match the macrocells layout_of() builds: pin 19 - n for eight cells on a
// GAL16V8, pin 23 - i for ten on a GAL22V10.
bool is_cell_pin(Part p, int pin) { return p == Part::gal16v8 ? pin >= 12 && pin <= 19 : pin >= 14 && pin <= 23; }

// Whether a registered term reads signal s: only then does a register's start value show.
bool read_by_registered_term(const FitDesign& d, uint32_t s) {
  // Combinational readers do not count, because the outputs are read after the vector's clock
  // pulse, when the start value is already replaced. A register that reads itself does count.
  for (const DesignSignal& o : d.signals) {
    if (o.kind != SignalKind::registered) continue;
    for (const Term& t : o.terms)
      for (const Literal& l : t)
        if (l.signal == s) return true;
  }
  return false;
}

// Expects s to come from power_up_differences(), since the text states the high start as a fact
// without checking kind, polarity or part.
std::string power_up_line(const FitDesign& d, const Fit& fit, uint32_t s) {
  const DesignSignal& sig = d.signals[s];
  std::string text = sig.name + " (pin " + std::to_string(fit.pin[s]) +
                     ") is high at power-up on the part (its register starts at 0 behind the inverting output); "
                     "the simulation starts its register at 0, a low pin. ";
  if (read_by_registered_term(d, s))
    text += "Registered terms read it, so the first vector differs unless it is reset there: give every term "
            "of its equation a reset input (as the bundled counter's rst) and assert it in the first vector.";
  else
    text += "No registered term reads it, so the first clock sets it alike on both.";
  return text;
}

}  // namespace

std::string fit_report(const FitDesign& design, const Fit& fit) {
  const PartInfo& info = part_info(fit.part);
  std::string r;
  r += "design   " + design_phrase(design) + "\n";
  r += "device   " + device_phrase(fit) + "\n";
  // The signature row is already in the map when place() returns, so the module name takes part in
  // this checksum as well as the logic.
  r += "fuses    " + std::to_string(info.fuse_count) + ", fuse checksum " +
       checksum_text(fuse_checksum(fit.map.fuses)) + "\n";
  r += "\n";
  // 6 is the length of the heading "signal", so the column never gets narrower than its title.
  size_t width = 6;
  for (const DesignSignal& s : design.signals) width = std::max(width, s.name.size());
  // Pads but never cuts: text longer than n comes back whole and pushes the rest of its line to
  // the right.
  auto pad = [](std::string s, size_t n) {
    if (s.size() < n) s.append(n - s.size(), ' ');
    return s;
  };
  const std::vector<bool> read = read_by_terms(design);
  // Indexed by pin number, so entry 0 stays unused and a 24-pin part needs 25 entries.
  std::vector<int> on_pin(info.pin_count + 1, -1);
  for (uint32_t s = 0; s < design.signals.size(); ++s)
    if (fit.pin[s] > 0) on_pin[fit.pin[s]] = static_cast<int>(s);
  std::string head = "pin  " + pad("signal", width) + "  " + pad("kind", 22) + "  " + pad("polarity", 11) + "  terms";
  while (head.ends_with(' ')) head.pop_back();
  r += head + "\n";
  for (int p = 1; p <= info.pin_count; ++p) {
    std::string name, kind, polarity, terms;
    const int s = on_pin[p];
    if (s >= 0) {
      const DesignSignal& sig = design.signals[static_cast<size_t>(s)];
      name = sig.name;
      if (sig.kind == SignalKind::input) {
        // A design may name the clock or /OE pin as an input that no term reads. The pin's role is
        // tested first, or it would be listed as an unread input.
        if (fit.clocked && p == 1) kind = "clock";
        else if (fit.output_enable_pin == p) kind = "output enable (/OE), held low";
        else kind = read[static_cast<size_t>(s)] ? "input" : "input, no term reads it";
      } else {
        kind = sig.kind == SignalKind::registered ? "registered output" : "combinational output";
        polarity = sig.inverted ? "active low" : "active high";
        // The second number depends on the row layout: a GAL16V8 cell offers 8 terms to a
        // registered output, but 7 to a combinational one outside simple mode, where one row is
        // the output enable.
        terms = std::to_string(sig.terms.size()) + " of " + std::to_string(fit.terms_available[static_cast<size_t>(s)]);
      }
    } else if (p == info.ground_pin) {
      kind = "ground";
    } else if (p == info.supply_pin) {
      kind = "supply";
    } else if (fit.clocked && p == 1) {
      kind = "clock";
    } else if (fit.output_enable_pin == p) {
      // output_enable_pin is 0 where there is none, which no p matches as p starts at 1.
      kind = "output enable (/OE), held low";
    } else if (fit.mode == Mode::simple && (p == 15 || p == 16)) {
      // In simple mode fill_fuses() leaves these two cells as outputs even when no signal uses
      // them, so they must be caught before the fallback calls them open inputs.
      kind = "unused output (drives high)";
    } else {
      kind = is_cell_pin(fit.part, p) ? "unused (input, open)" : "unused";
    }
    std::string line = (p < 10 ? "  " : " ") + std::to_string(p) + "  " + pad(name.empty() ? "-" : name, width) + "  " +
                       pad(kind, 22) + "  " + pad(polarity, 11) + "  " + terms;
    while (line.ends_with(' ')) line.pop_back();
    r += line + "\n";
  }
  std::string off;
  // After a successful fit only unread inputs have pin 0: an output or a read input without a pin
  // makes place() fail.
  for (uint32_t s = 0; s < design.signals.size(); ++s)
    if (fit.pin[s] == 0) off += (off.empty() ? "" : ", ") + design.signals[s].name;
  if (!off.empty()) r += "\nnot on the part (inputs that no term reads): " + off + "\n";
  if (fit.clocked)
    r += "\nEvery vector is one clock pulse on pin 1" +
         std::string(fit.output_enable_pin != 0 ? ", with pin 11 (/OE) held low" : "") + ".\n";
  const std::vector<uint32_t> differ = power_up_differences(design, fit);
  r += "\npower-up:";
  if (differ.empty()) r += " every register starts as the simulation starts it (0).\n";
  else r += "\n";
  for (uint32_t s : differ) r += "  " + power_up_line(design, fit, s) + "\n";
  return r;
}

std::vector<std::string> fit_summary(const FitDesign& design, const Fit& fit) {
  size_t pins = 0, terms = 0;
  for (uint32_t s = 0; s < design.signals.size(); ++s) {
    if (fit.pin[s] > 0) ++pins;
    // Inputs carry no terms, so this adds up the outputs' terms alone.
    terms += design.signals[s].terms.size();
  }
  std::vector<std::string> lines;
  lines.push_back("fit: " + device_phrase(fit) + ", " + std::to_string(pins) + " of " +
                  std::to_string(part_info(fit.part).pin_count) + " pins, " + std::to_string(terms) +
                  " product terms, fuse checksum " + checksum_text(fuse_checksum(fit.map.fuses)));
  const std::vector<uint32_t> differ = power_up_differences(design, fit);
  if (!differ.empty()) {
    std::string names;
    for (uint32_t s : differ) names += (names.empty() ? "" : ", ") + design.signals[s].name;
    lines.push_back("power-up: the part starts " + names +
                    " high, the simulation at 0: reset them in the first vector (see --fit-report)");
  }
  return lines;
}

JedecText jedec_text(const FitDesign& design, const Fit& fit) {
  JedecText t;
  // Taken from the module name itself, not from design_phrase(), so the placeholder for a missing
  // name stays out of the signature.
  t.signature = design.module.substr(0, 8);
  t.design = "JEDEC fuse file written by zuvurud\n";
  t.design += "design " + design_phrase(design) + "\n";
  t.design += "device " + device_phrase(fit) + "\n";
  std::string line = "pins";
  // Walking pins outside and signals inside lists them in pin order; signals with pin 0 never
  // match.
  for (int p = 1; p <= part_info(fit.part).pin_count; ++p)
    for (uint32_t s = 0; s < design.signals.size(); ++s) {
      if (fit.pin[s] != p) continue;
      std::string item = " " + std::to_string(p) + " " + design.signals[s].name;
      // Wraps before an item that would pass 76 characters: 70 plus a 9-character item starts a
      // new line. The four spaces there match the width of "pins", keeping items aligned. A single
      // item too long for the limit is still written whole.
      if (line.size() + item.size() > 76) {
        t.design += line + "\n";
        line = "    ";
      }
      line += item;
    }
  t.design += line + "\n";
  return t;
}

}  // namespace velna::device
