// A fuse-level model of a GAL16V8 or GAL22V10: the AND array, the output logic macrocells in
// the mode their architecture fuses choose, the feedback buffers and the output buffers, read
// from a fuse map alone (never from the fitter's own records).
#pragma once
#include <cstdint>
#include <vector>

#include "device/device.h"

namespace velna::device {

class DeviceModel {
 public:
  // Powers the part up: every register's Q is 0; every pin undriven (reads 1 through its pull-up).
  explicit DeviceModel(const FuseMap& map);

  // Drives pin n (1..pin_count) from outside at level 0 or 1; -1 stops driving it (pull-up).
  // A pin the part drives as an enabled output keeps the part's level.
  void drive(int pin, int level);
  // Settles the array, the combinational macrocells and their feedback after a change of the
  // driven pins; false when the feedback does not settle (an oscillating loop).
  bool settle();
  // One clock pulse on pin 1: low, the registers take their D inputs at the rising edge
  // (asynchronous reset and synchronous preset as the part has them), high, and settled again.
  // False when the array does not settle.
  bool clock_pulse();
  // The level on pin n as the outside sees it: what the part drives where its output is
  // enabled, else what is driven from outside, else 1 (pull-up).
  int pin(int n) const;
  // Whether the part drives pin n now (an output macrocell with its output enabled).
  bool drives(int n) const;
};

}  // namespace velna::device
