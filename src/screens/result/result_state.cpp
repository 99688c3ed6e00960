// The result screens' shared commands: cell and row edits on the history and the display
// window, the row clipboard, the preparation before a run, MEM SIM and FILE SIM, and the word
// prompt. Every command works inside the history row of the line's own signal.
#include "screens/result/result_state.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/encoding.h"
#include "screens/result/screen_keys.h"

namespace velna {

namespace {

constexpr uint32_t kWindowRow = 110;  // bytes per probe row in the display window

// The history row of the probe row's signal, or null.
uint8_t* history_row(Core& core, int probe_row) {
  const int s = shown_signal(core, probe_row);
  if (s < 0) return nullptr;
  return core.xms.block(core.handle(kHistory)).data() + size_t{kHistoryRow} * static_cast<uint32_t>(s);
}

bool valid(Core& core, const CellRef& c) {
  return c.column >= 0 && c.column < static_cast<int>(kWindowRow) && c.vector >= 0 &&
         c.vector < static_cast<int>(kHistoryRow) && shown_signal(core, c.probe_row) >= 0;
}

uint8_t& window_at(Core& core, const CellRef& c) {
  return core.xms.block(core.handle(kProbeWindow))[size_t{kWindowRow} * static_cast<uint32_t>(c.probe_row) +
                                                   static_cast<uint32_t>(c.column)];
}

uint8_t& history_at(Core& core, const CellRef& c) { return history_row(core, c.probe_row)[c.vector]; }

}  // namespace

void prepare_run(Core& core, const Design& design, MarkTable& marks, uint32_t row_limit) {
  marks.hit_count.fill(0);
  std::span<uint8_t> hist = core.xms.block(core.handle(kHistory));
  const uint32_t rows =
      std::min({uint32_t{core.cap.SGALL}, static_cast<uint32_t>(hist.size() / kHistoryRow), row_limit});
  const uint32_t inputs = std::min<uint32_t>(design.input_count, rows);
  // The rows lie end to end: the inputs' bytes, then the others', each range 16 bytes a step.
  auto keep_bits = [](uint8_t* p, size_t n, uint8_t keep) {
    typedef uint8_t u8x16 __attribute__((vector_size(16)));
    const u8x16 k = u8x16{} + keep;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      u8x16 x;
      std::memcpy(&x, p + i, 16);
      x &= k;
      std::memcpy(p + i, &x, 16);
    }
    for (; i < n; ++i) p[i] &= keep;
  };
  keep_bits(hist.data(), size_t{kHistoryRow} * inputs, 0x63);  // inputs keep their value code
  keep_bits(hist.data() + size_t{kHistoryRow} * inputs, size_t{kHistoryRow} * (rows - inputs), 0x60);
}

int shown_signal(Core& core, int probe_row) {
  const int rows = core.cap.SGALL;
  if (probe_row < 0 || probe_row >= rows) return -1;
  const int s = static_cast<int16_t>(read_word(core, kProbeSignal, static_cast<uint32_t>(probe_row)));
  if (s < 0 || s >= rows) return -1;
  return s;
}

void set_cell_level(Core& core, const CellRef& cell, int value_code) {
  if (!valid(core, cell)) return;
  uint8_t& h = history_at(core, cell);
  h = static_cast<uint8_t>((h & ~kValueCode) | (value_code & kValueCode));
  set_window_level(core, cell, value_code);
}

void set_window_level(Core& core, const CellRef& cell, int value_code) {
  if (!valid(core, cell)) return;
  uint8_t& w = window_at(core, cell);
  w = static_cast<uint8_t>((w & ~kValueCode) | (value_code & kValueCode));
}

uint8_t window_byte(Core& core, const CellRef& cell) { return valid(core, cell) ? window_at(core, cell) : 0; }

uint8_t cell_history_byte(Core& core, const CellRef& cell) { return valid(core, cell) ? history_at(core, cell) : 0; }

void toggle_marker(Core& core, const CellRef& cell) {
  if (!valid(core, cell)) return;
  uint8_t& h = history_at(core, cell);
  uint8_t& w = window_at(core, cell);
  if (h & kMarkerBit) {
    h &= static_cast<uint8_t>(~kMarkerBit);
    w &= static_cast<uint8_t>(~kMarkerBit);
  } else {
    h |= kMarkerBit;
    w |= kMarkerBit;
  }
}

bool toggle_fault(Core& core, ResultState& state, Console& console, const CellRef& cell) {
  if (!valid(core, cell)) return false;
  uint8_t& h = history_at(core, cell);
  if ((h & kValueCode) >= 2) return false;  // clock and x cells take no fault
  uint8_t& w = window_at(core, cell);
  if (h & kFaultBit) {
    w &= static_cast<uint8_t>(~kFaultBit);
    h &= static_cast<uint8_t>(~kFaultBit);
    state.fault_count = static_cast<int16_t>(state.fault_count - 1);
    console.gotoxy(55, 22);
    console.printf("%-3d ", state.fault_count);
    return true;
  }
  w |= kFaultBit;
  h |= kFaultBit;
  state.fault_count = static_cast<int16_t>(state.fault_count + 1);
  return false;
}

void fill_row(Core& core, int probe_row, int value_code) {
  uint8_t* row = history_row(core, probe_row);
  if (row == nullptr) return;
  const uint8_t code = static_cast<uint8_t>(value_code & kValueCode);
  const uint8_t keep = code >= 2 ? 0x1C : 0xFC;  // clock and x lines drop fault, marker, mark hit
  for (uint32_t v = 0; v < kHistoryRow; ++v) row[v] = static_cast<uint8_t>((row[v] & keep) | code);
}

void copy_row(Core& core, int probe_row, RowClipboard& clipboard) {
  const uint8_t* row = history_row(core, probe_row);
  if (row == nullptr) return;
  for (uint32_t v = 0; v < kHistoryRow; ++v) clipboard[v] = row[v] & 0x1B;
}

void paste_row(Core& core, int probe_row, const RowClipboard& clipboard) {
  uint8_t* row = history_row(core, probe_row);
  if (row != nullptr) std::memcpy(row, clipboard.data(), kHistoryRow);
}

void run_mem_sim(ScreenContext& ctx, Simulator& sim) {
  ctx.console.text_at(65, 30, 15, "simulation ");
  prepare_run(ctx.core, ctx.design, ctx.marks);
  sim.simulate_block(1);
  ctx.console.text_at(65, 30, 0, "           ");
}

bool run_file_sim(ScreenContext& ctx, Simulator& sim, const std::string& file_name, int column, int row) {
  ctx.core.stimulus_file_name = file_name;
  ctx.core.stimulus_path = sjis_file_name(file_name);  // the file the user typed the name of
  // Only a regular file is read, and the check never waits on a FIFO.
  int error = 0;
  const int fd = open_for_reading(ctx.core.stimulus_path, true, error);
  const bool ran = fd >= 0;
  if (ran) {
    ::close(fd);
    ctx.console.text_at(65, 30, 15, "simulation ");
    prepare_run(ctx.core, ctx.design, ctx.marks);
    sim.simulate_block(0);
    if (ctx.core.file_sim_failed == 0) ctx.core.inputs.add(ctx.core.stimulus_path, InputKind::kStimulus);
  } else if (!file_name.empty()) {
    // Why nothing ran, on the prompt line until the next key.
    const std::string text(
        sjis_cut("cannot read " + file_name + ": " + brief_error_text(error), static_cast<size_t>(kTextColumns - column)));
    ctx.console.text_at(column, row, 15, "                             ");
    ctx.console.text_at(column, row, 15, text);
    pause_key(ctx.keyboard);
    ctx.console.text_at(column, row, 0, std::string(std::max<size_t>(29, text.size()), ' '));
  }
  ctx.console.text_at(65, 30, 0, "           ");
  return ran;
}

std::string prompt_word(Console& console, Keyboard& keyboard, int column, int row, const char* label) {
  console.text_at(column, row, 15, "                             ");
  console.text_at(column, row, 15, label);
  int at = column + static_cast<int>(std::strlen(label));  // the column of the next echo
  const int first = at;
  std::string word;
  for (;;) {
    int k = read_key(keyboard);
    if (k == 0) {  // an extended key is no character
      read_key(keyboard);
      continue;
    }
    if (k == '\r' || k == '\n') break;
    if (k == ' ' || k == '\t') {
      if (word.empty()) continue;
      break;
    }
    if (k == 8) {
      if (word.empty()) continue;
      word.pop_back();
      if (at > first + static_cast<int>(word.size())) {
        --at;
        console.gotoxy(at, row);
        console.write(" ");
        console.gotoxy(at, row);
      }
      continue;
    }
    if (k < 0x20) continue;
    word.push_back(static_cast<char>(k));
    if (at <= kTextColumns && at == first + static_cast<int>(word.size()) - 1) {
      console.gotoxy(at, row);
      console.write(std::string_view(&word.back(), 1));
      ++at;
    }
  }
  return word;
}

}  // namespace velna
