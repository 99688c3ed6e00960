// Key reading as the result screens do it: an extended key is 0 and its scan code, the arrows
// become 11, 10, 8 and 12, and the shift state comes with every key.
#pragma once
#include "platform/keyboard.h"

namespace velna {

constexpr int kArrowUp = 11, kArrowDown = 10, kArrowLeft = 8, kArrowRight = 12;

struct ScreenKey {
  int code = 0;
  bool extended = false;  // code is a scan code (arrows translated)
  int shift = 0;          // shift state read after the key
  bool is(int c) const { return !extended && code == c; }
  bool ext(int c) const { return extended && code == c; }
  bool shift_held() const { return (shift & (kShiftLeft | kShiftRight)) != 0; }
  bool ctrl_held() const { return (shift & kCtrl) != 0; }
};

// A key that needs a decision (the end of input ends the run through the quit path).
inline ScreenKey read_screen_key(Keyboard& kb) {
  ScreenKey k;
  k.code = read_key(kb);
  if (k.code == 0) {
    k.extended = true;
    k.code = read_key(kb);
    switch (k.code) {
      case scan::kUp: k.code = kArrowUp; break;
      case scan::kDown: k.code = kArrowDown; break;
      case scan::kLeft: k.code = kArrowLeft; break;
      case scan::kRight: k.code = kArrowRight; break;
      default: break;
    }
  }
  k.shift = kb.shift_state();
  return k;
}

// A pause for one key, an extended key taken whole (code kEndOfInput at the end of input).
inline ScreenKey pause_key(Keyboard& kb) {
  ScreenKey k;
  k.code = wait_key(kb);
  if (k.code == 0) {
    k.extended = true;
    k.code = wait_key(kb);
  }
  return k;
}

}  // namespace velna
