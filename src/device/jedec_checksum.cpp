// The JEDEC checksums.
#include "device/jedec.h"

namespace velna::device {

// Ten fuses, all 1, give one full word 255 and a last word 3: sum 258, or 0102h. With a multiple
// of 8 fuses the last addition adds 0.
uint16_t fuse_checksum(const std::vector<uint8_t>& fuses) {
  uint32_t sum = 0;
  uint32_t word = 0;
  for (size_t n = 0; n < fuses.size(); ++n) {
    word |= static_cast<uint32_t>(fuses[n] & 1) << (n % 8);
    if (n % 8 == 7) {
      sum += word;
      word = 0;
    }
  }
  sum += word;  // the last word's unused bits are 0
  return static_cast<uint16_t>(sum);
}

uint16_t transmission_sum(std::string_view stx_to_etx) {
  uint32_t sum = 0;
  for (unsigned char c : stx_to_etx) sum += c;
  // Wrapping at 2^32 would not change these low 16 bits.
  return static_cast<uint16_t>(sum);
}

std::string checksum_text(uint16_t checksum) {
  static const char hex[] = "0123456789ABCDEF";
  return {hex[checksum >> 12], hex[checksum >> 8 & 15], hex[checksum >> 4 & 15], hex[checksum & 15]};
}

}  // namespace velna::device
