// Signal names for the set-up files: the design's names in signal order and a lookup from a
// name to the signal numbers that carry it.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/design.h"
#include "store/store.h"

namespace velna::setup {

// Names of signals 0 .. input_count+sout_count+uout_count-1 from tables 9, 8 and 7.
std::vector<std::string> signal_names(Core& core, const Design& design);

// Name -> every signal number with that name, in signal order; empty names are left out.
std::unordered_map<std::string, std::vector<int>> signals_by_name(const std::vector<std::string>& names);

}  // namespace velna::setup
