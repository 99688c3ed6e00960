// The block simulator as its definition reads: fuse by fuse and byte by byte through the store,
// nothing precompiled or cached. The fast simulator must give the same tables, byte for byte.
#pragma once
#include <cstdint>

#include "compiler/design.h"
#include "sim/mark_table.h"
#include "sim/stimulus.h"
#include "store/store.h"

namespace velna::reference {

inline uint8_t rd(Core& core, int table, uint32_t offset) { return read_byte(core, table, offset); }
inline void wr(Core& core, int table, uint32_t offset, uint8_t v) { write_byte(core, table, offset, v); }

enum Phase { kRegistered, kCombinational };

// Signals are numbered inputs first, then registered outputs, then combinational ones. The
// registered phase reads state from before vector i; the combinational phase reads work bytes, so
// outputs already computed show this vector and later ones still show the previous.
inline uint8_t source_byte(Core& core, const Design& d, Phase phase, uint32_t s, int i) {
  const uint32_t in = d.input_count, L = in + d.sout_count;
  if (s < in) return history_byte(core, s, i);
  if (s < L) return phase == kRegistered ? rd(core, kLatchState, s - in) : rd(core, kSimWork, s - in);
  // The whole history byte is returned, so a mark or fault bit left on the previous vector also
  // makes a complemented literal fail.
  if (phase == kRegistered) return i == 0 ? rd(core, kUoutCarry, s - L) : history_byte(core, s, i - 1);
  return rd(core, kSimWork, core.cap.SGSO + s - L);
}

inline int term_value(Core& core, const Design& d, Phase phase, uint32_t o, uint32_t k, int i) {
  const uint32_t E = d.signal_count(), W = d.term_width;
  // The term offset wraps at 16 bits before the first fuse bit is added: with W = 100, term 328
  // starts at 65600 % 65536 = 64.
  const uint32_t T = read_u32(core, kFirstFuseBit, o) + ((k * 2u * W) % 65536u);
  const uint32_t C = T + W;
  int t = 1;
  // A true literal tests bit 0 but a complemented one needs the whole byte zero, so byte 2
  // satisfies neither. A term with no fuses set stays 1.
  for (uint32_t s = 0; s < E; ++s)
    if (fuse_bit(core, T + s)) t &= source_byte(core, d, phase, s, i) & 1;
  for (uint32_t s = 0; s < E; ++s)
    if (fuse_bit(core, C + s)) t &= source_byte(core, d, phase, s, i) == 0 ? 1 : 0;
  return t;
}

// simulate_block, fuse by fuse; vector_limit < 400 stops early as the blank key would.
inline void simulate_block(Core& core, const Design& d, MarkTable& marks, int mode, int vector_limit = 400) {
  Console& con = core.out();
  const uint32_t in = d.input_count, so = d.sout_count, uo = d.uout_count, L = in + so, E = L + uo;
  const uint32_t SGSO = core.cap.SGSO;
  if (mode == 0) {
    read_stimulus_file(core, d);
    if (core.file_sim_failed == 1) {
      con.gotoxy(45, 30);
      con.write("                              ");
      return;
    }
  }
  for (uint32_t j = 0; j < so; ++j) {
    uint8_t h = history_byte(core, in + j, 0);
    set_history_byte(core, in + j, 0, static_cast<uint8_t>(rd(core, kLatchState, j) | (h & 0x60)));
  }
  for (int i = 0; i < 400; ++i) {
    con.gotoxy(45, 30);
    con.printf("simulation %4d stop space key ", i);
    if (i >= vector_limit) break;
    if (core.keyboard->key_waiting() && core.keyboard->get_key() == ' ') break;
    // Latches stay unchanged until the end of the vector, so every registered output sees the same
    // old state whatever its index.
    for (uint32_t j = 0; j < so; ++j) {
      wr(core, kSimWork, j, 0);
      int f = 0;
      for (uint32_t k = 0; k < read_word(core, kTermCount, j); ++k) f |= term_value(core, d, kRegistered, j, k, i);
      wr(core, kSimWork, j, static_cast<uint8_t>(read_word(core, kOutputKind, j) == 1 ? f : !f));
    }
    for (uint32_t s = L; s < E; ++s) {
      const uint32_t o = s - in, a = s - L;
      // Terms accumulate in place, so a term that reads its own output sees the OR of the terms
      // before it, starting from 0.
      wr(core, kSimWork, SGSO + a, 0);
      for (uint32_t k = 0; k < read_word(core, kTermCount, o); ++k) {
        int t = term_value(core, d, kCombinational, o, k, i);
        wr(core, kSimWork, SGSO + a, static_cast<uint8_t>(rd(core, kSimWork, SGSO + a) | t));
      }
      uint8_t h = history_byte(core, s, i) & 0xFE;
      uint8_t sw = rd(core, kSimWork, SGSO + a);
      if (read_word(core, kOutputKind, o) == 0) {
        h |= sw;
      } else {
        uint8_t inv = sw == 0 ? 1 : 0;
        h |= inv;
        wr(core, kSimWork, SGSO + a, inv);
      }
      set_history_byte(core, s, i, h);
    }
    // Faults flip the work byte only after the combinational outputs have read it, yet before it
    // reaches history and latch, so the next vector carries the faulty value.
    for (uint32_t j = 0; j < so; ++j)
      if (history_byte(core, in + j, i) & kFaultBit) wr(core, kSimWork, j, rd(core, kSimWork, j) == 0 ? 1 : 0);
    for (uint32_t j = 0; j < so; ++j) {
      uint8_t h = history_byte(core, in + j, i) & 0xFE;
      set_history_byte(core, in + j, i, h | rd(core, kSimWork, j));
    }
    if (core.check_on == 1) check_hook(core, d, marks, i);
    for (uint32_t j = 0; j < so; ++j) {
      uint8_t sw = rd(core, kSimWork, j);
      wr(core, kLatchState, j, read_word(core, kOutputKind, j) == 1 ? sw : (sw == 0 ? 1 : 0));
    }
  }
  // The carry comes from vector 399 even after an early stop, so it then takes whatever level was
  // already there: a 0 gives 0 for kind 1 and 1 for any other kind.
  for (uint32_t j = 0; j < so; ++j) {
    uint8_t b = history_byte(core, in + j, 399) & 1;
    wr(core, kLatchState, j, read_word(core, kOutputKind, j) == 1 ? b : !b);
  }
  for (uint32_t a = 0; a < uo; ++a) {
    uint8_t b = history_byte(core, L + a, 399) & 1;
    wr(core, kUoutCarry, a, read_word(core, kOutputKind, so + a) == 0 ? b : !b);
  }
  con.gotoxy(45, 30);
  con.write("                              ");
}

}  // namespace velna::reference
