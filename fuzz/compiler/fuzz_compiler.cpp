// Fuzzes the whole compile: the input is a design file, optionally followed by a line "%%" and
// the text of the macro library, and optionally by a line "%%%" and bytes that draw the
// capacities (-i -o -s -b; small by default). Both texts are written into a private directory
// and compiled there, restarting as long as the compile asks; a complete compile is then
// simulated for one block. A fatal stop (a design error, a capacity that does not fit, a full
// store) is the expected end of bad input; anything else must not crash, hang or overrun.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../capacities.h"
#include "../work_folder.h"
#include "compiler/compiler.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "sim/simulator.h"
#include "store/store.h"

namespace {

void write_file(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  velna::fuzz::prepare_work_folder(argc, argv, "velna-fuzz-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velna::fuzz::enter_work_folder();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view capacities;
  if (size_t at = input.find("\n%%%\n"); at != std::string_view::npos) {
    capacities = input.substr(at + 5);
    input = input.substr(0, at);
  }
  size_t split = input.find("\n%%\n");
  write_file("f.abl", input.substr(0, split));
  write_file("std.lib", split == std::string_view::npos ? std::string_view("end\n")
                                                        : input.substr(split + 4));
  velna::Core core(65535);
  velna::NullConsole out;
  velna::QueueKeyboard keys;
  core.console = &out;
  core.keyboard = &keys;
  core.cap.SGIN = core.cap.SGUO = core.cap.SGSO = 16;
  core.cap.bitmap_kb = 1;
  if (!capacities.empty()) velna::fuzz::draw_capacities(core.cap, capacities);
  velna::Design design;
  try {
    velna::size_and_allocate(core);
    velna::compile_until_complete(core, design, {"f.abl"});
    if (velna::design_fits_tables(core, design)) {
      velna::MarkTable marks;
      velna::Simulator sim(core, design, marks);
      sim.simulate_block(1);
    } else {
      std::abort();  // a complete compile always fits its tables
    }
    velna::free_all_tables(core);
  } catch (const velna::FatalStop&) {
  }
  return 0;
}
