// Capacities drawn from fuzz input bytes: small ones, ones near the 16-bit limits (32767, 65535)
// and any 16-bit value, three bytes each.
#pragma once
#include <cstdint>
#include <string_view>

#include "store/store.h"

namespace velna::fuzz {

inline uint16_t draw_capacity(std::string_view& bytes) {
  uint8_t b[3] = {0, 0, 0};
  for (uint8_t& x : b)
    if (!bytes.empty()) x = static_cast<uint8_t>(bytes.front()), bytes.remove_prefix(1);
  // Mostly small: large tables are slow to allocate and clear.
  switch (b[0] % 8) {
    case 5: return static_cast<uint16_t>(32767 + static_cast<int8_t>(b[1]) % 9);  // near 32767
    case 6: return static_cast<uint16_t>(65535 - b[1] % 9);                       // near 65535
    case 7: return static_cast<uint16_t>(b[1] | b[2] << 8);
    default: return b[1];  // 0..255
  }
}

// SGIN, SGUO, SGSO and bitmap_kb from the bytes.
inline void draw_capacities(Capacities& cap, std::string_view bytes) {
  cap.SGIN = draw_capacity(bytes);
  cap.SGUO = draw_capacity(bytes);
  cap.SGSO = draw_capacity(bytes);
  cap.bitmap_kb = draw_capacity(bytes);
}

}  // namespace velna::fuzz
