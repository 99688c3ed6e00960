// Turns the finished tables back into text: the equation listing (every signal declared once,
// every output a plain sum of products in its sorted order) and the pin file. Both are formed in
// place in the file's output buffer with CR LF line ends written directly: fixed text and names
// as bulk copies, padding as one fill, numbers by a digit loop. Each column's literal text
// ("!name ") is made once, so that a literal is one copy. The literals of a term are found from
// the store block (for_set_bits) when the output lies within the map, and the term is then
// formed in one piece; else column by column through get_fuse so that the capacity rule
// fires at the same column, each literal going out as it is found.
#include "compiler/listing.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "compiler/fuse.h"
#include "compiler/fuse_span.h"
#include "compiler/text_form.h"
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

// The literal texts of the columns, "!name " each in one string: literal 2c + 1 (column c
// inverted) is the whole text, literal 2c (column c as it is) the text without its "!". A
// column beyond the names has an empty name.
class LiteralTexts {
 public:
  LiteralTexts(const std::vector<std::string>& names, uint32_t columns) {
    const size_t n = std::max<size_t>(columns, names.size());
    at_.reserve(n + 1);
    for (size_t c = 0; c < n; ++c) {
      at_.push_back(static_cast<uint32_t>(text_.size()));
      text_ += '!';
      if (c < names.size()) text_ += names[c];
      text_ += ' ';
    }
    at_.push_back(static_cast<uint32_t>(text_.size()));
  }
  std::string_view operator[](uint32_t literal) const {
    const uint32_t c = literal / 2, plain = (literal & 1) ^ 1;
    return std::string_view(text_).substr(at_[c] + plain, at_[c + 1] - at_[c] - plain);
  }

 private:
  std::string text_;
  std::vector<uint32_t> at_;  // start of each column's text, and the end
};

constexpr std::string_view kListingHead =
    "module    simulation\r\n\r\ntitle     'simulation'\r\n\r\ndevsim   device   'SIMULATION' ;\r\n\r\n"
    "\" Constants:\r\n\r\nH    =   1  ;\r\nL    =   0  ;\r\nx    =  .X. ;\r\nc    =  .C. ;\r\n\r\n";

}  // namespace

void write_listing(Core& core, Design& d, TextOut& f) {
  Lines out(f);
  f.write_bytes(kListingHead);
  const std::vector<std::string> names = signal_names(core, d);
  auto pin_line = [&](const std::string& name) {
    const std::string shown = without_bangs(name);
    out.end(put(put_left(out.begin(shown.size() + 48), shown, 35), " pin ? ;\r\n"));
  };
  f.write_bytes("\" input  pin names\r\n");
  for (uint32_t i = 0; i < d.input_count; ++i) pin_line(names[i]);
  f.write_bytes("\" output pin names\r\n");
  for (size_t i = d.input_count; i < names.size(); ++i) pin_line(names[i]);
  f.write_bytes("\r\nequations\r\n\r\n\r\n");

  const uint32_t W = d.term_width;
  const uint64_t two_w = 2 * uint64_t{W};
  const LiteralTexts literals(names, W);
  std::vector<uint32_t> plain, inverted_cols;  // columns of a term's true and complement fuses
  std::vector<uint32_t> found;                 // the literals of a term, in column order
  const uint32_t outputs = uint32_t{d.sout_count} + d.uout_count;
  for (uint32_t o = 0; o < outputs; ++o) {
    const bool registered = o < d.sout_count;
    const uint16_t kind = read_word(core, kOutputKind, o);
    const uint16_t T = read_word(core, kTermCount, o);
    const uint32_t first = read_u32(core, kFirstFuseBit, o);
    const std::string name =
        without_bangs(registered ? read_name(core, kSoutNames, o) : read_name(core, kUoutNames, o - d.sout_count));
    const bool inverted = registered ? kind == 2 : kind == 3;
    {
      char* p = out.begin(name.size() + 8);
      if (inverted) *p++ = '!';
      p = put(p, name);
      p = put(p, inverted ? " " : "  ");
      out.end(put(p, registered ? ":= " : "= "));
    }
    // Between terms: the line end, blanks up to the column of the first "=", "# ".
    const std::string more = "\r\n" + std::string(name.size() + (registered ? 3 : 2), ' ') + "# ";

    const uint64_t end = first + T * two_w;
    const bool fast = core.compile_restart != 1 && (T == 0 || W == 0 || end - 1 <= core.cap.BITMAPRANGE);
    const FuseBits map = fuse_bits_of(core, kFuseMap);
    for (uint32_t k = 0; k < T; ++k) {
      if (fast) {
        // The set fuses of the term in one sweep: true bits give the plain literals, complement
        // bits the inverted ones, each list in column order; merged, a column's plain literal
        // comes before its inverted one.
        plain.clear();
        inverted_cols.clear();
        const uint64_t start = first + k * two_w;
        for_set_bits(map, start, two_w, [&](uint64_t b) {
          if (b < W)
            plain.push_back(static_cast<uint32_t>(b));
          else
            inverted_cols.push_back(static_cast<uint32_t>(b - W));
        });
        found.clear();
        size_t bytes = more.size();
        for (size_t i = 0, j = 0; i < plain.size() || j < inverted_cols.size();) {
          const uint32_t lit = j == inverted_cols.size() || (i < plain.size() && plain[i] <= inverted_cols[j])
                                   ? 2 * plain[i++]
                                   : 2 * inverted_cols[j++] + 1;
          found.push_back(lit);
          bytes += literals[lit].size() + 2;
        }
        char* p = out.begin(bytes);
        if (k > 0) p = put(p, more);
        for (size_t i = 0; i < found.size(); ++i) {
          if (i > 0) *p++ = '&', *p++ = ' ';
          p = put(p, literals[found[i]]);
        }
        out.end(p);
      } else {
        if (k > 0) out.end(put(out.begin(more.size()), more));
        bool first_literal = true;
        auto literal = [&](uint32_t lit) {
          char* p = out.begin(literals[lit].size() + 2);
          if (!first_literal) *p++ = '&', *p++ = ' ';
          first_literal = false;
          out.end(put(p, literals[lit]));
        };
        const uint32_t start = first + k * 2 * W;
        for (uint32_t c = 0; c < W; ++c) {
          if (get_fuse(core, kFuseMap, start + c)) literal(2 * c);
          if (get_fuse(core, kFuseMap, start + c + W)) literal(2 * c + 1);
          if (core.compile_restart == 1) return;
        }
      }
    }
    f.write_bytes(";\r\n\r\n");
  }
  f.write_bytes("\r\nend\r\n\r\n");
}

void write_pin_file(Core& core, Design& d, TextOut& f) {
  Lines out(f);
  auto list = [&](int table, uint32_t count, const std::string& tail) {
    for (uint32_t i = 0; i < count; ++i) {
      const std::string name = read_name(core, table, i);
      char* p = out.begin(name.size() + 56);
      if (i % 4 == 0) p = crlf(p);
      *p++ = '[';
      p = put_int(p, static_cast<int32_t>(i), 3, true);
      *p++ = ']';
      out.end(put_left(p, name, 35));
    }
    out.end(crlf(put_int(put(crlf(out.begin(tail.size() + 16)), tail), static_cast<int32_t>(count), 0, false)));
  };
  list(kInputNames, d.input_count, SJ("入力数 "));
  list(kSoutNames, d.sout_count, SJ("ラッチ出力数 "));
  list(kUoutNames, d.uout_count, SJ("出力数 "));
}

}  // namespace velna
