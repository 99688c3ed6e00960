// The pictures of the timing diagram, walked once for both documents that show them: every
// drawing step of the LaTeX pictures (frames, paths, hatching, scale, ticks, grid) is handed to
// a sink, which writes it as LaTeX commands or as SVG elements. Coordinates are picture units
// with the origin at the bottom left and y upwards.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/design.h"
#include "export/tex_settings.h"
#include "store/store.h"

namespace velna {

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  virtual void open_picture(int width, int height, bool landscape) = 0;
  virtual void close_picture(bool landscape) = 0;
  virtual void new_page() = 0;  // after every picture
  // A box of width x height from (0, y) with the name centred in it.
  virtual void name_frame(int y, int width, int height, std::string_view name) = 0;
  // A path that starts at (x, y); point() carries the open path on to the next point.
  virtual void path(int x, int y) = 0;
  virtual void point(int x, int y) = 0;
  // A line break in the document; an open path goes on after it.
  virtual void line_end() = 0;
  // The x of one vector: five rising strokes from the low level and five falling ones from
  // the high level, each 4 wide, from x on. Ends the open path.
  virtual void hatching(int x, int y_low, int y_high) = 0;
  virtual void number(int x, int y, int64_t value) = 0;
  // count vertical ticks of the given length from (x, y), step apart.
  virtual void ticks(int x, int y, int step, int count, double length) = 0;
  // The line thickness of the dotted lines that follow, as a TeX length in mm.
  virtual void grid_style(std::string_view thickness_mm) = 0;
  virtual void dotted_line(int gap, int x1, int y1, int x2, int y2) = 0;
  // True when the walk may stop: the sink has all it can take.
  virtual bool full() const { return false; }
};

// A signal that a probe row names, in the order the pictures draw them.
struct DrawnSignal {
  uint32_t signal;  // signal number
  int slope;        // 0: input style; 3 registered, 6 combinational output
  std::string name;
};

// The signals named by the probe rows, row by row; within a row, every input, registered and
// combinational output of that name, in signal order.
std::vector<DrawnSignal> drawn_signals(Core& core, const Design& design);

// Derives the page width and height into the settings, then walks the pictures of the first
// `count` vectors (at most 400) of the block, the scale numbering the block's first vector
// `first_number` (and 1 more with tex_number_from_one). The settings must have passed
// tex_settings_problem. Stops early, mid-picture, once the sink is full.
void draw_timing_pictures(Core& core, const Design& design, TexSettings& tex, int count, PictureSink& sink,
                          uint64_t first_number = 0);

}  // namespace velna
