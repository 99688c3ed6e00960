// prepare_run (stub).
#include "screens/result/result_state.h"

namespace velna {
void prepare_run(Core&, const Design&, MarkTable&) {}
}  // namespace velna
