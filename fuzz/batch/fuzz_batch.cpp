// Fuzzes the command line and what it starts: the input is the arguments, one a line, then
// optionally a line "%%" and a key script, and a line "%%" and the text of a test-vector file.
// The arguments go through this port's option split, the capacity options and the fault list;
// a small design is then compiled with those capacities (restarts allowed) and run in batch with
// the options, every file named in them mapped to a file of a private directory (the test-vector
// text for --sim, --probe and --mark; fixed names for the outputs). The key script goes through
// the key-script reader. Refusals and fatal stops are the expected ends of bad input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../work_folder.h"

#include "compiler/compiler.h"
#include "platform/display.h"
#include "shell/batch.h"
#include "shell/shell.h"

using namespace velna;

namespace {

constexpr const char* kDesign =
    "module fsm\n"
    "rst  pin 1 ;\ngo   pin 2 ;\ns0   pin 14 ;\ns1   pin 15 ;\nbusy pin 16 ;\ndone pin 17 ;\n"
    "equations\n"
    "s0 := !rst & !s1 & !s0 & go\n    # !rst & !s1 & s0 ;\ns1 := !rst & s0 ;\n"
    "busy = s1 # s0 ;\ndone = s1 & !s0 ;\n"
    "test_vectors\n([rst,go] -> [s1,s0,busy,done])\n[1,0] -> [0,0,0,0] ;\n[0,1] -> [0,1,1,0] ;\nend\n";

void write_file(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view take_part(std::string_view& rest) {
  const size_t at = rest.find("\n%%\n");
  std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 4);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  velna::fuzz::prepare_work_folder(argc, argv, "velna-fuzz-batch-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (velna::fuzz::enter_work_folder()) {
    write_file("d.abl", kDesign);
    write_file("std.lib", "end\n");
  }
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view arguments = take_part(rest), script = take_part(rest), vectors = rest;

  std::vector<ScriptStep> steps;
  std::string error;
  parse_key_script(std::string(script), steps, error);

  std::vector<std::string> args{"zuvurud"};
  for (std::string_view a = arguments; args.size() < 24;) {
    const size_t lf = a.find('\n');
    args.emplace_back(a.substr(0, lf));
    if (lf == std::string_view::npos) break;
    a.remove_prefix(lf + 1);
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SplitArguments split = split_arguments(static_cast<int>(argv.size()), argv.data());
  if (!split.error.empty()) return 0;
  std::vector<FaultSpec> faults;
  parse_fault_list(split.options.fault, faults, error);

  Core core(65535);
  NullConsole quiet;
  NoKeyboard keys;
  core.console = &quiet;
  core.keyboard = &keys;
  Design design;
  try {
    parse_command_line(core, split.args);  // the banner for no arguments
    // The design is always d.abl; the other arguments stay as given.
    std::vector<std::string> compile_args = split.args;
    compile_args[0] = "d.abl";
    size_and_allocate(core);
    compile_until_complete(core, design, compile_args);
  } catch (const FatalStop&) {
    return 0;
  }
  write_file("v.tv", vectors);
  PortOptions o = split.options;
  auto mapped = [](std::string& name, const char* to) {
    if (!name.empty()) name = to;
  };
  mapped(o.sim, "v.tv");
  mapped(o.probe, "v.tv");
  mapped(o.mark, "v.tv");
  mapped(o.out, "o.blk");
  mapped(o.vectors, "o.tv");
  mapped(o.vcd, "o.vcd");
  mapped(o.tex, "o.tex");
  mapped(o.svg, "o.svg");
  mapped(o.jedec, "o.jed");
  mapped(o.fit_report, "o.fit");
  mapped(o.jedec_sim, "v.tv");  // the text as a JEDEC file
  o.keys.clear();
  o.display.clear();
  if (o.batch()) run_batch(core, design, o);
  free_all_tables(core);
  return 0;
}
