// Value Change Dump (IEEE 1364) of simulated vectors: one 1-bit wire per signal, one vector
// every 10 time units, a clock cell high for the first half of its vector and low for the second.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velna {

class VcdWriter {
 public:
  // Writes into out (which the caller opens and closes), with LF line ends.
  explicit VcdWriter(std::FILE* out) : out_(out) {}
  ~VcdWriter() { flush(); }
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  // $date, $version, $timescale, one $scope module named scope with one wire per name.
  void begin(std::string_view date, std::string_view version, std::string_view scope,
             const std::vector<std::string>& names);
  // One vector: value code per signal in the order of begin's names (0 low, 1 high, 2 clock,
  // 3 x). The first vector also gives the $dumpvars values.
  void add_vector(const uint8_t* codes);
  // Vectors 0..count-1 of the vector history (one 410-byte row per signal, in the order of
  // begin's names): the value code of each of the first input_count rows, the level of the
  // others; the same as add_vector for each vector in turn.
  void add_block(const uint8_t* history, uint32_t input_count, int count);
  // The closing timestamp; flushes. False when a write to the file failed.
  bool finish();

  // Identifier code of wire i: printable characters 33..126, shortest first.
  static std::string identifier(size_t index);
  // A reference or scope name without blanks and control characters ("_" for an empty one).
  static std::string clean_name(std::string_view name);

 private:
  void flush();
  void emit_time(uint64_t t);
  std::FILE* out_;
  std::string buffer_;
  std::vector<std::string> ids_;
  std::vector<char> last_;  // value last dumped per wire
  // add_block's view of the identifiers: each one's bytes and a line feed, and how many.
  std::vector<uint64_t> id_line_;
  std::vector<uint8_t> id_length_;
  uint64_t vectors_ = 0;
  bool failed_ = false;
};

}  // namespace velna
