// Test support for the compiler's back half: a fresh store with hand-built signal tables and
// product terms (as the analysis passes would leave them), and the plain reference loops of the
// four steps, bit by bit through get_fuse/set_fuse and the transfer buffer, that the word-wide
// implementations must match byte for byte.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "compiler/fuse.h"
#include "compiler/text/text.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "store/store.h"

#include "../support/files.h"

namespace velna::testing {

// One output as written by hand: its kind and its terms, one cell code per column in signal
// order ('1' true, '0' complemented, 'd' both, anything else neither).
struct OutputSpec {
  // The low two bits pick the output's mark out of "*@#$" in both pattern files. In the listing,
  // kind 2 puts a ! before a registered output and kind 3 before a combinational one.
  uint16_t kind = 0;
  std::vector<std::string> terms;
};

struct TableFixture {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;

  explicit TableFixture(uint16_t bitmap_kb = 40, uint16_t capacity = 100) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = core.cap.SGSO = core.cap.SGUO = capacity;
    core.cap.bitmap_kb = bitmap_kb;
    // The capacities are in core.cap before this call, which sizes the tables. What it prints is
    // cleared right after, so a test sees only the text of the steps it runs.
    size_and_allocate(core);
    out.text.clear();
  }

  // Writes the names, the per-output tables and the terms (packed from bit 0 in output order, as
  // the term recorder lays them out). term_width is the number of signals.
  void build(const std::vector<std::string>& inputs, const std::vector<std::string>& souts,
             const std::vector<std::string>& uouts, const std::vector<OutputSpec>& outputs) {
    // build only sets fuse bits and counts total_terms up; it clears neither. A second call on the
    // same fixture would pack its terms after the first ones. outputs must list the registered
    // outputs first, then the combinational ones, because the index o is used for both kinds.
    Design& d = design;
    d.input_count = static_cast<uint16_t>(inputs.size());
    d.sout_count = static_cast<uint16_t>(souts.size());
    d.uout_count = static_cast<uint16_t>(uouts.size());
    d.term_width = static_cast<uint16_t>(inputs.size() + souts.size() + uouts.size());
    d.pin_count = d.term_width;
    for (size_t i = 0; i < inputs.size(); ++i) write_name(core, kInputNames, static_cast<uint32_t>(i), inputs[i]);
    for (size_t i = 0; i < souts.size(); ++i) write_name(core, kSoutNames, static_cast<uint32_t>(i), souts[i]);
    for (size_t i = 0; i < uouts.size(); ++i) write_name(core, kUoutNames, static_cast<uint32_t>(i), uouts[i]);
    const uint32_t W = d.term_width;
    std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
    // Bit n lives in byte n / 8 under mask 1 << (n % 8): bit 10 is mask 0x04 of byte 1. The span
    // index is not range-checked, so the terms have to fit the bitmap_kb given to the constructor.
    auto set = [&](uint64_t bit) { map[bit / 8] = static_cast<uint8_t>(map[bit / 8] | (1u << (bit % 8))); };
    for (size_t o = 0; o < outputs.size(); ++o) {
      // A term takes 2 * W bits, W for the true forms and then W for the complements. With W = 4
      // and two terms in output 0, output 1 starts at bit 16. An output without terms takes no
      // room and shares its first bit with the next one.
      const uint32_t first = d.total_terms * 2 * W;
      write_word(core, kOutputKind, static_cast<uint32_t>(o), outputs[o].kind);
      write_word(core, kTermCount, static_cast<uint32_t>(o), static_cast<uint16_t>(outputs[o].terms.size()));
      write_u32(core, kFirstFuseBit, static_cast<uint32_t>(o), first);
      for (const std::string& t : outputs[o].terms) {
        const uint64_t start = uint64_t{d.total_terms} * 2 * W;
        // Codes past the term width are ignored, and a string shorter than W leaves the remaining
        // signals at neither. With W = 3, the term "1d0" sets bits 0 and 1 for the true forms and
        // bits 4 and 5 for the complements, counted from start.
        for (uint32_t c = 0; c < t.size() && c < W; ++c) {
          if (t[c] == '1' || t[c] == 'd') set(start + c);
          if (t[c] == '0' || t[c] == 'd') set(start + W + c);
        }
        ++d.total_terms;
      }
    }
    d.output_count = static_cast<uint32_t>(outputs.size());
    // This is the first bit of the last term, not the end of the map: 16 for three terms of four
    // signals, and 0 when there are no terms.
    d.term_start = d.total_terms ? (d.total_terms - 1) * 2 * W : 0;
  }

  // The cell codes of term k of output o, read back through get_fuse.
  std::string cells(uint32_t o, uint32_t k) {
    // Reads with the same layout that build writes. The true bit counts 1 and the complement bit
    // 2, so the index into "x10d" gives x for neither, 1, 0, and d for both. Any other code given
    // to build comes back as x.
    const uint32_t W = design.term_width;
    const uint32_t start = read_u32(core, kFirstFuseBit, o) + k * 2 * W;
    std::string s;
    for (uint32_t c = 0; c < W; ++c)
      s += "x10d"[get_fuse(core, kFuseMap, start + c) | (get_fuse(core, kFuseMap, start + c + W) << 1)];
    return s;
  }

  ~TableFixture() { remove_files(); }
  // core.console and core.keyboard point at members of this object. A copy would go on using the
  // original's console, and both destructors would delete the same files.
  TableFixture(const TableFixture&) = delete;
  TableFixture& operator=(const TableFixture&) = delete;

  // Names are skipped while they are empty, as before name_files has run. The result of
  // std::remove is ignored, so a file that was never written is no error.
  void remove_files() {
    for (const std::string* n : {&design.txt_file_name, &design.fz_file_name, &design.ls_file_name, &design.pin_file_name})
      if (!n->empty()) std::remove(n->c_str());
  }

  // Returns a copy of the whole block, unused tail included, so that a snapshot stays unchanged
  // when later steps write to the table.
  std::vector<uint8_t> table_bytes(int table) {
    std::span<uint8_t> s = core.xms.block(core.handle(table));
    return {s.begin(), s.end()};
  }

  // Per-run file names in the temporary directory.
  void name_files(const std::string& stem) {
    // The process id keeps test programs that run at the same time apart. Within one process the
    // same stem gives the same paths again.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("velna_cb_" + std::to_string(getpid()) + "_")).string();
    design.txt_file_name = dir + stem + ".txt";
    design.fz_file_name = dir + stem + ".fz";
    design.ls_file_name = dir + stem + ".ls";
    design.pin_file_name = dir + stem + ".pin";
    // The text file is opened by ref_write_fuse_pattern with append, not create, so text left from
    // an earlier run under the same process id has to go first.
    remove_files();
  }
};

// Binary mode keeps CR LF as it stands in the file. A file that cannot be opened gives an empty
// string, so a test that compares two missing files would find them equal.
inline std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The expected text of a file: every "\n" as CR LF.

// ---- reference loops ------------------------------------------------------------------------

inline void ref_compute_nest_levels(Core& core, Design& d) {
  // Round L visits the combinational outputs now at level L and lifts each combinational output
  // their terms use to L + 1, until a round lifts nothing. For y0 = a, y1 = y0, y2 = y1 the levels
  // end as 2, 1, 0: the output that nothing uses stays at 0. kNestLevel has to be zero on entry.
  core.out().write("output nesting level.");
  const uint32_t W = d.term_width;
  uint32_t L = 0;
  bool changed;
  do {
    changed = false;
    for (uint32_t o = d.sout_count; o < d.output_count; ++o) {
      if (read_word(core, kNestLevel, o - d.sout_count) != L) continue;
      const uint32_t T = read_word(core, kTermCount, o);
      const uint32_t first = read_u32(core, kFirstFuseBit, o);
      for (uint32_t k = 0; k < T; ++k)
        for (uint32_t u = 0; u < d.uout_count; ++u) {
          // The column skips the inputs and registered outputs, so a path through a register adds
          // no level. Either form of the signal counts as a use.
          const uint32_t b = first + k * 2 * W + d.input_count + d.sout_count + u;
          const int t = get_fuse(core, kFuseMap, b);
          const int c = get_fuse(core, kFuseMap, b + W);
          if (t || c) {
            write_word(core, kNestLevel, u, static_cast<uint16_t>(L + 1));
            changed = true;
          }
          // A restart request ends the pass at once and leaves the levels half done; the next
          // compile has to work them out again.
          if (core.compile_restart == 1) return;
        }
    }
    // An output that depends on itself, such as y = y # a, lifts itself by one in each round and
    // would never settle. The limit turns that endless loop into a fatal error.
    if (L > 200) {
      core.out().write(SJ("\n<error>組み合わせ段数解析不能\n"));
      fatal_stop(core);
    }
    ++L;
  } while (changed);
  for (uint32_t u = 0; u < d.uout_count; ++u) {
    const uint16_t lv = read_word(core, kNestLevel, u);
    // The maximum is only raised, never reset here, so a larger value already in d would stay.
    if (lv > d.max_nest_level) d.max_nest_level = lv;
    core.out().printf("%d>", lv);
  }
  core.out().printf("\nnest level.%d\n", d.max_nest_level);
}

inline void ref_copy_table(Core& core, int from, int to) {
  // Both moves use the first 128 bytes of the transfer buffer, so each read must be followed
  // directly by its write. A move that would pass the end of a block is refused as a whole, so
  // bitmap_bytes must be a multiple of 128, as any whole number of KB is.
  for (uint32_t off = 0; off < core.cap.bitmap_bytes; off += 128) {
    core.xms.store_read(core.handle(from), 128, off);
    core.xms.store_write(core.handle(to), 128, off);
  }
}

// Puts the combinational outputs in order of falling level, so that each one comes after those its
// terms use; equal levels keep their old order. Pass 1 moves the terms of each output, pass 2
// moves the signal columns to match, and the last loop stores the names and per-output tables in
// the new order.
inline void ref_sort_outputs(Core& core, Design& d) {
  Console& out = core.out();
  out.write("\n");
  // With every level at 0 no combinational output uses another, so the old order stands and no
  // table is touched.
  if (d.max_nest_level == 0) return;
  const uint32_t SGUO = core.cap.SGUO, W = d.term_width, sout = d.sout_count;
  // kSimWork holds SGUO names of 35 bytes, then SGUO counts and SGUO kinds of 2 bytes each, then
  // the 4-byte offsets. With SGUO = 100 these start at 3500, 3700 and 3900.
  const uint32_t counts = SGUO * 35, kinds = SGUO * 35 + SGUO * 2, offsets = SGUO * 35 + SGUO * 4;
  auto& xb = core.xms.xfer_buffer;
  // Values go in low byte first. The lengths used are 2 and 4, so the rule for odd lengths never
  // applies, but each call overwrites the start of the transfer buffer.
  auto put = [&](uint32_t offset, uint32_t v, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) xb[i] = static_cast<uint8_t>(v >> (8 * i));
    core.xms.store_write(core.handle(kSimWork), len, offset);
  };
  auto get = [&](uint32_t offset, uint32_t len) {
    core.xms.store_read(core.handle(kSimWork), len, offset);
    uint32_t v = 0;
    for (uint32_t i = 0; i < len; ++i) v |= uint32_t{xb[i]} << (8 * i);
    return v;
  };
  // Entry m + 1 is written as the end of output m, which is also the start of the next one. The
  // first start therefore needs its own 0.
  put(offsets, 0, 4);
  // The new terms are written over the old ones in kFuseMap, so the old ones must be read from a
  // copy.
  ref_copy_table(core, kFuseMap, kFuseCopyA);
  // Registered terms lie below this bit and keep their place; only the terms from here on are
  // reordered.
  const uint32_t base = read_u32(core, kFirstFuseBit, sout);
  out.write("output sorting no.1 - level.");
  uint32_t offset = 0, m = 0;
  for (int L = d.max_nest_level; L >= 0; --L) {
    out.printf(" %d", L);
    for (uint32_t u = 0; u < d.uout_count; ++u) {
      if (read_word(core, kNestLevel, u) != L) continue;
      const uint32_t o = sout + u;
      const uint32_t T = read_word(core, kTermCount, o);
      put(counts + 2 * m, T, 2);
      put(kinds + 2 * m, read_word(core, kOutputKind, o), 2);
      core.xms.store_read(core.handle(kUoutNames), 34, 35 * u);
      core.xms.store_write(core.handle(kSimWork), 34, 35 * m);
      const uint32_t first = read_u32(core, kFirstFuseBit, o);
      for (uint32_t k = 0; k < T; ++k)
        for (uint32_t c = 0; c < W; ++c) {
          // dst still holds bits of whichever term lay there before, so both forms are cleared
          // before the copied ones are set.
          const uint32_t dst = base + offset + k * 2 * W + c, src = first + k * 2 * W + c;
          set_fuse(core, kFuseMap, dst, 0);
          set_fuse(core, kFuseMap, dst + W, 0);
          if (get_fuse(core, kFuseCopyA, src)) set_fuse(core, kFuseMap, dst, 1);
          if (get_fuse(core, kFuseCopyA, src + W)) set_fuse(core, kFuseMap, dst + W, 1);
          if (core.compile_restart == 1) return;
        }
      offset += T * 2 * W;
      put(offsets + 4 * (m + 1), offset, 4);
      ++m;
    }
  }
  out.write("\n");
  ref_copy_table(core, kFuseMap, kFuseCopyB);
  // Copy B stays as the source of the column moves and copy A takes the results. Since A starts as
  // a full copy, the input and registered columns need no move.
  ref_copy_table(core, kFuseMap, kFuseCopyA);
  out.write("output sorting no.2 - level.");
  m = 0;
  const uint32_t cb = uint32_t{d.input_count} + sout;
  // This walk must match the one in pass 1, so that m stands for the same output in both.
  // kNestLevel is still in the old order, which is what makes the repeat possible.
  for (int L = d.max_nest_level; L >= 0; --L) {
    out.printf(" %d", L);
    for (uint32_t u = 0; u < d.uout_count; ++u) {
      if (read_word(core, kNestLevel, u) != L) continue;
      // Every term is visited, the registered ones too, since they can also use combinational
      // outputs. With W = 4, cb = 2, u = 1 and m = 0, bit s + 3 goes to s + 2 and its complement s
      // + 7 to s + 6.
      for (uint32_t t = 0; t < d.total_terms; ++t) {
        const uint32_t s = t * 2 * W;
        set_fuse(core, kFuseCopyA, s + cb + m, get_fuse(core, kFuseCopyB, s + cb + u));
        set_fuse(core, kFuseCopyA, s + W + cb + m, get_fuse(core, kFuseCopyB, s + W + cb + u));
      }
      ++m;
    }
  }
  out.write("\n");
  ref_copy_table(core, kFuseCopyA, kFuseMap);
  for (uint32_t k = 0; k < d.uout_count; ++k) {
    write_word(core, kTermCount, sout + k, static_cast<uint16_t>(get(counts + 2 * k, 2)));
    write_word(core, kOutputKind, sout + k, static_cast<uint16_t>(get(kinds + 2 * k, 2)));
    // The saved offsets count from the first combinational term, so base turns them back into
    // positions in the whole map.
    write_u32(core, kFirstFuseBit, sout + k, get(offsets + 4 * k, 4) + base);
    uint8_t name[34];
    core.xms.store_read(core.handle(kSimWork), 34, 35 * k);
    std::memcpy(name, xb.data(), 34);
    // The name is already in a local array because this clears the transfer buffer. The write of
    // 35 bytes moves only 34, as an odd length loses its last byte, so the last byte of the name
    // entry keeps its value.
    std::memset(xb.data(), 0, 35);
    core.xms.store_write(core.handle(kUoutNames), 35, 35 * k);
    std::memcpy(xb.data(), name, 34);
    core.xms.store_write(core.handle(kUoutNames), 34, 35 * k);
  }
}

// Signals are numbered in column order: inputs, registered outputs, then combinational outputs.
// signal must be below signal_count().
inline std::string ref_name(Core& core, const Design& d, uint32_t signal) {
  if (signal < d.input_count) return read_name(core, kInputNames, signal);
  if (signal < uint32_t{d.input_count} + d.sout_count) return read_name(core, kSoutNames, signal - d.input_count);
  return read_name(core, kUoutNames, signal - d.input_count - d.sout_count);
}

inline void ref_write_fuse_pattern(Core& core, Design& d) {
  const uint32_t W = d.term_width, all = d.signal_count();
  const char* marks = "*@#$";
  TextOut txt;
  if (!txt.append(d.txt_file_name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
  txt.write("\n\n");
  txt.printf(SJ("入力数       = %3d\n").c_str(), d.input_count);
  txt.printf(SJ("同期出力数   = %3d\n").c_str(), d.sout_count);
  txt.printf(SJ("非同期出力数 = %3d\n").c_str(), d.uout_count);
  txt.printf(SJ("要素数       = %3d\n").c_str(), d.input_count + d.sout_count + d.uout_count);
  txt.printf("\n$[A] %-3d \n\n", 2 * W);
  for (uint32_t o = 0; o < d.output_count; ++o) {
    const uint16_t kind = read_word(core, kOutputKind, o);
    const uint32_t T = read_word(core, kTermCount, o);
    txt.printf("<%s>\n", (o < d.sout_count ? read_name(core, kSoutNames, o)
                                           : read_name(core, kUoutNames, o - d.sout_count)).c_str());
    // Names are printed downwards, one character per row above its column. The first row with
    // nothing to show is still printed as dots and ends the heading, even if a name has more
    // characters below it.
    for (int r = 0; r < 35; ++r) {
      txt.write("           ");
      bool any = false;
      for (uint32_t s = 0; s < all; ++s) {
        const std::string n = ref_name(core, d, s);
        // Through signed char, bytes from 0x80 up are negative, so they print as a dot just like
        // punctuation up to '/'. A leading ! is one of these.
        const bool shown = r < static_cast<int>(n.size()) && static_cast<signed char>(n[r]) > '/';
        txt.write(std::string(1, shown ? n[r] : '.'));
        any = any || shown;
      }
      txt.write("\n");
      if (!any) break;
    }
    for (uint32_t i = 0; i < T; ++i) {
      txt.printf(" %c %-3d %-3d ", i == 0 ? marks[kind & 3] : '+', o, i);
      const uint32_t start = read_u32(core, kFirstFuseBit, o) + i * 2 * W;
      for (uint32_t c = 0; c < W; ++c) {
        const int t = get_fuse(core, kFuseMap, start + c);
        const int cc = get_fuse(core, kFuseMap, start + c + W);
        txt.write(std::string(1, "x10d"[t | (cc << 1)]));
        if (core.compile_restart == 1) {
          txt.close();
          return;
        }
      }
      txt.write("\n");
    }
    txt.printf("\n$[B] %-3d [C] %-3d \n\n", T, T * 2 * W);
  }
  txt.close();
  TextOut fz;
  if (!fz.create(d.fz_file_name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
  fz.write("fuse_pattern\n\n");
  const char* heads[3] = {"input (", "latch (", "out   ("};
  const uint32_t counts[3] = {d.input_count, d.sout_count, d.uout_count};
  // s runs on through all three groups, so it stays the signal number while i restarts for the
  // commas. An empty group gets no heading.
  uint32_t s = 0;
  for (int g = 0; g < 3; ++g) {
    if (counts[g] == 0) continue;
    fz.write(heads[g]);
    for (uint32_t i = 0; i < counts[g]; ++i, ++s) fz.printf("%s%s", ref_name(core, d, s).c_str(), i + 1 < counts[g] ? "," : ")\n\n");
  }
  uint32_t bit = 0;
  for (uint32_t o = 0; o < d.output_count; ++o) {
    fz.write(std::string(1, marks[read_word(core, kOutputKind, o) & 3]));
    const uint32_t T = read_word(core, kTermCount, o);
    for (uint32_t i = 0; i < T; ++i) {
      if (i > 0) fz.write("+");
      fz.write("[");
      const uint32_t start = read_u32(core, kFirstFuseBit, o) + i * 2 * W;
      // The cell codes are built in kSimWork, 1 for the true form plus 2 for the complement, so
      // the start of that table is overwritten and keeps the codes of the last term. The table
      // contents are part of what this loop leaves behind.
      for (uint32_t c = 0; c < W; ++c) write_byte(core, kSimWork, c, 0);
      for (uint32_t c = 0; c < W; ++c) {
        if (get_fuse(core, kFuseMap, start + c)) write_byte(core, kSimWork, c, static_cast<uint8_t>(read_byte(core, kSimWork, c) + 1));
        bit = start + c + W;
        if (get_fuse(core, kFuseMap, bit)) write_byte(core, kSimWork, c, static_cast<uint8_t>(read_byte(core, kSimWork, c) + 2));
      }
      for (uint32_t c = 0; c < W; ++c) fz.write(std::string(1, "x10d"[read_byte(core, kSimWork, c) & 3]));
      fz.write("] ;\n");
    }
  }
  fz.write("end\n\n");
  // bit is the index of the last complement bit read, not a count: 23 for three terms of four
  // signals packed from bit 0, and 0 when no term was written.
  d.fuse_bits_used = bit;
  fz.close();
}

inline void ref_write_listing(Core& core, Design& d, TextOut& f) {
  f.write("module    simulation\n\ntitle     'simulation'\n\ndevsim   device   'SIMULATION' ;\n\n"
          "\" Constants:\n\nH    =   1  ;\nL    =   0  ;\nx    =  .X. ;\nc    =  .C. ;\n\n");
  // Pin lines and left-hand sides use names without their !, while the terms below print the
  // stored name unchanged. The argument is a copy, so the table is not affected.
  auto strip = [](std::string s) {
    remove_chars(s, "!");
    return s;
  };
  f.write("\" input  pin names\n");
  for (uint32_t i = 0; i < d.input_count; ++i) f.printf("%-35s pin ? ;\n", strip(ref_name(core, d, i)).c_str());
  f.write("\" output pin names\n");
  for (uint32_t i = d.input_count; i < d.signal_count(); ++i) f.printf("%-35s pin ? ;\n", strip(ref_name(core, d, i)).c_str());
  f.write("\nequations\n\n");
  f.write("\n");
  const uint32_t W = d.term_width;
  for (uint32_t o = 0; o < uint32_t{d.sout_count} + d.uout_count; ++o) {
    const bool reg = o < d.sout_count;
    const uint16_t kind = read_word(core, kOutputKind, o);
    const std::string name = strip(ref_name(core, d, d.input_count + o));
    if (reg) f.printf(kind == 2 ? "!%s := " : "%s  := ", name.c_str());
    else f.printf(kind == 3 ? "!%s = " : "%s  = ", name.c_str());
    const uint32_t T = read_word(core, kTermCount, o);
    for (uint32_t k = 0; k < T; ++k) {
      // The padding lines later terms up under the first. "q  := " is 6 columns wide, and the
      // padding of 1 + 3 plus "# " is 6 as well; a combinational output needs one column less.
      if (k > 0) f.printf("\n%*s# ", static_cast<int>(name.size() + (reg ? 3 : 2)), "");
      const uint32_t start = read_u32(core, kFirstFuseBit, o) + k * 2 * W;
      bool first = true;
      for (uint32_t c = 0; c < W; ++c) {
        const std::string n = ref_name(core, d, c);
        // A signal with both bits set prints twice, as "a & !a", and a term with no bits set
        // prints nothing. first keeps the & from appearing before the first factor.
        if (get_fuse(core, kFuseMap, start + c)) {
          f.printf("%s%s ", first ? "" : "& ", n.c_str());
          first = false;
        }
        if (get_fuse(core, kFuseMap, start + c + W)) {
          f.printf("%s!%s ", first ? "" : "& ", n.c_str());
          first = false;
        }
        if (core.compile_restart == 1) return;
      }
    }
    f.write(";\n\n");
  }
  f.write("\nend\n\n");
}

inline void ref_write_pin_file(Core& core, Design& d, TextOut& f) {
  const int tables[3] = {kInputNames, kSoutNames, kUoutNames};
  const uint32_t counts[3] = {d.input_count, d.sout_count, d.uout_count};
  const std::string tails[3] = {SJ("\n入力数 %d\n"), SJ("\nラッチ出力数 %d\n"), SJ("\n出力数 %d\n")};
  for (int g = 0; g < 3; ++g) {
    for (uint32_t i = 0; i < counts[g]; ++i) {
      // Starts a new line before every fourth name, so five names make two lines. The number in
      // brackets restarts at 0 for each table.
      if (i % 4 == 0) f.write("\n");
      f.printf("[%-3d]%-35s", static_cast<int>(i), read_name(core, tables[g], i).c_str());
    }
    f.printf(tails[g].c_str(), static_cast<int>(counts[g]));
  }
}

}  // namespace velna::testing
