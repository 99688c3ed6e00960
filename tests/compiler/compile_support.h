// Test support for whole compiles: a private temporary directory to hold the design files, a
// fresh run context with a captured console, and helpers to read what the compile wrote.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "store/store.h"

#include "../support/files.h"

namespace velna::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velna-ca-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs with the working directory set to dir, as the compiler finds its files relative to it.
struct InDir {
  std::filesystem::path old = std::filesystem::current_path();
  explicit InDir(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InDir() { std::filesystem::current_path(old); }
};


struct CompileRun {
  TempDir dir;
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;
  int exit_code = -1;     // 0 after a complete compile, the FatalStop code otherwise
  int compiles = 0;       // how many times compile_design ran

  CompileRun() {
    core.console = &out;
    core.keyboard = &keys;
  }
  void file(const std::string& name, const std::string& text) { write_bytes(dir.path / name, text); }
  std::string written(const std::string& name) { return read_bytes(dir.path / name); }

  // Sizes the tables and compiles until no restart is asked for, like the shell. forget: every
  // compile starts without what the ones before it recorded (each one reads and analyses all).
  int run(const std::vector<std::string>& args, bool forget = false) {
    InDir in(dir.path);
    try {
      size_and_allocate(core);
      do {
        core.compile_restart = 0;
        ++compiles;
        if (forget) design.record.reset();
        compile_design(core, design, args);
      } while (core.compile_restart == 1 && compiles < 20);
      exit_code = 0;
    } catch (const FatalStop& stop) {
      exit_code = stop.exit_code;
    }
    return exit_code;
  }
  // The console text after the last capacity block, for checks on one compile's output.
  bool console_has(const std::string& utf8) const {
    return out.text.find(utf8_to_sjis(utf8)) != std::string::npos;
  }
};

// A tiny standard library for the macro tests.
inline const char* kTestLibrary =
    "and2(a, b, y) [ y = a & b ; ]\n"
    "inv(!a, y) [ y = a ; ]\n"
    "dff(d, q) [ q := d ; ]\n"
    "ndff(d, q) [ !q := d ; ]\n"
    "bad(a, y) [ y = a & w ; ]\n"
    "end\n";

}  // namespace velna::testing
