// Mark table file (stub).
#include "screens/setup/mark_file.h"

namespace velna {
bool load_mark_table(MarkTable&, Core&, const Design&, const std::string&) { return false; }
bool save_mark_table(const MarkTable&, const std::string&) { return false; }
}  // namespace velna
