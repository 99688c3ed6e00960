// String, word and line routines, text files, the token reader.
#include "compiler/text/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/input_files.h"
#include "platform/encoding.h"
#include "store/store.h"

namespace velna {

void clear_string(std::string& s) { s.clear(); }

// An empty src returns before the cut, leaving even an overlong dst untouched. Otherwise dst keeps
// at most 129 characters and gains at most 129, so the result never exceeds 258.
void append_string(std::string& dst, std::string_view src) {
  if (src.empty()) return;
  if (dst.size() > 129) dst.resize(129);
  dst.append(src.substr(0, 129));
}

void copy_string(std::string& dst, std::string_view src) {
  clear_string(dst);
  append_string(dst, src);
}

// The size wraps at 16 bits: a string of 65536 characters reports 0.
uint16_t string_size(std::string_view s) { return static_cast<uint16_t>(s.size()); }

// Two empty strings do not match, nor do equal strings of 96 characters or more; word_index relies
// on the empty case.
int same_string(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && a.size() <= 95 && a == b ? 1 : 0;
}

// An empty prefix matches nothing. When s is shorter than the prefix, substr yields all of s and
// the sizes differ, so the result is 0.
int starts_with(std::string_view prefix, std::string_view s) {
  if (prefix.empty() || s.empty()) return 0;
  return s.substr(0, prefix.size()) == prefix ? 1 : 0;
}

int remove_chars(std::string& s, std::string_view set) {
  size_t before = s.size();
  s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return set.find(c) != std::string_view::npos; }),
          s.end());
  return static_cast<int>(before - s.size());
}

// A character listed twice in set counts twice for each occurrence in s.
int count_chars(std::string_view s, std::string_view set) {
  int n = 0;
  for (char c : s)
    for (char d : set) n += c == d;
  return n;
}

// Counts the steps from a non-word to a word character, up to the first NUL. A line over 195
// characters counts as having no words.
int word_count(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  if (line.size() > 195) return 0;
  int n = 0;
  bool in_word = false;
  for (unsigned char c : line) {
    bool w = word_char(c);
    if (w && !in_word) ++n;
    in_word = w;
  }
  return n;
}

// n counts from 1. On failure out is left empty, so a caller that ignores the result compares
// against an empty word.
int nth_word(std::string_view line, int n, std::string& out) {
  out.clear();
  line = line.substr(0, line.find('\0'));
  int k = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && !word_char(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && word_char(static_cast<unsigned char>(line[i]))) ++i;
    if (++k == n) {
      if (i > 95) return -1;  // a character of the word at index 95 or beyond
      out.assign(line.substr(start, i - start));
      return 0;
    }
  }
  return -1;
}

// The last matching word wins, and 0 means none. The extra round at count + 1 normally gets an
// empty word, which same_string refuses; for a line over 195 characters, where word_count gives 0,
// it is the only round and tests just the first word.
int word_index(std::string_view line, std::string_view word) {
  int found = 0;
  int count = word_count(line);
  std::string w;
  for (int n = 1; n <= count + 1; ++n) {
    nth_word(line, n, w);
    if (same_string(w, word)) found = n;
  }
  return found;
}

namespace {
constexpr size_t kStreamBuffer = size_t{1} << 16;  // bytes a stream holds at a time

// Reads what is left of `fd` (EINTR retried); false with errno on a read error.
bool read_all(int fd, std::string& bytes) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}
}  // namespace

// Owns the descriptor and the buffer that data_ points into while streaming, so data_ must be
// cleared or replaced whenever the stream goes.
struct TextFile::Stream {
  int fd = -1;
  bool ended = false;
  std::unique_ptr<char[]> buffer{new char[kStreamBuffer]};
  ~Stream() {
    if (fd >= 0) ::close(fd);
  }
};

bool TextFile::open(const std::string& path) {
  stream_.reset();
  const int fd = open_for_reading(path, true, error_);
  if (fd < 0) return false;
  std::string bytes;
  const bool ok = read_all(fd, bytes);
  // errno is saved before close, which may overwrite it.
  if (!ok) error_ = errno;
  ::close(fd);
  if (!ok) return false;
  adopt(std::move(bytes));
  return true;
}

bool TextFile::open_stream(const std::string& path, bool regular_only) {
  bytes_.reset();
  stream_.reset();
  data_ = nullptr;
  size_ = pos_ = 0;
  const int fd = open_for_reading(path, regular_only, error_);
  if (fd < 0) return false;
  stream_ = std::make_shared<Stream>();
  stream_->fd = fd;
  return true;
}

// Replaces the used-up chunk with the next one. False means no stream, end of file or a read
// error; only the error sets error_. Once ended is set, no further read is tried until rewind.
bool TextFile::refill() {
  if (!stream_ || stream_->ended) return false;
  for (;;) {
    const ssize_t n = ::read(stream_->fd, stream_->buffer.get(), kStreamBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error_ = errno;
      stream_->ended = true;
      data_ = nullptr;
      size_ = pos_ = 0;
      return false;
    }
    char* p = stream_->buffer.get();
    size_t kept = static_cast<size_t>(n);
    if (std::memchr(p, '\r', kept)) kept = static_cast<size_t>(std::remove(p, p + kept, '\r') - p);
    // A chunk holding nothing but carriage returns is empty after the removal, yet is not the end
    // of the file, so reading goes on.
    if (kept == 0) continue;
    data_ = p;
    size_ = kept;
    pos_ = 0;
    return true;
  }
}

// Text held in memory only needs pos_ reset. A stream may have moved past its first chunk, so the
// buffered view is dropped and the next refill reads from offset 0.
void TextFile::rewind() {
  pos_ = 0;
  if (stream_) {
    ::lseek(stream_->fd, 0, SEEK_SET);
    stream_->ended = false;
    data_ = nullptr;
    size_ = 0;
  }
}

void report_unreadable(Core& core, const std::string& name, int error) {
  // Console output is flushed first so that it comes out ahead of the message on stderr.
  if (core.console != nullptr) core.console->flush();
  std::fprintf(stderr, "zuvurud: cannot read %s: %s\n", name.c_str(), error_text(error).c_str());
}

// Compares device and inode, so different paths or links to one file match. If either path cannot
// be examined, the answer is false.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void TextFile::open_bytes(std::string_view bytes) { adopt(std::string(bytes)); }

void TextFile::adopt(std::string bytes) {
  stream_.reset();
  if (std::memchr(bytes.data(), '\r', bytes.size())) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
  // data_ points into the shared string; moving the shared pointer into bytes_ afterwards does not
  // move the characters, so the pointer stays valid.
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  data_ = shared->data();
  size_ = shared->size();
  bytes_ = std::move(shared);
  pos_ = 0;
}

namespace {
constexpr size_t kOutBuffer = size_t{1} << 18;  // bytes gathered before a write
}  // namespace

// The result of close is lost here; a caller that must know whether the data was written has to
// call close itself.
TextOut::~TextOut() {
  if (f_) close();
}

bool TextOut::create(const std::string& path) {
  if (f_) close();
  f_ = std::fopen(path.c_str(), "wb");
  failed_ = false;
  error_ = f_ ? 0 : errno;
  if (f_) std::setvbuf(f_, nullptr, _IONBF, 0);  // the buffer is ours
  return f_ != nullptr;
}

bool TextOut::append(const std::string& path) {
  if (f_) close();
  f_ = std::fopen(path.c_str(), "ab");
  failed_ = false;
  error_ = f_ ? 0 : errno;
  if (f_) std::setvbuf(f_, nullptr, _IONBF, 0);
  return f_ != nullptr;
}

// Keeps the errno of the first failure, since later calls may fail for other reasons.
void TextOut::fail() {
  if (!failed_) error_ = errno;
  failed_ = true;
}

// After a failure the gathered bytes are discarded instead of written, and size_ still returns to
// 0 so that room can go on handing out space.
void TextOut::flush() {
  if (f_ && size_ && !failed_ && std::fwrite(buf_.get(), 1, size_, f_) != size_) fail();
  size_ = 0;
}

// Returns space for n bytes, to be followed by commit with the number really used. Flushing comes
// before any reallocation, so the old buffer holds nothing that needs copying.
char* TextOut::room(size_t n) {
  if (size_ + n > capacity_) {
    flush();
    if (n > capacity_) {
      capacity_ = std::max(kOutBuffer, n);
      buf_.reset(new char[capacity_]);
    }
  }
  return buf_.get() + size_;
}

void TextOut::commit(size_t k) {
  size_ += k;
  if (size_ >= kOutBuffer) flush();
}

// Turns each line feed into CR LF. Three bytes "a\nb" reserve six and commit four. A carriage
// return already in the text is copied too, so "\r\n" comes out as "\r\r\n".
void TextOut::write(std::string_view text) {
  if (!f_ || text.empty()) return;
  const char* p = text.data();
  const char* end = p + text.size();
  char* const start = room(2 * text.size());  // every byte a line feed at the most
  char* o = start;
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    std::memcpy(o, p, static_cast<size_t>(stop - p));
    o += stop - p;
    if (!lf) break;
    *o++ = '\r';
    *o++ = '\n';
    p = lf + 1;
  }
  commit(static_cast<size_t>(o - start));
}

void TextOut::write_bytes(std::string_view bytes) {
  if (!f_ || bytes.empty()) return;
  if (bytes.size() >= kOutBuffer) {
    // Earlier gathered bytes must go out first, or this directly written block would overtake
    // them.
    flush();
    if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) fail();
    return;
  }
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

void TextOut::printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets the copy and args stays fresh for a
  // second run. That run is needed from 512 characters on, because the terminator takes one of the
  // 512 bytes.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    write(std::string_view(small, static_cast<size_t>(n)));
  } else if (n >= 0) {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    write(std::string_view(big.data(), static_cast<size_t>(n)));
  }
  va_end(args);
}

// Reports failure for any write since the file was opened, not just the last flush; false also
// when no file is open.
bool TextOut::close() {
  if (!f_) return false;
  flush();
  if (std::fclose(f_) != 0) fail();
  f_ = nullptr;
  return !failed_;
}

FileWrite write_text_file_by(const std::string& path, const OutputRules& rules, void (*body)(TextOut&, void*), void* context) {
  CleanupOnSignal cleanup;  // before the file: its temporary name is removed on a signal
  OutputFile file(path, rules);
  if (!file.error().empty()) return {FileWrite::kNotCreated, file.brief_error()};
  TextOut out;
  if (!out.create(file.path())) return {FileWrite::kNotCreated, brief_error_text(out.error())};
  body(out, context);
  // body returns nothing, so its write errors surface here. The file is closed before commit, so
  // every gathered byte has been handed over by then; on failure commit is not reached.
  if (!out.close()) return {FileWrite::kNotWritten, brief_error_text(out.error())};
  if (!file.commit()) return {FileWrite::kNotWritten, brief_error_text(errno)};
  return {};
}

// Returns 0 for a line with its line feed, 1 when 196 characters came without one, and -1 at the
// end of the file, even if characters were stored before it. The rest of a long line stays for the
// next call. The two closing bytes can reach index 197.
int read_text_line(LineBuffer& buffer, TextFile& file) {
  buffer.fill('\n');
  size_t stored = 0;
  int result = 0;
  for (;;) {
    int c = file.get();
    if (c == EOF) {
      result = -1;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
    if (stored == 196) {
      result = 1;
      break;
    }
  }
  buffer[stored] = '\0';
  buffer[stored + 1] = '\n';
  return result;
}

void normalize_blanks(LineBuffer& buffer) {
  // Control characters, NUL included, and bytes from 0x80 up count as blanks; the line feed does
  // not.
  auto blank = [](unsigned char c) { return (c < 0x21 && c != '\n') || c >= 0x80; };
  size_t lf = 0;
  while (lf < 196 && buffer[lf] != '\n') ++lf;
  // With no line feed in the first 196 characters, as after a result of 1 from read_text_line, the
  // line is emptied.
  if (lf >= 196) {
    buffer[0] = buffer[1] = '\0';
    return;
  }
  std::string out;
  bool pending_blank = false;
  for (size_t i = 0; i < lf; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (blank(c)) {
      if (!out.empty()) pending_blank = true;
      continue;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    out.push_back(static_cast<char>(c));
  }
  // A trailing run of blanks leaves one space: " a\t\tb " becomes "a b " and the line feed.
  // Leading blanks vanish.
  if (pending_blank) out.push_back(' ');
  out.push_back('\n');
  std::memcpy(buffer.data(), out.data(), out.size());
  buffer[out.size()] = '\0';
  buffer[out.size() + 1] = '\0';
}

std::string_view line_text(const LineBuffer& buffer) {
  return std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

namespace {

bool letter_or_digit(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Skips the rest of a { } comment whose "{" was just read; returns the character that ends it
// (the closing "}") or EOF.
int skip_comment(TokenReader& tr, TextFile& file) {
  // Braces nest: in "{a{b}c}" the depth goes 1, 2, 1, 0 and only the last brace ends the comment.
  tr.brace_depth = 1;
  for (;;) {
    int c = file.get();
    if (c == EOF) return EOF;
    if (c == '{') ++tr.brace_depth;
    if (c == '}' && --tr.brace_depth == 0) return c;
  }
}

}  // namespace

// Returns 1 with a token and the character that ended it, or 2 with an empty token and one of the
// listed delimiters; other characters between tokens are skipped. The ending character is
// consumed: "a;b" gives "a" with ";" and then "b". A brace comment also ends a token, with "}" as
// its delimiter.
int next_token(Core& core, TokenReader& tr, TextFile& file) {
  tr.token.clear();
  for (;;) {
    int c = file.get();
    if (c == '{') {
      c = skip_comment(tr, file);
      if (c == EOF) continue;  // the next read meets the end of the file
    }
    if (c == '"' && tr.quote_comments) c = file.skip_line();
    if (c == EOF) {
      core.out().write(SJ("\n<error>文字解析中にﾌｧｲﾙ終了検知．\n"));
      fatal_stop(core);
    }
    if (letter_or_digit(c)) {
      tr.token.push_back(static_cast<char>(c));
      if (tr.token.size() > 1000) {
        core.out().write(SJ("\n<error>文字解析不能\n"));
        fatal_stop(core);
      }
      continue;
    }
    tr.delimiter = c;
    if (!tr.token.empty()) return 1;
    // strchr also finds the terminator of its list, so a NUL from the file has to be excluded.
    if (std::strchr("$;[].!=", c) && c != 0) return 2;
  }
}

// Returns the 1-based position in set of the character found: with ";=", an "=" gives 2. The token
// is left alone. A set containing "}" also stops at the end of a brace comment.
int skip_to_any(Core& core, TokenReader& tr, TextFile& file, std::string_view set) {
  for (;;) {
    int c = file.get();
    if (c == '{') {
      c = skip_comment(tr, file);
      if (c == EOF) continue;
    }
    if (c == '"' && tr.quote_comments) c = file.skip_line();
    if (c == EOF) {
      core.out().write(SJ("\n<error>解析不能\n"));
      fatal_stop(core);
    }
    size_t pos = set.find(static_cast<char>(c));
    if (pos != std::string_view::npos) {
      tr.delimiter = c;
      return static_cast<int>(pos) + 1;
    }
  }
}

}  // namespace velna
