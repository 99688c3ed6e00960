// A picture terminal for tests: replays what a program wrote to a terminal (cursor moves,
// clears, sixel images decoded by ImageMagick's `convert sixel:- png:-`, kitty images decoded
// from their base64 RGB or RGBA payload, iTerm2 images through ImageMagick) onto a canvas of
// the terminal's pixels, and answers the questions a terminal is asked at start as a sixel or a
// kitty terminal would.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "png_pixel.h"

namespace velna::testing {

// True when ImageMagick's convert is there to decode sixel.
inline bool have_imagemagick() {
  FILE* p = popen("convert -version 2>/dev/null", "r");
  if (!p) return false;
  std::string text;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  int status = pclose(p);
  return status == 0 && text.find("ImageMagick") != std::string::npos;
}

inline std::string base64_decode(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, acc = 0;
  for (char c : in) {
    int v = value(c);
    if (v < 0) continue;  // padding
    acc = acc << 6 | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  return out;
}

// True when two 0xRRGGBB colours differ by more than `tolerance` in a channel.
inline bool colours_differ(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return true;
  return false;
}

// Answers for a terminal that draws sixel (device attributes with 4) or kitty images (the
// graphics query answered OK); give it to Pty::start_reading.
struct PictureTerminalAnswers {
  bool sixel = false, kitty = false;
  size_t seen_attributes = 0, seen_kitty = 0;
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  std::string operator()(const std::string& out) {
    std::string reply;
    size_t kitty_asked = count(out, "\x1b_Gi=31,");
    for (; seen_kitty < kitty_asked; ++seen_kitty)
      if (kitty) reply += "\x1b_Gi=31;OK\x1b\\";
    size_t asked = count(out, "\x1b[c");
    for (; seen_attributes < asked; ++seen_attributes) reply += sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c";
    return reply;
  }
};

// The terminal's pixels, as far as the images sent to it paint them.
struct PictureCanvas {
  int width = 0, height = 0, cell_width = 0, cell_height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  int images = 0;                // images painted
  std::vector<std::array<int, 4>> painted;  // where: x, y, width, height in pixels
  size_t image_bytes = 0;        // bytes of the image sequences
  std::string error;

  PictureCanvas(int columns, int rows, int cw, int ch)
      : width(columns * cw), height(rows * ch), cell_width(cw), cell_height(ch),
        pixels(static_cast<size_t>(width * height), 0) {}
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }

  void paint(int x0, int y0, int w, int h, const std::vector<uint32_t>& image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x0 + x < width && y0 + y < height)
          pixels[static_cast<size_t>((y0 + y) * width + x0 + x)] = image[static_cast<size_t>(y * w + x)];
    ++images;
    painted.push_back({x0, y0, w, h});
  }

  // Decodes an image file (sixel, TIFF) with ImageMagick and paints it at (x0, y0).
  bool paint_decoded(int x0, int y0, const std::string& format, const std::string& data) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "velna_image_" + std::to_string(getpid());
    const fs::path in = dir / (stem + ".in"), out = dir / (stem + ".png");
    write_bytes(in, data);
    const std::string command =
        "convert " + format + ":- png:- < '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    RgbImage png;
    const bool ok = status == 0 && png.load(out.string());
    fs::remove(in);
    fs::remove(out);
    if (!ok) {
      error = "convert could not decode a " + format + " image";
      return false;
    }
    std::vector<uint32_t> image(static_cast<size_t>(png.width * png.height));
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) image[static_cast<size_t>(y * png.width + x)] = png.pixel(x, y);
    paint(x0, y0, png.width, png.height, image);
    return true;
  }

  // The keys of a kitty graphics command ("a=T,f=32,...") as numbers; letters for a=.
  static int key(const std::string& control, const std::string& name) {
    size_t at = 0;
    while (at < control.size()) {
      size_t end = control.find(',', at);
      if (end == std::string::npos) end = control.size();
      std::string item = control.substr(at, end - at);
      if (item.size() > name.size() && item.compare(0, name.size() + 1, name + "=") == 0) {
        const std::string v = item.substr(name.size() + 1);
        return std::isdigit(static_cast<unsigned char>(v[0])) ? std::atoi(v.c_str()) : v[0];
      }
      at = end + 1;
    }
    return -1;
  }

  // Replays `output`; false with `error` at something it cannot show.
  bool replay(const std::string& output) {
    int row = 1, column = 1;
    std::string kitty_control, kitty_payload;
    size_t i = 0;
    while (i < output.size()) {
      if (output[i] != '\x1b' || i + 1 >= output.size()) {
        ++i;
        continue;
      }
      const char intro = output[i + 1];
      if (intro == '[') {
        size_t j = i + 2;
        while (j < output.size() && !(output[j] >= 0x40 && output[j] <= 0x7E)) ++j;
        if (j >= output.size()) break;
        const std::string params = output.substr(i + 2, j - i - 2);
        if (output[j] == 'H') {
          row = column = 1;
          std::sscanf(params.c_str(), "%d;%d", &row, &column);
        } else if (output[j] == 'J' && params == "2") {
          std::fill(pixels.begin(), pixels.end(), 0);
        }
        i = j + 1;
        continue;
      }
      if (intro == 'P' || intro == '_') {
        const size_t end = output.find("\x1b\\", i + 2);
        if (end == std::string::npos) {
          error = "an unterminated image";
          return false;
        }
        const std::string body = output.substr(i + 2, end - i - 2);
        const int x0 = (column - 1) * cell_width, y0 = (row - 1) * cell_height;
        if (intro == 'P') {
          image_bytes += end + 2 - i;
          if (!paint_decoded(x0, y0, "sixel", output.substr(i, end + 2 - i))) return false;
        } else if (body.size() > 1 && body[0] == 'G') {
          image_bytes += end + 2 - i;
          const size_t semi = body.find(';');
          const std::string control = body.substr(1, semi == std::string::npos ? std::string::npos : semi - 1);
          const std::string payload = semi == std::string::npos ? std::string() : body.substr(semi + 1);
          if (key(control, "a") == 'd') {
            if (key(control, "d") == 'A') std::fill(pixels.begin(), pixels.end(), 0);
          } else if (key(control, "a") == 'T') {
            kitty_control = control;
            kitty_payload = base64_decode(payload);
          } else {
            kitty_payload += base64_decode(payload);
          }
          if (!kitty_control.empty() && key(control, "m") == 0) {
            const int f = key(kitty_control, "f"), w = key(kitty_control, "s"), h = key(kitty_control, "v");
            const int bytes = f == 24 ? 3 : 4;
            if (w <= 0 || h <= 0 || static_cast<int>(kitty_payload.size()) != w * h * bytes) {
              error = "a kitty image whose payload does not match its size";
              return false;
            }
            if (key(kitty_control, "c") * cell_width != w || key(kitty_control, "r") * cell_height != h) {
              error = "a kitty image the terminal would scale";
              return false;
            }
            std::vector<uint32_t> image(static_cast<size_t>(w * h));
            for (size_t k = 0; k < image.size(); ++k) {
              const auto* p = reinterpret_cast<const uint8_t*>(kitty_payload.data()) + k * static_cast<size_t>(bytes);
              image[k] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            }
            paint(x0, y0, w, h, image);
            kitty_control.clear();
          }
        }
        i = end + 2;
        continue;
      }
      if (intro == ']') {  // iTerm2: ESC ] 1337 ; File = keys : base64 BEL
        const size_t end = output.find('\a', i + 2);
        if (end == std::string::npos) {
          error = "an unterminated image";
          return false;
        }
        const std::string body = output.substr(i + 2, end - i - 2);
        const size_t colon = body.find(':');
        if (body.rfind("1337;File=", 0) == 0 && colon != std::string::npos) {
          image_bytes += end + 1 - i;
          const std::string keys = body.substr(10, colon - 10);
          int w = -1, h = -1;
          std::sscanf(keys.c_str(), "inline=1;width=%d;height=%d", &w, &h);
          const size_t before = painted.size();
          if (!paint_decoded((column - 1) * cell_width, (row - 1) * cell_height, "tiff",
                             base64_decode(body.substr(colon + 1))))
            return false;
          if (painted.size() > before &&
              (painted.back()[2] != w * cell_width || painted.back()[3] != h * cell_height)) {
            error = "an iTerm2 image the terminal would scale";
            return false;
          }
        }
        i = end + 1;
        continue;
      }
      ++i;
    }
    return true;
  }
};

}  // namespace velna::testing
