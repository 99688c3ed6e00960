// The fixed help pages of the result and set-up screens. Each call shows its set's pages one
// after another, any key turning a page, and returns; the calling screen redraws itself.
#pragma once
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace velna {

struct HelpTarget {
  VirtualScreen& screen;
  Console& console;  // writes into `screen`
  Keyboard& keyboard;
};

void binary_help(HelpTarget& target);          // 2 pages
void wave_help(HelpTarget& target);            // 4 pages
void probe_help(HelpTarget& target);           // 1 page
void mark_help(HelpTarget& target);            // 1 page, sign mode of the mark table
void mark_condition_help(HelpTarget& target);  // 1 page, mark mode of the mark table

}  // namespace velna
