// The proof that a fit is right: the JEDEC file written for a design, read back, and run through
// the fuse-level device model gives at every vector the level the simulator gives every
// output, for the bundled examples that fit and for random designs drawn to fit each part,
// on a random 1,000-vector stimulus whose first vector asserts the reset input.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "../compiler/compile_support.h"
#include "device/fit.h"
#include "device/jedec.h"
#include "random_design.h"
#include "sim/simulator.h"

namespace velna::device {
namespace {

constexpr int kVectors = 1000;

struct Outcome {
  bool fitted = false;
  Mode mode = Mode::none;
  std::string failure;  // "" when the part and the simulation agree everywhere
  std::string refusal;  // the fitter's first reason, where it refused
};

// Compiles the files (the first is the design), fits the part, writes and reads the JEDEC
// file, and runs the part and the simulator side by side.
Outcome prove(const std::vector<std::pair<std::string, std::string>>& files, Part part, bool auto_pins, unsigned seed) {
  Outcome out;
  velna::testing::CompileRun r;
  for (const auto& [name, text] : files) r.file(name, text);
  if (r.run({files.front().first}) != 0) {
    out.failure = "compile failed: " + r.out.text;
    return out;
  }
  const FitDesign fd = read_fit_design(r.core, r.design);
  Fit fit;
  std::vector<std::string> problems;
  if (!fit_design(fd, part, auto_pins, fit, problems)) {
    out.refusal = problems.empty() ? "" : problems.front();
    return out;
  }
  out.fitted = true;
  out.mode = fit.mode;

  const std::string jed = write_jedec(fit.map, jedec_text(fd, fit));
  JedecFile file;
  std::string error;
  if (!read_jedec(jed, file, error, &part)) {
    out.failure = "the written file does not read back: " + error;
    return out;
  }
  if (file.map.fuses != fit.map.fuses || fuse_checksum(fit.map.fuses) != file.fuse_checksum) {
    out.failure = "the file read back differs from the fit";
    return out;
  }
  PartRun device(file.map, fd, fit);
  if (!device.configuration_error().empty()) {
    out.failure = "the model finds a configuration the data sheet does not describe: " + device.configuration_error();
    return out;
  }

  // The stimulus: reset first (an input named r or rst), then random levels, now and then x.
  const Design& d = r.design;
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> stimulus(kVectors, std::vector<uint8_t>(d.input_count));
  int reset = -1;
  for (uint32_t s = 0; s < d.input_count; ++s)
    if (fd.signals[s].name == "r" || fd.signals[s].name == "rst") reset = static_cast<int>(s);
  for (int v = 0; v < kVectors; ++v)
    for (uint32_t s = 0; s < d.input_count; ++s) {
      uint8_t level = static_cast<uint8_t>(rng() % 2);
      if (rng() % 20 == 0) level = 3;                                          // x: high to the terms
      if (static_cast<int>(s) == reset) level = v == 0 || rng() % 25 == 0;    // asserted first, then seldom
      stimulus[v][s] = level;
    }

  MarkTable marks;
  Simulator sim(r.core, d, marks);
  sim.recompile();
  std::span<uint8_t> history = r.core.xms.block(r.core.handle(kHistory));
  std::vector<uint8_t> levels(fd.signals.size());
  for (int first = 0; first < kVectors; first += kBlockVectors) {
    const int count = std::min(kBlockVectors, kVectors - first);
    for (uint32_t s = 0; s < d.input_count; ++s)
      for (int v = 0; v < kBlockVectors; ++v) history[size_t{kHistoryRow} * s + v] = v < count ? stimulus[first + v][s] : 0;
    sim.simulate_block(1);
    for (int v = 0; v < count; ++v) {
      for (uint32_t s = 0; s < d.input_count; ++s) levels[s] = stimulus[first + v][s];
      if (!device.vector(levels)) {
        out.failure = "the part does not settle at vector " + std::to_string(first + v);
        return out;
      }
      for (uint32_t s = d.input_count; s < fd.signals.size(); ++s) {
        const int want = history[size_t{kHistoryRow} * s + v] & 1;
        if (levels[s] == want) continue;
        out.failure = "vector " + std::to_string(first + v) + ": " + fd.signals[s].name + " (pin " +
                      std::to_string(fit.pin[s]) + ") is " + std::to_string(levels[s]) + " on the part, " +
                      std::to_string(want) + " in the simulation";
        return out;
      }
    }
  }
  return out;
}

std::string example(const std::string& name) {
  return velna::testing::read_bytes(std::filesystem::path(VELNA_SOURCE_DIR) / "examples" / name);
}

// Every bundled example, on both parts, as written and with the fitter placing the pins.
TEST(Proof, BundledExamplesThatFit) {
  const std::string library = example("std.lib");
  std::map<std::string, int> fitted;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELNA_SOURCE_DIR) / "examples")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".abl")) continue;
    for (Part part : {Part::gal16v8, Part::gal22v10})
      for (bool auto_pins : {false, true}) {
        const Outcome o = prove({{name, example(name)}, {"std.lib", library}}, part, auto_pins, 11);
        EXPECT_EQ(o.failure, "") << name << " on a " << part_info(part).name << (auto_pins ? " (--pins=auto)" : "");
        if (o.fitted) ++fitted[name + (auto_pins ? " auto" : " as written")];
      }
  }
  for (const char* as_written : {"count4.abl as written", "seg7.abl as written", "updown.abl as written"})
    EXPECT_GE(fitted[as_written], 1) << as_written;  // the examples made for a part fit it as they stand
}

void random_designs(Part part, const std::vector<Mode>& modes, int count) {
  std::map<Mode, int> realized;
  for (int i = 0; i < count; ++i) {
    const Mode mode = modes[static_cast<size_t>(i) % modes.size()];
    const unsigned seed = 1000u * static_cast<unsigned>(part) + static_cast<unsigned>(i);
    const testing::RandomDesign rd = testing::random_design(part, mode, seed);
    const Outcome o = prove({{"d.abl", rd.text}}, part, false, seed);
    ASSERT_TRUE(o.fitted) << "drawn to fit, but refused: " << o.refusal << "\n" << rd.text;
    ASSERT_EQ(o.failure, "") << rd.text;
    ++realized[o.mode];
  }
  for (Mode m : modes) EXPECT_GT(realized[m], 0) << "no design took mode " << mode_name(m);
  for (auto [m, n] : realized) std::printf("%s: %d designs\n", m == Mode::none ? "GAL22V10" : mode_name(m), n);
}

TEST(Proof, RandomGal16v8DesignsInEveryMode) {
  random_designs(Part::gal16v8, {Mode::simple, Mode::complex, Mode::registered}, 500);
}

TEST(Proof, RandomGal22v10Designs) { random_designs(Part::gal22v10, {Mode::none}, 500); }

}  // namespace
}  // namespace velna::device
