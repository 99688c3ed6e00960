// Block simulator (stub).
#include "sim/simulator.h"

namespace velna {
struct Simulator::Program {};
Simulator::Simulator(Core& core, const Design& design, MarkTable& marks)
    : core_(core), design_(design), marks_(marks) {}
Simulator::~Simulator() = default;
void Simulator::recompile() {}
void Simulator::simulate_block(int) {}
}  // namespace velna
