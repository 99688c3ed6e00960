// Tests of the terminal backend on pseudo-terminals: the font loaded once, and the environment
// of a plain xterm-256color terminal with narrow ambiguous characters.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/screen.h"

namespace velna::testing {

struct TtyTest : ::testing::Test {
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(load_font(error)) << error;
  }
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    setenv("VELNA_TTY_WIDE", "0", 1);
  }
  void TearDown() override {
    unsetenv("VELNA_TTY_WIDE");
    unsetenv("VELNA_TTY_GRAPHICS");
  }
};

}  // namespace velna::testing
