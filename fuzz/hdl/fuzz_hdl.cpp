// Fuzzes the ABEL-HDL front end: the input is a design. The reader must end every input with a
// lowered design or a one-line diagnostic, within its bounds. A design it lowers must compile
// without a design error, and one block of 400 vectors (inputs and register contents drawn
// from the input's bytes) must give, through the simulator, every value the design's meaning
// fixes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "hdl/hdl.h"
#include "hdl/meaning.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "sim/simulator.h"
#include "store/store.h"

#include "../work_folder.h"

namespace {

std::string read_name_of(velna::Core& core, const velna::Design& d, uint32_t s) {
  if (s < d.input_count) return velna::read_name(core, velna::kInputNames, s);
  s -= d.input_count;
  if (s < d.sout_count) return velna::read_name(core, velna::kSoutNames, s);
  return velna::read_name(core, velna::kUoutNames, s - d.sout_count);
}

int find(velna::Core& core, const velna::Design& d, const std::string& name) {
  for (uint32_t s = 0; s < d.signal_count(); ++s)
    if (read_name_of(core, d, s) == name) return static_cast<int>(s);
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  velna::fuzz::prepare_work_folder(argc, argv, "velna-fuzz-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velna::fuzz::enter_work_folder();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velna::hdl::Lowered lowered = velna::hdl::lower_design("f.hdl", text);
  velna::hdl::Meaning meaning;
  std::string error;
  const bool read = meaning.read("f.hdl", text, {}, error);
  if (!lowered.error.empty()) {
    if (lowered.error.find('\n') != std::string::npos || lowered.error.rfind("f.hdl:", 0) != 0) std::abort();
    return 0;
  }
  if (!read) std::abort();  // what lowers, reads

  std::ofstream("f.abl", std::ios::binary | std::ios::trunc) << lowered.design;
  velna::Core core(65535);
  velna::NullConsole out;
  velna::NoKeyboard keys;
  core.console = &out;
  core.keyboard = &keys;
  core.cap.SGIN = core.cap.SGUO = core.cap.SGSO = 16;  // small tables; the compile doubles them
  core.cap.bitmap_kb = 1;
  velna::Design design;
  try {
    velna::size_and_allocate(core);
    velna::compile_until_complete(core, design, {"f.abl"});
  } catch (const velna::FatalStop&) {
    std::abort();  // a lowered design always compiles
  }
  if (!velna::design_fits_tables(core, design)) std::abort();

  std::vector<int> ins, regs, outs;
  for (const std::string& n : meaning.input_names()) ins.push_back(find(core, design, n));
  for (const std::string& n : meaning.register_names()) regs.push_back(find(core, design, n));
  for (const std::string& n : meaning.output_names()) outs.push_back(find(core, design, n));
  for (int s : ins) if (s < 0) std::abort();
  for (int s : regs) if (s < 0) std::abort();
  for (int s : outs) if (s < 0) std::abort();

  // Inputs and register contents from the input's bytes.
  uint64_t h = 1469598103934665603ull;
  for (size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 1099511628211ull;
  auto bit = [&]() {
    h ^= h << 13, h ^= h >> 7, h ^= h << 17;
    return static_cast<uint8_t>(h & 1);
  };
  std::vector<uint8_t> state(regs.size()), next(regs.size()), want(outs.size());
  for (size_t k = 0; k < regs.size(); ++k) state[k] = bit(), velna::write_byte(core, velna::kLatchState, static_cast<uint32_t>(regs[k]) - design.input_count, state[k]);
  std::vector<std::vector<uint8_t>> inputs(velna::kBlockVectors, std::vector<uint8_t>(ins.size()));
  for (int v = 0; v < velna::kBlockVectors; ++v)
    for (size_t k = 0; k < ins.size(); ++k) {
      inputs[static_cast<size_t>(v)][k] = bit();
      velna::set_history_byte(core, static_cast<uint32_t>(ins[k]), static_cast<uint32_t>(v), inputs[static_cast<size_t>(v)][k]);
    }
  velna::MarkTable marks;
  velna::Simulator sim(core, design, marks);
  sim.simulate_block(1);
  for (int v = 0; v < velna::kBlockVectors; ++v) {
    const uint8_t* in = inputs[static_cast<size_t>(v)].data();
    meaning.next_registers(in, state.data(), next.data());
    for (size_t k = 0; k < regs.size(); ++k) {
      state[k] = velna::history_byte(core, static_cast<uint32_t>(regs[k]), static_cast<uint32_t>(v)) & 1;
      if (next[k] != 2 && next[k] != state[k]) std::abort();
    }
    meaning.outputs(in, state.data(), want.data());
    for (size_t k = 0; k < outs.size(); ++k)
      if (want[k] != 2 && want[k] != (velna::history_byte(core, static_cast<uint32_t>(outs[k]), static_cast<uint32_t>(v)) & 1))
        std::abort();
  }
  velna::free_all_tables(core);
  return 0;
}
