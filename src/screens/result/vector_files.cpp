// Test-vector text from the history: the column header, the names written downwards as comment
// lines, and one line per vector, for every declared signal (block files) or for the signals
// the probe table names (test-vector export).
#include "screens/result/vector_files.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/setup/names.h"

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

void write_lines(Core& core, TextOut& out, const Columns& cols, uint32_t number_from, int count) {
  std::span<const uint8_t> hist = core.xms.block(core.handle(kHistory));
  static const char kValue[] = {'0', '1', 'c', 'x'};
  std::string line;
  for (int v = 0; v < count; ++v) {
    line = "[";
    for (size_t k = 0; k < cols.inputs.size(); ++k) {
      if (k) line += ",";
      line += kValue[hist[size_t{kHistoryRow} * cols.inputs[k] + v] & kValueCode];
    }
    line += "] -> [";
    for (size_t k = 0; k < cols.outputs.size(); ++k) {
      if (k) line += ",";
      line += static_cast<char>('0' + (hist[size_t{kHistoryRow} * cols.outputs[k] + v] & 1));
    }
    line += "] ; \" ";
    line += std::to_string(static_cast<unsigned long>(number_from) + static_cast<unsigned long>(v));
    line += "\n";
    out.write(line);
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
