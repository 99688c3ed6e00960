// Screen tests: a keyboard that keeps a copy of the screen before every key it hands out, and
// readers of the text grid by column in Shift-JIS bytes.
#pragma once
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace velna::testing {

struct ScriptKey {
  int key;
  int shift = 0;
};

// Keys from a list; before each key it keeps a copy of the screen as the user saw it. After the
// list, the end of input.
class SnapshotKeyboard : public Keyboard {
 public:
  SnapshotKeyboard(const VirtualScreen& screen, std::vector<ScriptKey> keys) : screen_(screen), keys_(std::move(keys)) {}
  int get_key() override {
    seen.push_back(screen_);
    if (next_ >= keys_.size()) return kEndOfInput;
    shift_ = keys_[next_].shift;
    return keys_[next_++].key;
  }
  bool key_waiting() override { return false; }
  int shift_state() override { return shift_; }
  size_t keys_left() const { return keys_.size() - next_; }
  std::vector<VirtualScreen> seen;

 private:
  const VirtualScreen& screen_;
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
  int shift_ = 0;
};

// Keys typed as text, then Enter.
inline std::vector<ScriptKey> typed(const std::string& text) {
  std::vector<ScriptKey> keys;
  for (char c : text) keys.push_back({static_cast<unsigned char>(c)});
  keys.push_back({'\r'});
  return keys;
}

// The Shift-JIS bytes that the UTF-8 text takes, read from row `row` at `column`.
inline std::string grid_text(const VirtualScreen& v, int column, int row, const std::string& utf8_like) {
  return v.text_row(row).substr(static_cast<size_t>(column - 1), utf8_to_sjis(utf8_like).size());
}
// True when the text at (column, row) is `utf8`.
inline bool shows(const VirtualScreen& v, int column, int row, const std::string& utf8) {
  return grid_text(v, column, row, utf8) == utf8_to_sjis(utf8);
}
// The whole row as UTF-8.
inline std::string row_text(const VirtualScreen& v, int row) { return v.text_row_utf8(row); }

}  // namespace velna::testing
