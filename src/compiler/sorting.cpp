#include "compiler/sorting.h"

namespace velna {

void sort_outputs(Core&, Design&) {}

}  // namespace velna
