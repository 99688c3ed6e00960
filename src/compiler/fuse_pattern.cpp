// Turns the sorted fuse map into text twice: the fuse section of the documentation file (each
// output's terms under the signal names written vertically) and the fuse pattern file (signal
// lists, one bracketed line of cell codes per product term). Every line is formed in place in
// the file's buffer with its CR LF: numbers by a digit loop padded as "%3d" and "%-3d" pad them,
// a term's cells as a run of "x" changed only where its set fuses are, the name grid once for
// all outputs. The set fuses are found from the store block (for_set_bits) when the output's
// terms lie within the map, else the cells are read bit by bit through get_fuse so that the
// capacity rule fires at the same cell.
#include "compiler/fuse_pattern.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"
#include "compiler/text/text.h"
#include "compiler/text_form.h"
#include "platform/encoding.h"

namespace velna {

namespace {

constexpr char kCellChar[4] = {'x', '1', '0', 'd'};  // true bit + 2 * complement bit

// The W cell codes of the term starting at `start` at p (the bits lie within the map); returns
// the end. The map is sparse: the cells start as "x" and only the set fuses change them.
char* put_cells(char* p, const FuseBits& map, uint64_t start, uint32_t W) {
  std::memset(p, 'x', W);
  for_set_bits(map, start, W, [p](uint64_t c) { p[c] = '1'; });
  for_set_bits(map, start + W, W, [p](uint64_t c) { p[c] = p[c] == '1' ? 'd' : '0'; });
  return p + W;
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

void close_file(Core& core, TextOut& f) {
  if (!f.close()) core.out().write("Close Error !! \n"), ++core.close_errors;
}

// The name grid: rows of one character per signal, up to the first all-dot row, 35 at most,
// each line ending in CR LF.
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
    grid += "\r\n";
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
  size_t longest = 0;
  for (uint32_t o = 0; o < d.output_count; ++o) {
    OutputRow& x = outs[o];
    x.kind = read_word(core, kOutputKind, o);
    x.terms = read_word(core, kTermCount, o);
    x.first = read_u32(core, kFirstFuseBit, o);
    x.name = o < sout ? read_name(core, kSoutNames, o) : read_name(core, kUoutNames, o - sout);
    longest = std::max(longest, x.name.size());
  }
  for (const std::string& n : signal_names) longest = std::max(longest, n.size());

  // The fuse section of the documentation file.
  TextOut txt;
  if (!txt.append(d.txt_file_name)) {
    core.out().write("write open err !!\n");
    fatal_stop(core);
  }
  {
    Lines out(txt);
    const size_t line = W + 64;  // a term line: prefix, cells, CR LF
    char* p = out.begin(256);
    p = crlf(crlf(p));
    static const std::string heads[4] = {SJ("入力数       = "), SJ("同期出力数   = "), SJ("非同期出力数 = "),
                                         SJ("要素数       = ")};
    const int counts[4] = {d.input_count, d.sout_count, d.uout_count, d.input_count + d.sout_count + d.uout_count};
    for (int k = 0; k < 4; ++k) p = crlf(put_int(put(p, heads[k]), counts[k], 3, false));
    p = put(crlf(p), "$[A] ");
    p = crlf(crlf(put(put_int(p, static_cast<int32_t>(2 * W), 3, true), " ")));
    out.end(p);
    const std::string grid = name_grid(signal_names);
    for (uint32_t o = 0; o < d.output_count; ++o) {
      const OutputRow& x = outs[o];
      p = out.begin(x.name.size() + 8);
      *p++ = '<';
      p = crlf(put(put(p, x.name), ">"));
      out.end(p);
      out.end(put(out.begin(grid.size()), grid));
      const uint64_t end = x.first + x.terms * two_w;
      const bool fast = core.compile_restart != 1 && (x.terms == 0 || W == 0 || end - 1 <= core.cap.BITMAPRANGE);
      const FuseBits map = fuse_bits_of(core, kFuseMap);
      for (uint32_t i = 0; i < x.terms; ++i) {
        p = out.begin(line);
        *p++ = ' ';
        *p++ = i == 0 ? kind_mark(x.kind) : '+';
        *p++ = ' ';
        p = put_int(p, static_cast<int32_t>(o), 3, true);
        *p++ = ' ';
        p = put_int(p, static_cast<int32_t>(i), 3, true);
        *p++ = ' ';
        if (fast) {
          p = put_cells(p, map, x.first + i * two_w, W);
        } else {
          const uint32_t start = x.first + i * 2 * W;
          for (uint32_t c = 0; c < W; ++c) {
            const int t = get_fuse(core, kFuseMap, start + c);
            const int cc = get_fuse(core, kFuseMap, start + c + W);
            *p++ = kCellChar[t | (cc << 1)];
            if (core.compile_restart == 1) {
              out.end(p);
              close_file(core, txt);
              return;
            }
          }
        }
        out.end(crlf(p));
      }
      p = put(crlf(out.begin(96)), "$[B] ");
      p = put(put_int(p, x.terms, 3, true), " [C] ");
      p = crlf(crlf(put(put_int(p, static_cast<int32_t>(x.terms * 2 * W), 3, true), " ")));
      out.end(p);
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
    Lines out(fz);
    out.end(crlf(crlf(put(out.begin(32), "fuse_pattern"))));
    auto list = [&](const char* head, size_t from, size_t count) {
      if (count == 0) return;
      out.end(put(out.begin(16), head));
      for (size_t i = 0; i < count; ++i) {
        char* p = put(out.begin(signal_names[from + i].size() + 8), signal_names[from + i]);
        out.end(i + 1 < count ? put(p, ",") : crlf(crlf(put(p, ")"))));
      }
    };
    list("input (", 0, d.input_count);
    list("latch (", d.input_count, d.sout_count);
    list("out   (", size_t{d.input_count} + d.sout_count, d.uout_count);
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    const size_t line = W + 16;  // mark, "+[", cells, "] ;", CR LF
    for (uint32_t o = 0; o < d.output_count; ++o) {
      const OutputRow& x = outs[o];
      char* p = out.begin(line);
      *p++ = kind_mark(x.kind);
      for (uint32_t i = 0; i < x.terms; ++i) {
        if (i > 0) {
          out.end(p);
          p = out.begin(line);
          *p++ = '+';
        }
        *p++ = '[';
        const uint32_t start = x.first + i * 2 * W;
        if (W > 0 && uint64_t{start} + two_w - 1 <= core.cap.BITMAPRANGE) {
          p = put_cells(p, map, start, W);
        } else {
          for (uint32_t c = 0; c < W; ++c)
            *p++ = kCellChar[get_fuse(core, kFuseMap, start + c) | (get_fuse(core, kFuseMap, start + c + W) << 1)];
        }
        p = crlf(put(p, "] ;"));
        if (W > 0) {
          any_term = true;
          last_term_start = start;
          last_bit = start + 2 * W - 1;
        }
      }
      out.end(p);
    }
    out.end(crlf(crlf(put(out.begin(16), "end"))));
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
