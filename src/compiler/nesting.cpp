#include "compiler/nesting.h"

namespace velna {

void compute_nest_levels(Core&, Design&) {}

}  // namespace velna
