// JEDEC fuse files (JESD3-C) of the two parts: the checksums, a writer that a device
// programmer accepts, and a reader that checks every field and both checksums.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "device/device.h"

namespace velna::device {

// The fuse checksum of the C field: the 16-bit sum of the fuses taken as 8-bit words, fuse 8k+i
// being bit i of word k, the unused bits of the last word 0.
uint16_t fuse_checksum(const std::vector<uint8_t>& fuses);

// What a JEDEC file names besides the fuses.
struct JedecText {
  std::string design;     // the design specification's text (module or file name, date, ...)
  std::string signature;  // the electronic signature, at most 8 bytes, written into its fuse row
};

// The whole transmission: STX, design specification, fields (QF QP F0 G L... C), ETX and the
// transmission checksum; CR LF line ends.
std::string write_jedec(const FuseMap& map, const JedecText& text);

struct JedecFile {
  FuseMap map;
  std::string design;           // the design specification, up to its first '*'
  uint16_t fuse_checksum = 0;   // the C field as read (checked against the fuses)
  uint16_t transmission_checksum = 0;  // as read; 0000 is the dummy receivers accept
};

// Reads a transmission. The part comes from QF (2194: GAL16V8, 5892 or 5828: GAL22V10); when
// `expect` is given, a file of the other part is refused. False with a one-line reason in
// `error` for a malformed file: no STX/ETX, fields out of order, a QF that names no part or
// disagrees with `expect`, L fields past the fuse count, a bad fuse character, a C field that
// differs from the fuses, a transmission checksum that differs from the bytes.
bool read_jedec(std::string_view bytes, JedecFile& out, std::string& error,
                const Part* expect = nullptr);

}  // namespace velna::device
