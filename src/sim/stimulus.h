// The stimulus reader of FILE SIM: a test-vector text (header of input names, one bracketed
// value list per vector) into the input rows of the vector history.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

struct StimulusResult {
  // Vector lists begun (the last may be partial); above first_vector + 406 when reading stopped
  // because the file goes on.
  uint32_t vectors_seen = 0;
  std::vector<std::string> unknown_columns;  // header columns that name no input, in order
  bool header_found = false;                 // both bracketed header lists were read
};

// Reads core.stimulus_file_name into the history for FILE SIM; sets core.file_sim_failed (1 when
// the file cannot be opened) and shows the messages and key waits on the console.
void read_stimulus_file(Core& core, const Design& design);

// The reader's state machine on an open file: file vector v goes to history byte v - first_vector
// for first_vector <= v <= first_vector + 405; reading stops after that. quiet: no console
// messages or key waits (unknown columns are reported in the result only).
StimulusResult read_stimulus_vectors(Core& core, const Design& design, TextFile& file,
                                     uint32_t first_vector, bool quiet);

// A test-vector file read once from its beginning to its end, block by block, as the batch runs
// read it: the header's input and output columns first, then for each block of up to 400 vector
// lists the input values straight into the history rows (the characters of FILE SIM: a matched
// column advances on a value character only, any other column on every character but "," "["
// and "]") and the expected output values after "->". A double quote outside brackets starts a
// comment to the end of the line. Memory stays the same whatever the length of the file.
class StimulusStream {
 public:
  // buffer_bytes: how much of the file is read at a time.
  explicit StimulusStream(size_t buffer_bytes = 256 * 1024);
  ~StimulusStream();
  StimulusStream(const StimulusStream&) = delete;
  StimulusStream& operator=(const StimulusStream&) = delete;

  // Opens the file and reads its header, up to the first vector list. False with a one-line
  // reason (a missing file, a directory, a read error); a file without a header is no failure.
  bool open(const std::string& path, std::string& error);
  // The same on bytes held in memory (tests and fuzzers); they must outlive the stream.
  void open_bytes(std::string_view bytes);
  bool regular_file() const { return regular_; }
  // The bytes of the file taken so far, and its size (a regular file's; 0 for others).
  uint64_t offset() const { return taken_ + static_cast<uint64_t>(p_ - chunk_); }
  uint64_t file_size() const { return file_size_; }

  bool header_found() const { return header_found_; }             // both header lists were read
  const std::vector<std::string>& input_names() const { return inputs_; }   // cut to 34
  const std::vector<std::string>& output_names() const { return outputs_; }  // none for "[]"

  // Writes the input columns into stimulus_names as FILE SIM does and takes each column's input
  // from there (the first input of that name; columns beyond SGIN name none). Without it no
  // history byte is written.
  void bind_inputs(Core& core, const Design& design);
  // Reads the expected values after "->" from now on: 0 L l, 1 H h; anything else is -1.
  void want_expected(bool on) { want_expected_ = on; }

  // True when another vector list has begun.
  bool more() const { return pending_; }
  // Reads the next block: up to 400 vector lists, vector v of the block into byte v of the bound
  // input rows of history. Returns the number of lists begun (0 at the end of the file).
  int next_block(std::span<uint8_t> history);
  // Expected value of output column k at vector v of the last block: 0, 1 or -1.
  int expected(int v, size_t k) const { return expected_[k * kBlockVectors + size_t(v)]; }
  // All of them, a row per output column: column k's 400 values from byte 400 k on.
  const std::vector<int8_t>& expected_values() const { return expected_; }
  // A read error met while streaming ("" when none); reading stops there.
  const std::string& read_error() const { return read_error_; }

  // Bit i of a word: byte 64 w + i is "[", "]", ";", a double quote or a line feed.
  struct Structure {
    uint64_t open, close, semi, quote, lf;
  };

 private:
  bool fill();
  void scan(uint8_t* history);
  void index_bytes();
  void fast(uint8_t* history);
  const uint8_t* values(const uint8_t* p, const uint8_t* end, uint8_t* history);
  void step(uint8_t c);
  bool plain_values(const uint8_t* p, uint8_t* history);
  bool plain_expected(const uint8_t* p);
  void flush_expected();
  void set_line_lists(int expected);
  void stage_levels(uint32_t levels);
  void flush_stage(uint8_t* history);
  bool same_line(const uint8_t* p) const;
  int same_lines(const uint8_t*& p, const uint8_t* end);
  void begin_vector();
  // The next vector of the block, or false (the list pending for the next block) when it is full.
  bool next_vector();
  void end_token();
  int64_t column_offset(uint32_t d) const { return d < column_offset_.size() ? column_offset_[d] : -1; }

  int fd_ = -1;
  size_t buffer_bytes_;
  bool regular_ = false;
  uint64_t file_size_ = 0;
  uint64_t taken_ = 0;              // the file's bytes before the chunk at hand
  const uint8_t* chunk_ = nullptr;  // where the chunk at hand begins
  std::vector<uint8_t> buffer_;
  const uint8_t* p_ = nullptr;    // next byte
  const uint8_t* end_ = nullptr;  // end of the bytes at hand
  bool eof_ = false;              // no bytes after end_
  std::vector<Structure> index_;  // per 64 bytes from base_, then one word that stops all searches
  const uint8_t* base_ = nullptr;
  const uint8_t* indexed_end_ = nullptr;
  alignas(32) std::array<uint8_t, 256> line_class_{};  // the last plain line's characters of structure
  unsigned line_length_ = 0;              // its bytes from the first value to the next "[" (0: none)
  // The bytes of the line's plain lists (its input list, and its expected list when the expected
  // values are read): 0FFh where a digit or separator is, the byte "|" 1 to be compared with, and
  // the byte itself ("1" for a digit, "," or "]").
  alignas(32) std::array<uint8_t, 256> list_region_{}, list_or_{}, list_char_{};
  int line_expected_ = -1;                // where the line's plain expected list begins (-1: none)
  unsigned list_chunks_ = 0;              // bit j: bytes 32 j.. of the line hold plain list bytes
  int expected_plain_at_ = -1;            // where the list being read had a plain expected list
  bool avx2_ = false;
  const uint8_t* line_start_ = nullptr;   // first byte of the vector list being read
  bool line_plain_ = false;               // it was read whole by plain_values
  std::string read_error_;

  int state_ = 0;
  int comment_return_ = 0;  // state after the comment's line feed
  size_t matched_ = 0;      // characters of the keyword matched
  std::string name_;
  bool header_found_ = false;
  std::vector<std::string> inputs_, outputs_;
  std::vector<int64_t> column_offset_;  // per input column: byte offset of its history row, -1 none
  size_t history_bytes_ = 0;            // the rows those offsets reach
  uint32_t plain_columns_ = 0;          // P when exactly the columns 0..P-1 name inputs (P <= 32)
  // Plain values as bits: byte g * 400 + v holds the levels of columns 8g..8g+7 of vector v.
  std::vector<uint8_t> stage_;
  std::array<uint64_t, (kBlockVectors + 63) / 64> staged_{};  // the vectors staged
  bool pending_ = false;                // a vector list has begun and is not read yet
  bool want_expected_ = false;
  int vector_ = -1;                     // vector of the block being read
  uint32_t column_ = 0;                 // value column within the vector's input list
  int64_t offset_ = -1;                 // column_offset(column_)
  size_t expected_column_ = 0;
  int token_ = 0;                       // the first character above a blank of the expected token
  bool token_bad_ = false;              // a second one followed
  std::vector<int8_t> expected_;        // outputs x 400
  // Plain expected lists' values as bits, as the plain input lists': byte g * 400 + v holds
  // columns 8g..8g+7 of vector v; and the vectors so staged.
  std::vector<uint8_t> expected_stage_;
  std::array<uint64_t, (kBlockVectors + 63) / 64> expected_staged_{};
};

}  // namespace velna
