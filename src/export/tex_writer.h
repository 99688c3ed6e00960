// The timing diagram of the current block: the probed signals' vectors drawn with the picture
// environment and the epic and eepic commands, laid out by the TeX settings; the same drawing
// as SVG; and the same block as WaveJSON.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "export/tex_settings.h"
#include "store/store.h"

namespace velna {

// Empty when the settings can be drawn: every item as the settings menu would take it (see
// set_tex_item); otherwise the one-line message that says which setting is wrong. Nothing may
// be written while it is not empty.
std::string tex_settings_problem(const TexSettings& tex);

// Where the drawn block stands in a longer run: its number, which the title names when it is not
// 0, and the number the scale gives the block's first vector (0: the block's own numbering, as
// on the screens).
struct DrawingPlace {
  uint64_t block = 0;
  uint64_t first_number = 0;
};

// "2 (vectors 800..1199)": a block of `vectors` vectors as the documents name it.
std::string block_text(uint64_t block, int vectors = kBlockVectors);

// No document is written that would take more than this.
constexpr uint64_t kDocumentMax = uint64_t{64} << 20;

// Empty when the document for the first `count` vectors can be written: the settings pass
// tex_settings_problem and it would take at most 64 MB; otherwise the message.
std::string tex_document_problem(const TexSettings& tex, int16_t count, Core& core, const Design& design,
                                 const DrawingPlace& place = {});

// Writes the whole document for the first `count` vectors of the block to `out` (which it
// neither opens nor closes) and rings the bell on the console; a count above 400 draws the 400
// vectors of the block. Writes nothing, and rings no bell, while tex_document_problem is not
// empty: the caller shows that message instead.
void write_tex_document(TextOut& out, int16_t count, Core& core, const Design& design, TexSettings& tex,
                        const DrawingPlace& place = {});

// The same drawing as an SVG document (UTF-8): the same picture coordinates with y flipped,
// one page below the other, the size in millimetres from the magnification. Writes the derived
// page size into the settings as write_tex_document does; rings no bell. Empty when the
// settings do not pass tex_settings_problem or the drawing would take more than 64 MB
// (svg_document_problem then says which).
std::string svg_document(int16_t count, Core& core, const Design& design, TexSettings& tex,
                         const DrawingPlace& place = {});
std::string svg_document_problem(const TexSettings& tex, int16_t count, Core& core, const Design& design,
                                 const DrawingPlace& place = {});

// The same block as WaveJSON (UTF-8), as documentation tools draw timing diagrams: one signal
// entry per drawn signal in probe order, its first `count` vectors (at most 400) as a wave of
// 0 1 x, p for a clock value and '.' for a repeat; the head naming the design and numbering the
// vectors as the scale does, the foot naming the block and the stimulus, config.hscale from the
// vector width.
std::string wavejson_document(int16_t count, Core& core, const Design& design, const TexSettings& tex,
                              const DrawingPlace& place, std::string_view design_name);

}  // namespace velna
