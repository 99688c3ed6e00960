// The parts' names, sizes and the pins and AND array every fuse map has.
#include "device/device.h"

#include <cctype>

namespace velna::device {

const PartInfo& part_info(Part part) {
  static const PartInfo parts[] = {
      {Part::gal16v8, "GAL16V8", 2194, 20, 10, 20, 64, 32},
      {Part::gal22v10, "GAL22V10", 5892, 24, 12, 24, 132, 44},
  };
  return parts[part == Part::gal16v8 ? 0 : 1];
}

std::optional<Part> part_by_name(std::string_view name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "GAL16V8" || upper == "ATF16V8B" || upper == "ATF16V8") return Part::gal16v8;
  if (upper == "GAL22V10" || upper == "ATF22V10C" || upper == "ATF22V10") return Part::gal22v10;
  return std::nullopt;
}

}  // namespace velna::device
