// Reads one pixel of a PNG file as 0xRRGGBB, for tests that look at screenshots.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velna::testing {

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
