// The keyboard as the screens see it: one byte per key, 0 followed by the scan code for an
// extended key, a key-waiting test and the shift state (bit 0/1 Shift, bit 2 Ctrl).
#pragma once
#include <deque>
#include <vector>

namespace velna {

constexpr int kEndOfInput = -1;  // get_key() result once the key source is exhausted

// Scan codes of the extended keys (delivered as 0, code).
namespace scan {
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
constexpr int kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83, kHome = 71, kEnd = 79;
constexpr int kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlUp = 141, kCtrlDown = 145;
}  // namespace scan

constexpr int kShiftRight = 1, kShiftLeft = 2, kCtrl = 4;  // shift_state() bits

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Blocks for the next key byte; kEndOfInput when no key will ever come.
  virtual int get_key() = 0;
  // True when get_key() would return at once with a key.
  virtual bool key_waiting() = 0;
  // Shift state that went with the last key read.
  virtual int shift_state() = 0;
  // False when no key will ever be waiting: a loop may then skip its key tests.
  virtual bool keys_can_come() const { return true; }
};

// Thrown when a key that needs a decision is asked for after the end of input; main() takes
// it as the quit path (graphics closed, tables released, exit code 0).
struct EndOfInput {};

// A key wait that only pauses: returns the key, or kEndOfInput at once at the end of input.
int wait_key(Keyboard& kb);
// A key read that needs a decision: at the end of input throws EndOfInput.
int read_key(Keyboard& kb);

// Keys from standard input, without echo when it is a terminal; end of file ends the input.
class StdinKeyboard : public Keyboard {
 public:
  int get_key() override;
  bool key_waiting() override;
  int shift_state() override { return 0; }
};

// Keys from a list (tests and scripted runs); after the list, the end of input.
class QueueKeyboard : public Keyboard {
 public:
  QueueKeyboard() = default;
  explicit QueueKeyboard(const std::vector<int>& keys) {
    for (int k : keys) push(k);
  }
  void push(int key, int shift = 0) { keys_.push_back({key, shift}); }
  int get_key() override;
  bool key_waiting() override { return !keys_.empty(); }
  int shift_state() override { return shift_; }

 private:
  struct Entry {
    int key, shift;
  };
  std::deque<Entry> keys_;
  int shift_ = 0;
};

// No keys at all: every read is the end of input and nothing is ever waiting (batch runs).
class NoKeyboard : public Keyboard {
 public:
  int get_key() override { return kEndOfInput; }
  bool key_waiting() override { return false; }
  int shift_state() override { return 0; }
  bool keys_can_come() const override { return false; }
};

}  // namespace velna
