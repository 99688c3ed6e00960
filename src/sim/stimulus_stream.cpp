// The batch runs' reader of test-vector files: one pass over the file through a fixed buffer,
// the character state machine of FILE SIM (search, header lists, one bracketed list per vector,
// ";" before the next) resumable at any byte, so that a block of 400 vectors goes straight into
// the history rows and the file is never held whole. Three things make it fast and change no
// result: between the value lists the state walks from one character of structure to the next
// through a bit index, 64 bytes a word; a list of single digits is taken whole, its levels staged
// as bits, and the block's staged levels go into the rows 16 vectors a step; and lines laid out
// as the one before (the same characters of structure at the same places) are taken one after
// another in a loop of their own (same_lines). The header, the expected values and anything
// unusual go a character at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "sim/stimulus.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define VELNA_STREAM_AVX2 1
#endif

namespace velna {

namespace {

constexpr std::string_view kKeyword = "test_vectors";

enum State : int {
  kSearch,         // up to and including the first "test_vectors"
  kOpen,           // "(" begins the header
  kInputList,      // "[" begins the input names
  kInNames,        // names up to "]"
  kOutputList,     // "[" begins the output names
  kOutNames,       // names up to "]"
  kFirst,          // "[" begins the first vector list
  kValues,         // the input values up to "]"
  kAfterInputs,    // "[" begins the expected values, ";" ends the vector
  kExpected,       // expected values up to "]" (or ";")
  kAfterExpected,  // ";" ends the vector
  kBetween,        // "[" begins the next vector list
  kComment,        // a double quote's comment, to the line feed
  kStates
};

// Characters a state stops at; the others are skipped.
using StopSet = std::array<bool, 256>;
constexpr StopSet stop_set(std::string_view chars) {
  StopSet s{};
  for (char c : chars) s[static_cast<unsigned char>(c)] = true;
  return s;
}
constexpr std::array<StopSet, kStates> kStop = [] {
  std::array<StopSet, kStates> t{};
  t[kOpen] = stop_set("(\"");
  t[kInputList] = stop_set("[\"");
  t[kOutputList] = stop_set("[\"");
  t[kFirst] = stop_set("[\"");
  t[kAfterInputs] = stop_set("[;\"");
  t[kExpected] = stop_set(";]");  // when the values are not wanted
  t[kAfterExpected] = stop_set(";\"");
  t[kBetween] = stop_set("[\"");
  t[kComment] = stop_set("\n");
  return t;
}();

// Value list characters: 0..3 the history byte of a value, then the list's end, the characters
// a column of no input does not advance on ("," "[" and the dropped carriage return), the rest.
constexpr uint8_t kClose = 4, kNeutral = 5, kOther = 6;
constexpr std::array<uint8_t, 256> kValueClass = [] {
  std::array<uint8_t, 256> t{};
  t.fill(kOther);
  for (char c : std::string_view("0Ll")) t[static_cast<unsigned char>(c)] = 0;
  for (char c : std::string_view("1Hh")) t[static_cast<unsigned char>(c)] = 1;
  t['c'] = 2;
  t['x'] = 3;
  t[']'] = kClose;
  t[','] = t['['] = t['\r'] = kNeutral;
  return t;
}();

// Where the keyword search goes on after a mismatch (the keyword's own repeats).
constexpr std::array<size_t, kKeyword.size()> kFallback = [] {
  std::array<size_t, kKeyword.size()> f{};
  for (size_t i = 1, k = 0; i < kKeyword.size(); ++i) {
    while (k > 0 && kKeyword[i] != kKeyword[k]) k = f[k - 1];
    if (kKeyword[i] == kKeyword[k]) ++k;
    f[i] = k;
  }
  return f;
}();

bool name_char(uint8_t c) { return c >= 33 && c <= 127; }

int expected_value(int c) {
  switch (c) {
    case '0': case 'L': case 'l': return 0;
    case '1': case 'H': case 'h': return 1;
    default: return -1;
  }
}

}  // namespace

StimulusStream::StimulusStream(size_t buffer_bytes) : buffer_bytes_(std::max<size_t>(buffer_bytes, 1)) {
#if defined(VELNA_STREAM_AVX2)
  avx2_ = __builtin_cpu_supports("avx2");
#endif
}

StimulusStream::~StimulusStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool StimulusStream::open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    return false;
  }
  regular_ = S_ISREG(st.st_mode);
  file_size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
  buffer_.resize(buffer_bytes_);
  p_ = end_ = chunk_ = buffer_.data();
  scan(nullptr);
  error = read_error_;
  return read_error_.empty();
}

void StimulusStream::open_bytes(std::string_view bytes) {
  p_ = chunk_ = reinterpret_cast<const uint8_t*>(bytes.data());
  file_size_ = bytes.size();
  const void* ff = std::memchr(p_, 0xFF, bytes.size());
  end_ = ff ? static_cast<const uint8_t*>(ff) : p_ + bytes.size();
  eof_ = true;
  base_ = indexed_end_ = line_start_ = nullptr;
  scan(nullptr);
}

bool StimulusStream::fill() {
  if (eof_ || fd_ < 0) return false;
  ssize_t n;
  do n = ::read(fd_, buffer_.data(), buffer_.size());
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) read_error_ = std::strerror(errno);
    eof_ = true;
    return false;
  }
  taken_ += static_cast<uint64_t>(p_ - chunk_);
  p_ = chunk_ = buffer_.data();
  end_ = p_ + n;
  base_ = indexed_end_ = line_start_ = nullptr;
  line_plain_ = false;  // a line is remembered only when read within one buffer
  // A byte of FFh ends the file.
  if (const void* ff = std::memchr(p_, 0xFF, static_cast<size_t>(n))) {
    end_ = static_cast<const uint8_t*>(ff);
    eof_ = true;
  }
  return p_ < end_;
}

void StimulusStream::bind_inputs(Core& core, const Design& design) {
  std::span<uint8_t> names = core.xms.block(core.handle(kStimulusNames));
  std::span<const uint8_t> input_names = core.xms.block(core.handle(Table::kInputNames));
  const uint32_t columns = core.cap.SGIN;  // records stimulus_names holds
  const uint32_t input_count = std::min<uint32_t>(design.input_count, core.cap.SGIN);
  column_offset_.clear();
  if (names.size() < size_t{kNameRecord} * columns || input_names.size() < size_t{kNameRecord} * input_count) return;
  for (size_t d = 0; d < inputs_.size() && d < columns; ++d) {
    const std::string& n = inputs_[d];
    uint8_t* record = names.data() + kNameRecord * d;
    std::memcpy(record, n.data(), n.size());
    record[n.size()] = 0;  // what follows the NUL stays as it was
  }
  auto text = [](std::span<const uint8_t> table, uint32_t i) {
    const char* p = reinterpret_cast<const char*>(table.data() + size_t{kNameRecord} * i);
    return std::string_view(p, strnlen(p, kNameMax));
  };
  std::unordered_map<std::string_view, uint32_t> input_of;  // the first input of each name
  for (uint32_t j = 0; j < input_count; ++j)
    if (std::string_view n = text(input_names, j); !n.empty()) input_of.emplace(n, j);
  column_offset_.assign(columns, -1);
  for (uint32_t d = 0; d < columns; ++d)
    if (auto it = input_of.find(text(names, d)); it != input_of.end())
      column_offset_[d] = int64_t{kHistoryRow} * it->second;
  history_bytes_ = size_t{kHistoryRow} * input_count;
  // Columns 0..P-1 name inputs and no later one does: a list of P single digits can be taken whole.
  plain_columns_ = 0;
  while (plain_columns_ < columns && column_offset_[plain_columns_] >= 0) ++plain_columns_;
  for (uint32_t d = plain_columns_; d < columns; ++d)
    if (column_offset_[d] >= 0) plain_columns_ = 0;
  if (plain_columns_ > 32) plain_columns_ = 0;
  set_line_lists(-1);
}

// The plain lists of the remembered line: its input list from byte 0, and its expected list
// from byte `expected` when that is not -1.
void StimulusStream::set_line_lists(int expected) {
  list_region_.fill(0);
  list_or_.fill(0);
  list_char_.fill(0);
  auto list = [&](size_t from, size_t n) {
    for (size_t i = 0; i < 2 * n; ++i) {
      list_region_[from + i] = 0xFF;
      list_or_[from + i] = i % 2 == 0 ? 1 : 0;
      list_char_[from + i] = i % 2 == 0 ? '1' : i + 1 == 2 * n ? ']' : ',';
    }
  };
  list(0, plain_columns_);
  line_expected_ = expected;
  if (expected >= 0) list(size_t(expected), outputs_.size());
  list_chunks_ = 0;
  for (size_t j = 0; j < list_region_.size() / 32; ++j)
    for (size_t i = 0; i < 32; ++i)
      if (list_region_[32 * j + i]) list_chunks_ |= 1u << j;
}

// A value list of single digits "0" or "1" in every column that names an input, one comma
// between them, nothing else: its values in one step. False when the list is anything else.
bool StimulusStream::plain_values(const uint8_t* p, uint8_t* history) {
#if defined(__SSE2__)
  const uint32_t n = plain_columns_;
  uint64_t digits = 0, commas = 0, closes = 0;  // bit i: byte i of the list
  const __m128i one = _mm_set1_epi8(1), digit = _mm_set1_epi8('1'), comma = _mm_set1_epi8(','),
                close = _mm_set1_epi8(']');
  for (uint32_t i = 0; i < (2 * n + 15) / 16; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&](__m128i y) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(y))} << (16 * i); };
    digits |= bits(_mm_cmpeq_epi8(_mm_or_si128(x, one), digit));  // "0" or "1"
    commas |= bits(_mm_cmpeq_epi8(x, comma));
    closes |= bits(_mm_cmpeq_epi8(x, close));
  }
  const uint64_t span = n == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * n)) - 1;  // the 2n bytes of the list
  const uint64_t want_digits = 0x5555555555555555ull & span;
  const uint64_t want_close = uint64_t{1} << (2 * n - 1);
  const uint64_t separators = span & ~want_digits;
  if ((digits & want_digits) != want_digits || ((commas | closes) & separators) != separators ||
      (closes & span) != want_close)
    return false;
  // The values are the even bytes, their levels the low bits: staged as bits (flush_stage puts
  // them into the history rows).
  (void)history;
  const __m128i even = _mm_set1_epi16(0x00FF);
  uint32_t levels = 0;
  for (uint32_t half = 0; 16 * half < n; ++half) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * half));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * half + 16));
    const __m128i values = _mm_packus_epi16(_mm_and_si128(a, even), _mm_and_si128(b, even));
    levels |= uint32_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(values, 7)))} << (16 * half);
  }
  stage_levels(levels);
  return true;
#else
  (void)p;
  (void)history;
  return false;
#endif
}

// An expected list of single digits "0" or "1", as many as the output columns, one comma between
// them and "]" after the last, nothing else: its values into the vector's row in one step. The
// list's bytes and 32 more must be at hand. False when the list is anything else.
bool StimulusStream::plain_expected(const uint8_t* p) {
#if defined(__SSE2__)
  const size_t n = outputs_.size();
  if (n == 0) return false;
  const __m128i one = _mm_set1_epi16(1), pattern = _mm_set1_epi16(static_cast<short>('1' | (',' << 8)));
  for (size_t k = 0; k < 2 * n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(x, one), pattern)));
    // Every byte of the list but its last, which must be "]".
    const size_t left = 2 * n - 1 - k;
    const unsigned want = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    if ((same & want) != want) return false;
  }
  if (p[2 * n - 1] != ']') return false;
  // The values are the even bytes, their levels the low bits: staged as bits, 16 a step.
  const __m128i even = _mm_set1_epi16(0x00FF);
  const size_t groups = (n + 7) / 8;
  uint8_t* stage = expected_stage_.data() + size_t(vector_);
  for (size_t k = 0; k < n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k + 16));
    const __m128i values = _mm_packus_epi16(_mm_and_si128(a, even), _mm_and_si128(b, even));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(values, 7)));
    stage[(k / 8) * kBlockVectors] = static_cast<uint8_t>(bits);
    if (k / 8 + 1 < groups) stage[(k / 8 + 1) * kBlockVectors] = static_cast<uint8_t>(bits >> 8);
  }
  expected_staged_[size_t(vector_) >> 6] |= uint64_t{1} << (vector_ & 63);
  return true;
#else
  (void)p;
  return false;
#endif
}

int StimulusStream::next_block(std::span<uint8_t> history) {
  if (!pending_) return 0;
  pending_ = false;
  vector_ = 0;
  if (want_expected_) {
    expected_.assign(size_t{kBlockVectors} * outputs_.size(), int8_t{-1});
    expected_stage_.resize(size_t{kBlockVectors} * ((outputs_.size() + 7) / 8));
  } else {
    expected_.resize(size_t{kBlockVectors} * outputs_.size());
  }
  stage_.resize(size_t{kBlockVectors} * 4);
  begin_vector();
  state_ = kValues;
  uint8_t* const rows = history.size() >= history_bytes_ ? history.data() : nullptr;
  scan(rows);
  if (rows) flush_stage(rows);
  if (want_expected_) flush_expected();
  return vector_ + 1;
}

// The expected values staged for plain lists into their columns: where all 16 vectors of a group
// were staged, 16 bytes of a column at once, one by one otherwise.
void StimulusStream::flush_expected() {
  const size_t n = outputs_.size();
  const uint8_t* const stage = expected_stage_.data();
  int8_t* const out = expected_.data();
  for (int v0 = 0; v0 < kBlockVectors; v0 += 16) {
    const uint64_t bits = (expected_staged_[size_t(v0) >> 6] >> (v0 & 63)) & 0xFFFF;
    if (bits == 0) continue;
#if defined(__SSE2__)
    if (bits == 0xFFFF) {
      const __m128i one = _mm_set1_epi8(1);
      for (size_t k = 0; k < n; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stage + (k / 8) * kBlockVectors + v0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * kBlockVectors + v0),
                         _mm_and_si128(_mm_srl_epi16(x, _mm_cvtsi32_si128(static_cast<int>(k % 8))), one));
      }
      continue;
    }
#endif
    for (int i = 0; i < 16; ++i)
      if ((bits >> i) & 1)
        for (size_t k = 0; k < n; ++k)
          out[k * kBlockVectors + size_t(v0 + i)] =
              static_cast<int8_t>((stage[(k / 8) * kBlockVectors + size_t(v0 + i)] >> (k % 8)) & 1);
  }
  expected_staged_.fill(0);
}

void StimulusStream::stage_levels(uint32_t levels) {
  for (uint32_t g = 0; 8 * g < plain_columns_; ++g)
    stage_[size_t{g} * kBlockVectors + size_t(vector_)] = static_cast<uint8_t>(levels >> (8 * g));
  staged_[size_t(vector_) >> 6] |= uint64_t{1} << (vector_ & 63);
}

// The levels staged for plain lists into the history rows: where all 16 vectors of a group were
// staged, the 16 bytes of a column at once (its group's level bytes shifted and masked), one by
// one otherwise.
void StimulusStream::flush_stage(uint8_t* history) {
  const uint32_t n = plain_columns_;
  const int64_t* const off = column_offset_.data();
  const uint8_t* const stage = stage_.data();
  for (int v0 = 0; v0 < kBlockVectors; v0 += 16) {
    const uint64_t bits = (staged_[size_t(v0) >> 6] >> (v0 & 63)) & 0xFFFF;
    if (bits == 0) continue;
#if defined(__SSE2__)
    if (bits == 0xFFFF) {
      const __m128i one = _mm_set1_epi8(1);
      for (uint32_t d = 0; d < n; ++d) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stage + (d / 8) * kBlockVectors + v0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(history + off[d] + v0),
                         _mm_and_si128(_mm_srl_epi16(x, _mm_cvtsi32_si128(static_cast<int>(d % 8))), one));
      }
      continue;
    }
#endif
    for (int i = 0; i < 16; ++i)
      if ((bits >> i) & 1)
        for (uint32_t d = 0; d < n; ++d)
          history[off[d] + v0 + i] = (stage[(d / 8) * kBlockVectors + size_t(v0 + i)] >> (d % 8)) & 1;
  }
  staged_.fill(0);
}

void StimulusStream::begin_vector() {
  column_ = 0;
  offset_ = column_offset(0);
  expected_column_ = 0;
  token_ = 0;
  token_bad_ = false;  // the block's expected values begin as -1
}

bool StimulusStream::next_vector() {
  if (vector_ + 1 >= kBlockVectors) {
    pending_ = true;  // the first list of the next block
    return false;
  }
  ++vector_;
  begin_vector();
  return true;
}

void StimulusStream::end_token() {
  if (expected_column_ < outputs_.size())
    expected_[expected_column_ * kBlockVectors + size_t(vector_)] =
        static_cast<int8_t>(token_bad_ ? -1 : expected_value(token_));
  ++expected_column_;
  token_ = 0;
  token_bad_ = false;
}

// One interesting character of a state outside the value and name lists.
void StimulusStream::step(uint8_t c) {
  if (c == '"') {
    comment_return_ = state_;
    state_ = kComment;
    return;
  }
  switch (state_) {
    case kOpen: state_ = kInputList; break;
    case kInputList: state_ = kInNames; break;
    case kOutputList: state_ = kOutNames; break;
    case kFirst:
      state_ = kValues;
      pending_ = true;
      break;
    case kAfterInputs:
      if (c == ';') {
        state_ = kBetween;
      } else {
        state_ = kExpected;
        expected_column_ = 0;
        token_ = 0;
        token_bad_ = false;
      }
      break;
    case kExpected: state_ = c == ';' ? kBetween : kAfterExpected; break;
    case kAfterExpected: state_ = kBetween; break;
    case kBetween:
      state_ = kValues;
      next_vector();
      break;
    case kComment: state_ = comment_return_; break;
    default: break;
  }
}

// The input values of a vector list, up to its "]" or end.
const uint8_t* StimulusStream::values(const uint8_t* p, const uint8_t* end, uint8_t* history) {
  // Locals: a byte store may alias any member.
  uint32_t d = column_;
  int64_t off = offset_;
  const int64_t* const offsets = column_offset_.data();
  const uint32_t columns = static_cast<uint32_t>(column_offset_.size());
  uint8_t* const at = history ? history + vector_ : nullptr;
  bool closed = false;
  while (p < end) {
    const uint8_t k = kValueClass[*p++];
    if (k == kClose) {
      closed = true;
      break;
    }
    if (k < kClose) {
      if (off >= 0 && at) at[off] = k;
      ++d;
      off = d < columns ? offsets[d] : -1;
    } else if (k == kOther && off < 0) {
      ++d;  // a column of no input advances on every other character
      off = d < columns ? offsets[d] : -1;
    }
  }
  if (closed) state_ = kAfterInputs;
  column_ = d;
  offset_ = off;
  return p;
}

namespace {

void index_tail(const uint8_t* p, size_t from, size_t n, StimulusStream::Structure* index) {
  for (size_t w = from / 64; 64 * w < n; ++w) {
    StimulusStream::Structure m{};
    for (size_t i = 64 * w; i < std::min(n, 64 * w + 64); ++i) {
      const uint64_t b = uint64_t{1} << (i & 63);
      switch (p[i]) {
        case '[': m.open |= b; break;
        case ']': m.close |= b; break;
        case ';': m.semi |= b; break;
        case '"': m.quote |= b; break;
        case '\n': m.lf |= b; break;
        default: break;
      }
    }
    index[w] = m;
  }
}

#if defined(__SSE2__)
// Whole 64-byte words of the index; returns how many bytes they cover.
size_t index_words_sse2(const uint8_t* p, size_t n, StimulusStream::Structure* index) {
  const __m128i open = _mm_set1_epi8('['), close = _mm_set1_epi8(']'), semi = _mm_set1_epi8(';'),
                quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n');
  size_t w = 0;
  for (; 64 * w + 64 <= n; ++w) {
    StimulusStream::Structure m{};
    for (int i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * w + 16 * i));
      auto bits = [&](__m128i c) {
        return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, c)))} << (16 * i);
      };
      m.open |= bits(open);
      m.close |= bits(close);
      m.semi |= bits(semi);
      m.quote |= bits(quote);
      m.lf |= bits(lf);
    }
    index[w] = m;
  }
  return 64 * w;
}
#endif

#if defined(VELNA_STREAM_AVX2)
__attribute__((target("avx2"))) size_t index_words_avx2(const uint8_t* p, size_t n, StimulusStream::Structure* index) {
  const __m256i open = _mm256_set1_epi8('['), close = _mm256_set1_epi8(']'), semi = _mm256_set1_epi8(';'),
                quote = _mm256_set1_epi8('"'), lf = _mm256_set1_epi8('\n');
  size_t w = 0;
  for (; 64 * w + 64 <= n; ++w) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w + 32));
    const __m256i k[5] = {open, close, semi, quote, lf};
    uint64_t m[5];
    for (int i = 0; i < 5; ++i)  // (a lambda would not take the target)
      m[i] = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, k[i])))} |
             uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(y, k[i])))} << 32;
    index[w] = StimulusStream::Structure{m[0], m[1], m[2], m[3], m[4]};
  }
  return 64 * w;
}
#endif

}  // namespace

// The structure index of the next bytes: for each 64 bytes, where the characters are that the
// states between the value lists stop at. A few KB at a time, so that the walk finds the index
// in the nearest cache.
void StimulusStream::index_bytes() {
  constexpr size_t kIndexBytes = 4096;
  const size_t n = std::min<size_t>(static_cast<size_t>(end_ - p_), kIndexBytes);
  const size_t words = (n + 63) / 64;
  if (index_.size() < words + 1) index_.resize(words + 1);
  base_ = p_;
  size_t done = 0;
#if defined(VELNA_STREAM_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) done = index_words_avx2(p_, n, index_.data());
#endif
#if defined(__SSE2__)
  if (done == 0) done = index_words_sse2(p_, n, index_.data());
#endif
  index_tail(p_, done, n, index_.data());
  index_[words] = Structure{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};  // stops every search
  indexed_end_ = p_ + n;
}

namespace {

// Characters of structure as bits: "[" 1, "]" 2, ";" 4, a double quote 8, a line feed 16; 0 for
// every other byte. From the two halves of the byte: each table gives the characters that half
// may belong to.
constexpr uint8_t kClassLow[16] = {0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 16, 1 | 4, 0, 2, 0, 0};
constexpr uint8_t kClassHigh[16] = {16, 0, 8, 4, 0, 1 | 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint8_t structure_class(uint8_t c) { return kClassLow[c & 15] & kClassHigh[c >> 4]; }
static_assert([] {
  for (int c = 0; c < 256; ++c) {
    const int want = c == '[' ? 1 : c == ']' ? 2 : c == ';' ? 4 : c == '"' ? 8 : c == '\n' ? 16 : 0;
    if (structure_class(static_cast<uint8_t>(c)) != want) return false;
  }
  return true;
}());

#if defined(VELNA_STREAM_AVX2)
// Bit i: byte i of the 64 at p has the class of byte i of want.
__attribute__((target("avx2"))) uint64_t same_classes_avx2(const uint8_t* p, const uint8_t* want) {
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kClassLow)));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kClassHigh)));
  const __m256i nibble = _mm256_set1_epi8(15);
  uint64_t same = 0;
  for (int h = 0; h < 2; ++h) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h));
    const __m256i c = _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                                       _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(want + 32 * h));
    same |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, w)))} << (32 * h);
  }
  return same;
}
#endif

uint64_t same_classes_portable(const uint8_t* p, const uint8_t* want) {
  uint64_t same = 0;
  for (int i = 0; i < 64; ++i) same |= uint64_t{structure_class(p[i]) == want[i]} << i;
  return same;
}

}  // namespace

// Whether the bytes at p (256 of them at hand) hold the remembered line: its characters of
// structure in the first line_length_ bytes, whatever the others.
bool StimulusStream::same_line(const uint8_t* p) const {
#if defined(VELNA_STREAM_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  for (unsigned from = 0; from < line_length_; from += 64) {
    const unsigned len = std::min(64u, line_length_ - from);
    const uint64_t want = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
    uint64_t same;
#if defined(VELNA_STREAM_AVX2)
    if (avx2)
      same = same_classes_avx2(p + from, line_class_.data() + from);
    else
#endif
      same = same_classes_portable(p + from, line_class_.data() + from);
    if ((same & want) != want) return false;
  }
  return true;
}

#if defined(VELNA_STREAM_AVX2)
namespace {

// The bits at even places of x, packed: bit 2i becomes bit i.
inline uint32_t even_bits(uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(x | x >> 16);
}

// What a line must be to go as the remembered one (see same_lines).
struct LineShape {
  const uint8_t* classes;  // per byte of the line: its characters of structure
  const uint8_t* region;   // per byte of the line: 0FFh on its plain lists
  const uint8_t* or_mask;  // 1 on their digits
  const uint8_t* chars;    // "1" on their digits, "," and "]" between and after them
  unsigned length;         // bytes from the first value to the next list's "[", at most 256
  unsigned chunks;         // bit j: the 32 bytes from 32 j on hold list bytes
  int expected_at;         // where the expected list begins, -1 when its values are not read
  uint32_t outputs;        // its values
  uint8_t* expected;       // the first line's staged expected values (as `stage`)
};

__attribute__((target("avx2"))) inline __m256i load(const uint8_t* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// Takes up to `most` lines from p on; the levels of line i go to stage[g * 400 + i] (columns
// 8g..8g+7). kChunks: the line's 32-byte steps, (length + 31) / 32, fixed so that the steps
// unroll.
template <unsigned kChunks>
__attribute__((target("avx2"))) int same_lines_avx2(const LineShape& shape, const uint8_t*& p, const uint8_t* end,
                                                     int most, uint8_t* stage, uint32_t groups) {
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kClassLow)));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kClassHigh)));
  const __m256i nibble = _mm256_set1_epi8(15);
  const __m256i region[2] = {load(shape.region), load(shape.region + 32)};
  const __m256i or_mask[2] = {load(shape.or_mask), load(shape.or_mask + 32)};
  const __m256i chars[2] = {load(shape.chars), load(shape.chars + 32)};
  constexpr unsigned chunks = kChunks;
  const uint8_t* const classes = shape.classes;
  const unsigned length = shape.length;
  const uint32_t last = shape.length % 32 == 0 ? ~0u : (1u << (shape.length % 32)) - 1;
  const uint8_t* q = p;
  int taken = 0;
  while (taken < most && end - q >= 256) {
    uint64_t low_bits = 0;  // bit i: bit 0 of byte i
    unsigned j = 0;
#pragma GCC unroll 8
    for (; j < chunks; ++j) {
      const __m256i x = load(q + 32 * j);
      const __m256i c = _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                                         _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
      __m256i same = _mm256_cmpeq_epi8(c, load(classes + 32 * j));
      if (j < 2) {
        const __m256i exact = _mm256_cmpeq_epi8(_mm256_or_si256(x, or_mask[j]), chars[j]);
        same = _mm256_blendv_epi8(same, exact, region[j]);
        low_bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(x, 7)))} << (32 * j);
      } else if ((shape.chunks >> j) & 1) {
        const __m256i exact = _mm256_cmpeq_epi8(_mm256_or_si256(x, load(shape.or_mask + 32 * j)), load(shape.chars + 32 * j));
        same = _mm256_blendv_epi8(same, exact, load(shape.region + 32 * j));
      }
      const uint32_t want = j + 1 == chunks ? last : ~0u;
      if ((static_cast<uint32_t>(_mm256_movemask_epi8(same)) & want) != want) break;
    }
    if (j != chunks) break;
    const uint32_t levels = even_bits(low_bits);
    for (uint32_t g = 0; g < groups; ++g) stage[g * kBlockVectors + unsigned(taken)] = static_cast<uint8_t>(levels >> (8 * g));
    if (shape.expected_at >= 0) {
      // The expected digits are the list's even bytes, their values the low bits, staged 16 a
      // step.
      const uint8_t* e = q + shape.expected_at;
      const uint32_t egroups = (shape.outputs + 7) / 8;
      const __m128i even = _mm_set1_epi16(0x00FF);
      for (uint32_t k = 0; k < shape.outputs; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 2 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 2 * k + 16));
        const __m128i values = _mm_packus_epi16(_mm_and_si128(a, even), _mm_and_si128(b, even));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(values, 7)));
        shape.expected[(k / 8) * kBlockVectors + unsigned(taken)] = static_cast<uint8_t>(bits);
        if (k / 8 + 1 < egroups) shape.expected[(k / 8 + 1) * kBlockVectors + unsigned(taken)] = static_cast<uint8_t>(bits >> 8);
      }
    }
    ++taken;
    q += length;
  }
  p = q;
  return taken;
}

__attribute__((target("avx2"))) int same_lines_avx2(const LineShape& shape, const uint8_t*& p, const uint8_t* end,
                                                     int most, uint8_t* stage, uint32_t groups) {
  switch ((shape.length + 31) / 32) {
    case 1: return same_lines_avx2<1>(shape, p, end, most, stage, groups);
    case 2: return same_lines_avx2<2>(shape, p, end, most, stage, groups);
    case 3: return same_lines_avx2<3>(shape, p, end, most, stage, groups);
    case 4: return same_lines_avx2<4>(shape, p, end, most, stage, groups);
    case 5: return same_lines_avx2<5>(shape, p, end, most, stage, groups);
    case 6: return same_lines_avx2<6>(shape, p, end, most, stage, groups);
    case 7: return same_lines_avx2<7>(shape, p, end, most, stage, groups);
    default: return same_lines_avx2<8>(shape, p, end, most, stage, groups);
  }
}

}  // namespace

// The line fast path: lines laid out as the remembered one, taken one after another without the
// state machine, up to the end of the block. A line goes when the characters of structure of its
// first line_length_ bytes fall where the remembered line's did (the state machine then walks it
// the same way) and its input list is plain_columns_ digits "0" or "1" with a comma between them
// and "]" after the last; its levels are the low bits of the list's even bytes, staged. The first
// line that differs in any of this, or fewer than 256 bytes at hand, stops it, and the general
// reader goes on from there. Returns the lines taken; vector_ is the last one's vector, at is
// after the last one's next "[".
int StimulusStream::same_lines(const uint8_t*& at, const uint8_t* end) {
  const bool expected = want_expected_ && line_expected_ >= 0;
  const LineShape shape{line_class_.data(),
                        list_region_.data(),
                        list_or_.data(),
                        list_char_.data(),
                        line_length_,
                        list_chunks_,
                        expected ? line_expected_ : -1,
                        static_cast<uint32_t>(outputs_.size()),
                        expected ? expected_stage_.data() + vector_ : nullptr};
  const int taken = same_lines_avx2(shape, at, end, kBlockVectors - vector_, stage_.data() + vector_, (plain_columns_ + 7) / 8);
  // The vectors vector_ .. vector_ + taken - 1 are staged, a word of them at a time.
  for (int v = vector_, left = taken; left > 0;) {
    const int bit = v & 63, n = std::min(left, 64 - bit);
    const uint64_t words = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << bit;
    staged_[size_t(v) >> 6] |= words;
    if (expected) expected_staged_[size_t(v) >> 6] |= words;
    v += n;
    left -= n;
  }
  if (taken != 0) vector_ += taken - 1;
  return taken;
}
#else
int StimulusStream::same_lines(const uint8_t*&, const uint8_t*) { return 0; }
#endif

// The states between the value lists and the value lists themselves, walking the structure
// index from one stopping character to the next. Stops at the end of the bytes at hand, in a
// state it does not take (the header, the expected values when wanted) or when the block is full.
void StimulusStream::fast(uint8_t* history) {
  const uint8_t* at = p_;
  const uint8_t* const end = end_;
  // The first byte at or after at that is one of the given characters of structure, found in
  // the index (built here when at is beyond it); the end of the index when there is none.
  auto next = [&](auto... mask) {
    if (indexed_end_ == nullptr || at < base_ || at >= indexed_end_) {
      p_ = at;
      index_bytes();
    }
    const size_t pos = static_cast<size_t>(at - base_);
    const size_t n = static_cast<size_t>(indexed_end_ - base_);
    const Structure* const index = index_.data();
    size_t w = pos >> 6;
    uint64_t x = ((index[w].*mask) | ...) & (~uint64_t{0} << (pos & 63));
    while (x == 0) {
      ++w;
      x = ((index[w].*mask) | ...);
    }
    return base_ + std::min(n, 64 * w + static_cast<size_t>(std::countr_zero(x)));
  };
  using S = Structure;
  const uint8_t* q;
  while (at < end) {
    switch (state_) {
      case kValues: {
        const bool plain = column_ == 0 && plain_columns_ != 0 && history != nullptr && end - at >= 256;
        // A line laid out as the line before (the same characters of structure at the same
        // places, single digits for values, and for the expected values too when they are
        // read) goes the same way: straight to the next list.
        int taken = 0;
        if (plain && line_length_ != 0 && (!want_expected_ || line_expected_ >= 0)) {
#if defined(VELNA_STREAM_AVX2)
          if (avx2_)
            taken = same_lines(at, end);
          else
#endif
            if (same_line(at) && (!want_expected_ || plain_expected(at + line_expected_)) &&
                plain_values(at, history)) {
              at += line_length_;
              taken = 1;
            }
        }
        if (taken != 0) {
          line_start_ = at;
          if (!next_vector()) goto out;
          continue;
        }
        if (plain && plain_values(at, history)) {
          line_plain_ = line_start_ == at;
          at += 2 * plain_columns_;
          column_ = plain_columns_;
          offset_ = -1;
          state_ = kAfterInputs;
          continue;
        }
        q = next(&S::close);
        at = values(at, std::min(end, q + 1), history);
        continue;
      }
      case kAfterInputs:
        q = next(&S::open, &S::semi, &S::quote);
        if (q == indexed_end_) break;
        at = q + 1;
        if (*q == ';') {
          state_ = kBetween;
        } else if (*q == '"') {
          comment_return_ = state_;
          state_ = kComment;
        } else {
          state_ = kExpected;
          expected_column_ = 0;
          token_ = 0;
          token_bad_ = false;
        }
        continue;
      case kExpected:
        if (want_expected_) {
          // A plain list in one step; anything else a character at a time.
          const size_t n = outputs_.size();
          if (expected_column_ != 0 || token_ != 0 || n == 0 || size_t(end - at) < 2 * n + 32 || !plain_expected(at))
            goto out;
          if (line_start_ != nullptr && at > line_start_ && at - line_start_ < 256) expected_plain_at_ = int(at - line_start_);
          at += 2 * n;
          state_ = kAfterExpected;
          continue;
        }
        q = next(&S::semi, &S::close);
        if (q == indexed_end_) break;
        at = q + 1;
        state_ = *q == ';' ? kBetween : kAfterExpected;
        continue;
      case kAfterExpected:
        q = next(&S::semi, &S::quote);
        if (q == indexed_end_) break;
        at = q + 1;
        if (*q == '"') {
          comment_return_ = state_;
          state_ = kComment;
        } else {
          state_ = kBetween;
        }
        continue;
      case kBetween:
        q = next(&S::open, &S::quote);
        if (q == indexed_end_) break;
        at = q + 1;
        if (*q == '"') {
          comment_return_ = state_;
          state_ = kComment;
          continue;
        }
        state_ = kValues;
        if (line_plain_ && at > line_start_ && at - line_start_ <= 256) {
          // Remember the line just read, up to and including this "[", with its plain expected
          // list when the expected values are read and it had one whose 16-byte steps stay
          // within the line's 256 bytes.
          line_length_ = static_cast<unsigned>(at - line_start_);
          for (unsigned i = 0; i < line_length_; ++i) line_class_[i] = structure_class(line_start_[i]);
          const size_t steps = (outputs_.size() + 15) / 16 * 32;
          const bool expected = want_expected_ && expected_plain_at_ >= 0 &&
                                size_t(expected_plain_at_) + steps <= 256 &&
                                size_t(expected_plain_at_) + 2 * outputs_.size() <= line_length_;
          if (expected ? expected_plain_at_ != line_expected_ : line_expected_ >= 0)
            set_line_lists(expected ? expected_plain_at_ : -1);
        }
        line_plain_ = false;
        expected_plain_at_ = -1;
        line_start_ = at;
        if (!next_vector()) goto out;
        continue;
      case kComment:
        q = next(&S::lf);
        if (q == indexed_end_) break;
        at = q + 1;
        state_ = comment_return_;
        if (state_ < kValues) goto out;
        continue;
      default:
        goto out;
    }
    at = indexed_end_;  // none of the state's characters up to the end of the index
  }
out:
  p_ = at;
}

void StimulusStream::scan(uint8_t* history) {
  while (!pending_) {
    if (p_ == end_ && !fill()) return;
    if (state_ >= kValues) {
      const uint8_t* before = p_;
      fast(history);
      if (pending_ || p_ != before) continue;
    }
    const uint8_t* p = p_;
    const uint8_t* const end = end_;
    switch (state_) {
      case kSearch:
        // Contiguous, lower-case; carriage returns are not in the text.
        while (p < end) {
          const uint8_t c = *p++;
          if (c == '\r') continue;
          while (matched_ > 0 && c != static_cast<uint8_t>(kKeyword[matched_])) matched_ = kFallback[matched_ - 1];
          if (c == static_cast<uint8_t>(kKeyword[matched_]) && ++matched_ == kKeyword.size()) {
            state_ = kOpen;
            break;
          }
        }
        break;

      case kInNames:
      case kOutNames: {
        std::vector<std::string>& names = state_ == kInNames ? inputs_ : outputs_;
        while (p < end) {
          const uint8_t c = *p++;
          if (c == ',' || c == ']') {
            names.push_back(name_);
            name_.clear();
            if (c == ']') {
              if (state_ == kInNames) {
                state_ = kOutputList;
              } else {
                if (outputs_.size() == 1 && outputs_[0].empty()) outputs_.clear();
                header_found_ = true;
                state_ = kFirst;
              }
              break;
            }
          } else if (name_char(c) && name_.size() < kNameMax) {
            name_.push_back(static_cast<char>(c));
          }
        }
        break;
      }

      case kValues:
        p = values(p, end, history);
        break;

      case kExpected:
        if (want_expected_) {
          while (p < end) {
            const uint8_t c = *p++;
            if (c == ',' || c == ']' || c == ';') {
              end_token();
              if (c != ',') {
                state_ = c == ']' ? kAfterExpected : kBetween;
                break;
              }
            } else if (c > ' ') {
              token_bad_ |= token_ != 0;
              if (token_ == 0) token_ = c;
            }
          }
          break;
        }
        [[fallthrough]];
      default: {
        const StopSet& stop = kStop[state_];
        while (p < end && !stop[*p]) ++p;
        if (p < end) step(*p++);
        break;
      }
    }
    p_ = p;
  }
}

}  // namespace velna
