// ABEL-HDL lowering benchmark: generated designs of 50 equations, lowered to the subset (the
// best of seven runs), beside the compile of the lowered design by our compiler in the same
// run (the best of seven) as the baseline: the time of each and their ratio. "mixed" holds
// counters with WHEN, a state diagram, a truth table and combinational equations over sets;
// "wide" holds 50 equations of 12 inputs each, every one minimised exactly.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "hdl/hdl.h"
#include "platform/console.h"
#include "generate.h"
#include "platform/keyboard.h"
#include "store/store.h"

namespace {

using Clock = std::chrono::steady_clock;

using velna::bench::Random;

// Counters, a state diagram, a truth table and combinational equations: 50 outputs in all.
std::string mixed_design() {
  // The fixed seed makes the text the same on every run, so timings of different builds compare
  // like with like. Adding, dropping or moving a draw changes all the later ones.
  Random r{12345};
  std::string t = "MODULE mixed\nclk PIN 1;\na0..a15 PIN;\n";
  t += "c0_3..c0_0, c1_3..c1_0, c2_3..c2_0 PIN ISTYPE 'reg';\n";  // 12 counter bits
  t += "s2..s0 PIN ISTYPE 'reg';\n";                              // 3 state bits
  t += "t0..t6 PIN ISTYPE 'com';\n";                              // 7 truth-table outputs
  t += "y0..y27 PIN ISTYPE 'com';\n";                             // 28 equations
  t += "C0 = [c0_3..c0_0]; C1 = [c1_3..c1_0]; C2 = [c2_3..c2_0]; S = [s2..s0];\n";
  t += "A = [a3..a0]; B = [a7..a4]; K = [a11..a8];\n";
  t += "EQUATIONS\n[C0, C1, C2, S].CLK = clk;\n";
  t += "WHEN a0 THEN C0 := 0; ELSE WHEN a1 THEN C0 := C0 + 1; ELSE C0 := C0;\n";
  t += "WHEN a2 THEN C1 := A; ELSE WHEN a3 THEN C1 := C1 - 1; ELSE C1 := C1 + 1;\n";
  // The set on the right is 1 when a4 is 0 and 3 when a4 is 1, so the step of this counter depends
  // on an input.
  t += "WHEN C2 == B THEN C2 := 0; ELSE C2 := C2 + [0, 0, a4, 1];\n";
  for (int k = 0; k < 28; ++k) {
    // Each declarator is a full expression of its own, so the draws happen in the order x, y, z,
    // w. Inside one expression their order would be unspecified and the text could vary between
    // compilers.
    const std::string x = "a" + std::to_string(r.below(16)), y = "a" + std::to_string(r.below(16)),
                      z = "a" + std::to_string(r.below(16)), w = "a" + std::to_string(r.below(16));
    // The 28 equations split into seven of each form; k = 5 takes case 1.
    switch (k % 4) {
      case 0: t += "y" + std::to_string(k) + " = " + x + " & " + y + " # !" + z + " & " + w + " # (C0 == " + std::to_string(r.below(16)) + ");\n"; break;
      case 1: t += "y" + std::to_string(k) + " = (A > B) $ " + x + " # " + y + " & K != " + std::to_string(r.below(16)) + ";\n"; break;
      case 2: t += "WHEN " + x + " THEN y" + std::to_string(k) + " = C1 < K; ELSE y" + std::to_string(k) + " = " + y + " !$ " + z + ";\n"; break;
      default: t += "y" + std::to_string(k) + " = (A + 1 == B) & " + x + " # " + w + " $ " + y + " & S == 3;\n"; break;
    }
  }
  t += "STATE_DIAGRAM S\n";
  // Targets wrap modulo 6: state 5 goes to 0 on a13, else to 1 on a5, else stays at 5.
  for (int s = 0; s < 6; ++s)
    t += "STATE " + std::to_string(s) + ": IF a" + std::to_string(12 + s % 4) + " THEN " + std::to_string((s + 1) % 6) +
         " ELSE IF a" + std::to_string(s) + " THEN " + std::to_string((s + 2) % 6) + " ELSE " + std::to_string(s) + ";\n";
  t += "TRUTH_TABLE ([a15..a12] -> [t0..t6])\n";
  // One row for each value of the four inputs; a result below 128 fits the seven outputs.
  for (int v = 0; v < 16; ++v) {
    t += std::to_string(v) + " -> " + std::to_string(r.below(128)) + ";\n";
  }
  t += "END\n";
  return t;
}

// Fifty functions of twelve inputs each: random sums of products.
std::string wide_design() {
  Random r{777};
  std::string t = "MODULE wide\na0..a11 PIN;\ny0..y49 PIN;\nEQUATIONS\n";
  for (int k = 0; k < 50; ++k) {
    t += "y" + std::to_string(k) + " = ";
    for (int p = 0; p < 8; ++p) {
      if (p) t += " # ";
      std::string term;
      for (int v = 0; v < 12; ++v) {
        // 0 gives the true literal, 1 the complement, 2 leaves the input out: a draw of 1 at v = 3
        // adds "!a3".
        const int c = r.below(3);
        if (c == 2) continue;
        if (!term.empty()) term += " & ";
        term += (c ? "!a" : "a") + std::to_string(v);
      }
      // If all twelve inputs were left out the product would be empty text, so a0 stands in to
      // keep the equation well formed.
      t += term.empty() ? "a0" : term;
    }
    t += ";\n";
  }
  t += "END\n";
  return t;
}

// The minimum drops runs slowed by other activity on the machine. What f assigns outside itself
// stays as the last run left it.
double best_ms(int runs, auto&& f) {
  double best = 1e30;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

void measure(const char* name, const std::string& text) {
  velna::hdl::Lowered lowered;
  const double lower_ms = best_ms(7, [&] { lowered = velna::hdl::lower_design(std::string(name) + ".abl", text); });
  if (!lowered.error.empty()) {
    std::printf("%s: %s\n", name, lowered.error.c_str());
    return;
  }
  size_t equations = 0, products = 0;
  // The "= " test also matches the tail of ":= ", so registered equations count too. "y = a & b #
  // c" gives one equation and two products. Without an "equations" line both counts stay 0.
  for (size_t at = lowered.design.find("equations\n"); at != std::string::npos && at < lowered.design.size(); ++at) {
    if (lowered.design.compare(at, 2, "= ") == 0) ++equations, ++products;
    if (lowered.design.compare(at, 2, "# ") == 0) ++products;
  }
  const std::string file = std::string(name) + "_lowered.abl";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // compile starts.
  std::ofstream(file, std::ios::binary) << lowered.design;
  // Every run builds a new core, so allocating and freeing the tables is part of the baseline
  // time.
  const double compile_ms = best_ms(7, [&] {
    velna::Core core(65535);
    velna::NullConsole out;
    velna::NoKeyboard keys;
    core.console = &out;
    core.keyboard = &keys;
    velna::Design design;
    velna::size_and_allocate(core);
    // A pass may ask for another by setting the flag to 1. It is cleared first, since a leftover 1
    // would repeat the loop without end.
    do {
      core.compile_restart = 0;
      velna::compile_design(core, design, {file});
    } while (core.compile_restart == 1);
    velna::free_all_tables(core);
  });
  std::printf("%-6s %3zu equations %4zu products  lowering %7.2f ms  compile of the lowered design %7.2f ms  ratio %.2f\n",
              name, equations, products, lower_ms, compile_ms, lower_ms / compile_ms);
}

}  // namespace

int main() {
  // The process id keeps simultaneous runs out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velna_bench_hdl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // measure writes its files under relative names, so they land here and go with the directory.
  std::filesystem::current_path(dir);
  measure("mixed", mixed_design());
  measure("wide", wide_design());
  // Step out before the removal, as some systems refuse to delete a current directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
