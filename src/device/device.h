// The two programmable parts the device step targets, and their fuse maps as plain bit arrays:
// what the fitter fills, the JEDEC writer and reader carry, and the device model runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velna::device {

enum class Part : uint8_t { gal16v8, gal22v10 };

struct PartInfo {
  Part part;
  const char* name;       // the name written in reports and JEDEC headers
  uint32_t fuse_count;    // QF: 2194 or 5892
  uint16_t pin_count;     // QP: 20 or 24
  uint16_t ground_pin, supply_pin;  // 10 and 20, or 12 and 24
  uint16_t array_rows;    // the AND array's product terms: 64 or 132, from fuse 0 on
  uint16_t row_width;     // its fuses per row, one per column: 32 or 44
};

const PartInfo& part_info(Part part);

// GAL22V10: the product terms of the macrocells of pins 23, 22, ..., 14. Each block of rows is
// led by its output-enable row; the blocks follow one another from row 1 (row 0 is the
// asynchronous reset, the last row the synchronous preset).
inline constexpr int kGal22v10Terms[10] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};

// GAL16V8, ATF16V8B (same fuse map), GAL22V10, ATF22V10C, case-insensitive; nullopt otherwise.
std::optional<Part> part_by_name(std::string_view name);

// One part's fuses: fuses[n] is fuse n, 0 = link connected, 1 = open (JEDEC's own meaning).
struct FuseMap {
  Part part = Part::gal16v8;
  std::vector<uint8_t> fuses;  // part_info(part).fuse_count entries, each 0 or 1
  bool security = false;       // G1: the security fuse is to be blown

  FuseMap() = default;
  explicit FuseMap(Part p) : part(p), fuses(part_info(p).fuse_count, 0) {}
};

}  // namespace velna::device
