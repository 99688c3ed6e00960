// Turns simulated value codes, vector by vector, into a Value Change Dump: declarations, the
// initial values, then only the changes, a clock cell falling half-way through its vector. A
// block of the history is turned vector-major in one transpose; each vector's start levels are
// then compared with the last dumped ones sixteen wires at a step, and only the wires that
// changed or clock are visited.
#include "shell/vcd.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include "sim/transpose.h"
#include "store/bytes16.h"
#include "store/store.h"

namespace velna {
namespace {

constexpr uint64_t kVectorTime = 10;  // time units per vector
constexpr uint64_t kHalfTime = 5;
constexpr size_t kFlushAt = 1 << 20;

using namespace bytes16;

char level_at_start(uint8_t code) {
  switch (code & 3) {
    case 0: return '0';
    case 3: return 'x';
    default: return '1';  // high, and a clock cell's first half
  }
}

}  // namespace

std::string VcdWriter::identifier(size_t index) {
  std::string id;
  for (;;) {
    id.push_back(static_cast<char>(33 + index % 94));
    index /= 94;
    if (index == 0) break;
    --index;
  }
  return id;
}

std::string VcdWriter::clean_name(std::string_view name) {
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    out.push_back(c > ' ' && c < 0x7F ? ch : '_');
  }
  if (out.empty()) out = "_";
  return out;
}

void VcdWriter::begin(std::string_view date, std::string_view version, std::string_view scope,
                      const std::vector<std::string>& names) {
  buffer_ += "$date\n   ";
  buffer_ += date;
  buffer_ += "\n$end\n$version\n   ";
  buffer_ += version;
  buffer_ += "\n$end\n$timescale 1ns $end\n$scope module ";
  buffer_ += clean_name(scope);
  buffer_ += " $end\n";
  ids_.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    ids_.push_back(identifier(i));
    buffer_ += "$var wire 1 " + ids_.back() + " " + clean_name(names[i]) + " $end\n";
  }
  buffer_ += "$upscope $end\n$enddefinitions $end\n";
  last_.assign(names.size(), '?');
  vectors_ = 0;
  // An identifier of up to 7 bytes and its line feed in one word: 7 bytes reach 94^7 wires.
  id_line_.clear();
  id_length_.clear();
  for (const std::string& id : ids_) {
    uint64_t w = 0;
    std::memcpy(&w, id.data(), std::min<size_t>(id.size(), 7));
    w |= uint64_t{'\n'} << (8 * std::min<size_t>(id.size(), 7));
    id_line_.push_back(w);
    id_length_.push_back(static_cast<uint8_t>(std::min<size_t>(id.size(), 7)));
  }
}

void VcdWriter::emit_time(uint64_t t) {
  buffer_ += '#';
  buffer_ += std::to_string(t);
  buffer_ += '\n';
}

void VcdWriter::add_vector(const uint8_t* codes) {
  const size_t n = ids_.size();
  const uint64_t t = vectors_ * kVectorTime;
  if (vectors_ == 0) {
    emit_time(0);
    buffer_ += "$dumpvars\n";
    for (size_t i = 0; i < n; ++i) {
      last_[i] = level_at_start(codes[i]);
      buffer_ += last_[i];
      buffer_ += ids_[i];
      buffer_ += '\n';
    }
    buffer_ += "$end\n";
  } else {
    bool stamped = false;
    for (size_t i = 0; i < n; ++i) {
      char v = level_at_start(codes[i]);
      if (v == last_[i]) continue;
      if (!stamped) emit_time(t), stamped = true;
      last_[i] = v;
      buffer_ += v;
      buffer_ += ids_[i];
      buffer_ += '\n';
    }
  }
  bool stamped = false;
  for (size_t i = 0; i < n; ++i) {
    if ((codes[i] & 3) != 2) continue;
    if (!stamped) emit_time(t + kHalfTime), stamped = true;
    last_[i] = '0';
    buffer_ += '0';
    buffer_ += ids_[i];
    buffer_ += '\n';
  }
  ++vectors_;
  if (buffer_.size() >= kFlushAt) flush();
}

void VcdWriter::add_block(const uint8_t* history, uint32_t input_count, int count) {
  const size_t n = ids_.size();
  const size_t width = (n + 15) & ~size_t{15};
  constexpr int kChunk = 64;
  std::vector<const uint8_t*> rows(n);
  std::vector<uint8_t> masks(n);
  for (size_t s = 0; s < n; ++s) masks[s] = s < input_count ? kValueCode : 1;
  std::vector<uint8_t> codes(width * kChunk);
  std::vector<uint8_t> start(width, '0'), last(width, '0');  // padding wires never change
  std::copy(last_.begin(), last_.end(), last.begin());
  // The lines go into a buffer of their own, written as it fills (no byte of it is cleared
  // first); what add_vector leaves in buffer_ goes out before it.
  flush();
  // Per vector at most two timestamps and two lines per wire, each at most 9 bytes written.
  const size_t most = 2 * 24 + n * 18;
  const size_t size = std::max<size_t>(kFlushAt, 2 * most);
  std::unique_ptr<char[]> out(new char[size + 16]);
  char* p = out.get();
  auto write_out = [&] {
    const size_t bytes = static_cast<size_t>(p - out.get());
    if (bytes && out_ != nullptr && std::fwrite(out.get(), 1, bytes, out_) != bytes) failed_ = true;
    p = out.get();
  };
  auto stamp = [&p](uint64_t t) {
    *p++ = '#';
    p = std::to_chars(p, p + 20, t).ptr;
    *p++ = '\n';
  };
  const uint64_t* const id_line = id_line_.data();  // (the stores through p could reach any byte)
  const uint8_t* const id_length = id_length_.data();
  uint8_t* now = start.data();  // this vector's start levels
  uint8_t* before = last.data();  // the levels last dumped
  auto put = [&p, id_line, id_length](char value, size_t s) {
    *p = value;
    std::memcpy(p + 1, &id_line[s], 8);
    p += 2 + id_length[s];
  };
  for (int v0 = 0; v0 < count; v0 += kChunk) {
    const int m = std::min(kChunk, count - v0);
    for (size_t s = 0; s < n; ++s) rows[s] = history + size_t{kHistoryRow} * s + v0;
    gather_vectors(rows.data(), masks.data(), static_cast<uint32_t>(n), m, codes.data(), width);
    for (int v = 0; v < m; ++v) {
      const uint8_t* c = codes.data() + static_cast<size_t>(v) * width;
      if (vectors_ == 0) {  // the declarations' initial values
        write_out();
        add_vector(c);
        flush();
        std::copy(last_.begin(), last_.end(), before);
        continue;
      }
      if (static_cast<size_t>(p - out.get()) + most > size) write_out();
      // Levels at the start of the vector: low, high (a clock cell's first half), x.
      bool stamped = false, clocks = false;
      for (size_t k = 0; k < width; k += 16) {
        const u8x16 x = load16(c + k);
        const u8x16 level = splat('0') + (reinterpret_cast<u8x16>(x != 0) & splat(1)) +
                            (reinterpret_cast<u8x16>(x == 3) & splat('x' - '1'));
        store16(now + k, level);
        clocks = clocks || bits_of(reinterpret_cast<u8x16>(x == 2)) != 0;
        for (unsigned changed = bits_of(reinterpret_cast<u8x16>(level != load16(before + k))); changed;
             changed &= changed - 1) {
          if (!stamped) stamp(vectors_ * kVectorTime), stamped = true;
          const size_t s = k + static_cast<size_t>(std::countr_zero(changed));
          put(static_cast<char>(now[s]), s);
        }
      }
      // The clock cells fall half-way through the vector.
      if (clocks) {
        stamp(vectors_ * kVectorTime + kHalfTime);
        for (size_t k = 0; k < width; k += 16)
          for (unsigned clock = bits_of(reinterpret_cast<u8x16>(load16(c + k) == 2)); clock; clock &= clock - 1) {
            const size_t s = k + static_cast<size_t>(std::countr_zero(clock));
            now[s] = '0';
            put('0', s);
          }
      }
      std::swap(now, before);
      ++vectors_;
    }
  }
  write_out();
  std::copy_n(before, n, last_.begin());
}

void VcdWriter::flush() {
  if (buffer_.empty() || out_ == nullptr) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool VcdWriter::finish() {
  emit_time(vectors_ * kVectorTime);
  flush();
  if (out_ != nullptr && std::fflush(out_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace velna
