// Start-up defaults of the LaTeX layout settings.
#include "export/tex_settings.h"

#include <cstring>

namespace velna {

void set_tex_defaults(TexSettings& tex) {
  tex.tex_name_width = 40;
  tex.tex_vector_width = 20;
  tex.tex_page_vectors = 30;
  tex.tex_signal_height = 20;
  tex.tex_scale_height = 10;
  tex.tex_page_signals = 50;
  tex.tex_landscape = 0;
  tex.tex_magnification.fill(0);
  std::memcpy(tex.tex_magnification.data(), "0.25", 4);
  tex.tex_char_size.fill(0);
  std::memcpy(tex.tex_char_size.data(), "tiny", 4);
  tex.tex_number_from_one = 0;
}

}  // namespace velna
