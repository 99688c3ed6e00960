// The device model on small fuse maps built here from the parts' data-sheet facts: fuse
// numbers, column pairs and macrocell modes written out by hand, not taken from the fitter.
#include "device/device_model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "device/jedec.h"

namespace velna::device {
namespace {

// Row `row` of an array `width` columns wide as the AND of the columns given: those fuses 0
// (connected), every other fuse of the row 1 (open). An empty list is the always-true term.
void term(FuseMap& map, int width, int row, std::initializer_list<int> columns) {
  for (int c = 0; c < width; ++c) map.fuses[static_cast<size_t>(width * row + c)] = 1;
  for (int c : columns) map.fuses[static_cast<size_t>(width * row + c)] = 0;
}

// GAL16V8: SYN 2192, AC0 2193, XOR(n) 2048+n, AC1(n) 2120+n, PTD 2128+row; OLMC n is pin 19-n.
struct Gal16v8 {
  FuseMap map{Part::gal16v8};
  Gal16v8(int syn, int ac0) {
    map.fuses[2192] = static_cast<uint8_t>(syn), map.fuses[2193] = static_cast<uint8_t>(ac0);
  }
  void cell(int pin, int ac1, int xor_fuse) {
    map.fuses[static_cast<size_t>(2120 + 19 - pin)] = static_cast<uint8_t>(ac1);
    map.fuses[static_cast<size_t>(2048 + 19 - pin)] = static_cast<uint8_t>(xor_fuse);
  }
  void row(int r, std::initializer_list<int> columns) {
    term(map, 32, r, columns);
    map.fuses[static_cast<size_t>(2128 + r)] = 1;  // PTD: the term takes part
  }
};
Gal16v8 registered_mode() { return Gal16v8(0, 1); }
Gal16v8 complex_mode() { return Gal16v8(1, 1); }
Gal16v8 simple_mode() { return Gal16v8(1, 0); }

// GAL22V10: S0 5808+2i, S1 5809+2i for pin 23-i; rows 44 columns wide.
struct Gal22v10 {
  FuseMap map{Part::gal22v10};
  void cell(int pin, int s0, int s1) {
    map.fuses[static_cast<size_t>(5808 + 2 * (23 - pin))] = static_cast<uint8_t>(s0);
    map.fuses[static_cast<size_t>(5809 + 2 * (23 - pin))] = static_cast<uint8_t>(s1);
  }
  void row(int r, std::initializer_list<int> columns) { term(map, 44, r, columns); }
};

using Levels = std::initializer_list<std::pair<int, int>>;  // pin, level
void drive(DeviceModel& m, Levels levels) {
  for (auto [pin, level] : levels) m.drive(pin, level);
}
// Pins as the outside sees them; -1 for a pin the part must not drive.
void expect_pins(const DeviceModel& m, Levels levels, const std::string& when) {
  for (auto [pin, level] : levels) {
    if (level < 0) {
      EXPECT_FALSE(m.drives(pin)) << "pin " << pin << ", " << when;
      continue;
    }
    EXPECT_TRUE(m.drives(pin)) << "pin " << pin << ", " << when;
    EXPECT_EQ(m.pin(pin), level) << "pin " << pin << ", " << when;
  }
}

// Simple mode: outputs always enabled, dedicated inputs, feedback from the neighbouring pins
// (columns 2/3 pin 1, 6/7 pin 19, 22/23 pin 13, 26/27 pin 12, 30/31 pin 11), pins 15 and 16
// outputs whatever AC1 says, PTD removing a term.
TEST(DeviceModel16v8, SimpleModeGatesInputsAndFeedback) {
  Gal16v8 g = simple_mode();
  g.cell(19, 0, 1), g.row(0, {0, 4});                     // 19 = 2 & 3
  g.cell(18, 0, 0), g.row(8, {0}), g.row(9, {4});         // 18 = !(2 # 3)
  g.cell(17, 0, 1), g.row(16, {6, 23});                   // 17 = 19 & !13
  g.cell(16, 1, 1), g.row(24, {});                        // AC1 ignored: an output, always true
  g.cell(15, 0, 1), g.row(32, {});                        // always true, but
  g.map.fuses[2128 + 32] = 0;                             // its PTD removes it: 0
  g.cell(14, 0, 1), g.row(40, {2, 31}), g.row(41, {27});  // 14 = 1 & !11 # !12
  g.cell(13, 1, 0), g.cell(12, 1, 0);                     // inputs
  DeviceModel m(g.map);
  EXPECT_EQ(m.configuration_error(), "");
  for (int v = 0; v < 16; ++v) {
    const int a = v & 1, b = v >> 1 & 1, in13 = v >> 2 & 1, p1 = v >> 3 & 1;
    drive(m, {{2, a}, {3, b}, {13, in13}, {1, p1}, {11, 0}, {12, 1}});
    ASSERT_TRUE(m.settle());
    const std::string when = "vector " + std::to_string(v);
    expect_pins(m, {{19, a & b}, {18, !(a | b)}, {17, a & b & !in13}, {16, 1}, {15, 0}, {14, p1}, {13, -1}, {12, -1}},
                when);
    EXPECT_EQ(m.pin(13), in13) << when;
  }
  // Pin 12 low through its column's complement; pin 11 high blocks the first term.
  drive(m, {{1, 1}, {11, 1}, {12, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{14, 1}}, "pin 12 low");
  drive(m, {{12, -1}});  // undriven: the pull-up
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{14, 0}}, "pin 12 open");
  EXPECT_EQ(m.pin(12), 1);
  drive(m, {{2, 0}, {19, 1}});  // an enabled output keeps the part's level
  ASSERT_TRUE(m.settle());
  EXPECT_EQ(m.pin(19), 0);
  drive(m, {{2, 1}, {3, 1}, {19, 0}});
  ASSERT_TRUE(m.settle());
  EXPECT_EQ(m.pin(19), 1);
  EXPECT_EQ(m.pin(10), 0);  // ground
  EXPECT_EQ(m.pin(20), 1);  // supply
}

// Registered mode: a 2-bit counter with a synchronous reset on pin 2 (q0 pin 19, q1 pin 18,
// active high, feedback /Q on columns 2/3 and 6/7), a combinational carry on pin 17 (row 16
// its enable, fed back from the pin on columns 10/11) and an active-low copy of it on pin 16
// enabled by pin 3. Pin 11 high turns the registered outputs off, not the counting.
TEST(DeviceModel16v8, RegisteredCounterWithOutputEnable) {
  Gal16v8 g = registered_mode();
  g.cell(19, 0, 1), g.row(0, {3, 1});                          // q0 := !q0 & !rst
  g.cell(18, 0, 1), g.row(8, {6, 3, 1}), g.row(9, {7, 2, 1});  // q1 := (q1 & !q0 # !q1 & q0) & !rst
  g.cell(17, 1, 1), g.row(16, {}), g.row(17, {2, 6});          // carry = q0 & q1
  g.cell(16, 1, 0), g.row(24, {4}), g.row(25, {10});           // !carry while pin 3 is high
  DeviceModel m(g.map);
  EXPECT_EQ(m.configuration_error(), "");
  // Power-up: Q = 0, so a registered pin shows 1 once pin 11 enables it; until then the pull-up.
  expect_pins(m, {{19, -1}, {18, -1}, {15, -1}, {17, 1}, {16, 0}}, "power-up, pin 11 open");
  EXPECT_EQ(m.pin(19), 1);
  drive(m, {{11, 0}, {2, 0}, {3, 1}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 1}, {18, 1}, {15, 1}, {17, 1}, {16, 0}}, "power-up, enabled");
  const int counts[] = {0, 1, 2, 3, 0, 1};
  for (int count : counts) {
    ASSERT_TRUE(m.clock_pulse());
    const int q0 = count & 1, q1 = count >> 1;
    expect_pins(m, {{19, q0}, {18, q1}, {17, q0 & q1}, {16, !(q0 & q1)}}, "count " + std::to_string(count));
  }
  // Outputs off and overdriven from outside: the registers count on through /Q.
  drive(m, {{11, 1}, {19, 1}, {18, 1}, {3, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, -1}, {18, -1}, {16, -1}, {17, 0}}, "outputs off");
  EXPECT_EQ(m.pin(18), 1);
  ASSERT_TRUE(m.clock_pulse());  // 1 -> 2
  expect_pins(m, {{17, 0}}, "count 2, outputs off");
  drive(m, {{11, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 0}, {18, 1}}, "count 2, enabled again");
  // The reset input acts at the clock only.
  drive(m, {{2, 1}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 0}, {18, 1}}, "reset before the clock");
  ASSERT_TRUE(m.clock_pulse());
  ASSERT_TRUE(m.clock_pulse());
  expect_pins(m, {{19, 0}, {18, 0}}, "reset");
}

// Complex mode: each output's row 8n is its enable; a disabled pin reads what drives it from
// outside through its feedback (pin 18 on columns 6/7); pins 1 and 11 are inputs on columns 2/3
// and 30/31; an enable row removed by its PTD keeps the pin off.
TEST(DeviceModel16v8, ComplexModeOutputEnableTerm) {
  Gal16v8 g = complex_mode();
  for (int pin = 12; pin <= 19; ++pin) g.cell(pin, 1, 0);
  g.row(8, {0}), g.row(9, {4});                                      // 18 = !3 while 2 is high
  g.cell(17, 1, 1), g.row(16, {}), g.row(17, {6});                   // 17 = pin 18
  g.cell(16, 1, 1), g.row(24, {}), g.row(25, {2}), g.row(26, {30});  // 16 = 1 # 11
  g.cell(15, 1, 1), g.row(32, {}), g.row(33, {});                    // always true, but its enable is
  g.map.fuses[2128 + 32] = 0;                                        // removed
  DeviceModel m(g.map);
  EXPECT_EQ(m.configuration_error(), "");
  struct Step {
    int en, a, outside18, p1, p11;
    int pin18, pin17, pin16;  // pin18 -1: not driven by the part
  } steps[] = {
      {1, 0, -1, 0, 0, 1, 1, 0},  {1, 1, -1, 1, 0, 0, 0, 1}, {1, 1, 1, 0, 1, 0, 0, 1},
      {0, 1, -1, 1, 1, -1, 1, 1}, {0, 0, 0, 0, 0, -1, 0, 0},
  };
  for (const Step& s : steps) {
    drive(m, {{2, s.en}, {3, s.a}, {18, s.outside18}, {1, s.p1}, {11, s.p11}});
    ASSERT_TRUE(m.settle());
    const std::string when = "en " + std::to_string(s.en) + " a " + std::to_string(s.a);
    expect_pins(m, {{18, s.pin18}, {17, s.pin17}, {16, s.pin16}, {15, -1}, {19, -1}, {12, -1}}, when);
    if (s.pin18 < 0) {
      EXPECT_EQ(m.pin(18), s.outside18 < 0 ? 1 : s.outside18) << when;
    }
  }
}

// GAL22V10: an active-high register on pin 23 (D = pin 2) and an active-low one on pin 22
// (D = pin 3); their /Q feedback read back through combinational outputs on pins 21 (true
// column of pin 23's pair: the complement of the pin) and 20 (active low, true column of pin
// 22's pair: the pin itself, so pin 20 shows Q); asynchronous
// reset row 0 = pin 4, synchronous preset row 131 = pin 5.
TEST(DeviceModel22v10, RegistersResetAndPreset) {
  Gal22v10 g;
  g.cell(23, 1, 0), g.row(1, {}), g.row(2, {4});
  g.cell(22, 0, 0), g.row(10, {}), g.row(11, {8});
  g.cell(21, 1, 1), g.row(21, {}), g.row(22, {2});
  g.cell(20, 0, 1), g.row(34, {}), g.row(35, {6});
  g.row(0, {12});
  g.row(131, {16});
  DeviceModel m(g.map);
  EXPECT_EQ(m.configuration_error(), "");
  // Power-up: Q = 0 on both; the other outputs' enable rows are never true.
  drive(m, {{4, 0}, {5, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{23, 0}, {22, 1}, {21, 1}, {20, 0}, {19, -1}, {14, -1}}, "power-up");
  struct Step {
    int d23, d22, reset, preset;
    bool clock;
    int q;  // both registers' Q afterwards
  } steps[] = {
      {1, 1, 0, 0, true, 1},  {0, 1, 0, 0, false, 1},  // D counts only at the clock
      {0, 0, 0, 0, true, 0},  {0, 0, 0, 1, false, 0},  // preset is synchronous
      {0, 0, 0, 1, true, 1},  {1, 1, 1, 0, false, 0},  // reset is not
      {1, 1, 1, 1, true, 0},                           // and wins over preset
      {1, 1, 0, 0, false, 0}, {0, 0, 0, 1, true, 1},   // released, Q stays until a clock
  };
  for (const Step& s : steps) {
    drive(m, {{2, s.d23}, {3, s.d22}, {4, s.reset}, {5, s.preset}});
    ASSERT_TRUE(s.clock ? m.clock_pulse() : m.settle());
    const std::string when = "d " + std::to_string(s.d23) + std::to_string(s.d22) + " reset " +
                             std::to_string(s.reset) + " preset " + std::to_string(s.preset);
    expect_pins(m, {{23, s.q}, {22, !s.q}, {21, !s.q}, {20, s.q}}, when);
  }

  // A reset that holds only while pin 1 is low (pin 4 & !pin 1) is gone once the clock is high:
  // the register still shows that it won at the edge over the preset.
  Gal22v10 glitch;
  glitch.cell(23, 1, 0), glitch.row(1, {}), glitch.row(2, {4});
  glitch.row(0, {12, 1});
  glitch.row(131, {16});
  DeviceModel r(glitch.map);
  drive(r, {{2, 1}, {4, 1}, {5, 1}});
  ASSERT_TRUE(r.clock_pulse());
  expect_pins(r, {{23, 0}}, "reset and preset at the edge");
  drive(r, {{4, 0}});
  ASSERT_TRUE(r.clock_pulse());
  expect_pins(r, {{23, 1}}, "preset alone");
}

// GAL22V10 pin 1 is the clock and an array input on columns 0/1: registers sample it low at the
// rising edge and it reads high afterwards; pin 13 is on columns 42/43, pin 11 on 40/41; the
// last block (pin 14, rows 122-130) has its own enable.
TEST(DeviceModel22v10, PinOneAsArrayInput) {
  Gal22v10 g;
  g.cell(19, 1, 1), g.row(49, {}), g.row(50, {0, 42});   // 19 = 1 & 13
  g.cell(18, 1, 0), g.row(66, {}), g.row(67, {0});       // D = pin 1
  g.cell(17, 1, 0), g.row(83, {}), g.row(84, {1});       // D = !pin 1
  g.cell(14, 1, 1), g.row(122, {40}), g.row(130, {43});  // 14 = !13 while 11 is high
  DeviceModel m(g.map);
  drive(m, {{13, 1}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 1}, {18, 0}, {17, 0}, {14, 0}}, "pin 1 open");
  drive(m, {{1, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 0}}, "pin 1 low");
  ASSERT_TRUE(m.clock_pulse());
  expect_pins(m, {{19, 1}, {18, 0}, {17, 1}}, "after a clock pulse");
  drive(m, {{13, 0}, {11, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{19, 0}, {14, -1}}, "pin 13 low, pin 11 low");
  drive(m, {{11, 1}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{14, 1}}, "pin 11 high");
}

// Feedback loops: one that inverts itself never settles (and says so), one gated by an input
// settles while the gate is shut, a set/reset latch holds its state.
TEST(DeviceModel, CombinationalLoops) {
  Gal16v8 g = complex_mode();
  for (int pin = 12; pin <= 19; ++pin) g.cell(pin, 1, 1);
  g.row(8, {}), g.row(9, {7, 0});                      // 18 = !18 & 2
  g.row(16, {}), g.row(17, {8}), g.row(18, {10, 13});  // 17 = 4 # 17 & !5
  DeviceModel m(g.map);
  drive(m, {{2, 0}, {4, 0}, {5, 0}});
  ASSERT_TRUE(m.settle());
  expect_pins(m, {{18, 0}}, "gate shut");
  drive(m, {{2, 1}});
  EXPECT_FALSE(m.settle());
  EXPECT_FALSE(m.clock_pulse());
  drive(m, {{2, 0}});
  EXPECT_TRUE(m.settle());
  expect_pins(m, {{18, 0}}, "gate shut again");
  struct Step {
    int set, reset, q;
  } latch[] = {{1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  for (const Step& s : latch) {
    drive(m, {{4, s.set}, {5, s.reset}});
    ASSERT_TRUE(m.settle());
    expect_pins(m, {{17, s.q}}, "set " + std::to_string(s.set) + " reset " + std::to_string(s.reset));
  }

  Gal22v10 h;
  h.cell(23, 1, 1), h.row(1, {}), h.row(2, {3});  // 23 = !23, from its pin
  DeviceModel n(h.map);
  EXPECT_FALSE(n.settle());
}

TEST(DeviceModel, ConfigurationsTheDataSheetsDoNotDescribe) {
  Gal16v8 undescribed(0, 0);
  Gal16v8 complex_registered = complex_mode();
  complex_registered.cell(15, 0, 0);
  for (int pin = 16; pin <= 19; ++pin) complex_registered.cell(pin, 1, 0);
  FuseMap short_map(Part::gal22v10);
  short_map.fuses.resize(5828);
  struct Case {
    const FuseMap& map;
    const char* error;
  } cases[] = {
      {undescribed.map, "SYN=0 AC0=0 is no mode of a GAL16V8"},
      {complex_registered.map, "AC1=0 on pin 15 is no cell of a GAL16V8 in complex mode"},
      {short_map, "the fuse map holds 5828 fuses, a GAL22V10 has 5892"},
      {registered_mode().map, ""},
      {FuseMap(Part::gal22v10), ""},
  };
  for (const Case& c : cases) {
    DeviceModel m(c.map);
    EXPECT_EQ(m.configuration_error(), c.error);
    for (int pin = 0; pin <= 25; ++pin) m.drive(pin, pin % 3 - 1);
    m.clock_pulse();
    for (int pin = 0; pin <= 25; ++pin) EXPECT_TRUE(m.pin(pin) == 0 || m.pin(pin) == 1);
  }
}

// A transmission written out by hand: simple mode (L2192 10: SYN=1 AC0=0), pin 19 active high
// (XOR(0) = fuse 2048 = 1) with row 0 = pins 2 and 3 (columns 0 and 4 connected) and its PTD
// (2128). C: 0xEE + 3 x 0xFF + 1 + 1 + 1 = 03EE; the transmission checksum summed by hand.
TEST(DeviceModel, RunsAHandWrittenTransmission) {
  const std::string jed =
      "\x02"
      "AND gate*\r\nQP20*QF2194*F0*\r\nL0000 01110111111111111111111111111111*\r\nL2048 1*\r\nL2128 1*\r\n"
      "L2192 10*\r\nC03EE*\r\n\x03"
      "147E";
  JedecFile file;
  std::string error;
  ASSERT_TRUE(read_jedec(jed, file, error)) << error;
  DeviceModel m(file.map);
  EXPECT_EQ(m.configuration_error(), "");
  for (int v = 0; v < 4; ++v) {
    drive(m, {{2, v & 1}, {3, v >> 1}});
    ASSERT_TRUE(m.clock_pulse());
    expect_pins(m, {{19, (v & 1) & (v >> 1)}, {18, 1}}, "vector " + std::to_string(v));
  }
}

}  // namespace
}  // namespace velna::device
