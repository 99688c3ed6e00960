// Turns simulated value codes, vector by vector, into a Value Change Dump: declarations, the
// initial values, then only the changes, a clock cell falling half-way through its vector.
#include "shell/vcd.h"

namespace velna {
namespace {

constexpr uint64_t kVectorTime = 10;  // time units per vector
constexpr uint64_t kHalfTime = 5;
constexpr size_t kFlushAt = 1 << 16;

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
