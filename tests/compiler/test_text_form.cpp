// The in-place forming routines against printf: numbers at the digit boundaries, both paddings,
// names from empty to longer than the field.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "compiler/text_form.h"

namespace velna::testing {
namespace {

// The length comes from put_int's return value, not from a terminating zero, so missing or surplus
// padding shows up in the comparison.
std::string formed_int(int32_t v, int width, bool left) {
  char buf[64];
  return std::string(buf, put_int(buf, v, width, left));
}

std::string printed_int(int32_t v, int width, bool left) {
  char buf[64];
  // The star takes the width from the argument list, and it is only a minimum: 100 at width 1
  // still gives "100".
  std::snprintf(buf, sizeof buf, left ? "%-*d" : "%*d", width, static_cast<int>(v));
  return buf;
}

TEST(TextForm, NumbersAsPrintfGivesThem) {
  // INT32_MIN has no positive counterpart in int32_t, and its 11 characters exactly fill the
  // widest field tried.
  const int32_t values[] = {0,     1,     9,      10,     99,     100,     999,       1000,     9999, 10000,
                            65535, 99999, 100000, -1,     -9,     -10,     -99,       -100,     -999, 12345678,
                            INT32_MAX, INT32_MIN, 1000000000, 999999999, -1000000000};
  for (int32_t v : values)
    for (int width : {0, 1, 3, 4, 11})
      for (bool left : {false, true}) {
        SCOPED_TRACE(std::to_string(v) + " width " + std::to_string(width) + (left ? " left" : " right"));
        EXPECT_EQ(formed_int(v, width, left), printed_int(v, width, left));
      }
}

TEST(TextForm, NamesPaddedAsPrintfGivesThem) {
  // Around the 35-character field: 34 gets one blank, 35 none, and 36 must come out whole, since
  // %-35s never cuts.
  for (size_t n : {size_t{0}, size_t{1}, size_t{33}, size_t{34}, size_t{35}, size_t{36}}) {
    const std::string name(n, 'n');
    char buf[128], ref[128];
    const std::string formed(buf, put_left(buf, name, 35));
    std::snprintf(ref, sizeof ref, "%-35s", name.c_str());
    EXPECT_EQ(formed, ref) << "name of " << n;
  }
  char buf[8];
  // crlf continues at the position put returns, so the calls chain without measuring the text.
  EXPECT_EQ(std::string(buf, crlf(put(buf, "ab"))), "ab\r\n");
}

}  // namespace
}  // namespace velna::testing
