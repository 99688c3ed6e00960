// The product-term recorder (begin an output, add literals followed by "&", "#" or ";") and the
// direct-equation passes that drive it, writing the first section of the documentation file.
#pragma once
#include <string_view>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// Whose header records an output gets in the documentation file.
enum class HeaderPrefix { kDirect, kMacro };

// Opens output number output_count at the next free term.
void begin_output(Core& core, Design& design, std::string_view name, bool registered,
                  bool inverted, HeaderPrefix prefix);
// Adds one literal to the current term; "#" then opens the next term, ";" closes the output.
void add_literal(Core& core, Design& design, std::string_view name, bool inverted, char follower);
// Sets the fuse bit of one literal in the current term (an unknown name is fatal unless a restart
// is pending).
void set_literal(Core& core, Design& design, std::string_view name, bool inverted);
// Analysis passes 1 and 3: records every direct registered (or combinational) equation.
void analyse_equations(Core& core, Design& design, TextFile& file, bool registered);

}  // namespace velna
