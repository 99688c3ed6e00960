// The bundled examples that fit a part as written: tests/golden_device/NAME holds the options
// (args, one line) and the expected JEDEC file and fit report of examples/NAME.abl, compared
// byte for byte with what a batch run writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "compiler/compiler.h"
#include "shell/batch.h"

#include "../compiler/compile_support.h"
#include "../support/files.h"
#include "../support/temp_folder.h"
#include "batch_in_process.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

TEST(DeviceGolden, BundledExamplesGiveTheirJedecFiles) {
  const fs::path root = fs::path(VELNA_SOURCE_DIR) / "tests" / "golden_device";
  std::vector<fs::path> cases;
  for (const auto& e : fs::directory_iterator(root)) cases.push_back(e.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  for (const fs::path& dir : cases) {
    const std::string name = dir.filename().string();
    SCOPED_TRACE(name);
    const testing::TempFolder work("device_golden_" + name);
    for (const std::string& f : {name + ".abl", std::string("std.lib")})
      fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, work.path / f);
    const testing::InDir in_work(work.path);

    std::string args = read_bytes(dir / "args");
    while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
    PortOptions o;
    ASSERT_TRUE(args.starts_with("--device="));
    o.device = args.substr(9);
    o.jedec = name + ".jed";
    o.fit_report = name + ".fit";
    o.sim = name + ".abl";  // its own test vectors, with the expected outputs
    o.check = true;

    std::string console;
    EXPECT_EQ(testing::batch_in_process({name + ".abl"}, o, console), 0) << console;
    EXPECT_NE(console.find("check: 0 mismatches"), std::string::npos) << console;
    for (const auto& e : fs::directory_iterator(dir / "expected")) {
      const std::string file = e.path().filename().string();
      EXPECT_TRUE(read_bytes(e.path()) == read_bytes(work.path / file)) << file;
    }
  }
}

}  // namespace
}  // namespace velna
