// The layout settings of the LaTeX timing diagram: one record for the whole run, with its
// start-up defaults. The menu that edits them and the writer that reads them build on this.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The ten items of the settings menu: the key that edits one in the menu and its name in
// settings files and on the command line.
struct TexItem {
  char key;          // '1'..'9', 'A'
  const char* name;  // "vectors-per-page", ...
  const char* values;  // what it takes, for help texts
};
extern const std::array<TexItem, 10> kTexItems;

// The one check of a new value, for the menu, settings files and the command line alike: sets
// item `key` to `value` when the menu's rules allow it, else leaves the settings as they were
// and returns why not (one line). Items 1-6 take a whole number from 1 to 32767; 7 a decimal
// number above 0 (digits and at most one point); 8 the name of a LaTeX size command (letters);
// both at most 9 characters; 9 "portrait" or "landscape"; A "0" or "1" (the first number).
std::string set_tex_item(TexSettings& tex, char key, std::string_view value);

// An item's value as set_tex_item takes it.
std::string tex_item_value(const TexSettings& tex, char key);

// "NAME=VALUE[,NAME=VALUE...]" by the items' names, and "fit", which gives signals per page
// room for `fit_signals` signals on one page. All or nothing: on the first refused entry the
// settings are left as they were and the message names it.
std::string apply_tex_assignments(TexSettings& tex, std::string_view list, uint32_t fit_signals);

// The settings as a settings file: one "NAME=VALUE" line per item ("\n" line ends).
std::string tex_settings_text(const TexSettings& tex);

// Reads a settings file as tex_settings_text writes it (blank lines and lines starting with "#"
// are skipped; an item left out keeps its value). All or nothing: the first bad line's message
// names the file and the line. Only a regular file of at most 64 KB is read.
std::string load_tex_settings(TexSettings& tex, const std::string& path);

// A picture-unit size in millimetres at the magnification, as "160" or "252.5"; empty when the
// magnification is not a number.
std::string tex_size_mm(const TexSettings& tex, int units);

// The settings menu on the text console: the ten items with the sizes they give; '1'..'8' ask
// for a new value, checked by set_tex_item (a refused entry says why and is asked again; an
// empty one keeps the value), '9' and 'A' toggle, '<' loads a settings file and '>' saves one
// through `save`, which writes the text under the typed name and returns why it could not (or
// nothing); any other key leaves, the console cleared.
using TexSettingsSaver = std::function<std::string(const std::string& name, const std::string& text)>;
void tex_settings_menu(TexSettings& tex, Console& console, Keyboard& keyboard, const TexSettingsSaver& save = {});

}  // namespace velna
