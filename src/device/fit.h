// The fitter: a compiled design (its signals, output kinds and product terms, and the pin
// numbers its declarations give) placed on the pins and macrocells of a GAL16V8 or GAL22V10
// and turned into that part's fuse map, so that every pin shows the level the simulator gives
// the signal on it; or the reasons why the design cannot go into the part.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "device/device.h"
#include "device/jedec.h"
#include "store/store.h"

namespace velna::device {

enum class SignalKind : uint8_t { input, registered, combinational };

struct Literal {
  uint32_t signal = 0;      // signal number
  bool complement = false;  // the term wants the signal low
};
using Term = std::vector<Literal>;  // the AND of its literals; empty: always true

struct DesignSignal {
  std::string name;
  SignalKind kind = SignalKind::input;
  bool inverted = false;    // an output written as !name: the pin shows the inverse of the sum
  int declared_pin = -1;    // the number after `pin` in the design, -1 where it gives none
  std::vector<Term> terms;  // an output's product terms, in order
};

// The design as the fitter reads it: signals in signal-number order (inputs, registered
// outputs, combinational outputs in their sorted order).
struct FitDesign {
  std::string module;  // the name after `module` in the first design file ("" without one)
  std::string source;  // the first design file
  std::vector<DesignSignal> signals;
};

// Reads the compiled design from the store tables as the compile left them, and the pin
// numbers from the declarations its pin pass met (the compile itself ignores them).
FitDesign read_fit_design(Core& core, const Design& design);

// The pin numbers the compiled design's declarations give, in reading order: the word after
// `pin` when it is a number (the last of a list such as "pin 3, 4"), else -1. Of a name declared
// again, the first declaration counts, as the compile merges repeated declarations.
std::vector<std::pair<std::string, int>> declared_pins(const Design& design);

enum class Mode : uint8_t { none, simple, complex, registered };  // GAL16V8 modes; none: GAL22V10

struct Fit {
  Part part = Part::gal16v8;
  Mode mode = Mode::none;
  FuseMap map;
  std::vector<int> pin;              // per signal: its pin; 0: on no pin (an input no term reads)
  std::vector<int> terms_available;  // per signal: the product terms its macrocell has (outputs)
  bool clocked = false;              // registered outputs: pin 1 takes one clock pulse per vector
  int output_enable_pin = 0;         // 11 on a GAL16V8 with registers (held low), else 0
};

// Fits the design into the part, the design's pin numbers where it gives them unless auto_pins.
// False with one line per problem in `problems`, each naming the signal, the pin and the rule.
bool fit_design(const FitDesign& design, Part part, bool auto_pins, Fit& fit, std::vector<std::string>& problems);

// Per signal: whether a product term of some output reads it.
std::vector<bool> read_by_terms(const FitDesign& design);

// The mode's name as reports write it: "simple", "complex", "registered"; "" for none.
const char* mode_name(Mode mode);

// The registered outputs whose register starts on the part otherwise than the simulation's
// (which starts every register at 0), by signal number.
std::vector<uint32_t> power_up_differences(const FitDesign& design, const Fit& fit);

// The fitting report: device and mode, every pin with its signal, kind, polarity and terms used
// of available, fuse count, checksum, and what differs at power-up. Lines end in "\n".
std::string fit_report(const FitDesign& design, const Fit& fit);

// The electronic signature row: the first 8 bytes of text (zeros after it), each byte from its
// most significant bit into ascending fuses. The fitter fills it from the module name.
void put_signature(FuseMap& map, std::string_view text);
uint32_t signature_fuse(Part part);  // the row's first fuse

// What the JEDEC file of a fit names: the design, the device and mode, the pins.
JedecText jedec_text(const FitDesign& design, const Fit& fit);

// The short summary a batch run prints: one to three lines without line ends.
std::vector<std::string> fit_summary(const FitDesign& design, const Fit& fit);

// A part run from a fuse map on the simulator's vectors, its pins mapped to the design's
// signals through the fit: per vector the inputs are driven, the outputs' enable held active,
// one clock pulse given where the fit has registers (else the array settles), and the outputs
// read.
class PartRun {
 public:
  PartRun(const FuseMap& map, const FitDesign& design, const Fit& fit);
  ~PartRun();

  // levels: one per signal; the inputs' levels (0 or 1) are read, the outputs' written. False
  // when the part's array does not settle.
  bool vector(std::vector<uint8_t>& levels);
  // Empty when the fuses choose a configuration the data sheets describe, else what they do not.
  const std::string& configuration_error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velna::device
