// A fuse-level model of a GAL16V8 or GAL22V10: the AND array, the output logic macrocells in
// the mode their architecture fuses choose, the feedback buffers and the output buffers, read
// from a fuse map alone (never from the fitter's own records).
//
// One simulator vector on the part: drive() every input pin of the design at the vector's level
// (and hold the output enable active: pin 11 driven low on a GAL16V8 in registered mode), then
// clock_pulse() once (pin 1 low, settle, rising edge, pin 1 high, settle), then read pin() of
// every output pin. Registers power up with Q = 0 and carry from one vector to the next.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"

namespace velna::device {

class DeviceModel {
 public:
  // Powers the part up: every register's Q is 0; every pin undriven (reads 1 through its pull-up).
  explicit DeviceModel(const FuseMap& map);

  // Empty when the fuses choose a configuration the data sheet describes; otherwise one line
  // naming the first one it does not (SYN=0 AC0=0 on a GAL16V8, AC1=0 on a cell in complex
  // mode, a fuse map of the wrong size). The model still runs such a map, as the .cpp says.
  const std::string& configuration_error() const { return configuration_error_; }
  Part part() const { return part_; }
  int pin_count() const { return pin_count_; }

  // Drives pin n (1..pin_count) from outside at level 0 or 1; -1 stops driving it (pull-up).
  // A pin the part drives as an enabled output keeps the part's level. A pin outside
  // 1..pin_count is ignored, the supply pins keep their levels, a level above 1 counts as 1.
  void drive(int pin, int level);
  // Settles the array, the combinational macrocells and their feedback after a change of the
  // driven pins; false when the feedback does not settle (an oscillating loop) within a bound,
  // the pins then holding the levels of the last pass.
  bool settle();
  // One clock pulse on pin 1: low, the registers take their D inputs at the rising edge
  // (asynchronous reset and synchronous preset as the part has them), high, and settled again.
  // Pin 1 stays driven high afterwards. False when the array does not settle.
  bool clock_pulse();
  // The level on pin n as the outside sees it: what the part drives where its output is
  // enabled, else what is driven from outside, else 1 (pull-up). Ground pins read 0, supply 1.
  int pin(int n) const;
  // Whether the part drives pin n now (an output macrocell with its output enabled).
  bool drives(int n) const;

 private:
  static constexpr int kMaxPins = 24;
  static constexpr int kMaxCells = 10;
  static constexpr int kMaxPairs = 22;
  enum class Enable : uint8_t { always, never, oe_pin, term };
  struct Cell {  // one output logic macrocell
    int pin = 0;
    bool registered = false;
    Enable enable = Enable::never;
    int oe_row = 0;
    int first_row = 0, end_row = 0;  // the OR's terms
    uint8_t d_invert = 0;            // D = OR ^ d_invert
    uint8_t pin_invert = 0;          // pin = (registered ? Q : OR) ^ pin_invert
    uint64_t usage = 0;              // the columns its settle-time rows read
    // state
    uint8_t q = 0;
    uint8_t level = 1;
    bool enabled = false;
    bool valid = false;  // level and enabled are those of `seen`
    uint64_t seen = 0;   // the columns they were evaluated from
  };
  struct Pair {           // a column pair: the true column 2k and the complement 2k+1
    bool from_q = false;  // /Q of cell `index`, else the level of pin `index`
    int index = 0;
  };

  void build_16v8(const FuseMap& map);
  void build_22v10(const FuseMap& map);
  bool term(int row) const { return (rows_[row] & ~cols_) == 0; }
  bool sum(const Cell& c) const;
  int level_of(int pin) const;
  uint64_t columns() const;  // every column from scratch
  void set_pair(int k, int v) { cols_ = (cols_ & ~(uint64_t{3} << 2 * k)) | (uint64_t{v ? 1u : 2u} << 2 * k); }
  void pin_changed(int pin);        // its column pair follows the pin's level
  void set_q(int cell, uint8_t q);  // and the pair of its /Q
  bool evaluate(Cell& c);           // true when its level or enable changed

  Part part_;
  int pin_count_ = 0;
  std::string configuration_error_;
  std::vector<uint64_t> rows_;  // per product term: the columns it ANDs (bit 63: removed)
  std::array<Cell, kMaxCells> cells_{};
  int cell_count_ = 0;
  std::array<Pair, kMaxPairs> pairs_{};
  int pair_count_ = 0;
  std::array<int8_t, kMaxPins + 1> cell_of_pin_{};  // -1: no macrocell
  std::array<int8_t, kMaxPins + 1> driven_{};       // -1 undriven, else 0/1
  std::array<int8_t, kMaxPins + 1> pair_of_pin_{};  // the column pair a pin's level feeds, or -1
  std::array<int8_t, kMaxCells> pair_of_q_{};       // the column pair a register's /Q feeds, or -1
  int ground_pin_ = 0, supply_pin_ = 0;
  int reset_row_ = -1, preset_row_ = -1;  // the 22V10's asynchronous reset and synchronous preset
  uint64_t cols_ = 0;                     // every column's level now, kept up to date
};

}  // namespace velna::device
