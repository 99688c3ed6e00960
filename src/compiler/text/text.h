// The small text routines the whole program shares (strings, words, lines), the text files as
// the program reads and writes them, and the two readers of the design compiler: the token
// reader and the word scanner. All work on bytes; a byte from 0x80 up counts as a blank wherever
// a routine looks for a character greater than a space.
#pragma once
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/output_file.h"

namespace velna {

struct Core;

// ---- strings --------------------------------------------------------------------------------
void clear_string(std::string& s);
// dst becomes its first 129 characters followed by the first 129 of src (nothing when src is empty).
void append_string(std::string& dst, std::string_view src);
// dst receives the first 129 characters of src.
void copy_string(std::string& dst, std::string_view src);
uint16_t string_size(std::string_view s);
// 1 when a and b are equal, not empty and at most 95 characters long.
int same_string(std::string_view a, std::string_view b);
// 1 when neither is empty and s begins with prefix.
int starts_with(std::string_view prefix, std::string_view s);
// Removes from s every character that occurs in set; returns how many were removed.
int remove_chars(std::string& s, std::string_view set);
// How many characters of s occur in set (each counted once per equal character of set).
int count_chars(std::string_view s, std::string_view set);
// True for the characters the word routines take as part of a word (above a space, below 0x80).
constexpr bool word_char(unsigned char c) { return c > ' ' && c < 0x80; }
// Number of words; 0 when the string is longer than 195 characters.
int word_count(std::string_view line);
// The n-th word (from 1) into out: 0, or -1 with out empty when there are fewer than n words or
// a character of that word lies at index 95 or beyond.
int nth_word(std::string_view line, int n, std::string& out);
// Index (from 1) of the last word of line that equals word, or 0.
int word_index(std::string_view line, std::string_view word);

// ---- text files -----------------------------------------------------------------------------
// A file read as text: its bytes with every carriage return dropped. Opened whole (copies share
// the bytes), or as a stream through a fixed buffer, of which only what is read is ever held
// (one TextFile reads a stream; its copies must not read it too).
class TextFile {
 public:
  // The whole file. Only a regular file is read (a FIFO or device is refused without waiting
  // on it); false with error() set otherwise.
  bool open(const std::string& path);
  // A stream: regular_only as in open, else anything but a directory (a pipe is waited on).
  bool open_stream(const std::string& path, bool regular_only);
  void open_bytes(std::string_view bytes);  // tests and fuzzers
  // The bytes of a whole file (carriage returns dropped); a stream has only its buffer here.
  std::string_view bytes() const { return {data_, size_}; }
  int get() { return pos_ < size_ || refill() ? static_cast<unsigned char>(data_[pos_++]) : EOF; }
  // The bytes after the last get(): of a whole file all the rest, of a stream only the rest of
  // its buffer.
  std::string_view unread() const { return {data_ + pos_, size_ - pos_}; }
  void rewind();
  bool at_end() { return pos_ >= size_ && !refill(); }
  // Reads up to and including the next line feed; returns it, or EOF when the file ends first.
  int skip_line() {
    for (;;) {
      const void* lf = pos_ < size_ ? std::memchr(data_ + pos_, '\n', size_ - pos_) : nullptr;
      if (lf != nullptr) {
        pos_ = static_cast<size_t>(static_cast<const char*>(lf) - data_) + 1;
        return '\n';
      }
      pos_ = size_;
      if (!refill()) return EOF;
    }
  }
  // Why open failed, or the read error that ended a stream early: an errno value or
  // kNotRegularFile (files/input_files.h); 0 when none.
  int error() const { return error_; }

 private:
  struct Stream;
  void adopt(std::string bytes);
  bool refill();  // the stream's next bytes; false at its end (always for a whole file)
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<Stream> stream_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  int error_ = 0;
};

// One line on standard error, "zuvurud: cannot read NAME: REASON", after what the console holds.
void report_unreadable(Core& core, const std::string& name, int error);

// True when both names exist and are the same file (links and other spellings included).
bool same_file(const std::string& a, const std::string& b);

// A text file being written: every "\n" goes out as CR LF. Shift-JIS bytes pass unchanged. The
// bytes gather in a large buffer and go out in large writes; close (or the destructor) writes
// the rest.
class TextOut {
 public:
  TextOut() = default;
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut();
  bool create(const std::string& path);  // truncates
  bool append(const std::string& path);  // opens for appending
  bool is_open() const { return f_ != nullptr; }
  void write(std::string_view text);
  // Bytes whose line ends are already CR LF, as they stand.
  void write_bytes(std::string_view bytes);
  // For bytes formed in place (line ends as CR LF): room for n more bytes at the end of the
  // buffer; commit(k) keeps the first k bytes written there.
  char* room(size_t n);
  void commit(size_t k);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Closes; false when the close (or an earlier write) failed.
  bool close();
  // The errno of the first failed write or close (0 when none).
  int error() const { return error_; }

 private:
  void flush();
  void fail();
  std::FILE* f_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
  std::unique_ptr<char[]> buf_;
  size_t size_ = 0, capacity_ = 0;
};

// How a whole-file write ended.
struct FileWrite {
  enum Stage { kWritten, kNotCreated, kNotWritten } stage = kWritten;
  std::string reason;  // short, for a line of a screen: why not
  bool ok() const { return stage == kWritten; }
  explicit operator bool() const { return ok(); }
};
// Writes a whole text file under the output rules (see OutputFile), with the temporary file
// removed should a signal end the program meanwhile: `body` writes the text, and the file takes
// its name only when every byte is written. Otherwise the old file stays as it was.
FileWrite write_text_file_by(const std::string& path, const OutputRules& rules, void (*body)(TextOut&, void*), void* context);
template <typename Body>
FileWrite write_text_file(const std::string& path, const OutputRules& rules, Body&& body) {
  return write_text_file_by(
      path, rules, [](TextOut& out, void* b) { (*static_cast<std::remove_reference_t<Body>*>(b))(out); }, &body);
}

// A 200-byte line buffer as read_text_line fills it.
using LineBuffer = std::array<char, 200>;
// Reads one line: 0, 1 when cut at 196 characters, -1 at end of file (even with characters stored).
int read_text_line(LineBuffer& buffer, TextFile& file);
// Rewrites the line so that words are separated by single spaces (see the routine).
void normalize_blanks(LineBuffer& buffer);
// The text of a line buffer up to its first NUL.
std::string_view line_text(const LineBuffer& buffer);

// ---- token reader ---------------------------------------------------------------------------
struct TokenReader {
  std::string token;      // last word, letters and digits
  int delimiter = 0;      // the character that ended it, or the lone delimiter
  int brace_depth = 0;    // depth of the { } comment being skipped
  bool quote_comments = false;  // a double quote starts a comment to the line end, read as "\n"
};
// 1: a word in token, ended by delimiter; 2: a lone delimiter ($ ; [ ] . ! =) with token empty.
// End of file, or a word beyond 1000 characters, is fatal.
int next_token(Core& core, TokenReader& tr, TextFile& file);
// Reads up to the first character of set (skipping { } comments); returns its position in set
// (from 1) and leaves it in delimiter. End of file first is fatal.
int skip_to_any(Core& core, TokenReader& tr, TextFile& file, std::string_view set);

// ---- word scanner ---------------------------------------------------------------------------
// State shared by the character passes: each pass appends the characters of its own word set
// and decides what a completed word means.
struct WordScanner {
  std::string current_word;
  std::string previous_word;
  bool cut = false;           // current_word lost its beginning: the word is longer than 160
  bool previous_cut = false;  // the same for previous_word
  // Appends c when it belongs to the pass's word characters.
  void collect(int c, bool is_word_character) {
    if (is_word_character) current_word.push_back(static_cast<char>(c));
  }
  // True for the three separators: space, carriage return, line feed (a tab is not one).
  static bool separator(int c) { return c == ' ' || c == '\r' || c == '\n'; }
  // Step 6 of the loop: a word beyond 160 characters starts again from empty (and is marked, so
  // that what is left of it is never taken for a name).
  void limit() {
    if (current_word.size() > 160) current_word.clear(), cut = true;
  }
  // An action of the pass is done with the current word.
  void clear_word() {
    current_word.clear();
    cut = false;
  }
  // The keyword test: the whole current word equals keyword.
  bool is(std::string_view keyword) const { return word_index(current_word, keyword) != 0; }
};

}  // namespace velna
