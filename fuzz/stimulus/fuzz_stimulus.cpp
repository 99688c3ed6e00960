// Arbitrary bytes as a stimulus file: read by the FILE SIM reader (quietly and with its
// messages, at two vector windows) and by the batch runs' stream (whole, and through small reads
// of a file), then simulated; and as a probe table file and a mark table file. An optional last
// part after a line "%%%" draws the capacities. Where the text has no double quote, the stream
// must write the same history bytes as the FILE SIM reader, block by block; whatever the text,
// the stream over bytes at hand (lines taken whole) must write those of a stream through a small
// buffer (a character at a time). The probe table and mark table are then shown on their
// screens, saved and loaded again, which must give the same tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../capacities.h"
#include "compiler/compiler.h"
#include "screens/setup/mark_file.h"
#include "screens/setup/probe_table.h"
#include "screens/setup/setup_screens.h"
#include "sim/simulator.h"
#include "sim/stimulus.h"

using namespace velna;

namespace {

struct World {
  Core core{65535};
  NullConsole out;
  NoKeyboard keys;
  Design design;
  MarkTable marks;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  VirtualScreen screen;
  ScreenConsole console{screen};
  bool allocated = false;

  explicit World(std::string_view capacities) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = 6;
    core.cap.SGSO = 3;
    core.cap.SGUO = 3;
    core.cap.bitmap_kb = 1;
    if (!capacities.empty()) fuzz::draw_capacities(core.cap, capacities);
    try {
      size_and_allocate(core);
    } catch (const FatalStop&) {
      return;  // refused or beyond the store: nothing to read into
    }
    allocated = true;
    design.input_count = 4;
    design.sout_count = 2;
    design.uout_count = 2;
    design.term_width = 8;
    if (!design_fits_tables(core, design)) {
      // Fewer signals than the drawn capacities hold: inputs only, no terms.
      design.input_count = static_cast<uint16_t>(std::min<uint32_t>(4, core.cap.SGIN));
      design.sout_count = design.uout_count = 0;
      design.term_width = design.input_count;
    }
    const char* names[] = {"A", "B", "clk", "x", "q0", "q1", "y0", "y1"};
    for (uint32_t s = 0; s < design.signal_count(); ++s) {
      const uint32_t in = design.input_count;
      write_name(core, s < in ? kInputNames : s < in + 2 ? kSoutNames : kUoutNames, s < in ? s : s < in + 2 ? s - in : s - in - 2,
                 names[s]);
    }
    if (design.sout_count == 0) return;
    // q0 := A & !q1; q1 := q0 # y1; y0 = !B & y1; y1 = y0 # clk  (term width 8, two terms each)
    auto fuse = core.xms.block(core.handle(kFuseMap));
    auto set = [&](uint32_t bit) { fuse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8)); };
    const int kinds[] = {1, 2, 0, 3};
    for (uint32_t o = 0; o < 4; ++o) {
      write_word(core, kOutputKind, o, static_cast<uint16_t>(kinds[o]));
      write_word(core, kTermCount, o, 2);
      write_u32(core, kFirstFuseBit, o, o * 32);
    }
    set(0 + 0), set(0 + 8 + 5), set(32 + 4), set(48 + 7), set(64 + 8 + 1), set(64 + 7), set(96 + 6), set(112 + 2);
  }
};

const std::string& scratch_path() {
  static const std::string path = "/tmp/fuzz_stimulus_" + std::to_string(getpid()) + ".txt";
  return path;
}

// Both screens once over what was loaded (a full redraw of each mode), then save and load
// again: the loaders must give back exactly what they took.
void show_and_round_trip(World& w) {
  const std::string saved = scratch_path() + ".saved";
  QueueKeyboard keys({'/', '.', '.'});
  w.core.console = &w.console;
  ScreenContext ctx{w.core, w.design, w.marks, w.result, w.tex, w.palette, w.screen, w.console, keys, {}};
  mark_table_screen(ctx);
  probe_table_screen(ctx);
  w.core.console = &w.out;

  const uint32_t rows = w.core.cap.SGALL;
  std::vector<std::string> names;
  for (uint32_t r = 0; r < rows; ++r) names.push_back(read_name(w.core, kProbeName, r));
  if (!save_probe_table(w.core, w.design, saved) || !load_probe_table(w.core, w.design, saved)) __builtin_trap();
  for (uint32_t r = 0; r < rows; ++r)
    if (read_name(w.core, kProbeName, r) != names[r]) __builtin_trap();

  const MarkTable before = w.marks;
  if (!save_mark_table(w.marks, saved) || !load_mark_table(w.marks, w.core, w.design, saved)) __builtin_trap();
  if (w.marks.mark_name != before.mark_name || w.marks.pass_count != before.pass_count ||
      w.marks.hit_count != before.hit_count || w.marks.reserved != before.reserved)
    __builtin_trap();
  for (int m = 0; m < kMarkRows; ++m)
    for (int k = 1; k < kMarkWords; ++k)
      if (w.marks.mark_row[m][k] != before.mark_row[m][k]) __builtin_trap();
  std::remove(saved.c_str());
}

// The input rows' bytes 0..399.
std::string input_rows(Core& core, const Design& design) {
  auto hist = core.xms.block(core.handle(kHistory));
  std::string rows;
  for (uint32_t s = 0; s < design.input_count; ++s)
    rows.append(reinterpret_cast<const char*>(hist.data()) + size_t{kHistoryRow} * s, kBlockVectors);
  return rows;
}

void clear_input_rows(Core& core, const Design& design) {
  auto hist = core.xms.block(core.handle(kHistory));
  for (uint32_t s = 0; s < design.input_count; ++s) std::memset(hist.data() + size_t{kHistoryRow} * s, 0x55, kHistoryRow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size), capacities;
  if (size_t at = input.find("\n%%%\n"); at != std::string_view::npos) {
    capacities = input.substr(at + 5);
    input = input.substr(0, at);
  }
  World w(capacities);
  if (!w.allocated) return 0;
  const std::string bytes(input);
  TextFile file;
  file.open_bytes(bytes);
  read_stimulus_vectors(w.core, w.design, file, 0, true);
  file.rewind();
  read_stimulus_vectors(w.core, w.design, file, 3, false);

  // The stream over the same bytes, whole and through small reads of a file.
  const bool comparable = bytes.find('"') == std::string::npos && bytes.find("testest_vectors") == std::string::npos &&
                          bytes.find("test_vectest_vectors") == std::string::npos;
  if (FILE* f = std::fopen(scratch_path().c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (size_t buffer : {size_t{0}, size_t{61}, size_t{4096}}) {
    StimulusStream stream(buffer == 0 ? 1 : buffer);
    std::string error;
    if (buffer == 0)
      stream.open_bytes(bytes);
    else if (!stream.open(scratch_path(), error))
      break;
    stream.bind_inputs(w.core, w.design);
    stream.want_expected(buffer % 2 == 1);
    auto hist = w.core.xms.block(w.core.handle(kHistory));
    for (uint32_t first = 0; stream.more(); first += kBlockVectors) {
      clear_input_rows(w.core, w.design);
      const int n = stream.next_block(hist);
      if (n < 1 || n > kBlockVectors) std::abort();
      for (int v = 0; v < n; ++v)
        for (size_t k = 0; k < stream.output_names().size(); ++k)
          if (int e = stream.expected(v, k); e < -1 || e > 1) std::abort();
      if (!comparable || first > 2000) continue;
      const std::string streamed = input_rows(w.core, w.design);
      clear_input_rows(w.core, w.design);
      file.rewind();
      read_stimulus_vectors(w.core, w.design, file, first, true);
      if (input_rows(w.core, w.design) != streamed) std::abort();
    }
  }

  // FILE SIM's reader on the file as a stream (what the screens read): the input rows and the
  // names of the bytes at hand.
  {
    TextFile streamed;
    if (streamed.open_stream(scratch_path(), true)) {
      clear_input_rows(w.core, w.design);
      const StimulusResult a = read_stimulus_vectors(w.core, w.design, streamed, 0, true);
      const std::string rows = input_rows(w.core, w.design);
      clear_input_rows(w.core, w.design);
      file.rewind();
      const StimulusResult b = read_stimulus_vectors(w.core, w.design, file, 0, true);
      if (input_rows(w.core, w.design) != rows || a.vectors_seen != b.vectors_seen ||
          a.unknown_columns != b.unknown_columns || a.header_found != b.header_found)
        std::abort();
    }
  }

  // Lines taken whole where the bytes are at hand, and a character at a time through a 61-byte
  // buffer (which never holds the 256 bytes a whole line needs): the same blocks, input rows and
  // expected values (without them and with them), comments and all.
  for (bool expected : {false, true}) {
    StimulusStream whole, pieces(61);
    std::string error;
    whole.open_bytes(bytes);
    if (pieces.open(scratch_path(), error)) {
      whole.bind_inputs(w.core, w.design);
      pieces.bind_inputs(w.core, w.design);
      whole.want_expected(expected);
      pieces.want_expected(expected);
      auto hist = w.core.xms.block(w.core.handle(kHistory));
      while (whole.more() || pieces.more()) {
        clear_input_rows(w.core, w.design);
        const int n = whole.next_block(hist);
        const std::string taken = input_rows(w.core, w.design);
        clear_input_rows(w.core, w.design);
        if (pieces.next_block(hist) != n || input_rows(w.core, w.design) != taken) std::abort();
        if (expected && whole.output_names() == pieces.output_names())
          for (int v = 0; v < n; ++v)
            for (size_t k = 0; k < whole.output_names().size(); ++k)
              if (whole.expected(v, k) != pieces.expected(v, k)) std::abort();
      }
    }
  }

  w.core.check_on = size % 2;
  Simulator sim(w.core, w.design, w.marks);
  sim.simulate_block(1);

  // The table loaders, the screens and the round trip walk every probe row: with tens of
  // thousands of rows they cost a second an input and find nothing the small tables do not, so
  // such capacities take that path for one input in eight only.
  if (w.core.cap.SGALL <= 4096 || size % 8 == 0) {
    load_probe_table(w.core, w.design, scratch_path());
    load_mark_table(w.marks, w.core, w.design, scratch_path());
    show_and_round_trip(w);
  }
  std::remove(scratch_path().c_str());
  return 0;
}
