#include "compiler/listing.h"

namespace velna {

void write_listing(Core&, Design&, TextOut&) {}
void write_pin_file(Core&, Design&, TextOut&) {}

}  // namespace velna
