// A folder of the test's own under the system's temporary folder: empty when made, removed with
// everything in it afterwards. Its name carries the process and the running test, so tests run
// side by side never share one.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace velna::testing {

class TempFolder {
 public:
  // velna_<name>_<process>_<test>, or without the test outside one.
  explicit TempFolder(const std::string& name) : path(folder_path(name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The path of `name` in the folder.
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  void write(const std::string& name, std::string_view bytes) const { write_bytes(path / name, bytes); }
  std::string read(const std::string& name) const { return read_bytes(path / name); }
  // The names in the folder, temporary ones included, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  size_t count() const { return names().size(); }

  const std::filesystem::path path;

 private:
  static std::filesystem::path folder_path(const std::string& name) {
    std::string leaf = "velna_" + name + "_" + std::to_string(::getpid());
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      std::string test_name = test->name();
      std::replace(test_name.begin(), test_name.end(), '/', '_');  // parameterised tests
      leaf += "_" + test_name;
    }
    return std::filesystem::temp_directory_path() / leaf;
  }
};

// A fixture whose every test has a TempFolder of its own as `dir`.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(const std::string& name) : folder(name), dir(folder.path) {}

  TempFolder folder;
  const std::filesystem::path dir;
};

}  // namespace velna::testing
