// The ABEL-HDL front end's entry point.
#include "hdl/hdl.h"

namespace velna::hdl {

Lowered lower_design(std::string_view file_name, std::string_view) {
  Lowered r;
  r.error = std::string(file_name) + ":1:1: ABEL-HDL designs are not read yet";
  return r;
}

}  // namespace velna::hdl
