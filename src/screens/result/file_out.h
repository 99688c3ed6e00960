// FILE OUT (F10) of the binary and wave screens: how many vectors, test vectors or (wave screen
// only) the LaTeX timing diagram, the file name, and the file.
#pragma once
#include "screens/setup/screen_state.h"

namespace velna {

enum class FileOutScreen { kBinary, kWave };

// The dialogue at (20, 27) on the binary screen, (1, 29) on the wave screen; cursor_vector is the
// "[c]" count. True when the picture was cleared by an error message.
bool file_out(ScreenContext& ctx, FileOutScreen screen, int cursor_vector);

}  // namespace velna
