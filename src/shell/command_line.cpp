// The command line: this port's "--" options, the usage banner and the capacity options.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "export/tex_settings.h"
#include "platform/encoding.h"
#include "shell/banner.h"
#include "shell/shell.h"

namespace velna {

namespace {

// The options that take a value, written NAME=VALUE; `value` says in messages what goes after
// the "=".
struct ValueOption {
  const char* name;  // with its "="
  std::string PortOptions::*field;
  const char* value = "FILE";
};
const ValueOption kValueOptions[] = {
    {"--display=", &PortOptions::display, "sdl|tty|headless"},
    {"--keys=", &PortOptions::keys},
    {"--sim=", &PortOptions::sim},
    {"--out=", &PortOptions::out},
    {"--vectors=", &PortOptions::vectors},
    {"--probe=", &PortOptions::probe},
    {"--vcd=", &PortOptions::vcd},
    {"--mark=", &PortOptions::mark},
    {"--fault=", &PortOptions::fault, "NAME@VECTOR[,...]"},
    {"--tex=", &PortOptions::tex},
    {"--svg=", &PortOptions::svg},
    {"--block=", &PortOptions::block, "K"},
    {"--wavejson=", &PortOptions::wavejson},
    {"--tex-set=", &PortOptions::tex_set, "ITEM=VALUE[,...]"},
    {"--tex-settings=", &PortOptions::tex_settings},
    {"--tex-first=", &PortOptions::tex_first, "absolute|block"},
    {"--device=", &PortOptions::device, "GAL16V8|GAL22V10|auto"},
    {"--jedec=", &PortOptions::jedec},
    {"--pins=", &PortOptions::pins, "auto"},
    {"--fit-report=", &PortOptions::fit_report},
    {"--jedec-sim=", &PortOptions::jedec_sim},
    {"--lower=", &PortOptions::lower},
};

// The options that stand alone.
struct FlagOption {
  const char* name;
  bool PortOptions::*field;
};
const FlagOption kFlagOptions[] = {
    {"--help", &PortOptions::help},
    {"--version", &PortOptions::version},
    {"--check", &PortOptions::check},
    {"--dump", &PortOptions::dump},
    {"--hdl", &PortOptions::hdl},
};

// Takes one "--" argument into `options`; an error message when it is none of ours or lacks
// its value (or has one it does not take).
std::string take_option(const std::string& a, PortOptions& options) {
  for (const FlagOption& f : kFlagOptions) {
    if (a == f.name) {
      options.*(f.field) = true;
      return {};
    }
    if (a.rfind(std::string(f.name) + "=", 0) == 0) return std::string(f.name) + " takes no value";
  }
  for (const ValueOption& v : kValueOptions) {
    const size_t n = std::strlen(v.name);
    const std::string bare(v.name, n - 1);  // without its "="
    if (a == bare || a.compare(0, n, v.name) == 0) {
      options.*(v.field) = a.size() > n ? a.substr(n) : std::string();
      if (a.size() <= n) return bare + " needs a value: " + v.name + v.value;
      return {};
    }
  }
  return "unknown option " + a + " (see zuvurud --help)";
}

}  // namespace

SplitArguments split_arguments(int argc, const char* const* argv) {
  SplitArguments r;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      r.args.push_back(a);
      continue;
    }
    std::string error = take_option(a, r.options);
    if (r.error.empty()) r.error = error;
  }
  const std::string& d = r.options.display;
  if (r.error.empty() && !d.empty() && d != "sdl" && d != "tty" && d != "headless")
    r.error = "--display takes sdl, tty or headless, not " + d;
  if (r.error.empty() && !r.options.lower.empty() && !r.options.hdl)
    r.error = "--lower writes the lowered ABEL-HDL design: it needs --hdl";
  if (r.error.empty() && !r.options.lower.empty() && !r.options.hdl)
    r.error = "--lower writes the lowered ABEL-HDL design: it needs --hdl";
  const std::string& b = r.options.block;
  if (r.error.empty() && !b.empty() && (b.size() > 9 || b.find_first_not_of("0123456789") != std::string::npos))
    r.error = "--block takes a block number (0 for vectors 0..399, 1 for 400..799, ...), not " + b;
  const std::string& dev = r.options.device;
  if (r.error.empty() && !dev.empty() && dev != "auto" && !device::part_by_name(dev))
    r.error = "--device takes GAL16V8, GAL22V10 (or ATF16V8B, ATF22V10C) or auto, not " + dev;
  if (r.error.empty() && !r.options.pins.empty() && r.options.pins != "auto")
    r.error = "--pins takes auto (the fitter places every signal), not " + r.options.pins;
  const std::string& first = r.options.tex_first;
  if (r.error.empty() && !first.empty() && first != "absolute" && first != "block")
    r.error = "--tex-first takes absolute (the stimulus's vector numbers) or block (from 0 in each block), not " + first;
  if (r.error.empty() && !r.options.tex_set.empty()) {
    // Checked here as the run checks it, so that a bad item stops the run before the compile.
    TexSettings scratch;
    set_tex_defaults(scratch);
    const std::string problem = apply_tex_assignments(scratch, r.options.tex_set, 0);
    if (!problem.empty()) r.error = "--tex-set: " + problem;
  }
  return r;
}

namespace {

// The value right after the two option characters, read like strtol. A value that a 16-bit
// capacity cannot hold is refused rather than cut to its low 16 bits.
uint16_t option_value(Core& core, const std::string& arg) {
  const char* p = arg.c_str() + 2;
  errno = 0;
  long v = std::strtol(p, nullptr, 10);
  if (errno == ERANGE || v < 0 || v > static_cast<long>(kCapacityMax)) {
    if (auto* s = dynamic_cast<StdoutConsole*>(core.console)) s->flush();
    std::fprintf(stderr, "zuvurud: capacity out of range: %s (0 to %u)\n", arg.c_str(), kCapacityMax);
    throw FatalStop{1};
  }
  return static_cast<uint16_t>(v);
}

}  // namespace

void parse_command_line(Core& core, const std::vector<std::string>& args) {
  Console& out = core.out();
  if (args.empty()) {
    for (const char* line : kUsageBanner) {
      out.write(utf8_to_sjis(line));
      out.write("\n");
    }
    out.write("\n\n");
    uint32_t q = core.xms.xms_query_free();
    if ((q & 0xFFFF) != 0)
      out.printf("XMS size   %-u/%-u KB\n", q & 0xFFFF, q >> 16);
    else
      out.write(SJ("XMSがないときはこのﾌﾟﾛｸﾞﾗﾑは使えません。\n"));
    throw FatalStop{1};
  }
  Capacities& c = core.cap;
  c.SGIN = c.SGUO = c.SGSO = 100;
  c.bitmap_kb = 40;
  if (args.size() < 2) return;  // the first argument is never an option
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') continue;
    switch (a[1]) {
      case 'i': c.SGIN = option_value(core, a); break;
      case 'o': c.SGUO = option_value(core, a); break;
      case 's': c.SGSO = option_value(core, a); break;
      case 'b': c.bitmap_kb = option_value(core, a); break;
      default: break;
    }
  }
}

}  // namespace velna
