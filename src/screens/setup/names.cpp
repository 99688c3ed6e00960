// Signal names in signal order, and their reverse lookup.
#include "screens/setup/names.h"

namespace velna::setup {

// Builds one flat list in which a name's index is its signal number: inputs first, then sout
// names, then uout names. The reverse map is filled from such a list, so its numbers depend on
// this order.
std::vector<std::string> signal_names(Core& core, const Design& design) {
  std::vector<std::string> names;
  names.reserve(design.signal_count());
  for (uint32_t k = 0; k < design.input_count; ++k) names.push_back(read_name(core, kInputNames, k));
  for (uint32_t k = 0; k < design.sout_count; ++k) names.push_back(read_name(core, kSoutNames, k));
  for (uint32_t k = 0; k < design.uout_count; ++k) names.push_back(read_name(core, kUoutNames, k));
  return names;
}

std::unordered_map<std::string, std::vector<int>> signals_by_name(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::vector<int>> by_name;
  // Ascending s keeps each vector sorted, so back() is a name's highest signal number.
  for (size_t s = 0; s < names.size(); ++s)
    if (!names[s].empty() && names[s].size() <= 95) by_name[names[s]].push_back(static_cast<int>(s));
  return by_name;
}

}  // namespace velna::setup
