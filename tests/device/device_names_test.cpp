#include <gtest/gtest.h>

#include "device/device.h"

namespace velna::device {

TEST(DeviceParts, NamesAndSizes) {
  struct Case {
    const char* name;
    bool known;
    Part part;
    uint32_t fuses;
  } cases[] = {
      {"GAL16V8", true, Part::gal16v8, 2194}, {"atf16v8b", true, Part::gal16v8, 2194},
      {"GAL22V10", true, Part::gal22v10, 5892}, {"ATF22V10C", true, Part::gal22v10, 5892},
      {"GAL20V8", false, Part::gal16v8, 0},     {"", false, Part::gal16v8, 0},
  };
  for (const Case& c : cases) {
    auto p = part_by_name(c.name);
    ASSERT_EQ(p.has_value(), c.known) << c.name;
    if (!c.known) continue;
    EXPECT_EQ(*p, c.part) << c.name;
    EXPECT_EQ(part_info(*p).fuse_count, c.fuses) << c.name;
    EXPECT_EQ(FuseMap(*p).fuses.size(), c.fuses) << c.name;
  }
}

}  // namespace velna::device

#include "device/jedec.h"

namespace velna::device {

// The standard's own example: F0*L0 01010101* L0008 01010111* L1000 0101* gives C019E over
// the fuses 0..1003 (the example's QF is the highest fuse named, plus one).
TEST(JedecChecksum, TheStandardsExample) {
  std::vector<uint8_t> fuses(1004, 0);
  auto put = [&](size_t from, const char* bits) {
    for (size_t i = 0; bits[i]; ++i) fuses[from + i] = static_cast<uint8_t>(bits[i] - '0');
  };
  put(0, "01010101");
  put(8, "01010111");
  put(1000, "0101");
  EXPECT_EQ(fuse_checksum(fuses), 0x019E);
}

}  // namespace velna::device
