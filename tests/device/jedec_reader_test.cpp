/*
 * Builds JEDEC transmissions as plain strings, without the project's writer, and checks what
 * read_jedec makes of them: the fuse map, the other fields, or the exact text of a refusal. One
 * helper works out a correct transmission checksum, so that a malformed case is refused for its
 * own defect; the other takes the checksum as given, for the cases about the checksum itself. The
 * standard's example runs through the file as a shared text, with its expected fuses built
 * separately from the reader. The last test goes the other way, from random maps to text and back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "device/jedec.h"

namespace velna::device {
namespace {

// STX, the text, ETX and the transmission checksum given.
std::string sent(const std::string& text, const char* checksum) { return "\x02" + text + "\x03" + checksum; }

// STX, the text, ETX and the 16-bit sum of those bytes as four hex digits.
std::string framed(const std::string& text) {
  // STX and ETX belong to the sum but are not in the text, so their byte values 2 and 3 are the
  // starting value.
  unsigned sum = 2 + 3;
  // The unsigned char matters: with a signed char, a byte of 80h or more would be subtracted
  // instead of added.
  for (unsigned char c : text) sum += c;
  char digits[8];
  // The mask keeps the sum to 16 bits and so to four digits, which with the terminating zero fit
  // the buffer; smaller sums get leading zeros.
  std::snprintf(digits, sizeof digits, "%04X", sum & 0xFFFF);
  return sent(text, digits);
}

// The standard's fuse example (C019E) as a whole GAL16V8 transmission; its transmission checksum
// 13A7 summed by hand.
const std::string kExampleText =
    "standard example*\r\nQP20*QF2194*F0*G0*\r\nL0 01010101*\r\nL0008 01010111*\r\nL1000 0101*\r\nC019E*\r\n";
// The closing CR LF comes after the checksum and is not summed. Tests below cut this string by
// counting from its end, so a change to these last bytes moves their cuts.
const std::string kExample = sent(kExampleText, "13A7\r\n");

// The expected map, made without the reader. Fuses outside the three runs stay 0, as F0 asks. The
// count must be at least 1004, because the last run writes fuses 1000 to 1003.
std::vector<uint8_t> example_fuses(size_t count) {
  std::vector<uint8_t> f(count, 0);
  const char* bits[] = {"01010101", "01010111", "0101"};
  const size_t at[] = {0, 8, 1000};
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; bits[k][i]; ++i) f[at[k] + i] = static_cast<uint8_t>(bits[k][i] - '0');
  return f;
}

TEST(JedecReader, TheStandardsExampleInAWholeTransmission) {
  // Checks the helper against the sum made by hand, so that the later cases can rely on it. The
  // last two bytes are dropped because framed adds no CR LF.
  EXPECT_EQ(framed(kExampleText), kExample.substr(0, kExample.size() - 2));
  JedecFile file;
  std::string error;
  ASSERT_TRUE(read_jedec(kExample, file, error)) << error;
  EXPECT_EQ(file.map.part, Part::gal16v8);
  // The L fields name only 20 fuses; the map still has all 2194 of QF, the rest filled from F0.
  EXPECT_EQ(file.map.fuses, example_fuses(2194));
  EXPECT_FALSE(file.map.security);
  EXPECT_EQ(file.design, "standard example");
  EXPECT_EQ(file.qf, 2194u);
  EXPECT_TRUE(file.has_fuse_checksum);
  // Each word takes eight fuses, the lowest in bit 0: 01010101 is AAh, 01010111 is EAh, and 0101
  // at fuse 1000 is 0Ah. AAh + EAh + 0Ah = 19Eh.
  EXPECT_EQ(file.fuse_checksum, 0x019E);
  EXPECT_EQ(file.transmission_checksum, 0x13A7);
}

// Transmissions that read, each giving the example's fuses (or the case's own check).
TEST(JedecReader, AcceptedForms) {
  // A named variable because the cases hold a pointer to it; a null pointer leaves the part to be
  // told from QF alone.
  const Part p16 = Part::gal16v8;
  struct Case {
    const char* what;
    std::string bytes;
    const Part* expect;
  } cases[] = {
      {"dummy transmission checksum 0000", sent(kExampleText, "0000"), nullptr},
      {"lower-case checksum digits, bytes around the transmission", "junk\r\n" + sent(kExampleText, "13a7 trailing"),
       &p16},
      {"white space inside L fields, fields split over lines",
       framed("x*QF2194*F0*L0 0101\r\n 0101*L0008\t0101 0111*L1000\r\n0101*C019E*"), &p16},
      {"K fields: four fuses a hex digit, the first in the top bit",
       framed("x*QF2194*F0*K0 55*K0008 57*K1000 5*C019E*"), nullptr},
      {"notes, test vectors and other fields skipped, no C field",
       framed("x*N a note*QF2194*QV2*QP20*F0*X0*P 1 2 3*V0001 1010XXHL*L0 01010101*L0008 "
              "01010111*L1000 0101*J1 2*A1*"),
       nullptr},
      {"F1 default with every other fuse listed",
       framed("x*QF2194*F1*L0 01010101*L0008 01010111*L16 " + std::string(984, '0') + "*L1000 0101" +
              std::string(1190, '0') + "*"),
       nullptr},
      {"an empty field and a repeated identical QF", framed("x*QF2194**QF2194*F0*L0 01010101*L8 01010111*L1000 0101*"),
       nullptr},
  };
  for (const Case& c : cases) {
    JedecFile file;
    std::string error;
    ASSERT_TRUE(read_jedec(c.bytes, file, error, c.expect)) << c.what << ": " << error;
    // All the forms describe one map. In the F1 case the zeros have to be listed: 16 + 984 reaches
    // fuse 1000, and 1004 + 1190 reaches the end at 2194.
    EXPECT_EQ(file.map.fuses, example_fuses(2194)) << c.what;
    // Summed afresh from the fuses, so the cases without a C field are held to the same value.
    EXPECT_EQ(fuse_checksum(file.map.fuses), 0x019E) << c.what;
  }
}

TEST(JedecReader, TheShortGal22v10MapAndTheSecurityFuse) {
  const Part p22 = Part::gal22v10;
  JedecFile file;
  std::string error;
  // 5828 fuses at 1: 728 words of FF and a last word of 0F, 185655 = D537 in 16 bits.
  ASSERT_TRUE(read_jedec(framed("22v10*QP24*QF5828*G1*F1*CD537*"), file, error, &p22)) << error;
  EXPECT_EQ(file.map.part, Part::gal22v10);
  // qf keeps the number the file gave, while the map below has the part's full size.
  EXPECT_EQ(file.qf, 5828u);
  ASSERT_EQ(file.map.fuses.size(), 5892u);  // the signature row, not in the file, stays 0
  EXPECT_EQ(file.map.fuses[5827], 1);
  // F1 fills only the fuses that QF counts: 5827 is the last of them, and the 64 from 5828 on are
  // not set by it.
  EXPECT_EQ(file.map.fuses[5828], 0);
  EXPECT_EQ(file.map.fuses[5891], 0);
  EXPECT_TRUE(file.map.security);
  ASSERT_TRUE(read_jedec(framed("x*QP28*QF5892*F0*"), file, error)) << error;  // the 28-pin package
  // The same JedecFile is read into twice. The first transmission had a C field and this one has
  // none, so the flag must not carry over.
  EXPECT_FALSE(file.has_fuse_checksum);
}

// Malformed transmissions: each refused with its reason, and `out` left as it was.
TEST(JedecReader, Refusals) {
  const Part p16 = Part::gal16v8, p22 = Part::gal22v10;
  // The C field keeps its old value while framed sums the changed text again, which leaves the
  // fuse checksum as the only disagreement.
  std::string flipped = kExampleText;
  flipped.replace(flipped.find("L0 01010101"), 11, "L0 01010100");
  // Seven characters from the start of L1000 keep the name, the space and one fuse digit, so the
  // text stops inside the field.
  std::string truncated = kExample.substr(0, kExample.find("L1000") + 7);
  struct Case {
    const char* what;
    std::string bytes;
    const Part* expect;
    // Compared as a whole, so a change to the reader's wording must be made here too.
    const char* error;
  } cases[] = {
      // Fuse 7 from 1 to 0: bit 7 of the first word, 80h less.
      {"one fuse flipped", framed(flipped), nullptr, "fuse checksum C019E differs from the fuses' sum 011E"},
      {"wrong transmission checksum", sent(kExampleText, "13A8"), nullptr,
       "transmission checksum 13A8 differs from the sum 13A7 of the bytes from STX to ETX"},
      {"truncated in a field", truncated, nullptr, "truncated: no ETX (byte 03h) ends the transmission"},
      {"truncated transmission checksum", kExample.substr(0, kExample.size() - 4), nullptr,
       "truncated: the transmission checksum after ETX has 2 of its 4 hex digits"},
      {"field cut by ETX", framed("x*QF2194*F0*L1000 01"), nullptr, "truncated: field L1000 has no '*' before ETX"},
      {"design specification cut by ETX", framed("only a name"), nullptr,
       "truncated: the design specification has no '*' before ETX"},
      {"QF of the other part", kExample, &p22, "QF2194 is a GAL16V8 fuse map, not a GAL22V10"},
      {"QF of the other part (22V10 map)", framed("x*QF5892*F0*"), &p16,
       "QF5892 is a GAL22V10 fuse map, not a GAL16V8"},
      {"QF of no part", framed("x*QF2048*F0*"), nullptr,
       "QF2048 names no part: a GAL16V8 has 2194 fuses, a GAL22V10 5892 (or 5828)"},
      {"bad fuse character", framed("x*QF2194*F0*L1000 01x1*"), nullptr, "bad fuse character 'x' in L1000 (fuse 1002)"},
      {"bad hex fuse digit", framed("x*QF2194*F0*K0 5G*"), nullptr, "bad fuse character 'G' in K0 (fuse 4)"},
      {"L starting past QF", framed("x*QF2194*F0*L2194 1*"), nullptr, "L2194 starts past the 2194 fuses of QF"},
      {"L running past QF", framed("x*QF2194*F0*L2190 01010*"), nullptr, "L2190 runs past the 2194 fuses of QF"},
      {"L without its fuse number", framed("x*QF2194*F0*L 0101*"), nullptr,
       "field L: L is followed by the first fuse's number"},
      {"no STX", kExample.substr(1), nullptr, "no STX (byte 02h) begins the transmission"},
      {"fuses before QF", framed("x*F0*L0 1*QF2194*"), nullptr, "field F0 before QF: the fuse count comes first"},
      {"no QF", framed("x*N fuses elsewhere*"), nullptr, "no QF field: the fuse count names the part"},
      {"a fuse with no state", framed("x*QF2194*L0 0101*"), nullptr,
       "fuse 4 is in no L field and no F field gives the default state"},
      {"QP of another package", framed("x*QP24*QF2194*F0*"), nullptr, "QP24 disagrees with the GAL16V8's 20 pins"},
      {"F neither 0 nor 1", framed("x*QF2194*F2*"), nullptr, "field F2: the default fuse state is F0 or F1"},
      {"C of three digits", framed("x*QF2194*F0*C19E*"), nullptr,
       "field C19E: the fuse checksum is C and four hex digits"},
      {"extra fuses", framed("x*QF2194*F0*E1010*"), nullptr, "field E1010: a GAL has no extra fuses outside its array"},
      {"no field identifier", framed("x*QF2194*F0*#1*"), nullptr,
       "'#' where a field identifier letter belongs (after a '*')"},
      {"transmission checksum not hex", sent(kExampleText, "13G7"), nullptr,
       "bad transmission checksum after ETX: 'G' is no hex digit"},
  };
  for (const Case& c : cases) {
    JedecFile file;
    // A marker for what the caller already had. The design specification stands first in a
    // transmission, so a reader that filled the result as it went would overwrite this before
    // meeting a later error.
    file.design = "untouched";
    std::string error;
    EXPECT_FALSE(read_jedec(c.bytes, file, error, c.expect)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(file.design, "untouched") << c.what;
  }
}

// A fuse map, written as L fields of irregular lengths with F0 and its C field, reads back to
// the same fuses and security fuse, for both parts.
TEST(JedecReader, RoundTripOfRandomMaps) {
  // The fixed seed gives the same maps and field lengths on each run. One generator serves all
  // trials, so an added or removed draw changes those that follow.
  std::mt19937 rng(21);
  for (Part part : {Part::gal16v8, Part::gal22v10}) {
    for (int trial = 0; trial < 20; ++trial) {
      FuseMap map(part);
      // About one fuse in five is 1, which leaves some runs all zero for the default state to
      // supply.
      for (auto& f : map.fuses) f = static_cast<uint8_t>(rng() % 5 == 0);
      map.security = trial % 2;
      std::string text = "design\r\nline two*\r\nQF" + std::to_string(map.fuses.size()) + "*F0*G" +
                         (map.security ? "1" : "0") + "*\r\n";
      // The step is made in the body, since each field has its own length.
      for (size_t at = 0; at < map.fuses.size();) {
        // Lengths run from 1 to 80, so fields start and end off the eight-fuse word bounds; the
        // last is cut to end with the map.
        const size_t n = std::min<size_t>(1 + rng() % 80, map.fuses.size() - at);
        bool any = false;
        std::string bits;
        for (size_t i = 0; i < n; ++i) any |= map.fuses[at + i], bits += static_cast<char>('0' + map.fuses[at + i]);
        // A run holding a 1 must be written, or F0 would turn it to 0. An all-zero run is left out
        // about half the time, to test the default as well as the listed zeros.
        if (any || rng() % 2) text += "L" + std::to_string(at) + " " + bits + "*\r\n";
        at += n;
      }
      char c[16];
      // Taken from the original map, so a misread fuse can already fail in the reader's own
      // checksum test, before the maps are compared.
      std::snprintf(c, sizeof c, "C%04X*\r\n", fuse_checksum(map.fuses));
      JedecFile file;
      std::string error;
      ASSERT_TRUE(read_jedec(framed(text + c), file, error, &part)) << error;
      EXPECT_EQ(file.map.fuses, map.fuses);
      EXPECT_EQ(file.map.security, map.security);
      // The CR LF inside the design specification comes back as a bare LF, and the one before QF
      // is not part of it.
      EXPECT_EQ(file.design, "design\nline two");
    }
  }
}

}  // namespace
}  // namespace velna::device
