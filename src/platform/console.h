// The console: where the program's printf-style text goes. Before graphics start it is standard
// output; afterwards the display backend provides one that writes into the screen's text layer.
// All text handed to a console is Shift-JIS bytes.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

namespace velna {

class Keyboard;

class Console {
 public:
  virtual ~Console() = default;
  // Writes text at the cursor; "\n" goes to the start of the next line.
  virtual void write(std::string_view sjis) = 0;
  // Moves the cursor to (column, row), both 1-based, on the 80 x 30 grid.
  virtual void gotoxy(int /*column*/, int /*row*/) {}
  virtual void set_color(int /*colour*/) {}
  virtual void set_background(int /*colour*/) {}
  // Clears the text layer and puts the cursor at (1, 1).
  virtual void clear() {}
  // Reads one blank-delimited word with echo at the cursor (at most max_chars characters kept).
  virtual std::string read_word(Keyboard& kb, size_t max_chars);
  // Reads a decimal number with echo at the cursor; like scanf("%d"): no digits gives `fallback`.
  virtual long read_number(Keyboard& kb, long fallback);
  // Makes what was written visible now (standard output is buffered).
  virtual void flush() {}
  // True when nothing written is ever kept or shown: a loop may then skip its progress texts.
  virtual bool discards() const { return false; }

  // printf-style write; the format is Shift-JIS bytes.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char* format, va_list args);
  // Positioned, coloured text, the way the screens write most of their texts.
  void text_at(int column, int row, int colour, std::string_view sjis);
};

// Standard output: converted to the locale's encoding, or raw Shift-JIS with VELNA_CONSOLE=sjis.
class StdoutConsole : public Console {
 public:
  StdoutConsole();
  void write(std::string_view sjis) override;
  void flush() override;

 private:
  bool raw_sjis_;
  std::string pending_;  // a lead byte whose trail byte has not arrived yet
};

// Collects the bytes written (tests, and the console of batch runs that must stay quiet).
class CaptureConsole : public Console {
 public:
  void write(std::string_view sjis) override { text.append(sjis); }
  std::string text;
};

// Forgets everything written.
class NullConsole : public Console {
 public:
  void write(std::string_view) override {}
  bool discards() const override { return true; }
};

}  // namespace velna
