// The set-up screens the top menu opens: the probe table (key "1"), the mark table with its
// conditions (key "2") and the colour palette editor (key "C"). Each runs its own key loop and
// returns when the user leaves it; the caller draws its own screen again.
#pragma once

#include "screens/setup/screen_state.h"

namespace velna {

// Which signal each display row shows: two cursors over the probe table and the sign table,
// assign, clear, insert, delete, save and load, and the jump keys to the result screens.
void probe_table_screen(ScreenContext& ctx);
// The mark rows and the eight mark conditions: sign mode places signals on mark rows, mark
// mode edits the conditions bit by bit; pass counts, CHECK ON/OFF, save and load. Colour 0
// is blue while it is open and dark green again afterwards.
void mark_table_screen(ScreenContext& ctx);
// Red, green and blue of the 16 colours, kept in ctx.palette between visits; register 0 is set
// back from the palette table on leaving.
void palette_editor(ScreenContext& ctx);

}  // namespace velna
