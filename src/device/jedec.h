// JEDEC fuse files (JESD3-C) of the two parts: the checksums, a writer that a device
// programmer accepts, and a reader that checks every field and both checksums.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"

namespace velna::device {

// The fuse checksum of the C field: the 16-bit sum of the fuses taken as 8-bit words, fuse 8k+i
// being bit i of word k, the unused bits of the last word 0.
uint16_t fuse_checksum(const std::vector<uint8_t>& fuses);
// The transmission checksum: the 16-bit sum of the bytes from STX through ETX, both included,
// which is what `stx_to_etx` holds.
uint16_t transmission_sum(std::string_view stx_to_etx);
// A checksum as JEDEC files and reports write it: four upper-case hex digits.
std::string checksum_text(uint16_t checksum);

// What a JEDEC file names besides the fuses.
struct JedecText {
  std::string design;     // the design specification's text (module or file name, date, ...)
  std::string signature;  // the electronic signature, at most 8 bytes, written into its fuse row
};

// The whole transmission: STX, design specification, fields (QF QP F0 G L... C), ETX and the
// transmission checksum; CR LF line ends.
std::string write_jedec(const FuseMap& map, const JedecText& text);

struct JedecFile {
  FuseMap map;                  // always the part's whole map (a 5828-fuse file: signature 0)
  std::string design;           // the design specification, up to its first '*': white space
                                // at both ends dropped, CR LF inside as LF
  uint32_t qf = 0;              // the QF field as read (2194, 5892 or 5828)
  bool has_fuse_checksum = false;  // whether a C field was there (it is optional)
  uint16_t fuse_checksum = 0;   // the C field as read (checked against the fuses); without a C
                                // field, the fuses' own sum
  uint16_t transmission_checksum = 0;  // as read; 0000 is the dummy receivers accept
};

// Reads a transmission. The part comes from QF (2194: GAL16V8, 5892 or 5828: GAL22V10); when
// `expect` is given, a file of the other part is refused. False with a one-line reason in
// `error` for a malformed file: no STX/ETX, fields out of order, a QF that names no part or
// disagrees with `expect`, L fields past the fuse count, a bad fuse character, a C field that
// differs from the fuses, a transmission checksum that differs from the bytes.
// Bytes before STX and after the transmission checksum are outside the transmission and
// ignored. Fields read: QF, QP (20, or 24/28 on a 22V10), F, L, K (hex fuse list, the first
// fuse in the most significant bit of each digit), G, C. Fields skipped: N notes, V test
// vectors and the other test and information fields (A D P R S T X, Q subfields other than
// QF/QP, the reserved letters); E (extra fuses outside the array) is refused, these parts have
// none.
bool read_jedec(std::string_view bytes, JedecFile& out, std::string& error,
                const Part* expect = nullptr);

}  // namespace velna::device
