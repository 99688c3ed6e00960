// A private working folder for a fuzz target, entered before its first input. The paths on its
// command line (corpus folders, seed files, -artifact_prefix= and the like) are made absolute
// at start, so that they still name the same places from the folder, and so do those of the
// workers that -jobs and -workers start with the same command line. The process that only
// starts the workers never enters it: their fuzz-N.log files stay where the run was started.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velna::fuzz {

// From LLVMFuzzerInitialize: makes the command line's paths absolute and the folder.
inline std::string& work_folder() {
  static std::string folder;
  return folder;
}

inline void prepare_work_folder(int* argc, char*** argv, const char* name_pattern) {
  static std::vector<std::string> texts;  // the new arguments live as long as the program
  static std::vector<char*> pointers;
  const std::filesystem::path start = std::filesystem::current_path();
  auto absolute = [&](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : (start / path).lexically_normal().string();
  };
  const char* const path_flags[] = {"-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
                                    "-features_dir=",       "-merge_control_file=",  "-data_flow_trace="};
  texts.clear();
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-') {
      a = absolute(a);
    } else {
      for (const std::string flag : path_flags)
        if (a.rfind(flag, 0) == 0) a = flag + absolute(a.substr(flag.size()));
    }
    texts.push_back(a);
  }
  pointers.clear();
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();

  std::string dir = (std::filesystem::temp_directory_path() / name_pattern).string();
  if (!mkdtemp(dir.data())) std::abort();
  work_folder() = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(work_folder(), ignored);
  });
}

// From LLVMFuzzerTestOneInput: true the first time, after changing into the folder.
inline bool enter_work_folder() {
  static bool entered = false;
  if (entered) return false;
  entered = true;
  std::filesystem::current_path(work_folder());
  return true;
}

}  // namespace velna::fuzz
