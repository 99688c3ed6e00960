// Turns the sorted fuse map into text twice: the fuse section of the documentation file (each
// output's terms under the signal names written vertically) and the fuse pattern file (signal
// lists, one bracketed line of cell codes per product term). Cells are decoded 64 columns at a
// time from the store block when the output's terms lie within the map, else bit by bit through
// get_fuse so that the capacity rule fires at the same cell.
#include "compiler/fuse_pattern.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"
#include "compiler/text/text.h"
#include "platform/encoding.h"

namespace velna {

namespace {

constexpr char kCellChar[4] = {'x', '1', '0', 'd'};  // true bit + 2 * complement bit

// Four cells from four true bits (low nibble) and four complement bits (high nibble).
const std::array<std::array<char, 4>, 256>& cell_quads() {
  static const auto table = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 4; ++j) t[i][j] = kCellChar[((i >> j) & 1) | (((i >> (4 + j)) & 1) << 1)];
    return t;
  }();
  return table;
}

// The cell codes of the term starting at `start`, appended to buf (the bits lie within the map).
void append_cells(std::string& buf, const FuseBits& map, uint64_t start, uint32_t W) {
  const auto& quads = cell_quads();
  const size_t at = buf.size();
  buf.resize(at + W);
  char* p = buf.data() + at;
  for (uint32_t c0 = 0; c0 < W; c0 += 64) {
    const unsigned n = std::min<uint32_t>(64, W - c0);
    const uint64_t t = map.load(start + c0, n);
    const uint64_t c = map.load(start + W + c0, n);
    unsigned j = 0;
    for (; j + 4 <= n; j += 4) {
      const auto& q = quads[((t >> j) & 15) | (((c >> j) & 15) << 4)];
      std::copy(q.begin(), q.end(), p + j);
    }
    for (; j < n; ++j) p[j] = kCellChar[((t >> j) & 1) | (((c >> j) & 1) << 1)];
    p += n;
  }
}

char kind_mark(uint16_t kind) {
  switch (kind) {
    case 1: return '@';
    case 2: return '#';
    case 3: return '$';
    default: return '*';
  }
}

struct OutputRow {
  uint16_t kind, terms;
  uint32_t first;
  std::string name;
};

// A text file written through a large buffer.
class Buffered {
 public:
  explicit Buffered(TextOut& f) : f_(f) {}
  ~Buffered() { flush(); }
  std::string& buf() { return buf_; }
  void maybe_flush() {
    if (buf_.size() >= (1u << 16)) flush();
  }
  void flush() {
    if (!buf_.empty()) f_.write(buf_);
    buf_.clear();
  }

 private:
  TextOut& f_;
  std::string buf_;
};

void close_file(Core& core, TextOut& f) {
  if (!f.close()) core.out().write("Close Error !! \n");
}

// The name grid: rows of one character per signal, up to the first all-dot row, 35 at most.
std::string name_grid(const std::vector<std::string>& names) {
  std::string grid;
  for (size_t r = 0; r < 35; ++r) {
    grid.append(11, ' ');
    bool any = false;
    for (const std::string& n : names) {
      const bool shown = r < n.size() && static_cast<signed char>(n[r]) > '/';
      grid.push_back(shown ? n[r] : '.');
      any = any || shown;
    }
    grid.push_back('\n');
    if (!any) break;
  }
  return grid;
}

}  // namespace

void write_fuse_pattern(Core& core, Design& d) {
  const uint32_t W = d.term_width;
  const uint64_t two_w = 2 * uint64_t{W};
  const uint32_t sout = d.sout_count;

  std::vector<std::string> signal_names;
  for (uint32_t i = 0; i < d.input_count; ++i) signal_names.push_back(read_name(core, kInputNames, i));
  for (uint32_t i = 0; i < d.sout_count; ++i) signal_names.push_back(read_name(core, kSoutNames, i));
  for (uint32_t i = 0; i < d.uout_count; ++i) signal_names.push_back(read_name(core, kUoutNames, i));
  std::vector<OutputRow> outs(d.output_count);
  for (uint32_t o = 0; o < d.output_count; ++o) {
    OutputRow& x = outs[o];
    x.kind = read_word(core, kOutputKind, o);
    x.terms = read_word(core, kTermCount, o);
    x.first = read_u32(core, kFirstFuseBit, o);
    x.name = o < sout ? read_name(core, kSoutNames, o) : read_name(core, kUoutNames, o - sout);
  }

  // The fuse section of the documentation file.
  TextOut txt;
  if (!txt.append(d.txt_file_name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
  {
    Buffered file(txt);
    std::string& b = file.buf();
    char line[128];
    b += "\n\n";
    std::snprintf(line, sizeof line, SJ("入力数       = %3d\n").c_str(), d.input_count);
    b += line;
    std::snprintf(line, sizeof line, SJ("同期出力数   = %3d\n").c_str(), d.sout_count);
    b += line;
    std::snprintf(line, sizeof line, SJ("非同期出力数 = %3d\n").c_str(), d.uout_count);
    b += line;
    std::snprintf(line, sizeof line, SJ("要素数       = %3d\n").c_str(),
                  d.input_count + d.sout_count + d.uout_count);
    b += line;
    std::snprintf(line, sizeof line, "\n$[A] %-3d \n\n", 2 * W);
    b += line;
    const std::string grid = name_grid(signal_names);
    for (uint32_t o = 0; o < d.output_count; ++o) {
      const OutputRow& x = outs[o];
      b += '<';
      b += x.name;
      b += ">\n";
      b += grid;
      const uint64_t end = x.first + x.terms * two_w;
      const bool fast = core.compile_restart != 1 && (x.terms == 0 || W == 0 || end - 1 <= core.cap.BITMAPRANGE);
      const FuseBits map = fuse_bits_of(core, kFuseMap);
      for (uint32_t i = 0; i < x.terms; ++i) {
        std::snprintf(line, sizeof line, " %c %-3d %-3d ", i == 0 ? kind_mark(x.kind) : '+', o, i);
        b += line;
        if (fast) {
          append_cells(b, map, x.first + i * two_w, W);
        } else {
          const uint32_t start = x.first + i * 2 * W;
          for (uint32_t c = 0; c < W; ++c) {
            const int t = get_fuse(core, kFuseMap, start + c);
            const int cc = get_fuse(core, kFuseMap, start + c + W);
            b += kCellChar[t | (cc << 1)];
            if (core.compile_restart == 1) {
              file.flush();
              close_file(core, txt);
              return;
            }
          }
        }
        b += '\n';
        file.maybe_flush();
      }
      std::snprintf(line, sizeof line, "\n$[B] %-3d [C] %-3d \n\n", x.terms, x.terms * 2 * W);
      b += line;
      file.maybe_flush();
    }
  }
  close_file(core, txt);

  // The fuse pattern file.
  TextOut fz;
  if (!fz.create(d.fz_file_name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
  uint32_t last_bit = 0;
  bool any_term = false;
  uint32_t last_term_start = 0;
  {
    Buffered file(fz);
    std::string& b = file.buf();
    b += "fuse_pattern\n\n";
    auto list = [&](const char* head, size_t from, size_t count) {
      if (count == 0) return;
      b += head;
      for (size_t i = 0; i < count; ++i) {
        b += signal_names[from + i];
        b += i + 1 < count ? "," : ")\n\n";
      }
    };
    list("input (", 0, d.input_count);
    list("latch (", d.input_count, d.sout_count);
    list("out   (", size_t{d.input_count} + d.sout_count, d.uout_count);
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    for (uint32_t o = 0; o < d.output_count; ++o) {
      const OutputRow& x = outs[o];
      b += kind_mark(x.kind);
      for (uint32_t i = 0; i < x.terms; ++i) {
        if (i > 0) b += '+';
        b += '[';
        const uint32_t start = x.first + i * 2 * W;
        if (W > 0 && uint64_t{start} + two_w - 1 <= core.cap.BITMAPRANGE) {
          append_cells(b, map, start, W);
        } else {
          for (uint32_t c = 0; c < W; ++c)
            b += kCellChar[get_fuse(core, kFuseMap, start + c) | (get_fuse(core, kFuseMap, start + c + W) << 1)];
        }
        b += "] ;\n";
        file.maybe_flush();
        if (W > 0) {
          any_term = true;
          last_term_start = start;
          last_bit = start + 2 * W - 1;
        }
      }
    }
    b += "end\n\n";
  }
  // The cell codes of the last term written stay in the first term_width bytes of table 21.
  if (any_term) {
    std::span<uint8_t> work = core.xms.block(core.handle(kSimWork));
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    for (uint32_t c = 0; c < W && c < work.size(); ++c)
      work[c] = static_cast<uint8_t>(map.get(uint64_t{last_term_start} + c) | (map.get(uint64_t{last_term_start} + W + c) << 1));
  }
  d.fuse_bits_used = last_bit;
  close_file(core, fz);
}

}  // namespace velna
