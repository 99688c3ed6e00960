// The start-up tables: the pin declaration lines of the design file (or of the listing) into
// the default probe table, and the listing's pin lines into the signal kinds.
#include "screens/setup/startup_tables.h"

#include <cstring>

#include "compiler/text/text.h"
#include "screens/setup/names.h"

namespace velna {

namespace {

void open_or_stop(Core& core, TextFile& file, const std::string& path) {
  if (file.open(path)) return;
  core.out().write("read open err !!\n");
  report_unreadable(core, path, file.error());
  fatal_stop(core);
}

// Calls on_pin(name) for each pin line: a line with the word pin and without a lone double quote
// word, read while read_text_line returns 0.
template <typename OnPin>
void for_each_pin_line(TextFile& file, OnPin on_pin) {
  LineBuffer line{};
  while (read_text_line(line, file) == 0) {
    normalize_blanks(line);
    std::string_view text = line_text(line);
    if (word_index(text, "pin") == 0 || word_index(text, "\"") != 0) continue;
    std::string name;
    nth_word(text, 1, name);
    on_pin(name);
  }
}

}  // namespace

void build_default_probe_table(Core& core, const Design& design, ResultState& state) {
  state.first_probe_row = 0;
  state.first_vector = 0;
  state.input_enable = 'A';
  state.mark_display = 'A';
  const uint32_t rows = core.cap.SGALL;
  const uint16_t empty_signal = static_cast<uint16_t>(design.signal_count() + 1);
  std::span<uint8_t> window = core.xms.block(core.handle(kProbeWindow));
  for (uint32_t r = 0; r < rows; ++r) {
    write_name(core, kProbeName, r, "");
    std::memset(window.data() + size_t{110} * r, 3, 110);
    write_word(core, kProbeSignal, r, empty_signal);
  }

  TextFile file;
  const std::string& source = design.source_count < 2 ? core.stimulus_file_name : design.ls_file_name;
  // A design read in another language: the pin lines are those of the text compiled.
  auto lowered = design.read_as ? design.file_cache.find(source) : design.file_cache.end();
  if (lowered != design.file_cache.end()) {
    file = lowered->second;
    file.rewind();
  } else {
    open_or_stop(core, file, source);
  }
  auto by_name = setup::signals_by_name(setup::signal_names(core, design));
  std::span<const uint8_t> hist = core.xms.block(core.handle(kHistory));
  uint32_t row = 0;
  for_each_pin_line(file, [&](const std::string& name) {
    if (row < rows) {
      if (auto it = by_name.find(name); it != by_name.end()) {
        const int s = it->second.back();  // each match overwrites the row: the last one stays
        write_name(core, kProbeName, row, name);
        write_word(core, kProbeSignal, row, static_cast<uint16_t>(s));
        std::memcpy(window.data() + size_t{110} * row, hist.data() + size_t{kHistoryRow} * s, 110);
      }
    }
    ++row;
  });
}

void set_signal_kinds(Core& core, const Design& design) {
  TextFile file;
  open_or_stop(core, file, design.ls_file_name);
  auto by_name = setup::signals_by_name(setup::signal_names(core, design));
  const uint32_t L = uint32_t{design.input_count} + design.sout_count;
  for_each_pin_line(file, [&](const std::string& name) {
    auto it = by_name.find(name);
    if (it == by_name.end()) return;
    for (int s : it->second) {
      const uint8_t kind = static_cast<uint32_t>(s) < design.input_count ? 0 : static_cast<uint32_t>(s) < L ? 3 : 1;
      write_byte(core, kSignalKind, static_cast<uint32_t>(s), kind);
    }
  });
}

}  // namespace velna
