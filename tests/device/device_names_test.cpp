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
