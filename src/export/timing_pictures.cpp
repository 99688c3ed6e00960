// Walks the timing diagram's pictures: one vector group after another, each probed signal as a
// name frame and a waveform (inputs with hatching for x and pulses for clocks, outputs with a
// slope), page breaks every NS signals, and each picture closed by its scale, ticks and grid.
#include "export/timing_pictures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace velna {

namespace {

constexpr int kLastDrawnVector = 405;  // nothing is drawn at or beyond this vector

// The low and high levels of the band of slot k, and the pages' layout.
struct Layout {
  int NW, VW, NV, SH, SC, NS, W, H;
  int y_low(int slot) const { return H - SC - SH * slot + 5; }
};

// The signal's history row masked into the settings' value buffer: value codes for an input,
// levels for an output; entries 400 on are 0.
void load_values(Core& core, const Design& design, uint32_t signal, TexSettings& tex) {
  auto& buf = tex.value_buffer;
  core.xms.store_read(core.handle(kHistory), kHistoryRow, kHistoryRow * signal);
  std::memcpy(buf.data(), core.xms.xfer_buffer.data(), kHistoryRow);
  const uint8_t mask = signal < design.input_count ? kValueCode : 1;
  for (uint32_t v = 0; v < kHistoryRow; ++v) buf[v] = static_cast<uint8_t>(buf[v] & mask);
  std::fill(buf.begin() + kBlockVectors, buf.begin() + kHistoryRow, uint8_t{0});
}

void draw_input(PictureSink& sink, const Layout& p, const uint8_t* v, int start, int end, int yL, int yH) {
  int prev = v[start];
  for (int i = start; i < end; ++i) {
    const int x = p.NW + (i - start) * p.VW;
    switch (v[i]) {
      case 0:
        if (prev == 1) {
          sink.point(x, yH);
          sink.point(x, yL);
        } else if (prev == 3) {
          sink.path(x, yL);
          sink.line_end();
        }
        break;
      case 1:
        if (prev == 0) {
          sink.point(x, yL);
          sink.point(x, yH);
        } else if (prev == 3) {
          sink.path(x, yH);
          sink.line_end();
        }
        break;
      case 2:  // one clock pulse, whatever came before
        sink.path(x, yL);
        sink.point(x + 3, yH);
        sink.point(x + 10, yH);
        sink.point(x + 13, yL);
        sink.point(x + 20, yL);
        sink.line_end();
        break;
      default:  // x: the path reaches the vector, the hatching covers it, a new path follows
        if (prev == 0) sink.point(x, yL);
        if (prev == 1) sink.point(x, yH);
        sink.hatching(x, yL, yH);
        sink.path(x, yH);
        break;
    }
    prev = v[i];
  }
}

void draw_output(PictureSink& sink, const Layout& p, const uint8_t* v, int start, int end, int yL, int yH, int d) {
  int prev = v[start];
  for (int i = start; i < end; ++i) {
    const int x = p.NW + (i - start) * p.VW;
    if (v[i] == prev) continue;
    const int from = prev ? yH : yL, to = prev ? yL : yH;
    sink.point(x, from);
    sink.point(x + d, to);
    sink.point(x + 20, to);
    prev = v[i];
  }
}

void draw_waveform(PictureSink& sink, const Layout& p, const uint8_t* v, const DrawnSignal& s, int start, int slot) {
  const int yL = p.y_low(slot), yH = yL + 10;
  const int end = std::min(start + p.NV, kLastDrawnVector);
  sink.path(p.NW, v[start] == 0 ? yL : yH);
  if (s.slope == 0)
    draw_input(sink, p, v, start, end, yL, yH);
  else
    draw_output(sink, p, v, start, end, yL, yH, s.slope);
  sink.point(p.NW + (end - start) * p.VW, v[end - 1] != 0 ? yH : yL);
  sink.line_end();
}

void close_picture(PictureSink& sink, const Layout& p, const TexSettings& tex, int start, uint64_t first_number) {
  const int n = (p.W - p.NW) / p.VW;
  const int top = p.H - p.SC;
  const int64_t first = static_cast<int64_t>(first_number) + start + (tex.tex_number_from_one ? 1 : 0);
  for (int i = 0; i < n; ++i) sink.number(p.NW + i * p.VW + 2, p.H - p.SC / 2, first + i);
  sink.ticks(p.NW, top, p.VW, n + 1, 5);
  sink.ticks(p.NW + 10, top, p.VW, n, 2.5);
  const int edges[4][2] = {{p.NW, top}, {p.W, top}, {p.W, 0}, {p.NW, 0}};
  for (int e = 0; e < 3; ++e) {
    sink.path(edges[e][0], edges[e][1]);
    sink.point(edges[e + 1][0], edges[e + 1][1]);
    sink.line_end();
  }
  sink.grid_style("0.08mm");
  for (int i = 1; i < p.NV; ++i) sink.dotted_line(4, p.NW + i * p.VW, top, p.NW + i * p.VW, 0);
  sink.grid_style("0.03mm");
  for (int i = 1; i < p.NS; ++i) sink.dotted_line(1, p.NW, top - i * p.SH, p.W, top - i * p.SH);
  sink.close_picture(tex.tex_landscape != 0);
}

}  // namespace

std::vector<DrawnSignal> drawn_signals(Core& core, const Design& design) {
  // Every signal's number under its name, in signal order, so that a probe row finds all of
  // its signals with one lookup.
  std::unordered_map<std::string, std::vector<uint32_t>> by_name;
  for (uint32_t k = 0; k < design.input_count; ++k) by_name[read_name(core, kInputNames, k)].push_back(k);
  for (uint32_t k = 0; k < design.sout_count; ++k)
    by_name[read_name(core, kSoutNames, k)].push_back(design.input_count + k);
  for (uint32_t k = 0; k < design.uout_count; ++k)
    by_name[read_name(core, kUoutNames, k)].push_back(uint32_t{design.input_count} + design.sout_count + k);
  std::vector<DrawnSignal> drawn;
  const uint32_t first_uout = uint32_t{design.input_count} + design.sout_count;
  for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
    const std::string name = read_name(core, kProbeName, r);
    if (name.empty()) continue;
    auto it = by_name.find(name);
    if (it == by_name.end()) continue;
    for (uint32_t s : it->second)
      drawn.push_back({s, s < design.input_count ? 0 : s < first_uout ? 3 : 6, name});
  }
  return drawn;
}

void draw_timing_pictures(Core& core, const Design& design, TexSettings& tex, int count, PictureSink& sink,
                          uint64_t first_number) {
  Layout p{tex.tex_name_width, tex.tex_vector_width, tex.tex_page_vectors, tex.tex_signal_height,
           tex.tex_scale_height, tex.tex_page_signals, 0, 0};
  p.W = p.VW * p.NV + p.NW;
  p.H = p.SH * p.NS + p.SC;
  tex.tex_page_width = static_cast<int16_t>(p.W);
  tex.tex_page_height = static_cast<int16_t>(p.H);
  if (p.VW <= 0 || p.NV <= 0 || p.NS <= 0) return;  // refused before: nothing can be drawn
  count = std::min(count, kBlockVectors);
  const bool landscape = tex.tex_landscape != 0;
  const std::vector<DrawnSignal> signals = drawn_signals(core, design);
  // Each signal's values are read once, not once per group.
  std::vector<uint8_t> values(signals.size() * kHistoryRow);
  for (size_t j = 0; j < signals.size(); ++j) {
    load_values(core, design, signals[j].signal, tex);
    std::memcpy(values.data() + j * kHistoryRow, tex.value_buffer.data(), kHistoryRow);
  }
  for (int start = 0; start < count && !sink.full(); start += p.NV) {
    sink.open_picture(p.W, p.H, landscape);
    int slot = 0;
    for (size_t j = 0; j < signals.size() && !sink.full(); ++j) {
      ++slot;
      sink.name_frame(p.H - p.SC - p.SH * slot, p.NW - 1, p.SH - 1, signals[j].name);
      draw_waveform(sink, p, values.data() + j * kHistoryRow, signals[j], start, slot);
      if (slot == p.NS) {
        close_picture(sink, p, tex, start, first_number);
        sink.new_page();
        sink.open_picture(p.W, p.H, landscape);
        slot = 0;
      }
    }
    close_picture(sink, p, tex, start, first_number);
    sink.new_page();
  }
}

}  // namespace velna
