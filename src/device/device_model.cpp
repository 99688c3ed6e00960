// Turns a GAL16V8 or GAL22V10 fuse map into its macrocells, column sources and product-term
// masks, and runs them: the array sees every column as one bit word, a term is true when every
// column it connects is 1, macrocells settle by sweeps over those whose columns changed.
//
// Fuse maps the data sheets do not describe still run, and configuration_error() names them:
// a GAL16V8 with SYN=0 AC0=0 runs as simple mode (AC0=0 makes no cell registered), a cell with
// AC1=0 in complex mode runs as that mode's combinational cell, a fuse map of the wrong size
// reads its missing fuses as 0.
#include "device/device_model.h"

namespace velna::device {

namespace {

constexpr uint64_t kRemoved = uint64_t{1} << 63;  // a term no column word can satisfy

// Sweeps over the macrocells before settle() gives up: an acyclic chain through the feedback
// settles in one sweep per cell it passes, a reset adds one more.
constexpr int kMaxSweeps = 64;

class Fuses {
 public:
  explicit Fuses(const FuseMap& map) : f_(map.fuses) {}
  uint8_t operator[](size_t n) const { return n < f_.size() ? f_[n] & 1 : 0; }

 private:
  const std::vector<uint8_t>& f_;
};

// The columns a row connects: bit c set where fuse (width x row + c) is 0.
uint64_t row_mask(const Fuses& fuses, int row, int width) {
  uint64_t mask = 0;
  for (int c = 0; c < width; ++c)
    if (!fuses[static_cast<size_t>(width * row + c)]) mask |= uint64_t{1} << c;
  return mask;
}

}  // namespace

DeviceModel::DeviceModel(const FuseMap& map) : part_(map.part) {
  const PartInfo& info = part_info(part_);
  pin_count_ = info.pin_count;
  ground_pin_ = info.ground_pin, supply_pin_ = info.supply_pin;
  cell_of_pin_.fill(-1);
  pair_of_pin_.fill(-1);
  pair_of_q_.fill(-1);
  driven_.fill(-1);
  if (map.fuses.size() != info.fuse_count)
    configuration_error_ = "the fuse map holds " + std::to_string(map.fuses.size()) + " fuses, a " + info.name +
                           " has " + std::to_string(info.fuse_count);
  const Fuses fuses(map);
  rows_.resize(info.array_rows);
  for (int r = 0; r < info.array_rows; ++r) rows_[static_cast<size_t>(r)] = row_mask(fuses, r, info.row_width);
  if (part_ == Part::gal16v8)
    build_16v8(map);
  else
    build_22v10(map);
  for (int i = 0; i < cell_count_; ++i) {
    Cell& c = cells_[static_cast<size_t>(i)];
    cell_of_pin_[static_cast<size_t>(c.pin)] = static_cast<int8_t>(i);
    if (c.enable == Enable::term) c.usage |= rows_[static_cast<size_t>(c.oe_row)];
    if (!c.registered)
      for (int r = c.first_row; r < c.end_row; ++r) c.usage |= rows_[static_cast<size_t>(r)];
    c.usage &= ~kRemoved;
  }
  for (int k = 0; k < pair_count_; ++k) {
    const Pair& p = pairs_[static_cast<size_t>(k)];
    int8_t& slot = p.from_q ? pair_of_q_[static_cast<size_t>(p.index)] : pair_of_pin_[static_cast<size_t>(p.index)];
    slot = static_cast<int8_t>(k);
  }
  cols_ = columns();
  settle();
}

void DeviceModel::build_16v8(const FuseMap& map) {
  const Fuses fuses(map);
  for (int r = 0; r < 64; ++r)
    if (!fuses[static_cast<size_t>(2128 + r)]) rows_[static_cast<size_t>(r)] |= kRemoved;  // PTD: term removed
  const uint8_t syn = fuses[2192], ac0 = fuses[2193];
  enum { registered, complex, simple } mode = simple;
  if (!syn && ac0)
    mode = registered;
  else if (syn && ac0)
    mode = complex;
  else if (!syn && !ac0 && configuration_error_.empty())
    configuration_error_ = "SYN=0 AC0=0 is no mode of a GAL16V8";

  cell_count_ = 8;
  for (int n = 0; n < 8; ++n) {
    Cell& c = cells_[static_cast<size_t>(n)];
    c.pin = 19 - n;
    const uint8_t xr = fuses[static_cast<size_t>(2048 + n)], ac1 = fuses[static_cast<size_t>(2120 + n)];
    c.first_row = 8 * n, c.end_row = 8 * n + 8;
    c.pin_invert = static_cast<uint8_t>(!xr);  // through the inverting buffer: XOR=1 active high
    if (mode == complex && !ac1 && configuration_error_.empty())
      configuration_error_ = "AC1=0 on pin " + std::to_string(c.pin) + " is no cell of a GAL16V8 in complex mode";
    if (mode == registered && !ac1) {  // D = OR ^ XOR, pin = /Q while pin 11 is low
      c.registered = true;
      c.enable = Enable::oe_pin;
      c.d_invert = xr;
      c.pin_invert = 1;
    } else if (mode != simple) {  // row 8n enables the output, the other seven are its sum
      c.enable = Enable::term;
      c.oe_row = 8 * n;
      c.first_row = 8 * n + 1;
    } else {  // simple: AC1=1 makes the pin an input, except on pins 15 and 16
      c.enable = ac1 && c.pin != 15 && c.pin != 16 ? Enable::never : Enable::always;
    }
  }

  // Column pairs: the even ones pins 2..9; the odd ones a feedback source that the mode picks.
  static const int kComplexFeedback[8] = {1, 18, 17, 16, 15, 14, 13, 11};
  static const int kSimpleFeedback[8] = {1, 19, 18, 17, 14, 13, 12, 11};
  pair_count_ = 16;
  for (int k = 0; k < 16; ++k) {
    Pair& p = pairs_[static_cast<size_t>(k)];
    const int j = k / 2;
    if (k % 2 == 0)
      p.index = 2 + j;
    else if (mode == registered && cells_[static_cast<size_t>(j)].registered)
      p.from_q = true, p.index = j;
    else if (mode == registered)
      p.index = cells_[static_cast<size_t>(j)].pin;
    else
      p.index = (mode == complex ? kComplexFeedback : kSimpleFeedback)[j];
  }
}

void DeviceModel::build_22v10(const FuseMap& map) {
  const Fuses fuses(map);
  reset_row_ = 0, preset_row_ = 131;
  cell_count_ = 10;
  for (int i = 0, block = 1; i < 10; ++i) {  // each output's block of rows, its output-enable row first
    Cell& c = cells_[static_cast<size_t>(i)];
    c.pin = 23 - i;
    const uint8_t s0 = fuses[static_cast<size_t>(5808 + 2 * i)], s1 = fuses[static_cast<size_t>(5809 + 2 * i)];
    c.registered = !s1;
    c.enable = Enable::term;
    c.oe_row = block;
    c.first_row = block + 1, c.end_row = c.first_row + kGal22v10Terms[i];
    block = c.end_row;
    c.pin_invert = static_cast<uint8_t>(!s0);  // S0=1 active high, for Q and for the sum alike
  }
  // Column pairs: even k pin k/2+1, odd k up to 19 the feedback of pin 23-(k-1)/2, 21 pin 13.
  pair_count_ = 22;
  for (int k = 0; k < 22; ++k) {
    Pair& p = pairs_[static_cast<size_t>(k)];
    if (k % 2 == 0) {
      p.index = k / 2 + 1;
    } else if (k == 21) {
      p.index = 13;
    } else {
      const int i = (k - 1) / 2;
      if (cells_[static_cast<size_t>(i)].registered)
        p.from_q = true, p.index = i;
      else
        p.index = cells_[static_cast<size_t>(i)].pin;
    }
  }
}

int DeviceModel::level_of(int pin) const {
  if (pin == ground_pin_) return 0;
  if (pin < 1 || pin > pin_count_ || pin == supply_pin_) return 1;
  const int cell = cell_of_pin_[static_cast<size_t>(pin)];
  if (cell >= 0 && cells_[static_cast<size_t>(cell)].enabled) return cells_[static_cast<size_t>(cell)].level;
  const int d = driven_[static_cast<size_t>(pin)];
  return d < 0 ? 1 : d;
}

uint64_t DeviceModel::columns() const {
  uint64_t cols = 0;
  for (int k = 0; k < pair_count_; ++k) {
    const Pair& p = pairs_[static_cast<size_t>(k)];
    const int v = p.from_q ? !cells_[static_cast<size_t>(p.index)].q : level_of(p.index);
    cols |= uint64_t{1} << (2 * k + (v ? 0 : 1));
  }
  return cols;
}

void DeviceModel::pin_changed(int pin) {
  const int k = pair_of_pin_[static_cast<size_t>(pin)];
  if (k >= 0) set_pair(k, level_of(pin));
}

void DeviceModel::set_q(int cell, uint8_t q) {
  Cell& c = cells_[static_cast<size_t>(cell)];
  c.q = q;
  c.valid = false;
  const int k = pair_of_q_[static_cast<size_t>(cell)];
  if (k >= 0) set_pair(k, !q);
}

bool DeviceModel::sum(const Cell& c) const {
  for (int r = c.first_row; r < c.end_row; ++r)
    if (term(r)) return true;
  return false;
}

bool DeviceModel::evaluate(Cell& c) {
  bool enabled = false;
  switch (c.enable) {
    case Enable::always:
      enabled = true;
      break;
    case Enable::never:
      enabled = false;
      break;
    case Enable::oe_pin:
      enabled = level_of(11) == 0;
      break;
    case Enable::term:
      enabled = term(c.oe_row);
      break;
  }
  const uint8_t level = static_cast<uint8_t>((c.registered ? c.q : sum(c)) ^ c.pin_invert);
  c.seen = cols_;
  c.valid = true;
  if (enabled == c.enabled && level == c.level) return false;
  c.enabled = enabled;
  c.level = level;
  pin_changed(c.pin);
  return true;
}

void DeviceModel::drive(int pin, int level) {
  if (pin < 1 || pin > pin_count_) return;
  driven_[static_cast<size_t>(pin)] = static_cast<int8_t>(level < 0 ? -1 : level > 0 ? 1 : 0);
  pin_changed(pin);
  if (pin == 11)  // a registered GAL16V8's output enable is no column
    for (int i = 0; i < cell_count_; ++i)
      if (cells_[static_cast<size_t>(i)].enable == Enable::oe_pin) cells_[static_cast<size_t>(i)].valid = false;
}

bool DeviceModel::settle() {
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    bool changed = false;
    for (int i = 0; i < cell_count_; ++i) {
      Cell& c = cells_[static_cast<size_t>(i)];
      if (c.valid && ((c.seen ^ cols_) & c.usage) == 0) continue;
      changed |= evaluate(c);
    }
    if (reset_row_ >= 0 && term(reset_row_)) {  // asynchronous reset: Q = 0 while the term is true
      for (int i = 0; i < cell_count_; ++i) {
        Cell& c = cells_[static_cast<size_t>(i)];
        if (c.registered && c.q) set_q(i, 0), changed = true;
      }
    }
    if (!changed) return true;
  }
  return false;
}

bool DeviceModel::clock_pulse() {
  drive(1, 0);
  const bool low = settle();
  // The rising edge: every register takes D from the array as it stood with pin 1 low, all of
  // them before any Q reaches the columns. Reset wins over preset.
  const bool reset = reset_row_ >= 0 && term(reset_row_);
  const bool preset = preset_row_ >= 0 && term(preset_row_);
  std::array<uint8_t, kMaxCells> d{};
  for (int i = 0; i < cell_count_; ++i) {
    const Cell& c = cells_[static_cast<size_t>(i)];
    if (c.registered) d[static_cast<size_t>(i)] = reset ? 0 : preset ? 1 : static_cast<uint8_t>(sum(c) ^ c.d_invert);
  }
  for (int i = 0; i < cell_count_; ++i) {
    const Cell& c = cells_[static_cast<size_t>(i)];
    if (c.registered && c.q != d[static_cast<size_t>(i)]) set_q(i, d[static_cast<size_t>(i)]);
  }
  drive(1, 1);
  const bool high = settle();
  return low && high;
}

int DeviceModel::pin(int n) const { return level_of(n); }

bool DeviceModel::drives(int n) const {
  if (n < 1 || n > pin_count_) return false;
  const int cell = cell_of_pin_[static_cast<size_t>(n)];
  return cell >= 0 && cells_[static_cast<size_t>(cell)].enabled;
}

}  // namespace velna::device
