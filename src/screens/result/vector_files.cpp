// Test-vector text from the history: the column header, the names written downwards as comment
// lines, and one line per vector, for every declared signal (block files) or for the signals
// the probe table names (test-vector export). The vector lines are formed 64 vectors at a time:
// the columns' history bytes are turned vector-major in one transpose, each line's bytes before
// its number come from a template (16 bytes a shuffle, or, without the shuffle, the lists turned
// into characters and interleaved with their commas sixteen values at a step), the vector number
// is counted up in place (its units apart), and the lines are formed with their CR LF in the
// file's own buffer, which goes out in large writes.
#include "screens/result/vector_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/setup/names.h"
#include "sim/transpose.h"
#include "store/bytes16.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELNA_LINES_SSSE3 1
#endif

namespace velna {

namespace {

struct Columns {
  std::vector<uint32_t> inputs, outputs;  // signal numbers, in the order written
};

std::string joined(const std::vector<uint32_t>& signals, const std::vector<std::string>& names) {
  std::string s;
  for (size_t k = 0; k < signals.size(); ++k) {
    if (k) s += ",";
    s += names[signals[k]];
  }
  return s;
}

// Character position c of every name downwards, inputs and outputs apart; stops after the first
// line that shows no character, at most 35 lines.
void write_name_columns(TextOut& out, const Columns& cols, const std::vector<std::string>& names) {
  for (uint32_t c = 0; c < kNameRecord; ++c) {
    std::string line = "\"";
    bool any = false;
    auto put = [&](uint32_t s) {
      const std::string& n = names[s];
      const unsigned char ch = c < n.size() ? static_cast<unsigned char>(n[c]) : 0;
      if (ch >= '0' && ch < 0x80) {
        line += static_cast<char>(ch);
        line += ' ';
        any = true;
      } else {
        line += ". ";
      }
    };
    for (uint32_t s : cols.inputs) put(s);
    line += "     ";
    for (uint32_t s : cols.outputs) put(s);
    line += "\n";
    out.write(line);
    if (!any) break;
  }
}

// Items 1-3: the keyword, the column header (registered and combinational outputs as one list)
// and the name columns.
void write_header(TextOut& out, const Columns& cols, const std::vector<std::string>& names) {
  out.write("\n");
  out.write("test_vectors\n\n");
  std::string head = "([" + joined(cols.inputs, names) + "] -> [";
  head += joined(cols.outputs, names);
  head += "])\n\n";
  out.write(head);
  write_name_columns(out, cols, names);
}

using namespace bytes16;

// The characters of n value codes at `codes` ("0" "1" "c" "x" for 0 1 2 3; an output's code is
// its level), each followed by a comma, at p: 2n bytes, and up to 31 bytes past them are
// overwritten. codes must be readable up to n rounded up to 16.
inline char* put_list(char* p, const uint8_t* codes, size_t n) {
  const u8x16 comma = splat(',');
  for (size_t k = 0; k < n; k += 16) {
    const u8x16 x = load16(codes + k);
    const u8x16 c = x + splat('0') + (reinterpret_cast<u8x16>(x == 2) & splat('c' - '2')) +
                    (reinterpret_cast<u8x16>(x == 3) & splat('x' - '3'));
    store16(p + 2 * k, interleave_low(c, comma));
    store16(p + 2 * k + 16, interleave_high(c, comma));
  }
  return p + 2 * n;
}

// A line's bytes before its vector number, formed from a template (SSSE3): the line is cut into
// 16-byte pieces, and each piece is one byte shuffle of the 16 value characters from its first
// value on (the value codes turned into "0" "1" "c" "x" by a second shuffle), or'ed with the
// piece's fixed bytes (brackets, commas, " -> ", the comment's start). Lines of every width go
// this way where the processor has the shuffle; put_list does the same work without it.
struct LineTemplate {
  struct Piece {
    uint8_t pick[16];   // per byte: the value it shows, counted from `first`; 80h for a fixed byte
    uint8_t fixed[16];  // the fixed bytes, 0 where a value goes
    uint32_t first;     // the piece's first value (its window of 16 codes starts there)
  };
  std::vector<Piece> pieces;
  size_t length = 0;  // bytes before the vector number
};

LineTemplate line_template(size_t nin, size_t nout) {
  std::string fixed = "[";
  std::vector<int> value;  // per byte: the value shown, -1 for a fixed byte
  value.push_back(-1);
  auto list = [&](size_t from, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      if (k) fixed += ',', value.push_back(-1);
      fixed += '\0', value.push_back(static_cast<int>(from + k));
    }
  };
  list(0, nin);
  for (char c : std::string_view("] -> [")) fixed += c, value.push_back(-1);
  list(nin, nout);
  for (char c : std::string_view("] ; \" ")) fixed += c, value.push_back(-1);
  LineTemplate t;
  t.length = fixed.size();
  for (size_t at = 0; at < fixed.size(); at += 16) {
    LineTemplate::Piece piece{};
    piece.first = UINT32_MAX;
    for (size_t i = at; i < std::min(at + 16, fixed.size()); ++i)
      if (value[i] >= 0) piece.first = std::min(piece.first, static_cast<uint32_t>(value[i]));
    if (piece.first == UINT32_MAX) piece.first = 0;
    for (size_t i = 0; i < 16; ++i) {
      const bool shown = at + i < fixed.size() && value[at + i] >= 0;
      piece.pick[i] = shown ? static_cast<uint8_t>(value[at + i] - static_cast<int>(piece.first)) : 0x80;
      piece.fixed[i] = at + i < fixed.size() && !shown ? static_cast<uint8_t>(fixed[at + i]) : 0;
    }
    t.pieces.push_back(piece);
  }
  return t;
}

// A decimal number counted up by one a line: the digits above the units kept from the start of
// a 24-byte buffer, so that a line copies the whole buffer in two fixed-size stores, steps by
// their count and adds the units digit. The buffer changes once in ten lines only, so that its
// copy seldom waits for the bytes just stored into it.
class DecimalCounter {
 public:
  explicit DecimalCounter(uint64_t value) : units_(static_cast<char>('0' + value % 10)) {
    value /= 10;
    char tail[20];
    size_t n = 0;
    for (; value != 0; value /= 10) tail[n++] = static_cast<char>('0' + value % 10);
    for (size_t k = 0; k < n; ++k) tens_[k] = tail[n - 1 - k];
    length_ = n;
  }
  // Writes the number at p (up to 25 bytes are overwritten); returns the end of its digits.
  char* put(char* p) const {
    std::memcpy(p, tens_, 24);
    p[length_] = units_;
    return p + length_ + 1;
  }
  void next() {
    if (units_ != '9') {
      ++units_;
      return;
    }
    units_ = '0';
    for (size_t k = length_; k-- > 0;) {
      if (tens_[k] != '9') {
        ++tens_[k];
        return;
      }
      tens_[k] = '0';
    }
    std::memmove(tens_ + 1, tens_, length_++);  // 99..9 + 1: one digit more
    tens_[0] = '1';
  }

 private:
  char tens_[24] = {};
  size_t length_ = 0;  // digits in tens_ (none below 10)
  char units_;
};

#if defined(VELNA_LINES_SSSE3)
// m lines at p from the template, the value codes of line v at codes + v * stride (readable 16
// past the last value); returns their end. kPieces: the template's pieces when known here (kept
// in registers), 0 for any number.
template <size_t kPieces>
__attribute__((target("ssse3"))) inline char* put_lines_ssse3(char* p, const LineTemplate& t, const uint8_t* codes,
                                                              size_t stride, int m, DecimalCounter& counter) {
  DecimalCounter number = counter;  // locals: a byte store may alias any member
  const size_t length = t.length;
  const __m128i characters = _mm_setr_epi8('0', '1', 'c', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const size_t count = kPieces ? kPieces : t.pieces.size();
  __m128i pick[kPieces ? kPieces : 1], fixed[kPieces ? kPieces : 1];
  uint32_t first[kPieces ? kPieces : 1];
  for (size_t i = 0; i < kPieces; ++i) {
    pick[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.pieces[i].pick));
    fixed[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.pieces[i].fixed));
    first[i] = t.pieces[i].first;
  }
  for (int v = 0; v < m; ++v, codes += stride) {
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i) {
      const LineTemplate::Piece& piece = t.pieces[i];
      const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + (kPieces ? first[i] : piece.first)));
      const __m128i shown = _mm_shuffle_epi8(
          _mm_shuffle_epi8(characters, window),
          kPieces ? pick[i] : _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.pick)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * i),
                       _mm_or_si128(shown, kPieces ? fixed[i] : _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.fixed))));
    }
    p = number.put(p + length);
    std::memcpy(p, "\r\n", 2);
    p += 2;
    number.next();
  }
  counter = number;
  return p;
}

__attribute__((target("ssse3"))) char* put_lines_ssse3(char* p, const LineTemplate& t, const uint8_t* codes,
                                                       size_t stride, int m, DecimalCounter& number) {
  switch (t.pieces.size()) {
    case 1: return put_lines_ssse3<1>(p, t, codes, stride, m, number);
    case 2: return put_lines_ssse3<2>(p, t, codes, stride, m, number);
    case 3: return put_lines_ssse3<3>(p, t, codes, stride, m, number);
    case 4: return put_lines_ssse3<4>(p, t, codes, stride, m, number);
    default: return put_lines_ssse3<0>(p, t, codes, stride, m, number);
  }
}
#endif

void write_lines(const uint8_t* hist, TextOut& out, const Columns& cols, uint64_t number_from, int count) {
  const size_t nin = cols.inputs.size(), nout = cols.outputs.size(), n = nin + nout;
  const size_t stride = ((n + 15) & ~size_t{15}) + 16;  // the output list is read 16 at a step
  constexpr int kChunk = 64;
  std::vector<const uint8_t*> rows(n);
  std::vector<uint8_t> masks(n);
  for (size_t k = 0; k < n; ++k) masks[k] = k < nin ? kValueCode : 1;
  std::vector<uint8_t> codes(stride * kChunk, 0);
  // A line is at most "[", 2 bytes a value, "] -> [", "] ; \" ", 20 digits and CR LF; the lists
  // may write 31 bytes beyond their end, the number 24.
  const size_t line_max = 2 * n + 48 + 32;
  DecimalCounter number(number_from);
#if defined(VELNA_LINES_SSSE3)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  const LineTemplate shape = ssse3 ? line_template(nin, nout) : LineTemplate{};
#endif
  for (int v0 = 0; v0 < count; v0 += kChunk) {
    const int m = std::min(kChunk, count - v0);
    for (size_t k = 0; k < n; ++k)
      rows[k] = hist + size_t{kHistoryRow} * (k < nin ? cols.inputs[k] : cols.outputs[k - nin]) + v0;
    gather_vectors(rows.data(), masks.data(), static_cast<uint32_t>(n), m, codes.data(), stride);
    char* const start = out.room(line_max * static_cast<size_t>(m));
    char* p = start;
#if defined(VELNA_LINES_SSSE3)
    if (ssse3) {
      p = put_lines_ssse3(p, shape, codes.data(), stride, m, number);
      out.commit(static_cast<size_t>(p - start));
      continue;
    }
#endif
    for (int v = 0; v < m; ++v) {
      const uint8_t* c = codes.data() + static_cast<size_t>(v) * stride;
      *p++ = '[';
      p = put_list(p, c, nin) - (nin ? 1 : 0);
      std::memcpy(p, "] -> [", 6);
      p = put_list(p + 6, c + nin, nout) - (nout ? 1 : 0);
      std::memcpy(p, "] ; \" ", 6);
      p += 6;
      p = number.put(p);
      *p++ = '\r';
      *p++ = '\n';
      number.next();
    }
    out.commit(static_cast<size_t>(p - start));
  }
}

const uint8_t* history_of(Core& core) { return core.xms.block(core.handle(kHistory)).data(); }

Columns all_signals(const Design& d) {
  Columns cols;
  for (uint32_t s = 0; s < d.input_count; ++s) cols.inputs.push_back(s);
  for (uint32_t s = d.input_count; s < d.signal_count(); ++s) cols.outputs.push_back(s);
  return cols;
}

// Every signal once for each probe row that names it, in signal order.
Columns probed_signals(Core& core, const Design& d, const std::vector<std::string>& names) {
  std::unordered_map<std::string, int> rows_naming;
  for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
    std::string n = read_name(core, kProbeName, r);
    if (!n.empty()) ++rows_naming[n];
  }
  Columns cols;
  for (uint32_t s = 0; s < d.signal_count(); ++s) {
    if (names[s].empty()) continue;
    auto it = rows_naming.find(names[s]);
    if (it == rows_naming.end()) continue;
    for (int k = 0; k < it->second; ++k) (s < d.input_count ? cols.inputs : cols.outputs).push_back(s);
  }
  return cols;
}

}  // namespace

void write_block_header(Core& core, const Design& design, TextOut& out) {
  auto names = setup::signal_names(core, design);
  write_header(out, all_signals(design), names);
}

void write_block_lines(Core& core, const Design& design, TextOut& out) {
  write_block_lines(core, design, out, 0, kBlockVectors);
}

void write_block_lines(Core& core, const Design& design, TextOut& out, uint32_t number_from, int count) {
  write_block_lines(history_of(core), design, out, number_from, count);
}

void write_block_lines(const uint8_t* history, const Design& design, TextOut& out, uint32_t number_from, int count) {
  write_lines(history, out, all_signals(design), number_from, std::clamp(count, 0, static_cast<int>(kHistoryRow)));
}

void write_vector_lines_of(Core& core, TextOut& out, const std::vector<uint32_t>& inputs,
                           const std::vector<uint32_t>& outputs, uint64_t number_from, int count) {
  write_vector_lines_of(history_of(core), out, inputs, outputs, number_from, count);
}

void write_vector_lines_of(const uint8_t* history, TextOut& out, const std::vector<uint32_t>& inputs,
                           const std::vector<uint32_t>& outputs, uint64_t number_from, int count) {
  Columns cols{inputs, outputs};
  write_lines(history, out, cols, number_from, std::clamp(count, 0, static_cast<int>(kHistoryRow)));
}

void write_vector_header(Core& core, const Design& design, TextOut& out) {
  auto names = setup::signal_names(core, design);
  write_header(out, probed_signals(core, design, names), names);
}

void write_vector_lines(Core& core, const Design& design, TextOut& out, int n) {
  auto names = setup::signal_names(core, design);
  write_lines(history_of(core), out, probed_signals(core, design, names), 0, std::clamp(n, 0, kBlockVectors));
  core.out().write("\a");
}

}  // namespace velna
