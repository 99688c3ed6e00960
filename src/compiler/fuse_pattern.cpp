#include "compiler/fuse_pattern.h"

namespace velna {

void write_fuse_pattern(Core&, Design&) {}

}  // namespace velna
