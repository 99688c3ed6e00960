// A batch run of the program in the test's own process, in the current folder: tables
// allocated, the design compiled until no restart is pending, then the batch options.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "shell/batch.h"

namespace velna::testing {

// The batch run's exit code (-1 after a fatal stop, a test failure); `console` gets what the
// batch run printed after the compile.
inline int batch_in_process(const std::vector<std::string>& args, const PortOptions& options, std::string& console) {
  Core core(65535);
  CaptureConsole out;
  QueueKeyboard keys;
  core.console = &out;
  core.keyboard = &keys;
  Design design;
  int code = -1;
  try {
    size_and_allocate(core);
    compile_until_complete(core, design, args);
    out.text.clear();
    code = run_batch(core, design, options);
    free_all_tables(core);
  } catch (const FatalStop&) {
    ADD_FAILURE() << "fatal stop: " << out.text;
  }
  console = out.text;
  return code;
}

}  // namespace velna::testing
