// The timing diagram's pages as rasters, for tests that find its lines in a rendered PDF page or
// SVG: which pixels are dark, the long lines of the picture's frame, and runs of columns or rows.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png_pixel.h"

namespace velna::testing {

struct DarkImage {
  int width = 0, height = 0;
  std::vector<uint8_t> dark;  // 1 where the pixel is darker than the threshold

  bool load(const std::string& path, int threshold = 160) {
    RgbImage rgb;
    if (!rgb.load(path)) return false;
    width = rgb.width;
    height = rgb.height;
    dark.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (size_t i = 0; i < dark.size(); ++i) {
      const int luma = (rgb.bytes[3 * i] * 3 + rgb.bytes[3 * i + 1] * 6 + rgb.bytes[3 * i + 2]) / 10;
      dark[i] = luma < threshold;
    }
    return true;
  }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dark[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int column_count(int x, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += at(x, y);
    return n;
  }
  int row_count(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += at(x, y);
    return n;
  }
  // The column with the most dark pixels: the picture's right edge.
  int right_edge() const {
    int best = 0, most = -1;
    for (int x = 0; x < width; ++x)
      if (const int n = column_count(x, 0, height); n > most) most = n, best = x;
    return best;
  }
  // The lowest row dark over `length` pixels left of `right`: the picture's bottom edge.
  int bottom_edge(int right, int length) const {
    for (int y = height - 1; y >= 0; --y)
      if (row_count(y, std::max(0, right - length), right) > length * 9 / 10) return y;
    return -1;
  }
};

// The centres of the runs of consecutive numbers in a sorted list.
inline std::vector<double> run_centres(const std::vector<int>& sorted) {
  std::vector<double> centres;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    centres.push_back((sorted[i] + sorted[j]) / 2.0);
    i = j + 1;
  }
  return centres;
}

}  // namespace velna::testing
