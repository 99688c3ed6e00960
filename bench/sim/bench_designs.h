// The generated designs the simulator and writer benchmarks share: device-sized to thousands of
// signals, with the store tables filled directly as a compile leaves them (names, output kinds,
// term counts, first fuse bits, random literals) and random input levels in the history.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "compiler/design.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna::bench {

struct Shape {
  const char* name;
  uint16_t in, so, uo;
  int terms_per_output;
  int min_literals, max_literals;
  int blocks;             // fast blocks timed
  int reference_vectors;  // reference vectors timed
};

inline constexpr Shape kShapes[] = {
    {"device 16+8+8", 16, 8, 8, 4, 1, 4, 2000, 400},
    {"device 32+16+16", 32, 16, 16, 6, 2, 6, 1000, 400},
    {"medium 100+100+100", 100, 100, 100, 8, 2, 6, 100, 20},
    {"large 1000+1000+1000", 1000, 1000, 1000, 10, 2, 6, 10, 1},
};

struct BenchDesign {
  Core core{65535};
  NullConsole out;
  NoKeyboard keys;
  Design design;
  MarkTable marks;
  uint64_t literals = 0;
  uint64_t terms = 0;

  // input_codes: the input history bytes are random value codes 0..input_codes-1.
  BenchDesign(const Shape& s, uint32_t seed, uint32_t input_codes = 2) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = static_cast<uint16_t>(s.in + 1);
    core.cap.SGSO = static_cast<uint16_t>(s.so + 1);
    core.cap.SGUO = static_cast<uint16_t>(s.uo + 1);
    const uint32_t E = uint32_t{s.in} + s.so + s.uo;
    const uint64_t bits = (uint64_t{s.so} + s.uo) * s.terms_per_output * 2 * E;
    core.cap.bitmap_kb = static_cast<uint16_t>(bits / 8192 + 2);
    size_and_allocate(core);
    design.input_count = s.in;
    design.sout_count = s.so;
    design.uout_count = s.uo;
    design.term_width = static_cast<uint16_t>(E);
    for (uint32_t i = 0; i < s.in; ++i) write_name(core, kInputNames, i, "in" + std::to_string(i));
    for (uint32_t i = 0; i < s.so; ++i) write_name(core, kSoutNames, i, "reg" + std::to_string(i));
    for (uint32_t i = 0; i < s.uo; ++i) write_name(core, kUoutNames, i, "out" + std::to_string(i));
    std::mt19937 rng(seed);
    auto fuse = core.xms.block(core.handle(kFuseMap));
    uint32_t next = 0;
    for (uint32_t o = 0; o < uint32_t{s.so} + s.uo; ++o) {
      const bool reg = o < s.so;
      write_word(core, kOutputKind, o, static_cast<uint16_t>(reg ? 1 + rng() % 2 : (rng() % 2) * 3));
      write_word(core, kTermCount, o, static_cast<uint16_t>(s.terms_per_output));
      write_u32(core, kFirstFuseBit, o, next);
      for (int k = 0; k < s.terms_per_output; ++k) {
        const int n = s.min_literals + static_cast<int>(rng() % (s.max_literals - s.min_literals + 1));
        for (int l = 0; l < n; ++l) {
          uint32_t sig = rng() % E;
          uint32_t bit = next + (rng() % 2 ? sig : E + sig);
          fuse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
        literals += n;
        ++terms;
        next += 2 * E;
      }
    }
    auto hist = core.xms.block(core.handle(kHistory));
    for (uint32_t sig = 0; sig < s.in; ++sig)
      for (uint32_t v = 0; v < 400; ++v) hist[kHistoryRow * sig + v] = static_cast<uint8_t>(rng() % input_codes);
  }
};

}  // namespace velna::bench
