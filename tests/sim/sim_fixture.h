// A store with a hand-built design: names in tables 9/8/7, output kinds, term counts, first fuse
// bits and the fuse-map terms, as a compile would leave them, without running the compiler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna::testing {

// A literal: signal number s as s + 1 (true) or -(s + 1) (complemented).
using Term = std::vector<int>;

// key_waiting() turns true at its n-th call (1-based), then delivers `key` once.
class CountdownKeyboard : public Keyboard {
 public:
  CountdownKeyboard(int n, int key) : n_(n), key_(key) {}
  int get_key() override {
    if (!armed_) return kEndOfInput;
    armed_ = false;
    return key_;
  }
  bool key_waiting() override {
    if (++calls_ == n_) armed_ = true;
    return armed_;
  }
  int shift_state() override { return 0; }
  int calls_ = 0;

 private:
  int n_, key_;
  bool armed_ = false;
};

struct SimFixture {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;
  MarkTable marks;
  uint32_t next_bit = 0;

  SimFixture(uint16_t inputs, uint16_t souts, uint16_t uouts, uint16_t cap_in = 16, uint16_t cap_so = 8,
             uint16_t cap_uo = 8, uint16_t bitmap_kb = 4) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = cap_in;
    core.cap.SGSO = cap_so;
    core.cap.SGUO = cap_uo;
    core.cap.bitmap_kb = bitmap_kb;
    size_and_allocate(core);
    out.text.clear();
    design.input_count = inputs;
    design.sout_count = souts;
    design.uout_count = uouts;
    design.term_width = static_cast<uint16_t>(inputs + souts + uouts);
    for (uint32_t s = 0; s < design.signal_count(); ++s) write_name(core, table_of(s), index_of(s), default_name(s));
  }

  std::string default_name(uint32_t s) const {
    if (s < design.input_count) return "i" + std::to_string(s);
    if (s < design.input_count + design.sout_count) return "q" + std::to_string(s - design.input_count);
    return "y" + std::to_string(s - design.input_count - design.sout_count);
  }
  int table_of(uint32_t s) const {
    return s < design.input_count ? kInputNames : s < uint32_t{design.input_count} + design.sout_count ? kSoutNames : kUoutNames;
  }
  uint32_t index_of(uint32_t s) const {
    if (s < design.input_count) return s;
    if (s < uint32_t{design.input_count} + design.sout_count) return s - design.input_count;
    return s - design.input_count - design.sout_count;
  }
  void set_name(uint32_t s, const std::string& name) { write_name(core, table_of(s), index_of(s), name); }

  // Records output o (output index) with its kind and terms at the next free fuse bits.
  void define_output(uint32_t o, int kind, const std::vector<Term>& terms) {
    const uint32_t W = design.term_width;
    write_word(core, kOutputKind, o, static_cast<uint16_t>(kind));
    write_word(core, kTermCount, o, static_cast<uint16_t>(terms.size()));
    write_u32(core, kFirstFuseBit, o, next_bit);
    auto fuse = core.xms.block(core.handle(kFuseMap));
    for (const Term& t : terms) {
      for (int lit : t) {
        uint32_t bit = next_bit + (lit > 0 ? static_cast<uint32_t>(lit - 1) : W + static_cast<uint32_t>(-lit - 1));
        fuse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
      }
      next_bit += 2 * W;
    }
  }

  uint8_t& h(uint32_t s, uint32_t v) { return core.xms.block(core.handle(kHistory))[kHistoryRow * s + v]; }
  uint8_t& table(int t, uint32_t offset) { return core.xms.block(core.handle(t))[offset]; }
  uint32_t reg(uint32_t j) const { return design.input_count + j; }
  uint32_t comb(uint32_t a) const { return uint32_t{design.input_count} + design.sout_count + a; }
  int level(uint32_t s, uint32_t v) { return h(s, v) & 1; }
};

}  // namespace velna::testing
