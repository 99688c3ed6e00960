// Until the pages are written: each set returns at once.
#include "help/help.h"

namespace velna {

void binary_help(HelpTarget&) {}
void wave_help(HelpTarget&) {}
void probe_help(HelpTarget&) {}
void mark_help(HelpTarget&) {}
void mark_condition_help(HelpTarget&) {}

}  // namespace velna
