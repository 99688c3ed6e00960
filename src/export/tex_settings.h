// The layout settings of the LaTeX timing diagram: one record for the whole run, with its
// start-up defaults. The menu that edits them and the writer that reads them build on this.
#pragma once
#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace velna {

struct TexSettings {
  int16_t tex_page_width = 0;      // derived: tex_vector_width * tex_page_vectors + tex_name_width
  int16_t tex_name_width = 0;      // [3] name column (NW)
  int16_t tex_vector_width = 0;    // [4] one vector (VW)
  int16_t tex_page_vectors = 0;    // [1] vectors per page (NV)
  int16_t tex_page_height = 0;     // derived: tex_signal_height * tex_page_signals + tex_scale_height
  int16_t tex_signal_height = 0;   // [5] one signal band (SH)
  int16_t tex_scale_height = 0;    // [6] scale band at the top (SC)
  int16_t tex_page_signals = 0;    // [2] signal bands per page (NS)
  int16_t export_kind = 0;         // the wave screen's last export choice: 0 test vectors, 1 TeX
  int16_t tex_landscape = 0;       // [9] 1 = pictures rotated by 90 degrees
  std::array<char, 10> tex_magnification{};  // [7] picture unit in mm, NUL-terminated
  std::array<char, 10> tex_char_size{};      // [8] LaTeX size command name, NUL-terminated
  std::array<uint8_t, 420> value_buffer{};   // the writer's working buffer and 10 reserved bytes
  int16_t tex_number_from_one = 0;  // [A] 1 = scale numbers start at 1
};

// Sets the defaults of every setting except the derived page width and height.
void set_tex_defaults(TexSettings& tex);

// The settings menu on the text console: the ten items with the page size they give; '1'..'8'
// ask for a new value, '9' and 'A' toggle, any other key leaves (the console cleared). Items 1,
// 2 and 4 take only values above 0 (a refused entry is asked again); items 7 and 8 keep at most
// 9 characters.
void tex_settings_menu(TexSettings& tex, Console& console, Keyboard& keyboard);

}  // namespace velna
