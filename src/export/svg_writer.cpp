// The timing diagram as SVG: the LaTeX pictures' drawing steps turned into SVG elements in the
// same coordinates (y flipped), each picture a group placed below the one before, the names
// as UTF-8 text, the size in millimetres from the picture unit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/tex_writer.h"
#include "export/timing_pictures.h"
#include "platform/encoding.h"

namespace velna {

namespace {

constexpr int kPageGap = 40;        // units between two pictures
constexpr double kMmPerPoint = 0.3514598;
constexpr double kLinePoints = 0.4;  // LaTeX's thin lines
constexpr double kMinDotMm = 0.1;
constexpr double kSpPerMm = 65536 * 72.27 / 25.4;  // TeX's scaled points
constexpr double kSpPerMilliInch = 4736;           // as eepic counts them
constexpr double kMmPerMilliInch = 0.0254;

std::string_view field(const std::array<char, 10>& text) { return {text.data(), strnlen(text.data(), text.size())}; }

// The picture unit in mm; 0 when the setting is not a positive number.
double unit_mm(const TexSettings& tex) {
  const std::string text(field(tex.tex_magnification));
  char* end = nullptr;
  const double mm = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(mm) || mm <= 0) return 0;
  return mm;
}

// The LaTeX size commands in points, for the 10-point class the document uses.
double font_points(std::string_view size) {
  static const std::pair<const char*, double> sizes[] = {
      {"tiny", 5},   {"scriptsize", 7}, {"footnotesize", 8}, {"small", 9},  {"normalsize", 10},
      {"large", 12}, {"Large", 14.4},   {"LARGE", 17.28},    {"huge", 20.74}, {"Huge", 24.88}};
  for (const auto& [name, points] : sizes)
    if (size == name) return points;
  return 10;
}

// A number for an attribute, without exponent or trailing zeros.
std::string number_text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Shift-JIS text as XML character data in UTF-8.
std::string xml_text(std::string_view sjis) {
  std::string out;
  for (char ch : sjis_to_utf8(sjis)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
    }
  }
  return out;
}

class SvgSink : public PictureSink {
 public:
  explicit SvgSink(double unit_mm, double font_units) : unit_mm_(unit_mm), font_units_(font_units) {}
  bool full() const override { return body_.size() > kDocumentMax; }

  void open_picture(int width, int height, bool landscape) override {
    H_ = height;
    const int page_height = landscape ? width : height;
    const int64_t offset = pages_ * (int64_t{page_height} + kPageGap);  // large layouts pass 2^31
    if (landscape)  // turned a quarter counter-clockwise, as \rotatebox{90} turns it
      body_ += "<g transform=\"translate(0," + std::to_string(offset + width) + ") rotate(-90)\">\n";
    else
      body_ += "<g transform=\"translate(0," + std::to_string(offset) + ")\">\n";
    bottom_ = offset + page_height;
  }
  void close_picture(bool) override {
    end_path();
    body_ += "</g>\n";
    ++pages_;
  }
  void new_page() override {}
  void name_frame(int y, int width, int height, std::string_view name) override {
    end_path();
    const int x0 = std::min(0, width), y0 = std::min(y, y + height);
    body_ += "<rect x=\"" + std::to_string(x0) + "\" y=\"" + std::to_string(fy(y0 + std::abs(height))) +
             "\" width=\"" + std::to_string(std::abs(width)) + "\" height=\"" + std::to_string(std::abs(height)) +
             "\"/>\n";
    const double cx = width / 2.0, cy = H_ - (y + height / 2.0) + 0.35 * font_units_;
    body_ += "<text class=\"c\" x=\"" + number_text(cx) + "\" y=\"" + number_text(cy) + "\">" + xml_text(name) +
             "</text>\n";
  }
  void path(int x, int y) override {
    end_path();
    points_.emplace_back(x, y);
  }
  void point(int x, int y) override { points_.emplace_back(x, y); }
  void line_end() override {}
  void hatching(int x, int y_low, int y_high) override {
    end_path();
    std::string d;
    for (int j = 0; j < 5; ++j) {
      const int x1 = x + 4 * j;
      d += "M" + xy(x1, y_low) + "L" + xy(x1 + 4, y_low + 10);
      d += "M" + xy(x1, y_high) + "L" + xy(x1 + 4, y_high - 10);
    }
    body_ += "<path d=\"" + d + "\"/>\n";
  }
  void number(int x, int y, int64_t value) override {
    end_path();
    body_ += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(fy(y)) + "\">" + std::to_string(value) +
             "</text>\n";
  }
  void ticks(int x, int y, int step, int count, double length) override {
    end_path();
    std::string d;
    for (int i = 0; i < count; ++i)
      d += "M" + xy(x + i * step, y) + "V" + number_text(H_ - (y + length));
    if (!d.empty()) body_ += "<path d=\"" + d + "\"/>\n";
  }
  // The dots as the PDF shows them: eepic hands a dotted line to the DVI driver as a pen of the
  // thickness in thousandths of an inch (cut, plus 2) and a gap rounded to a thousandth of an
  // inch, and dvipdfmx strokes it as dashes of the pen's length with round ends, the gap apart.
  void grid_style(std::string_view thickness_mm) override {
    end_path();
    const double thickness = std::strtod(std::string(thickness_mm).c_str(), nullptr);
    pen_mm_ = (std::floor(thickness * kSpPerMm / kSpPerMilliInch) + 2) * kMmPerMilliInch;
    // At least 0.1 mm across, so that the grid shows on a screen.
    grid_width_ = number_text(std::max(pen_mm_, kMinDotMm) / unit_mm_);
  }
  void dotted_line(int gap, int x1, int y1, int x2, int y2) override {
    end_path();
    const double gap_mm = std::floor((gap * unit_mm_ * kSpPerMm + kSpPerMilliInch / 2) / kSpPerMilliInch) * kMmPerMilliInch;
    body_ += "<path style=\"stroke-width: " + grid_width_ + "; stroke-dasharray: " + number_text(pen_mm_ / unit_mm_) + " " +
             number_text(gap_mm / unit_mm_) + "\" d=\"M" + xy(x1, y1) + "L" + xy(x2, y2) + "\"/>\n";
  }

  int64_t bottom() const { return bottom_; }
  std::string take_body() { return std::move(body_); }

 private:
  int fy(int y) const { return H_ - y; }
  std::string xy(int x, int y) const { return std::to_string(x) + " " + std::to_string(fy(y)); }
  void end_path() {
    if (points_.size() >= 2) {
      body_ += "<polyline points=\"";
      for (size_t i = 0; i < points_.size(); ++i) {
        if (i) body_ += ' ';
        body_ += std::to_string(points_[i].first) + "," + std::to_string(fy(points_[i].second));
      }
      body_ += "\"/>\n";
    }
    points_.clear();
  }

  double unit_mm_, font_units_;
  int H_ = 0;
  int64_t pages_ = 0, bottom_ = 0;
  std::string grid_width_ = "1";
  double pen_mm_ = 0;
  std::vector<std::pair<int, int>> points_;
  std::string body_;
};

}  // namespace

std::string svg_document(int16_t count, Core& core, const Design& design, TexSettings& tex, const DrawingPlace& place) {
  if (!tex_settings_problem(tex).empty()) return {};
  const double mm = unit_mm(tex);
  const double font = font_points(field(tex.tex_char_size)) * kMmPerPoint / mm;
  SvgSink sink(mm, font);
  draw_timing_pictures(core, design, tex, count, sink, place.first_number);
  if (sink.full()) return {};
  const bool landscape = tex.tex_landscape != 0;
  // From the settings, not from the 16-bit page size fields the walk wrote.
  const int width = landscape ? tex.tex_signal_height * tex.tex_page_signals + tex.tex_scale_height
                              : tex.tex_vector_width * tex.tex_page_vectors + tex.tex_name_width;
  const int64_t height = std::max<int64_t>(sink.bottom(), 1);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number_text(width * mm) +
         "mm\" height=\"" + number_text(static_cast<double>(height) * mm) + "mm\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) + "\">\n";
  svg += "<title>VELN simulation: in " + xml_text(core.stimulus_file_name) +
         (place.block != 0 ? ", block " + block_text(place.block, count) : std::string()) + ", out " +
         xml_text(core.vector_file_name) + "</title>\n";
  const std::string line = number_text(kLinePoints * kMmPerPoint / mm);
  svg += "<style>\n";
  svg += "polyline, path, rect { fill: none; stroke: #000; stroke-width: " + line +
         "; stroke-linejoin: round; stroke-linecap: round }\n";
  svg += "text { font-family: serif; font-size: " + number_text(font) +
         "px; fill: #000 }\n";
  svg += "text.c { text-anchor: middle }\n";
  svg += "</style>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" style=\"fill: #fff; stroke: none\"/>\n";
  svg += sink.take_body();
  svg += "</svg>\n";
  if (svg.size() > kDocumentMax) return {};
  return svg;
}

std::string svg_document_problem(const TexSettings& tex, int16_t count, Core& core, const Design& design,
                                 const DrawingPlace& place) {
  std::string problem = tex_settings_problem(tex);
  if (!problem.empty()) return problem;
  TexSettings walked = tex;
  if (svg_document(count, core, design, walked, place).empty())
    return "the SVG drawing would be larger than 64 MB: nothing is written";
  return {};
}

}  // namespace velna
