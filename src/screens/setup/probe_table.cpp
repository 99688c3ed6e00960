// The probe table file: probe_name of every row as one line of words, and its load with the
// names matched back to signal numbers.
#include "screens/setup/probe_table.h"

#include "compiler/text/text.h"
#include "screens/setup/names.h"
#include "screens/setup/word_reader.h"

namespace velna {

std::string TableLoad::reason(bool brief) const {
  if (error == kNotATableFile)
    return "a word longer than " + std::to_string(setup::WordReader::kLongestWord) + " bytes: not a table file";
  return brief ? brief_error_text(error) : error_text(error);
}

TableLoad load_probe_table(Core& core, const Design& design, const std::string& path, bool regular_only) {
  TextFile file;
  if (!file.open_stream(path, regular_only)) return {file.error()};
  setup::WordReader reader(file);
  const uint32_t rows = core.cap.SGALL;
  std::vector<std::string> names(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    std::string w;
    if (!reader.word(w)) break;  // rows the file does not reach stay empty
    if (w[0] != '*') names[r] = w.substr(0, std::min<size_t>(w.find('\0'), kNameMax));  // as a record holds it
  }
  if (reader.too_long()) return {kNotATableFile};
  if (file.error() != 0) return {file.error()};
  core.inputs.add(path, InputKind::kProbe);
  // The last signal of a name wins: inputs, then registered, then combinational outputs.
  auto by_name = setup::signals_by_name(setup::signal_names(core, design));
  for (uint32_t r = 0; r < rows; ++r) {
    write_name(core, kProbeName, r, names[r]);
    int signal = rows - 1;
    if (auto it = by_name.find(names[r]); it != by_name.end()) signal = it->second.back();
    write_word(core, kProbeSignal, r, static_cast<uint16_t>(signal));
  }
  return {};
}

FileWrite save_probe_table(Core& core, const Design&, const std::string& path) {
  return write_text_file(path, {&core.inputs, InputKind::kProbe, true}, [&](TextOut& out) {
    for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
      std::string name = read_name(core, kProbeName, r);
      out.write(name.empty() ? "*" : name);
      out.write(" ");
    }
  });
}

}  // namespace velna
