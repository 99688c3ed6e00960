// The LaTeX timing diagram of the current block: the probed signals' vectors drawn with the
// picture environment and the epic and eepic commands, laid out by the TeX settings, and the
// same drawing as SVG.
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
// neither opens nor closes) and rings the bell on the console; a count above 400 draws the 400
// vectors of the block. Writes nothing, and rings no bell, while tex_settings_problem is not
// empty: the caller shows that message instead.
void write_tex_document(TextOut& out, int16_t count, Core& core, const Design& design, TexSettings& tex);

// Empty when the drawing can also be written as SVG: the settings pass tex_settings_problem,
// the magnification is a positive number of millimetres and the page has a positive size.
std::string svg_settings_problem(const TexSettings& tex);

// The same drawing as an SVG document (UTF-8): the same picture coordinates with y flipped,
// one page below the other, the size in millimetres from the magnification. Writes the derived
// page size into the settings as write_tex_document does; rings no bell. Empty when the
// settings do not pass svg_settings_problem.
std::string svg_document(int16_t count, Core& core, const Design& design, TexSettings& tex);

}  // namespace velna
