// Writes the signal tables and the product terms of a compiled design as plain text.
#include "compiler/dump.h"

#include <string>
#include <vector>

namespace velna {

// Turns the compiled tables back into readable equations: it gathers the signal names, prints them
// numbered, then decodes each output's product terms from the fuse map. It needs a completed
// compile, since a pending restart has allocated the tables afresh.
void dump_design(Core& core, const Design& design, Console& out) {
  const uint32_t w = design.term_width;
  std::vector<std::string> names;
  // Appending inputs, registered, then combinational names makes each index the signal number,
  // which is also the signal's fuse column.
  for (uint32_t i = 0; i < design.input_count; ++i) names.push_back(read_name(core, kInputNames, i));
  for (uint32_t i = 0; i < design.sout_count; ++i) names.push_back(read_name(core, kSoutNames, i));
  for (uint32_t i = 0; i < design.uout_count; ++i) names.push_back(read_name(core, kUoutNames, i));
  out.printf("signals: %u inputs, %u registered, %u combinational, term width %u\n",
             design.input_count, design.sout_count, design.uout_count, w);
  for (uint32_t s = 0; s < names.size(); ++s) {
    const char* kind = s < design.input_count ? "input"
                       : s < uint32_t{design.input_count} + design.sout_count ? "registered"
                                                                              : "combinational";
    out.printf("  %4u %-13s %s\n", s, kind, names[s].c_str());
  }
  // Indexed by the kind code begin_output stores: 0 and 3 combinational, 1 and 2 registered, 2 and
  // 3 inverted.
  static const char* const kKinds[4] = {"=", ":=", "!:=", "!="};
  std::span<uint8_t> map = core.xms.block(core.handle(kFuseMap));
  // A bit beyond the block reads as 0.
  auto bit = [&](uint64_t n) { return n / 8 < map.size() && ((map[n / 8] >> (n % 8)) & 1); };
  for (uint32_t o = 0; o < design.output_count && o < names.size(); ++o) {
    uint16_t kind = read_word(core, kOutputKind, o);
    uint16_t terms = read_word(core, kTermCount, o);
    uint32_t first = read_u32(core, kFirstFuseBit, o);
    const std::string& name = names[design.input_count + o];
    out.printf("output %u %s %s (%u terms from bit %u)\n", o, name.c_str(),
               kKinds[kind & 3], terms, first);
    for (uint32_t k = 0; k < terms; ++k) {
      // With w = 40 and first = 800, term 3 starts at 1040; column 5 is bit 1045 plain, 1085
      // inverted.
      uint64_t t = uint64_t{first} + ((uint64_t{k} * 2 * w) & 0xFFFF);
      std::string text;
      for (uint32_t c = 0; c < w && c < names.size(); ++c) {
        if (bit(t + c)) text += (text.empty() ? "" : " & ") + names[c];
        if (bit(t + w + c)) text += (text.empty() ? "!" : " & !") + names[c];
      }
      // A term without literals is always true, hence "1".
      out.printf("    %s %s\n", k == 0 ? " " : "#", text.empty() ? "1" : text.c_str());
    }
  }
}

}  // namespace velna
