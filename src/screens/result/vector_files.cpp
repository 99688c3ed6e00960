// Test-vector text from the history: the column header, the names written downwards as comment
// lines, and one line per vector, for every declared signal (block files) or for the signals
// the probe table names (test-vector export). The vector lines are formed 64 vectors at a time:
// the columns' history bytes are turned vector-major in one transpose, each line's lists become
// characters and are interleaved with their commas sixteen values at a step, the vector number is counted up in place, and the lines are formed with
// their CR LF in the file's own buffer, which goes out in large writes.
#include "screens/result/vector_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/setup/names.h"
#include "sim/transpose.h"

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

typedef uint8_t u8x16 __attribute__((vector_size(16)));

inline u8x16 load16(const uint8_t* p) {
  u8x16 x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store16(void* p, u8x16 x) { std::memcpy(p, &x, sizeof x); }
inline u8x16 splat(uint8_t b) { return u8x16{b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b}; }

// The characters of n value codes at `codes` ("0" "1" "c" "x" for 0 1 2 3; an output's code is
// its level), each followed by a comma, at p: 2n bytes, and up to 31 bytes past them are
// overwritten. codes must be readable up to n rounded up to 16.
inline char* put_list(char* p, const uint8_t* codes, size_t n) {
  const u8x16 comma = splat(',');
  for (size_t k = 0; k < n; k += 16) {
    const u8x16 x = load16(codes + k);
    const u8x16 c = x + splat('0') + (reinterpret_cast<u8x16>(x == 2) & splat('c' - '2')) +
                    (reinterpret_cast<u8x16>(x == 3) & splat('x' - '3'));
#if defined(__clang__)
    store16(p + 2 * k, __builtin_shufflevector(c, comma, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    store16(p + 2 * k + 16, __builtin_shufflevector(c, comma, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
#else
    store16(p + 2 * k, __builtin_shuffle(c, comma, u8x16{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23}));
    store16(p + 2 * k + 16, __builtin_shuffle(c, comma, u8x16{8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31}));
#endif
  }
  return p + 2 * n;
}

// A decimal number counted up in place, its digits from the start of a 24-byte buffer, so that
// a line copies the whole buffer in two fixed-size stores and then steps by the digit count.
class DecimalCounter {
 public:
  explicit DecimalCounter(uint64_t value) {
    char tail[20];
    size_t n = 0;
    do tail[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    for (size_t k = 0; k < n; ++k) digits_[k] = tail[n - 1 - k];
    length_ = n;
  }
  const char* digits() const { return digits_; }
  size_t length() const { return length_; }
  void next() {
    for (size_t k = length_; k-- > 0;) {
      if (digits_[k] != '9') {
        ++digits_[k];
        return;
      }
      digits_[k] = '0';
    }
    std::memmove(digits_ + 1, digits_, length_++);  // 99..9 + 1: one digit more
    digits_[0] = '1';
  }

 private:
  char digits_[24] = {};
  size_t length_ = 0;
};

void write_lines(Core& core, TextOut& out, const Columns& cols, uint64_t number_from, int count) {
  uint8_t* const hist = core.xms.block(core.handle(kHistory)).data();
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
  for (int v0 = 0; v0 < count; v0 += kChunk) {
    const int m = std::min(kChunk, count - v0);
    for (size_t k = 0; k < n; ++k)
      rows[k] = hist + size_t{kHistoryRow} * (k < nin ? cols.inputs[k] : cols.outputs[k - nin]) + v0;
    gather_vectors(rows.data(), masks.data(), static_cast<uint32_t>(n), m, codes.data(), stride);
    char* const start = out.room(line_max * static_cast<size_t>(m));
    char* p = start;
    for (int v = 0; v < m; ++v) {
      const uint8_t* c = codes.data() + static_cast<size_t>(v) * stride;
      *p++ = '[';
      p = put_list(p, c, nin) - (nin ? 1 : 0);
      std::memcpy(p, "] -> [", 6);
      p = put_list(p + 6, c + nin, nout) - (nout ? 1 : 0);
      std::memcpy(p, "] ; \" ", 6);
      p += 6;
      std::memcpy(p, number.digits(), 24);
      p += number.length();
      *p++ = '\r';
      *p++ = '\n';
      number.next();
    }
    out.commit(static_cast<size_t>(p - start));
  }
}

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
  write_lines(core, out, all_signals(design), number_from, std::clamp(count, 0, static_cast<int>(kHistoryRow)));
}

void write_vector_lines_of(Core& core, TextOut& out, const std::vector<uint32_t>& inputs,
                           const std::vector<uint32_t>& outputs, uint64_t number_from, int count) {
  Columns cols{inputs, outputs};
  write_lines(core, out, cols, number_from, std::clamp(count, 0, static_cast<int>(kHistoryRow)));
}

void write_vector_header(Core& core, const Design& design, TextOut& out) {
  auto names = setup::signal_names(core, design);
  write_header(out, probed_signals(core, design, names), names);
}

void write_vector_lines(Core& core, const Design& design, TextOut& out, int n) {
  auto names = setup::signal_names(core, design);
  write_lines(core, out, probed_signals(core, design, names), 0, std::clamp(n, 0, kBlockVectors));
  core.out().write("\a");
}

}  // namespace velna
