// Walks tests/golden: every folder is one whole compile. in/ is copied into a private
// directory, the compile runs there with the arguments in args, and the console text
// (expected/console, UTF-8, compared in Shift-JIS) and every other file in expected/ must match
// byte for byte. A folder whose name ends in _bad must end in a fatal stop.
#include <gtest/gtest.h>

#include "compile_support.h"

namespace velna::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);)
    if (!line.empty()) v.push_back(line);
  return v;
}

// The first difference, for a readable failure.
std::string first_difference(const std::string& want, const std::string& got) {
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto around = [i](const std::string& s) {
    size_t from = i < 40 ? 0 : i - 40;
    return sjis_to_utf8(s.substr(from, 80));
  };
  return "at byte " + std::to_string(i) + "\n  want: [" + around(want) + "]\n  got:  [" +
         around(got) + "]";
}

TEST(Golden, EveryCaseMatches) {
  const fs::path root = fs::path(VELNA_SOURCE_DIR) / "tests" / "golden";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_directory() && fs::exists(entry.path() / "args")) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  for (const fs::path& dir : cases) {
    SCOPED_TRACE(dir.filename().string());
    CompileRun r;
    for (const auto& in : fs::directory_iterator(dir / "in"))
      fs::copy_file(in.path(), r.dir.path / in.path().filename());
    const bool bad = dir.filename().string().ends_with("_bad");
    EXPECT_EQ(r.run(lines_of(read_bytes(dir / "args"))), bad ? 1 : 0);
    const std::string want_console = utf8_to_sjis(read_bytes(dir / "expected" / "console"));
    EXPECT_TRUE(r.out.text == want_console) << first_difference(want_console, r.out.text);
    for (const auto& e : fs::directory_iterator(dir / "expected")) {
      const std::string name = e.path().filename().string();
      if (name == "console") continue;
      const std::string want = read_bytes(e.path());
      const std::string got = r.written(name);
      EXPECT_TRUE(want == got) << name << " " << first_difference(want, got);
    }
  }
}

}  // namespace
}  // namespace velna::testing
