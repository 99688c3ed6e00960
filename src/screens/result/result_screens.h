// The two result screens: the binary screen (the block as digits, 25 lines by 70 vectors) and the
// wave screen (the block as waveforms, 25 lines by 50 vectors), each run until ".".
#pragma once
#include <string>

#include "screens/setup/screen_state.h"

namespace velna {

// Key "3" of the top menu (after refresh_probe_window): edit, simulate and export on the binary
// screen; leaves first_vector and first_probe_row as it found them.
void binary_screen(ScreenContext& ctx);
// Key "4": the wave screen, with the equation listing's name as the base of the block files.
void wave_screen(ScreenContext& ctx, const std::string& listing_name);

}  // namespace velna
