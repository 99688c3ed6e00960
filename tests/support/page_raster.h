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
  std::vector<uint8_t> luma;  // 0 black .. 255 white

  bool load(const std::string& path, int threshold = 160) {
    RgbImage rgb;
    if (!rgb.load(path)) return false;
    width = rgb.width;
    height = rgb.height;
    dark.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    luma.assign(dark.size(), 0);
    for (size_t i = 0; i < dark.size(); ++i) {
      luma[i] = static_cast<uint8_t>((rgb.bytes[3 * i] * 3 + rgb.bytes[3 * i + 1] * 6 + rgb.bytes[3 * i + 2]) / 10);
      dark[i] = luma[i] < threshold;
    }
    return true;
  }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dark[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int ink_at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return luma[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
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
  // Where a horizontal line near row y lies, between pixels: the middle of its ink over the
  // columns x0..x1 and rows y-3..y+3.
  double line_row(int y, int x0, int x1) const {
    double ink = 0, sum = 0;
    for (int r = y - 3; r <= y + 3; ++r)
      for (int x = x0; x < x1; ++x) {
        const double a = 255 - ink_at(x, r);
        ink += a;
        sum += a * r;
      }
    return ink > 0 ? sum / ink : y;
  }
  // The same for a vertical line near column x, over the rows y0..y1.
  double line_column(int x, int y0, int y1) const {
    double ink = 0, sum = 0;
    for (int c = x - 3; c <= x + 3; ++c)
      for (int y = y0; y < y1; ++y) {
        const double a = 255 - ink_at(c, y);
        ink += a;
        sum += a * c;
      }
    return ink > 0 ? sum / ink : x;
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
