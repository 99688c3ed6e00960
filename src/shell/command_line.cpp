// The command line: this port's "--" options, the usage banner and the capacity options.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/encoding.h"
#include "shell/banner.h"
#include "shell/shell.h"

namespace velna {

SplitArguments split_arguments(int argc, const char* const* argv) {
  SplitArguments r;
  struct Valued {
    const char* name;
    std::string PortOptions::*field;
  };
  static const Valued valued[] = {
      {"--display=", &PortOptions::display}, {"--keys=", &PortOptions::keys},   {"--sim=", &PortOptions::sim},
      {"--out=", &PortOptions::out},         {"--vectors=", &PortOptions::vectors},
      {"--probe=", &PortOptions::probe},     {"--vcd=", &PortOptions::vcd},     {"--mark=", &PortOptions::mark},
      {"--fault=", &PortOptions::fault},     {"--tex=", &PortOptions::tex},     {"--svg=", &PortOptions::svg},
      {"--block=", &PortOptions::block},     {"--lower=", &PortOptions::lower},
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      r.args.push_back(a);
      continue;
    }
    if (a == "--help") {
      r.options.help = true;
      continue;
    }
    if (a == "--version") {
      r.options.version = true;
      continue;
    }
    if (a == "--check") {
      r.options.check = true;
      continue;
    }
    if (a == "--dump") {
      r.options.dump = true;
      continue;
    }
    if (a == "--hdl") {
      r.options.hdl = true;
      continue;
    }
    bool known = false;
    for (const Valued& v : valued) {
      size_t n = std::strlen(v.name);
      if (a.compare(0, n, v.name) == 0) {
        known = true;
        std::string value = a.substr(n);
        if (value.empty() && r.error.empty()) r.error = "option " + a + " needs a value";
        r.options.*(v.field) = value;
        break;
      }
    }
    if (!known && r.error.empty()) r.error = "unknown option " + a + " (see zuvurud --help)";
  }
  const std::string& d = r.options.display;
  if (r.error.empty() && !d.empty() && d != "sdl" && d != "tty" && d != "headless")
    r.error = "--display takes sdl, tty or headless, not " + d;
  if (r.error.empty() && !r.options.lower.empty() && !r.options.hdl)
    r.error = "--lower writes the lowered ABEL-HDL design: it needs --hdl";
  const std::string& b = r.options.block;
  if (r.error.empty() && !b.empty() && (b.size() > 9 || b.find_first_not_of("0123456789") != std::string::npos))
    r.error = "--block takes a block number (0 for vectors 0..399, 1 for 400..799, ...), not " + b;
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
