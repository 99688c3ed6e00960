// Writes a fuse map as a JEDEC transmission: STX, the design specification, the fields QP QF
// F0 G, one L field per AND-array row that has an open fuse and one per group of architecture
// fuses, the fuse checksum, ETX and the transmission checksum; every line ends in CR LF.
#include <cstdio>

#include "device/fit.h"
#include "device/jedec.h"

namespace velna::device {
namespace {

struct Group {
  uint32_t from, count;
};

// The fuses after the AND array, in the groups the data sheets name.
std::vector<Group> architecture_groups(Part part) {
  if (part == Part::gal16v8)
    return {{2048, 8}, {2056, 64}, {2120, 8}, {2128, 64}, {2192, 2}};  // XOR, signature, AC1, PTD, SYN AC0
  return {{5808, 20}, {5828, 64}};                                     // S0 S1 per output, signature
}

void field(std::string& out, uint32_t from, const uint8_t* fuses, uint32_t count) {
  char number[16];
  std::snprintf(number, sizeof number, "L%04u ", from);
  out += number;
  for (uint32_t i = 0; i < count; ++i) out += static_cast<char>('0' + (fuses[i] & 1));
  out += "*\r\n";
}

}  // namespace

uint32_t signature_fuse(Part part) { return part == Part::gal16v8 ? 2056 : 5828; }

void put_signature(FuseMap& map, std::string_view text) {
  const uint32_t base = signature_fuse(map.part);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint8_t byte = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    for (uint32_t j = 0; j < 8; ++j) map.fuses[base + 8 * i + j] = (byte >> (7 - j)) & 1;
  }
}

std::string write_jedec(const FuseMap& source, const JedecText& text) {
  FuseMap map = source;
  if (!text.signature.empty()) put_signature(map, text.signature);  // else the map's own row
  const PartInfo& info = part_info(map.part);
  std::string out;
  out += '\x02';
  // The design specification runs to the first '*': none may stand in it, nor STX or ETX.
  std::string spec;
  for (char c : text.design) {
    if (c == '\n') spec += "\r\n";
    else if (c == '*') spec += '_';
    else if (static_cast<unsigned char>(c) < ' ' && c != '\t') spec += ' ';
    else spec += c;
  }
  if (!spec.empty() && !spec.ends_with("\r\n")) spec += "\r\n";
  out += spec;
  out += "*\r\n";
  out += "QP" + std::to_string(info.pin_count) + "*\r\n";
  out += "QF" + std::to_string(info.fuse_count) + "*\r\n";
  out += "F0*\r\n";
  out += map.security ? "G1*\r\n" : "G0*\r\n";
  const uint32_t w = info.row_width;
  for (uint32_t from = 0; from < uint32_t{info.array_rows} * w; from += w) {
    const uint8_t* row = map.fuses.data() + from;
    bool open = false;
    for (uint32_t i = 0; i < w && !open; ++i) open = row[i] != 0;
    if (open) field(out, from, row, w);
  }
  for (const Group& g : architecture_groups(map.part)) field(out, g.from, map.fuses.data() + g.from, g.count);
  out += "C" + checksum_text(fuse_checksum(map.fuses)) + "*\r\n";
  out += '\x03';
  out += checksum_text(transmission_sum(out)) + "\r\n";  // out begins with STX
  return out;
}

}  // namespace velna::device
