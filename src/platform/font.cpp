// Turns the unifont Japanese hex font into the glyphs of Shift-JIS characters, read once and
// looked up through a per-code cache; and writes the PNG and text screenshots.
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

struct Font {
  bool loaded = false;
  std::unordered_map<uint32_t, Glyph> glyphs;  // by Unicode code point
  std::vector<Glyph> cache = std::vector<Glyph>(65536);
  std::vector<uint8_t> cached = std::vector<uint8_t>(65536, 0);
  Glyph blank;
};

Font& font() {
  static Font f;
  return f;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One "CODE:BITS" line: 32 hex digits for an 8-wide glyph, 64 for a 16-wide one.
bool parse_line(const char* line, uint32_t& code, Glyph& g) {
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

}  // namespace

bool load_font(std::string& error) {
  Font& f = font();
  if (f.loaded) return true;
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("VELNA_FONT"); env && *env) candidates.push_back(env);
  candidates.push_back("/usr/share/unifont/unifont_jp.hex");
  candidates.push_back("/usr/share/unifont/unifont_jp.hex.gz");
  gzFile in = nullptr;
  for (const std::string& path : candidates)
    if ((in = gzopen(path.c_str(), "rb")) != nullptr) break;
  if (!in) {
    error = "font file /usr/share/unifont/unifont_jp.hex not found (install the Debian package unifont)";
    return false;
  }
  char line[512];
  while (gzgets(in, line, sizeof line)) {
    uint32_t code;
    Glyph g;
    if (parse_line(line, code, g)) f.glyphs.emplace(code, g);
  }
  gzclose(in);
  if (f.glyphs.find('A') == f.glyphs.end()) {
    f.glyphs.clear();
    error = "font file unreadable (install the Debian package unifont)";
    return false;
  }
  f.loaded = true;
  return true;
}

const Glyph& glyph_for(uint16_t code) {
  Font& f = font();
  if (!f.loaded) return f.blank;
  if (f.cached[code]) return f.cache[code];
  uint32_t cp = 0;
  bool two_byte = code > 0xFF;
  if (two_byte) {
    char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    cp = first_code_point(sjis_to_utf8(std::string_view(pair, 2)));
  } else if (code >= 0x20 && code <= 0x7E) {
    cp = code;
  } else if (code >= 0xA1 && code <= 0xDF) {
    cp = 0xFF61 + (code - 0xA1u);
  }
  Glyph g;
  g.width = two_byte ? 16 : 8;
  if (cp != 0) {
    auto it = f.glyphs.find(cp);
    if (it != f.glyphs.end()) {
      if (two_byte && it->second.width == 8)
        g = stretch(it->second);
      else if (!two_byte && it->second.width == 16)
        g = Glyph{};  // a wide glyph never fits a one-byte cell
      else
        g = it->second;
      g.width = two_byte ? 16 : 8;
    }
  }
  f.cache[code] = g;
  f.cached[code] = 1;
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
  for (int row = 1; row <= kTextRows; ++row) {
    std::string line = screen.text_row_utf8(row);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0;
}

}  // namespace velna
