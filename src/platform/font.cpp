// Glyphs of Shift-JIS characters from the 16-dot Japanese console font (two-byte characters by
// their JIS row and cell, one-byte ones by their JIS X 0201 code) read through FreeType, with
// GNU Unifont's Japanese hex font for what it lacks; each code is rendered once and cached. Also
// writes the PNG and text screenshots.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "platform/encoding.h"
#include "platform/screen.h"

namespace velna {
namespace {

constexpr const char* kKanjiFont = "/usr/share/fonts/X11/misc/shnmk16.pcf.gz";
constexpr const char* kRomanFont = "/usr/share/fonts/X11/misc/shnm8x16r.pcf.gz";
constexpr const char* kUnifont = "/usr/share/unifont/unifont_jp.hex";

// How a font's character codes are numbered.
enum class Numbering { kUnicode, kJis0208, kJis0201 };

struct FaceFont {
  FT_Face face = nullptr;
  Numbering numbering = Numbering::kUnicode;
  int ascent = 14;
};

// A Unifont .hex file, read the first time a glyph is looked up in it.
struct HexFont {
  std::string path;
  bool tried = false;
  std::unordered_map<uint32_t, Glyph> glyphs;  // by Unicode code point
};

struct Font {
  bool loaded = false;
  FT_Library library = nullptr;
  std::unique_ptr<HexFont> user_hex;  // VELNA_FONT as a .hex file: before the faces
  std::vector<FaceFont> faces;        // in lookup order
  HexFont unifont;                    // after the faces
  std::vector<Glyph> cache = std::vector<Glyph>(65536);
  std::vector<uint8_t> cached = std::vector<uint8_t>(65536, 0);
  Glyph blank;
  ~Font() {
    for (FaceFont& f : faces) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }
};

Font& font() {
  static Font f;
  return f;
}

bool ends_with(const std::string& s, const char* tail) {
  std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One "CODE:BITS" line: 32 hex digits for an 8-wide glyph, 64 for a 16-wide one.
bool parse_hex_line(const char* line, uint32_t& code, Glyph& g) {
  code = 0;
  const char* p = line;
  for (; *p && *p != ':'; ++p) {
    int v = hex_value(*p);
    if (v < 0) return false;
    code = code << 4 | static_cast<uint32_t>(v);
  }
  if (*p != ':') return false;
  ++p;
  size_t n = 0;
  while (hex_value(p[n]) >= 0) ++n;
  if (n != 32 && n != 64) return false;
  g.width = n == 32 ? 8 : 16;
  const int digits = g.width / 4;
  for (int r = 0; r < 16; ++r) {
    uint32_t v = 0;
    for (int d = 0; d < digits; ++d) v = v << 4 | static_cast<uint32_t>(hex_value(p[r * digits + d]));
    g.rows[static_cast<size_t>(r)] = static_cast<uint16_t>(g.width == 8 ? v << 8 : v);
  }
  return true;
}

// Reads a hex font (plain or gzip); false when the file cannot be read or holds no glyph.
bool read_hex(HexFont& hex) {
  hex.tried = true;
  gzFile in = gzopen(hex.path.c_str(), "rb");
  if (!in && !ends_with(hex.path, ".gz")) in = gzopen((hex.path + ".gz").c_str(), "rb");
  if (!in) return false;
  char line[512];
  while (gzgets(in, line, sizeof line)) {
    uint32_t code;
    Glyph g;
    if (parse_hex_line(line, code, g)) hex.glyphs.emplace(code, g);
  }
  gzclose(in);
  return !hex.glyphs.empty();
}

// Opens a bitmap (or scalable) font at 16 dots; its numbering from its character map.
bool open_face(Font& f, const std::string& path, std::string& error) {
  FaceFont ff;
  if (FT_New_Face(f.library, path.c_str(), 0, &ff.face) != 0) {
    error = "cannot read font file " + path;
    return false;
  }
  FT_Face face = ff.face;
  if (face->num_fixed_sizes > 0) {
    int pick = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      if (face->available_sizes[i].height == 16) pick = i;
    FT_Select_Size(face, pick);
  } else {
    FT_Set_Pixel_Sizes(face, 0, 16);
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    ff.numbering = Numbering::kUnicode;
  } else {
    const char* encoding = nullptr;
    const char* registry = nullptr;
    std::string reg;
    if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry) reg = registry;
    for (char& c : reg) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (reg.rfind("JISX0208", 0) == 0) {
      ff.numbering = Numbering::kJis0208;
    } else if (reg.rfind("JISX0201", 0) == 0) {
      ff.numbering = Numbering::kJis0201;
    } else {
      FT_Done_Face(face);
      error = "font file " + path + " is numbered neither by Unicode nor by JIS X 0208 or 0201";
      return false;
    }
  }
  ff.ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  if (ff.ascent <= 0 || ff.ascent > 16) ff.ascent = 14;
  f.faces.push_back(ff);
  return true;
}

// The JIS X 0208 code (row and cell each + 0x20) of a two-byte Shift-JIS character; 0 for codes
// outside the 94 rows (user-defined and vendor rows).
uint16_t jis_of(uint16_t sjis) {
  int lead = sjis >> 8, trail = sjis & 0xFF;
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return 0;
  if (lead >= 0xE0) lead -= 0x40;
  int row = (lead - 0x81) * 2 + 1, cell;
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x9F + 1;
  } else {
    cell = trail - 0x40 + 1 - (trail > 0x7F ? 1 : 0);
  }
  if (row < 1 || row > 94) return 0;
  return static_cast<uint16_t>((row + 0x20) << 8 | (cell + 0x20));
}

uint32_t first_code_point(const std::string& utf8) {
  if (utf8.empty()) return 0xFFFD;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0 && utf8.size() >= 2) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
  if ((s[0] & 0xF0) == 0xE0 && utf8.size() >= 3) return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  if ((s[0] & 0xF8) == 0xF0 && utf8.size() >= 4)
    return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
  return 0xFFFD;
}

// The Unicode code point of a character; 0 for codes that show nothing.
uint32_t code_point(uint16_t code) {
  if (code > 0xFF) {
    char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    uint32_t cp = first_code_point(sjis_to_utf8(std::string_view(pair, 2)));
    return cp == 0xFFFD ? 0 : cp;
  }
  if (code >= 0x20 && code <= 0x7E) return code;
  if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1u);
  return 0;
}

Glyph stretch(const Glyph& narrow) {
  Glyph g;
  g.width = 16;
  for (int r = 0; r < 16; ++r) {
    uint16_t in = narrow.rows[static_cast<size_t>(r)], out = 0;
    for (int b = 0; b < 8; ++b)
      if (in & (0x8000 >> b)) out = static_cast<uint16_t>(out | (0xC000 >> (2 * b)));
    g.rows[static_cast<size_t>(r)] = out;
  }
  return g;
}

// Renders glyph `index` of a face into 16 rows on the font's baseline; `advance` gets its width.
Glyph render(const FaceFont& ff, FT_UInt index, int& advance) {
  Glyph g;
  g.width = 16;
  advance = 0;
  if (FT_Load_Glyph(ff.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return g;
  FT_GlyphSlot slot = ff.face->glyph;
  advance = static_cast<int>(slot->advance.x >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  const int top = ff.ascent - slot->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r) {
    int y = top + static_cast<int>(r);
    if (y < 0 || y >= 16) continue;
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint16_t bits = 0;
    for (unsigned c = 0; c < bm.width; ++c) {
      int x = slot->bitmap_left + static_cast<int>(c);
      if (x < 0 || x >= 16) continue;
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c / 8] & (0x80 >> (c % 8))) != 0 : src[c] >= 128;
      if (on) bits = static_cast<uint16_t>(bits | (0x8000 >> x));
    }
    g.rows[static_cast<size_t>(y)] = bits;
  }
  return g;
}

// Fits a found glyph to its cells: two-byte characters 16 wide (an 8-wide glyph stretched),
// one-byte characters 8 wide (a wide glyph never fits one cell).
Glyph fit(Glyph g, int advance, bool two_byte) {
  if (two_byte) {
    if (advance <= 8) g = stretch(g);
    g.width = 16;
    return g;
  }
  if (advance > 8) return Glyph{};
  for (uint16_t& r : g.rows) r &= 0xFF00;
  g.width = 8;
  return g;
}

bool from_hex(HexFont& hex, uint32_t cp, bool two_byte, Glyph& out) {
  if (!hex.tried) read_hex(hex);
  auto it = hex.glyphs.find(cp);
  if (it == hex.glyphs.end()) return false;
  out = fit(it->second, it->second.width, two_byte);
  return true;
}

bool from_face(const FaceFont& ff, uint16_t code, uint32_t cp, bool two_byte, Glyph& out) {
  FT_ULong char_code = 0;
  switch (ff.numbering) {
    case Numbering::kUnicode: char_code = cp; break;
    case Numbering::kJis0208: char_code = two_byte ? jis_of(code) : 0; break;
    case Numbering::kJis0201: char_code = two_byte ? 0 : code; break;
  }
  if (char_code == 0) return false;
  FT_UInt index = FT_Get_Char_Index(ff.face, char_code);
  if (index == 0) return false;
  int advance = 0;
  Glyph g = render(ff, index, advance);
  out = fit(g, advance, two_byte);
  return true;
}

Glyph look_up(Font& f, uint16_t code) {
  const bool two_byte = code > 0xFF;
  Glyph g;
  g.width = two_byte ? 16 : 8;
  if (!two_byte && (code < 0x20 || code == 0x7F)) return g;  // control bytes show nothing
  const uint32_t cp = code_point(code);
  if (f.user_hex && cp && from_hex(*f.user_hex, cp, two_byte, g)) return g;
  for (const FaceFont& ff : f.faces)
    if (from_face(ff, code, cp, two_byte, g)) return g;
  if (cp && from_hex(f.unifont, cp, two_byte, g)) return g;
  g = Glyph{};
  g.width = two_byte ? 16 : 8;
  return g;
}

}  // namespace

bool load_font(std::string& error) {
  Font& f = font();
  if (f.loaded) return true;
  if (!f.library && FT_Init_FreeType(&f.library) != 0) {
    error = "cannot start the font library FreeType";
    return false;
  }
  for (FaceFont& ff : f.faces) FT_Done_Face(ff.face);
  f.faces.clear();
  f.user_hex.reset();
  std::string user;
  if (const char* env = std::getenv("VELNA_FONT"); env && *env) user = env;
  if (!user.empty()) {
    if (ends_with(user, ".hex") || ends_with(user, ".hex.gz")) {
      f.user_hex = std::make_unique<HexFont>();
      f.user_hex->path = user;
      if (!read_hex(*f.user_hex)) {
        f.user_hex.reset();
        error = "cannot read font file " + user + " (VELNA_FONT)";
        return false;
      }
    } else if (!open_face(f, user, error)) {
      error += " (VELNA_FONT)";
      return false;
    }
  }
  // The console font; without VELNA_FONT it must be there.
  for (const char* path : {kKanjiFont, kRomanFont}) {
    std::string ignored;
    if (!open_face(f, path, ignored) && user.empty()) {
      for (FaceFont& ff : f.faces) FT_Done_Face(ff.face);
      f.faces.clear();
      error = std::string("font file ") + path + " not found (install the Debian package xfonts-shinonome)";
      return false;
    }
  }
  f.unifont = HexFont{};
  f.unifont.path = kUnifont;
  f.loaded = true;
  return true;
}

const Glyph& glyph_for(uint16_t code) {
  Font& f = font();
  if (!f.loaded) return f.blank;
  if (!f.cached[code]) {
    f.cache[code] = look_up(f, code);
    f.cached[code] = 1;
  }
  return f.cache[code];
}

bool write_png_shot(const VirtualScreen& screen, const std::string& path) {
  std::vector<uint32_t> rgb;
  screen.compose(rgb);
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[3 * i] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), kScreenWidth * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool write_text_shot(const VirtualScreen& screen, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = true;
  for (int row = 1; row <= kTextRows; ++row) {
    std::string line = screen.text_row_utf8(row);
    line.push_back('\n');
    ok &= std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  return std::fclose(out) == 0 && ok;
}

}  // namespace velna
