// The stimulus reader of FILE SIM: a test-vector text into the input rows of the history and the
// header's input names into stimulus_names, through the reader's character state machine.
#include "sim/stimulus.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/encoding.h"

namespace velna {

namespace {

constexpr std::string_view kKeyword = "test_vectors";
constexpr int kSearch = -1;

int value_byte(int c) {
  switch (c) {
    case '0': case 'L': case 'l': return 0;
    case '1': case 'H': case 'h': return 1;
    case 'c': return 2;
    case 'x': return 3;
    default: return -1;
  }
}

// The text of a name record in a table, up to its first NUL within the first 34 bytes.
std::string_view record_text(std::span<const uint8_t> table, uint32_t index) {
  const size_t at = size_t{kNameRecord} * index;
  if (at + kNameMax > table.size()) return {};
  const char* p = reinterpret_cast<const char*>(table.data() + at);
  return std::string_view(p, strnlen(p, kNameMax));
}

// "<A> <B> ...": the header columns that name no input, as many whole as the 39 columns from
// column 42 to the line's end hold, then "..." when more follow.
template <typename Match>
std::string unknown_columns_text(uint64_t header_columns, uint32_t records, std::span<const uint8_t> names, Match& match) {
  constexpr size_t kWidth = 39;
  std::string text;
  std::vector<size_t> ends;  // where each item ends
  for (uint64_t d = 0; d < header_columns; ++d) {
    if (match(static_cast<uint32_t>(std::min<uint64_t>(d, UINT32_MAX))) >= 0) continue;
    const std::string_view name = d < records ? record_text(names, static_cast<uint32_t>(d)) : std::string_view{};
    const std::string item = (text.empty() ? "<" : " <") + std::string(name) + ">";
    if (text.size() + item.size() > kWidth) {
      while (!ends.empty() && ends.back() + 4 > kWidth) ends.pop_back();
      text.resize(ends.empty() ? 0 : ends.back());
      return text + (text.empty() ? "..." : " ...");
    }
    text += item;
    ends.push_back(text.size());
  }
  return text;
}

}  // namespace

StimulusResult read_stimulus_vectors(Core& core, const Design& design, TextFile& file,
                                     uint32_t first_vector, bool quiet) {
  StimulusResult result;
  std::span<uint8_t> names = core.xms.block(core.handle(kStimulusNames));
  std::span<const uint8_t> inputs = core.xms.block(core.handle(kInputNames));
  std::span<uint8_t> hist = core.xms.block(core.handle(kHistory));
  const uint32_t columns = core.cap.SGIN;  // records stimulus_names holds
  const uint32_t input_count = std::min<uint32_t>(design.input_count, core.cap.SGIN);

  // Input names to the first input of that name; empty names never match.
  std::unordered_map<std::string_view, uint32_t> input_of;
  for (uint32_t j = 0; j < input_count; ++j) {
    std::string_view n = record_text(inputs, j);
    if (!n.empty()) input_of.emplace(n, j);
  }
  std::vector<int32_t> column_input;  // per column d: input number, -1 none; filled on first use
  auto match = [&](uint32_t d) -> int32_t {
    if (d >= columns) return -1;
    if (d >= column_input.size()) column_input.resize(d + 1, -2);
    if (column_input[d] == -2) {
      auto it = input_of.find(record_text(names, d));
      column_input[d] = it == input_of.end() ? -1 : static_cast<int32_t>(it->second);
    }
    return column_input[d];
  };

  int state = kSearch;
  size_t matched = 0;  // characters of the keyword matched so far
  uint32_t d = 0, name_index = 0;
  uint64_t header_columns = 0;  // input columns of the header
  bool told = false;            // the unknown columns were shown
  std::vector<uint8_t> column_reported(columns, 0);  // per column: in unknown_columns already
  uint8_t beyond_reported = 0;                      // the same for the columns beyond the records
  std::unordered_set<std::string> unknown_names;
  uint64_t v = 0;
  const uint64_t last_vector = uint64_t{first_vector} + 405;
  for (;;) {
    if (v > last_vector) break;
    const int c = file.get();
    if (c == EOF || c == 0xFF) break;
    switch (state) {
      case kSearch:
        // Contiguous, lower-case "test_vectors"; a mismatch restarts on its own character.
        if (c == kKeyword[matched]) {
          if (++matched == kKeyword.size()) state = 0;
        } else {
          matched = c == kKeyword[0] ? 1 : 0;
        }
        break;
      case 0:
        if (c == '(') state = 1;
        break;
      case 1:
        if (c == '[') {
          state = 2;
          d = 0;
          name_index = 0;
        }
        break;
      case 2:
        if (c == ',' || c == ']') {
          // Names beyond the table's records, and characters beyond 34, are cut.
          if (d < columns) names[size_t{kNameRecord} * d + std::min(name_index, kNameMax)] = 0;
          if (c == ']') {
            state = 3;
            header_columns = uint64_t{d} + 1;
          } else {
            ++d;
            name_index = 0;
          }
        } else if (c >= 33 && c <= 127) {
          if (d < columns && name_index < kNameMax) names[size_t{kNameRecord} * d + name_index] = static_cast<uint8_t>(c);
          ++name_index;
        }
        break;
      case 3:
        if (c == '[') {
          state = 4;
          d = 0;
        }
        break;
      case 4:
        if (c == ']') {
          state = 5;
          result.header_found = true;
        }
        break;
      case 5:
        if (c == '[') {
          state = 6;
          d = 0;
          v = 0;
          result.vectors_seen = 1;
        }
        break;
      case 6: {
        const int32_t j = match(d);
        if (j >= 0) {
          const int b = value_byte(c);
          if (b >= 0) {
            if (v >= first_vector) hist[size_t{kHistoryRow} * static_cast<uint32_t>(j) + (v - first_vector)] = static_cast<uint8_t>(b);
            ++d;
          }
        } else if (c != ',' && c != '[' && c != ']') {
          // Each column once, each name once.
          uint8_t& reported = d < columns ? column_reported[d] : beyond_reported;
          if (!reported) {
            reported = 1;
            std::string name(d < columns ? record_text(names, d) : std::string_view{});
            if (unknown_names.insert(name).second) result.unknown_columns.push_back(std::move(name));
          }
          if (v == 0 && !quiet && !told) {
            // One message naming every such column, and one key: a wait per character of the
            // first vector would ask for a key for every blank of a wide file.
            told = true;
            Console& con = core.out();
            con.gotoxy(20, 10);
            con.write("no input signal name                   ");
            con.gotoxy(42, 10);
            con.write(unknown_columns_text(header_columns, columns, names, match));
            if (core.keyboard) wait_key(*core.keyboard);
          }
          ++d;
        }
        if (c == ']') state = 7;
        break;
      }
      case 7:
        if (c == ';') state = 8;
        break;
      case 8:
        if (c == '[') {
          state = 6;
          d = 0;
          ++v;
          result.vectors_seen = static_cast<uint32_t>(v + 1);
        }
        break;
    }
  }
  return result;
}

void read_stimulus_file(Core& core, const Design& design) {
  core.file_sim_failed = 0;
  TextFile file;
  // A stream of the 406 vectors' bytes at most, whatever the file's size; never a FIFO.
  if (!file.open_stream(core.stimulus_path.empty() ? core.stimulus_file_name : core.stimulus_path, true)) {
    Console& con = core.out();
    con.clear();
    core.file_sim_failed = 1;
    con.set_color(15);
    con.gotoxy(1, 1);
    con.write("read open err !!");
    con.gotoxy(1, 2);
    con.write(sjis_cut("cannot read " + core.stimulus_file_name + ": " + brief_error_text(file.error()), 80));
    if (core.keyboard) wait_key(*core.keyboard);
    con.clear();
    return;
  }
  read_stimulus_vectors(core, design, file, 0, false);
}

}  // namespace velna
