// Start-up tables (stub).
#include "screens/setup/startup_tables.h"

namespace velna {
void build_default_probe_table(Core&, const Design&, ResultState&, int) {}
void set_signal_kinds(Core&, const Design&) {}
}  // namespace velna
