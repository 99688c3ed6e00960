// Bit access to the fuse map and its two working copies, with the rule that enlarges the fuse
// map (and asks for a fresh compile) when a bit number runs past its end.
#pragma once
#include <cstdint>

#include "store/store.h"

namespace velna {

// Sets or clears bit n of table (kFuseMap, kFuseCopyA or kFuseCopyB). A bit number beyond
// BITMAPRANGE first doubles bitmap_kb, re-allocates every table and sets compile_restart.
void set_fuse(Core& core, int table, uint32_t n, int value);
// Bit n of table; the capacity rule applies only while no restart is pending.
int get_fuse(Core& core, int table, uint32_t n);
// The capacity rule alone: true (after doubling and re-allocating) when n is beyond the map.
bool fuse_capacity_rule(Core& core, uint32_t n);

}  // namespace velna
