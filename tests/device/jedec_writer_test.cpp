// The JEDEC files the fitter's maps are written as: framing and field order, the checksums,
// the signature row, the exact round trip through our reader, and the reader's refusals of a
// written file that was changed after it was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "device/fit.h"
#include "device/jedec.h"

namespace velna::device {
namespace {

FuseMap random_map(Part part, unsigned seed) {
  FuseMap m(part);
  std::mt19937 rng(seed);
  for (auto& f : m.fuses) f = static_cast<uint8_t>(rng() % 3 == 0);
  m.security = seed % 2 == 1;
  return m;
}

// The transmission checksum written again after an edit of the bytes between STX and ETX, so
// that only the edit itself can make a reader refuse the file.
std::string reframed(std::string bytes) {
  const size_t etx = bytes.find('\x03');
  unsigned sum = 0;
  for (size_t i = bytes.find('\x02'); i <= etx; ++i) sum += static_cast<unsigned char>(bytes[i]);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", sum & 0xFFFF);
  return bytes.substr(0, etx + 1) + digits + "\r\n";
}

TEST(JedecWriter, FramingFieldsAndChecksums) {
  for (Part part : {Part::gal16v8, Part::gal22v10}) {
    const FuseMap map = random_map(part, 7);
    const std::string bytes = write_jedec(map, {"design x*y (x.abl)\nsecond line", ""});
    SCOPED_TRACE(part_info(part).name);
    ASSERT_EQ(bytes.front(), '\x02');
    const size_t etx = bytes.find('\x03');
    ASSERT_NE(etx, std::string::npos);
    EXPECT_EQ(bytes.substr(etx), reframed(bytes).substr(etx));  // the 16-bit sum STX..ETX
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Every line ends in CR LF; the design specification ends at the first '*'.
    for (size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', lf + 1)) ASSERT_EQ(bytes[lf - 1], '\r');
    const size_t star = bytes.find('*');
    EXPECT_EQ(bytes.substr(1, star - 1), "design x_y (x.abl)\r\nsecond line\r\n");
    const std::string fields = bytes.substr(star);
    const std::string qp = "QP" + std::to_string(part_info(part).pin_count) + "*";
    const std::string qf = "QF" + std::to_string(part_info(part).fuse_count) + "*";
    EXPECT_LT(fields.find(qp), fields.find(qf));
    EXPECT_LT(fields.find(qf), fields.find("F0*"));
    EXPECT_LT(fields.find("F0*"), fields.find("L0"));
    EXPECT_NE(fields.find(map.security ? "G1*" : "G0*"), std::string::npos);
    char c_field[16];
    std::snprintf(c_field, sizeof c_field, "C%04X*\r\n\x03", fuse_checksum(map.fuses));
    EXPECT_NE(fields.find(c_field), std::string::npos);

    JedecFile file;
    std::string error;
    ASSERT_TRUE(read_jedec(bytes, file, error, &part)) << error;
    EXPECT_EQ(file.map.fuses, map.fuses);
    EXPECT_EQ(file.map.security, map.security);
    EXPECT_EQ(file.design, "design x_y (x.abl)\nsecond line");
  }
}

// The signature row carries the first 8 bytes of the text, each from its most significant bit.
TEST(JedecWriter, SignatureFromTheModuleName) {
  FuseMap map(Part::gal22v10);
  const std::string bytes = write_jedec(map, {"", "count4"});
  JedecFile file;
  std::string error;
  ASSERT_TRUE(read_jedec(bytes, file, error)) << error;
  const uint32_t base = 5828;
  const uint8_t c = 'c';  // 0110 0011
  for (int j = 0; j < 8; ++j) EXPECT_EQ(file.map.fuses[base + j], (c >> (7 - j)) & 1) << j;
  for (int j = 48; j < 64; ++j) EXPECT_EQ(file.map.fuses[base + j], 0) << j;  // after the 6 bytes
  put_signature(map, "count4");
  EXPECT_EQ(file.map.fuses, map.fuses);
}

// A written file changed afterwards: each change is refused with a reason.
TEST(JedecWriter, ChangedFilesAreRefused) {
  const Part p16 = Part::gal16v8;
  const std::string good = write_jedec(random_map(p16, 3), {"d", "d"});
  JedecFile file;
  std::string error;
  ASSERT_TRUE(read_jedec(good, file, error, &p16)) << error;

  std::string flipped = good;
  const size_t row = flipped.find("L0");
  const size_t fuse = flipped.find(' ', row) + 5;
  flipped[fuse] = flipped[fuse] == '0' ? '1' : '0';
  std::string wrong_c = good;
  const size_t c = wrong_c.find("\r\nC") + 3;
  wrong_c[c] = wrong_c[c] == '0' ? '1' : '0';
  std::string wrong_sum = good;
  wrong_sum[wrong_sum.size() - 3] = wrong_sum[wrong_sum.size() - 3] == '0' ? '1' : '0';
  std::string qf = good;
  qf.replace(qf.find("QF2194"), 6, "QF5892");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one fuse flipped", reframed(flipped)},
      {"a wrong fuse checksum", reframed(wrong_c)},
      {"a wrong transmission checksum", wrong_sum},
      {"flipped, checksum not written again", flipped},
      {"truncated in the fuse rows", good.substr(0, good.size() / 2)},
      {"truncated before the transmission checksum", good.substr(0, good.find('\x03') + 3)},
      {"a QF of the other part", reframed(qf)},
  };
  for (const Case& k : cases) {
    error.clear();
    EXPECT_FALSE(read_jedec(k.bytes, file, error, &p16)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
    EXPECT_EQ(error.find('\n'), std::string::npos) << k.what << ": " << error;
  }
}

}  // namespace
}  // namespace velna::device
