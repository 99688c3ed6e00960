// What the binary and wave screens share: the tie of a display line to a history row, the
// editing commands on one cell and on one whole row, the row clipboard, and the two run commands
// with the preparation that precedes every simulation run.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "compiler/design.h"
#include "screens/setup/screen_state.h"
#include "sim/mark_table.h"
#include "sim/simulator.h"
#include "store/store.h"

namespace velna {

// Resets the eight hit counters and clears the history bits a run recomputes: input rows keep
// value code, fault and marker bits; every other row up to SGALL keeps fault and marker bits.
// With `rows`, only the rows below it: a caller that knows the rest are as an earlier call left
// them (nothing it runs writes them) spares their bytes.
void prepare_run(Core& core, const Design& design, MarkTable& marks, uint32_t rows = UINT32_MAX);

// The signal behind probe row `probe_row`: its probe_signal when both the row and the signal lie
// below SGALL, else -1 (a line with no history row behind it: shown empty, never edited).
int shown_signal(Core& core, int probe_row);

// One cell of a screen: its probe row, its column in the display window (0..109) and the
// history vector it shows (0..409). Commands on a cell outside these ranges, or on a row with
// no signal, do nothing.
struct CellRef {
  int probe_row = 0;
  int column = 0;
  int vector = 0;
};

// The value code of the cell's window byte and history byte becomes `value_code` (0, 1 or 3);
// bits 2 to 7 stay.
void set_cell_level(Core& core, const CellRef& cell, int value_code);
// The same change to the window byte alone (an edit that only reaches the drawing).
void set_window_level(Core& core, const CellRef& cell, int value_code);
// Window and history byte of the cell (0 when the cell does not exist).
uint8_t window_byte(Core& core, const CellRef& cell);
uint8_t cell_history_byte(Core& core, const CellRef& cell);
// Sets the marker bit in the cell's history and window byte, or clears it when it is set.
void toggle_marker(Core& core, const CellRef& cell);
// Clock and x cells are left alone. Otherwise sets the fault bit (fault_count + 1) or clears it
// (fault_count - 1, the new count written with "%-3d " at column 55, row 22). True when a fault
// was cleared.
bool toggle_fault(Core& core, ResultState& state, Console& console, const CellRef& cell);

// All 410 bytes of the row's history: clock (2) and x (3) lines keep only bits 2 to 4 beside the
// new code; all high (1) and all low (0) keep bits 2 to 7.
void fill_row(Core& core, int probe_row, int value_code);

// 410 bytes, zero until the first copy of a visit.
using RowClipboard = std::array<uint8_t, kHistoryRow>;
// Clipboard = the row's history with bit 2, fault, marker and mark-hit bits dropped.
void copy_row(Core& core, int probe_row, RowClipboard& clipboard);
// The row's history = the clipboard.
void paste_row(Core& core, int probe_row, const RowClipboard& clipboard);

// MEM SIM: "simulation " at column 65, row 30, prepare_run, a run on the inputs in the history,
// the label erased. The caller redraws everything afterwards.
void run_mem_sim(ScreenContext& ctx, Simulator& sim);
// FILE SIM on the file named (as typed, Shift-JIS): when it opens as a regular file, the same as
// MEM SIM with the inputs read from it; otherwise nothing is run, and why is shown at the prompt
// position (column, row) until the next key. True when it ran.
bool run_file_sim(ScreenContext& ctx, Simulator& sim, const std::string& file_name, int column, int row);

// A prompt of the result screens: 29 blanks, then `label` at (column, row) in colour 15, then
// one blank-delimited word typed after the label, echoed as far as the row goes (the word
// itself may be as long as a path needs).
std::string prompt_word(Console& console, Keyboard& keyboard, int column, int row, const char* label);

}  // namespace velna
