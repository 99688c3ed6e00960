// Placeholder until the compile driver lands.
#include "compiler/compiler.h"

namespace velna {

void compile_design(Core&, Design&, const std::vector<std::string>&) {}

}  // namespace velna
