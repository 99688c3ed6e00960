// The mark table file: 90 names, the words 1..9 of the 100 rows and the 20 counter words on one
// line; the load reads every number as a whole word and matches names to signal numbers.
#include "screens/setup/mark_file.h"

#include "compiler/text/text.h"
#include "screens/setup/names.h"
#include "screens/setup/word_reader.h"

namespace velna {

TableLoad load_mark_table(MarkTable& marks, Core& core, const Design& design, const std::string& path,
                          bool regular_only) {
  TextFile file;
  if (!file.open_stream(path, regular_only)) return {file.error()};
  setup::WordReader reader(file);
  MarkTable loaded = marks;  // the table changes only when the whole load succeeds
  bool words_left = true;
  for (int m = 0; m < kMarkNames; ++m) {
    std::string w;
    words_left = words_left && reader.word(w);
    // Names the file does not reach become empty; numbers it does not reach keep their values.
    // A name ends at a NUL byte, as the record it came from did.
    loaded.mark_name[m] = words_left && w[0] != '*' ? w.substr(0, std::min<size_t>(w.find('\0'), kNameMax)) : std::string();
  }
  // Each number is a whole word, so a value of four characters (a pass count of 1234, -100)
  // comes back as it was saved instead of shifting every later value. At the first word that
  // is not a number the reading stops; the values not reached keep theirs.
  bool numbers_left = true;
  auto read = [&](int16_t& target) { numbers_left = numbers_left && reader.word_number(target); };
  for (int m = 0; m < kMarkRows; ++m)
    for (int k = 1; k < kMarkWords; ++k) read(loaded.mark_row[m][k]);
  for (auto& v : loaded.pass_count) read(v);
  for (auto& v : loaded.hit_count) read(v);
  for (auto& v : loaded.reserved) read(v);
  if (reader.too_long()) return {kNotATableFile};
  if (file.error() != 0) return {file.error()};
  core.inputs.add(path, InputKind::kMark);

  auto by_name = setup::signals_by_name(setup::signal_names(core, design));
  for (int m = 0; m < kMarkNames; ++m) {
    int signal = core.cap.SGALL - 1;
    if (auto it = by_name.find(loaded.mark_name[m]); it != by_name.end()) signal = it->second.back();
    loaded.mark_row[m][kMarkSignal] = static_cast<int16_t>(signal);
  }
  marks = loaded;
  return {};
}

FileWrite save_mark_table(const MarkTable& marks, const std::string& path, const RunInputs* inputs) {
  return write_text_file(path, {inputs, InputKind::kMark, inputs != nullptr}, [&](TextOut& out) {
    for (const auto& name : marks.mark_name) {
      out.write(name.empty() ? "*" : name);
      out.write(" ");
    }
    for (const auto& row : marks.mark_row)
      for (int k = 1; k < kMarkWords; ++k) out.printf("%3d ", row[k]);
    for (int16_t v : marks.pass_count) out.printf("%3d ", v);
    for (int16_t v : marks.hit_count) out.printf("%3d ", v);
    for (int16_t v : marks.reserved) out.printf("%3d ", v);
  });
}

}  // namespace velna
