// Mark table (stub).
#include "sim/mark_table.h"

namespace velna {
void MarkTable::clear() {}
void check_hook(Core&, const Design&, MarkTable&, int) {}
}  // namespace velna
