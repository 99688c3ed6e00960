// The probe table file: probe_name of every row as one line of words, and its load with the
// names matched back to signal numbers.
#include "screens/setup/probe_table.h"

#include "compiler/text/text.h"
#include "screens/setup/names.h"
#include "screens/setup/word_reader.h"

namespace velna {

bool load_probe_table(Core& core, const Design& design, const std::string& path) {
  TextFile file;
  if (!file.open(path)) return false;
  std::string text;
  for (int c; (c = file.get()) != EOF;) text.push_back(static_cast<char>(c));
  setup::WordReader reader(std::move(text));
  const uint32_t rows = core.cap.SGALL;
  std::vector<std::string> names(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    std::string w;
    if (!reader.word(w)) break;  // rows the file does not reach stay empty
    if (w[0] != '*') names[r] = w.substr(0, std::min<size_t>(w.find('\0'), kNameMax));  // as a record holds it
  }
  // The last signal of a name wins: inputs, then registered, then combinational outputs.
  auto by_name = setup::signals_by_name(setup::signal_names(core, design));
  for (uint32_t r = 0; r < rows; ++r) {
    write_name(core, kProbeName, r, names[r]);
    int signal = rows - 1;
    if (auto it = by_name.find(names[r]); it != by_name.end()) signal = it->second.back();
    write_word(core, kProbeSignal, r, static_cast<uint16_t>(signal));
  }
  return true;
}

bool save_probe_table(Core& core, const Design&, const std::string& path) {
  TextOut out;
  if (!out.create(path)) return false;
  for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
    std::string name = read_name(core, kProbeName, r);
    out.write(name.empty() ? "*" : name);
    out.write(" ");
  }
  return out.close();
}

}  // namespace velna
