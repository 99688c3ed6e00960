// A store with named signals, probe rows and history rows written by hand, the TeX settings
// at their defaults, and the two documents of the timing diagram read back as bytes.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/design.h"
#include "export/tex_settings.h"
#include "export/tex_writer.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/store.h"

#include "../support/files.h"

namespace velna::testing {

struct TexFixture {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;
  TexSettings tex;
  std::filesystem::path dir;

  TexFixture(const std::vector<std::string>& inputs, const std::vector<std::string>& souts,
             const std::vector<std::string>& uouts) {
    core.console = &out;
    core.keyboard = &keys;
    core.cap.SGIN = core.cap.SGSO = core.cap.SGUO = 16;
    core.cap.bitmap_kb = 4;
    size_and_allocate(core);
    out.text.clear();
    design.input_count = static_cast<uint16_t>(inputs.size());
    design.sout_count = static_cast<uint16_t>(souts.size());
    design.uout_count = static_cast<uint16_t>(uouts.size());
    for (size_t i = 0; i < inputs.size(); ++i) write_name(core, kInputNames, static_cast<uint32_t>(i), inputs[i]);
    for (size_t i = 0; i < souts.size(); ++i) write_name(core, kSoutNames, static_cast<uint32_t>(i), souts[i]);
    for (size_t i = 0; i < uouts.size(); ++i) write_name(core, kUoutNames, static_cast<uint32_t>(i), uouts[i]);
    set_tex_defaults(tex);
    core.stimulus_file_name = "in.tv";
    core.vector_file_name = "out.tex";
    dir = std::filesystem::temp_directory_path() / ("velna_tex_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~TexFixture() { std::filesystem::remove_all(dir); }
  TexFixture(const TexFixture&) = delete;
  TexFixture& operator=(const TexFixture&) = delete;

  // Probe rows 0.. name these signals; every other row is empty.
  void probe(const std::vector<std::string>& names) {
    for (uint32_t r = 0; r < core.cap.SGALL; ++r) write_name(core, kProbeName, r, r < names.size() ? names[r] : "");
  }

  // History bytes of a signal from vector `from` on; each character one byte: '0' '1' 'c' 'x'
  // for the value codes 0..3.
  void values(uint32_t signal, const std::string& codes, uint32_t from = 0) {
    for (size_t i = 0; i < codes.size(); ++i) {
      const char c = codes[i];
      const uint8_t b = c == '1' ? 1 : c == 'c' ? 2 : c == 'x' ? 3 : 0;
      set_history_byte(core, signal, from + static_cast<uint32_t>(i), b);
    }
  }

  std::string tex_document(int16_t count, const std::string& name = "doc.tex") {
    const std::string path = (dir / name).string();
    TextOut file;
    if (!file.create(path)) return "cannot create " + path;
    write_tex_document(file, count, core, design, tex);
    file.close();
    return read_bytes(path);
  }
};

}  // namespace velna::testing
