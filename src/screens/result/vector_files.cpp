// Vector files (stub).
#include "screens/result/vector_files.h"

namespace velna {
void write_block_header(Core&, const Design&, TextOut&) {}
void write_block_lines(Core&, const Design&, TextOut&) {}
void write_block_lines(Core&, const Design&, TextOut&, uint32_t, int) {}
void write_vector_header(Core&, const Design&, TextOut&) {}
void write_vector_lines(Core&, const Design&, TextOut&, int) {}
}  // namespace velna
