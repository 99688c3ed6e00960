// Until the writer is built: a document of nothing.
#include "export/tex_writer.h"

namespace velna {

std::string tex_settings_problem(const TexSettings&) { return {}; }
void write_tex_document(TextOut&, int16_t, Core&, const Design&, TexSettings&) {}

}  // namespace velna
