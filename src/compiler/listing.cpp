// Turns the finished tables back into text: the equation listing (every signal declared once,
// every output a plain sum of products in its sorted order) and the pin file. The literals of a
// term are found 64 columns at a time from the store block when the output lies within the map,
// else column by column through get_fuse so that the capacity rule fires at the same column.
#include "compiler/listing.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"
#include "platform/encoding.h"

namespace velna {

namespace {

std::string without_bangs(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '!'), s.end());
  return s;
}

// The column names: inputs, registered outputs, combinational outputs.
std::vector<std::string> signal_names(Core& core, const Design& d) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < d.input_count; ++i) names.push_back(read_name(core, kInputNames, i));
  for (uint32_t i = 0; i < d.sout_count; ++i) names.push_back(read_name(core, kSoutNames, i));
  for (uint32_t i = 0; i < d.uout_count; ++i) names.push_back(read_name(core, kUoutNames, i));
  return names;
}

// Appends one literal of a term: "& " before all but the first.
void literal(std::string& b, bool& first, bool inverted, const std::string& name) {
  if (!first) b += "& ";
  first = false;
  if (inverted) b += '!';
  b += name;
  b += ' ';
}

}  // namespace

void write_listing(Core& core, Design& d, TextOut& f) {
  std::string b;
  b += "module    simulation\n\ntitle     'simulation'\n\ndevsim   device   'SIMULATION' ;\n\n";
  b += "\" Constants:\n\nH    =   1  ;\nL    =   0  ;\nx    =  .X. ;\nc    =  .C. ;\n\n";

  const std::vector<std::string> names = signal_names(core, d);
  char line[64];
  auto pin_line = [&](const std::string& name) {
    std::snprintf(line, sizeof line, "%-35s pin ? ;\n", without_bangs(name).c_str());
    b += line;
  };
  b += "\" input  pin names\n";
  for (uint32_t i = 0; i < d.input_count; ++i) pin_line(names[i]);
  b += "\" output pin names\n";
  for (size_t i = d.input_count; i < names.size(); ++i) pin_line(names[i]);
  b += "\nequations\n\n";

  // Everything written so far goes out even when the equations stop early.
  struct Flush {
    TextOut& f;
    std::string& b;
    ~Flush() { f.write(b); }
  } flush{f, b};

  auto column_name = [&](uint32_t c) -> const std::string& {
    static const std::string empty;
    return c < names.size() ? names[c] : empty;
  };

  const uint32_t W = d.term_width;
  const uint64_t two_w = 2 * uint64_t{W};
  b += "\n";
  const uint32_t outputs = uint32_t{d.sout_count} + d.uout_count;
  for (uint32_t o = 0; o < outputs; ++o) {
    const bool registered = o < d.sout_count;
    const uint16_t kind = read_word(core, kOutputKind, o);
    const uint16_t T = read_word(core, kTermCount, o);
    const uint32_t first = read_u32(core, kFirstFuseBit, o);
    const std::string name =
        without_bangs(registered ? read_name(core, kSoutNames, o) : read_name(core, kUoutNames, o - d.sout_count));
    const bool inverted = registered ? kind == 2 : kind == 3;
    if (registered)
      b += inverted ? "!" + name + " := " : name + "  := ";
    else
      b += inverted ? "!" + name + " = " : name + "  = ";
    const std::string more = "\n" + std::string(name.size() + (registered ? 3 : 2), ' ') + "# ";

    const uint64_t end = first + T * two_w;
    const bool fast = core.compile_restart != 1 && (T == 0 || W == 0 || end - 1 <= core.cap.BITMAPRANGE);
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    for (uint32_t k = 0; k < T; ++k) {
      if (k > 0) b += more;
      bool first_literal = true;
      if (fast) {
        const uint64_t start = first + k * two_w;
        for (uint32_t c0 = 0; c0 < W; c0 += 64) {
          const unsigned n = std::min<uint32_t>(64, W - c0);
          const uint64_t t = map.load(start + c0, n);
          const uint64_t cc = map.load(start + W + c0, n);
          for (uint64_t bits = t | cc; bits; bits &= bits - 1) {
            const unsigned j = static_cast<unsigned>(std::countr_zero(bits));
            const std::string& col = column_name(c0 + j);
            if ((t >> j) & 1) literal(b, first_literal, false, col);
            if ((cc >> j) & 1) literal(b, first_literal, true, col);
          }
        }
      } else {
        const uint32_t start = first + k * 2 * W;
        for (uint32_t c = 0; c < W; ++c) {
          const std::string& col = column_name(c);
          if (get_fuse(core, kFuseMap, start + c)) literal(b, first_literal, false, col);
          if (get_fuse(core, kFuseMap, start + c + W)) literal(b, first_literal, true, col);
          if (core.compile_restart == 1) return;
        }
      }
      if (b.size() >= (1u << 16)) {
        f.write(b);
        b.clear();
      }
    }
    b += ";\n\n";
  }
  b += "\nend\n\n";
}

void write_pin_file(Core& core, Design& d, TextOut& f) {
  std::string b;
  char entry[64];
  auto list = [&](int table, uint32_t count, const std::string& tail) {
    for (uint32_t i = 0; i < count; ++i) {
      if (i % 4 == 0) b += "\n";
      std::snprintf(entry, sizeof entry, "[%-3d]%-35s", static_cast<int>(i), read_name(core, table, i).c_str());
      b += entry;
    }
    std::snprintf(entry, sizeof entry, tail.c_str(), static_cast<int>(count));
    b += entry;
  };
  list(kInputNames, d.input_count, SJ("\n入力数 %d\n"));
  list(kSoutNames, d.sout_count, SJ("\nラッチ出力数 %d\n"));
  list(kUoutNames, d.uout_count, SJ("\n出力数 %d\n"));
  f.write(b);
}

}  // namespace velna
