// The bundled examples under regression test: each design is compiled as the program compiles
// it and simulated in batch against the expected outputs of its .tv file, then its own block
// file is read back; and its first screens show every signal it declares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/compiler.h"
#include "screens/setup/names.h"
#include "screens/setup/startup_tables.h"
#include "shell/batch.h"

#include "batch_in_process.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  uint64_t vectors;
  uint64_t compared;
  uint64_t compared_in_design;  // the design file's own test_vectors section
};

class BatchExamples : public ::testing::TestWithParam<Example> {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velna_examples_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path examples = fs::path(VELNA_SOURCE_DIR) / "examples";
    for (std::string f : {std::string(GetParam().name) + ".abl", std::string(GetParam().name) + ".tv", std::string("std.lib")})
      fs::copy_file(examples / f, dir_ / f);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }

  // One program run: allocate, compile until no restart is pending, then the batch options.
  int run(const PortOptions& o, std::string& console) {
    return testing::batch_in_process({std::string(GetParam().name) + ".abl"}, o, console);
  }

  fs::path saved_, dir_;
};

TEST_P(BatchExamples, ExpectedOutputsHoldAndTheBlockFileReadsBack) {
  const Example& e = GetParam();
  std::string tv = std::string(e.name) + ".tv";
  PortOptions o;
  o.sim = tv;
  o.check = true;
  o.out = std::string(e.name) + ".blk";
  o.vcd = std::string(e.name) + ".vcd";
  std::string console;
  ASSERT_EQ(run(o, console), 0) << console;
  uint64_t blocks = (e.vectors + 399) / 400;
  EXPECT_NE(console.find("simulated " + std::to_string(e.vectors) + " vectors in " + std::to_string(blocks) +
                         (blocks == 1 ? " block\n" : " blocks\n")),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("check: 0 mismatches in " + std::to_string(e.compared) + " compared values\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(fs::exists(o.vcd));

  PortOptions back;
  back.sim = o.out;
  back.check = true;
  ASSERT_EQ(run(back, console), 0) << console;
  EXPECT_NE(console.find("check: 0 mismatches in " + std::to_string(e.compared) + " compared values\n"),
            std::string::npos)
      << console;
}

TEST_P(BatchExamples, TheDesignFilesOwnTestVectorsHold) {
  const Example& e = GetParam();
  PortOptions o;
  o.sim = std::string(e.name) + ".abl";
  o.check = true;
  std::string console;
  ASSERT_EQ(run(o, console), 0) << console;
  EXPECT_NE(console.find("check: 0 mismatches in " + std::to_string(e.compared_in_design) + " compared values\n"),
            std::string::npos)
      << console;
}

// The start-up probe table of "zuvurud NAME.abl" follows the design file's pin lines, and a pin
// line with a comment after it takes no row: every declared signal must be there, once, in
// the order of its declaration.
TEST_P(BatchExamples, TheStartUpProbeTableHoldsEveryDeclaredSignal) {
  Core core(65535);
  CaptureConsole out;
  QueueKeyboard keys;
  core.console = &out;
  core.keyboard = &keys;
  Design design;
  const std::string file = std::string(GetParam().name) + ".abl";
  size_and_allocate(core);
  compile_until_complete(core, design, {file});
  ASSERT_EQ(design.source_count, 1);  // the table is read from the design file itself
  ResultState state;
  build_default_probe_table(core, design, state);
  const std::vector<std::string> names = setup::signal_names(core, design);  // by signal number
  std::vector<std::string> shown, declared;
  for (uint32_t r = 0; r < core.cap.SGALL; ++r) {
    const std::string name = read_name(core, kProbeName, r);
    if (name.empty()) continue;
    shown.push_back(name);
    const uint16_t signal = read_word(core, kProbeSignal, r);
    ASSERT_LT(signal, names.size()) << name;
    EXPECT_EQ(names[signal], name);
  }
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      const size_t pin = line.find(" pin ");
      if (pin == std::string::npos || line[0] == '"') continue;
      declared.push_back(line.substr(0, line.find(' ')));
    }
  }
  EXPECT_EQ(shown, declared);
  EXPECT_EQ(declared.size(), design.signal_count());
  free_all_tables(core);
}

INSTANTIATE_TEST_SUITE_P(Bundled, BatchExamples,
                         ::testing::Values(Example{"counter", 1000, 3000, 27}, Example{"chain", 600, 2400, 28},
                                           Example{"decoder", 450, 2250, 20}, Example{"fsm", 1200, 4800, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velna
