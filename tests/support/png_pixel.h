// Reads one pixel of a PNG file as 0xRRGGBB, for tests that look at screenshots.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velna::testing {

// A whole PNG file as RGB rows, for tests that look at many pixels of one picture.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  bool load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    bytes.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
  }
  uint32_t pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
  }
};

inline uint32_t png_pixel(const std::string& path, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return 0xDEADBEEF;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr);
  size_t i = static_cast<size_t>((y * static_cast<int>(image.width) + x) * 3);
  return uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
}

}  // namespace velna::testing
