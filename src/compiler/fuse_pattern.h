// The fuse pattern step: the fuse section of the documentation file and the ".fz" file.
#pragma once
#include "compiler/design.h"
#include "store/store.h"

namespace velna {

// Appends the fuse section to design.txt_file_name, writes design.fz_file_name and sets
// design.fuse_bits_used; a file that cannot be opened ends in the fatal stop.
void write_fuse_pattern(Core& core, Design& design);

}  // namespace velna
