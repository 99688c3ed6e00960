// The JEDEC fuse checksum.
#include "device/jedec.h"

namespace velna::device {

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

}  // namespace velna::device
