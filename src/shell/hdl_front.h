// The ABEL-HDL route of a run (--hdl): every design file is lowered to the subset before the
// compiler reads it, and --lower=FILE writes the lowered design, with the stimulus of its test
// vectors beside it.
#pragma once
#include <string>

#include "compiler/design.h"
#include "hdl/hdl.h"
#include "shell/shell.h"

namespace velna {

// Has the compile read every design file as ABEL-HDL. Warnings and the error go to standard
// error, one line each; an error ends the run with exit code 1 (no key wait).
void read_designs_as_hdl(Design& design, const PortOptions& options, const hdl::Options& hdl_options = {});

// The stimulus file beside a lowered design: its name with the extension .tv.
std::string lowered_stimulus_name(const std::string& lowered);

}  // namespace velna
