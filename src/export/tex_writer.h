// The LaTeX timing diagram of the current block: the probed signals' vectors drawn with the
// picture environment and the epic and eepic commands, laid out by the TeX settings.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "export/tex_settings.h"
#include "store/store.h"

namespace velna {

// Empty when the settings can be drawn; otherwise the one-line message (Shift-JIS) that says
// which setting makes the drawing meaningless. Nothing may be written while it is not empty.
std::string tex_settings_problem(const TexSettings& tex);

// Writes the whole document for the first `count` vectors of the block to `out` (which it
// neither opens nor closes) and rings the bell on the console. The settings must have passed
// tex_settings_problem.
void write_tex_document(TextOut& out, int16_t count, Core& core, const Design& design, TexSettings& tex);

}  // namespace velna
