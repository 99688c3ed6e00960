// Test-vector text from the vector history: the block files (every declared signal, 400
// vectors) and the exported test vectors (the signals the probe table names).
#pragma once
#include <cstdint>
#include <vector>

#include "compiler/design.h"
#include "compiler/text/text.h"
#include "store/store.h"

namespace velna {

// Block file items 1-3: keyword, column header of every declared signal, vertical name comments.
void write_block_header(Core& core, const Design& design, TextOut& out);
// Block file item 4: the 400 vector lines, numbered 0..399.
void write_block_lines(Core& core, const Design& design, TextOut& out);
// Vector lines for history vectors 0..count-1 (count at most 410), numbered from number_from.
void write_block_lines(Core& core, const Design& design, TextOut& out, uint32_t number_from,
                       int count);
// Vector lines of the given columns (signal numbers: inputs, then outputs; repeats allowed) for
// history vectors 0..count-1 (count at most 410), numbered from number_from.
void write_vector_lines_of(Core& core, TextOut& out, const std::vector<uint32_t>& inputs,
                           const std::vector<uint32_t>& outputs, uint64_t number_from, int count);
// The same two from rows laid out as the history's (one 410-byte row per signal), such as a copy
// of it taken after a block's run.
void write_block_lines(const uint8_t* history, const Design& design, TextOut& out, uint32_t number_from,
                       int count);
void write_vector_lines_of(const uint8_t* history, TextOut& out, const std::vector<uint32_t>& inputs,
                           const std::vector<uint32_t>& outputs, uint64_t number_from, int count);
// Test-vector export items 1-3, for the signals named by probe rows.
void write_vector_header(Core& core, const Design& design, TextOut& out);
// Test-vector export item 4: vectors 0..n-1 (n below 1 writes none; above 400 is cut to 400).
void write_vector_lines(Core& core, const Design& design, TextOut& out, int n);

}  // namespace velna
