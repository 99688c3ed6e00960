// Fuse-map bit access through the store, and the fuse-map capacity rule.
#include "compiler/fuse.h"

#include "platform/encoding.h"

namespace velna {

bool fuse_capacity_rule(Core& core, uint32_t n) {
  if (n <= core.cap.BITMAPRANGE) return false;  // bit BITMAPRANGE itself lies in the spare KB
  core.out().write(SJ("\n<error> ﾋｭ-ｽﾞﾊﾟﾀ-ﾝが容量をこえました\n"));
  core.out().printf("@@ %d @@\n", core.cap.bitmap_kb);
  // The bit will be wanted again: when doubling cannot reach it within the largest fuse map, the
  // run ends now.
  uint64_t kb = core.cap.bitmap_kb;
  while ((kb << 13) < n && kb <= kBitmapKbMax) kb *= 2;
  if (2u * core.cap.bitmap_kb > kBitmapKbMax || kb > kBitmapKbMax)
    capacity_too_large(core, "fuse-map bit " + std::to_string(n) + " needs more than the largest fuse map, " +
                                 std::to_string(kBitmapKbMax) + " KB (-b)");
  core.cap.bitmap_kb = static_cast<uint16_t>(core.cap.bitmap_kb * 2);
  free_all_tables(core);
  size_and_allocate(core);
  core.compile_restart = 1;
  return true;
}

void set_fuse(Core& core, int table, uint32_t n, int value) {
  fuse_capacity_rule(core, n);
  uint8_t byte = read_byte(core, table, n / 8);
  uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
  byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  write_byte(core, table, n / 8, byte);
}

int get_fuse(Core& core, int table, uint32_t n) {
  if (core.compile_restart != 1) fuse_capacity_rule(core, n);
  return (read_byte(core, table, n / 8) >> (n % 8)) & 1;
}

}  // namespace velna
