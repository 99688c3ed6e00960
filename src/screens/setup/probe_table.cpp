// Probe table file (stub).
#include "screens/setup/probe_table.h"

namespace velna {
bool load_probe_table(Core&, const Design&, const std::string&) { return false; }
bool save_probe_table(Core&, const Design&, const std::string&) { return false; }
}  // namespace velna
