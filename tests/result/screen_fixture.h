// A result-screen session on a small hand-built design, driven by a key script: inputs a, b, clk,
// the registered q := a & !q # !a & q (it toggles while a is high) and the combinational
// y = a & b, on probe rows 1 to 5 in that order. Script steps "shot:NAME" keep a copy of the
// screen as the user saw it at that point.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "../sim/sim_fixture.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/screen.h"
#include "screens/result/result_screens.h"
#include "screens/result/result_state.h"

namespace velna::testing {

// Keys from a script; never a key waiting (as a key script runs), so a run is never stopped.
class ScriptedKeys : public Keyboard {
 public:
  ScriptedKeys(const VirtualScreen& screen, const std::string& script) : screen_(screen) {
    // The parser takes picture names only: "shot:NAME" is read as NAME.png and kept as NAME.
    static const std::regex shot(R"(shot:(\S+))");
    std::string error;
    EXPECT_TRUE(parse_key_script(std::regex_replace(script, shot, "shot:$1.png"), steps_, error)) << error;
  }
  int get_key() override {
    while (next_ < steps_.size() && !steps_[next_].shot.empty()) {
      const std::string& name = steps_[next_++].shot;
      shots.insert_or_assign(name.substr(0, name.size() - 4), screen_);
    }
    if (next_ >= steps_.size()) return kEndOfInput;
    shift_ = steps_[next_].shift;
    return steps_[next_++].key;
  }
  bool key_waiting() override { return false; }
  int shift_state() override { return shift_; }
  std::map<std::string, VirtualScreen> shots;

 private:
  const VirtualScreen& screen_;
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  int shift_ = 0;
};

struct ScreenFixture : SimFixture {
  static constexpr uint32_t kA = 0, kB = 1, kClk = 2, kQ = 3, kY = 4;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  VirtualScreen screen;
  ScreenConsole console{screen};

  // cap_in, cap_so, cap_uo: SGALL = their sum (32 by default).
  explicit ScreenFixture(uint16_t cap_in = 16, uint16_t cap_so = 8, uint16_t cap_uo = 8)
      : SimFixture(3, 1, 1, cap_in, cap_so, cap_uo) {
    std::string error;
    EXPECT_TRUE(load_font(error)) << error;
    const char* names[] = {"a", "b", "clk", "q", "y"};
    for (uint32_t s = 0; s < 5; ++s) set_name(s, names[s]);
    define_output(0, 1, {{1, -4}, {-1, 4}});  // q := a & !q # !a & q
    define_output(1, 0, {{1, 2}});            // y = a & b
    table(kSignalKind, kQ) = 3;
    table(kSignalKind, kY) = 1;
    for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
      write_name(core, kProbeName, r, r < 5 ? names[r] : "");
      write_word(core, kProbeSignal, r, static_cast<uint16_t>(r < 5 ? r : 6));
    }
    core.console = &console;
    screen.set_rgb_palette(0, 0, 12, 0);
  }

  // Runs a screen with the keys of `script` until "." or the end of the script.
  template <typename Run>
  ScriptedKeys session(const std::string& script, Run run) {
    ScriptedKeys keys(screen, script);
    core.keyboard = &keys;
    ScreenContext ctx{core, design, marks, result, tex, palette, screen, console, keys, {}};
    try {
      run(ctx);
    } catch (const EndOfInput&) {
    }
    core.keyboard = &this->keys;
    return keys;
  }
  ScriptedKeys wave(const std::string& script, const std::string& listing = "cpu.ls") {
    return session(script, [&](ScreenContext& ctx) { wave_screen(ctx, listing); });
  }
  ScriptedKeys binary(const std::string& script) {
    return session(script, [&](ScreenContext& ctx) { binary_screen(ctx); });
  }

  uint8_t window(uint32_t row, uint32_t column) { return table(kProbeWindow, 110 * row + column); }
};

// `width` screen columns of row `row` from `column`, as UTF-8.
inline std::string text_at(const VirtualScreen& v, int column, int row, int width) {
  std::string line = v.text_row_utf8(row), result;
  int col = 1;
  for (size_t i = 0; i < line.size() && col < column + width;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::string ch = line.substr(i, len);
    int w = (len == 3 && ch >= "\xEF\xBD\xA1" && ch <= "\xEF\xBE\x9F") || len == 1 ? 1 : 2;
    if (col >= column) result += ch;
    col += w;
    i += len;
  }
  return result;
}
inline int colour_at(const VirtualScreen& v, int column, int row) { return v.cell(column, row).colour; }

}  // namespace velna::testing
