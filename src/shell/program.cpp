// The start-up sequence: command line, capacities and tables, the compile loop, and the exits.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <new>

#include "compiler/compiler.h"
#include "compiler/dump.h"
#include "export/tex_settings.h"
#include "platform/encoding.h"
#include "platform/terminal.h"
#include "shell/batch.h"
#include "shell/hdl_front.h"
#include "shell/shell.h"
#include "shell/top_menu.h"

namespace velna {
namespace {

constexpr const char* kVersion = "VELNA ver 1.4 (zuvurud)";

void print_help() {
  std::string items;
  for (const TexItem& item : kTexItems) {
    char line[96];
    std::snprintf(line, sizeof line, "                  [%c] %-17s %s\n", item.key, item.name, item.values);
    items += line;
  }
  std::printf(
      "usage: zuvurud design.abl [more.abl ...] [-iN] [-oN] [-sN] [-bN] [--options]\n"
      "       zuvurud @response-file [-iN ...]\n"
      "\n"
      "Compiles the design files into NAME.fz, NAME.ls, NAME.pin and NAME.txt, prints \"__Ok__\"\n"
      "and waits for a key, then opens the simulator's screens. The key after \"__Ok__\" is read\n"
      "where the program was started (its standard input), even when the screens open in a window.\n"
      "\n"
      "capacities (from the second argument on):\n"
      "  -iN  inputs (default 100)            -oN  combinational outputs (default 100)\n"
      "  -sN  registered outputs (default 100) -bN  fuse map in KB (default 40)\n"
      "\n"
      "top menu keys:\n"
      "  1 probe table   2 mark table   3 binary screen   4 wave screen\n"
      "  ? or / help     M memory report   C colour palette   T LaTeX layout   Q quit\n"
      "  (each screen is left with \".\")\n"
      "\n"
      "display:\n"
      "  --display=sdl|tty|headless   window, terminal or no output (default: a window with\n"
      "                               DISPLAY or WAYLAND_DISPLAY, else the terminal when standard\n"
      "                               input is one, else headless; a default window that cannot\n"
      "                               open gives way to the next); also VELNA_DISPLAY\n"
      "  --keys=FILE                  key script (also VELNA_KEYS)\n"
      "\n"
      "batch runs (compile, then simulate without the screens):\n"
      "  --sim=FILE      input vectors from a test-vector file, in blocks of 400\n"
      "  --out=FILE      every signal of every vector as a block file\n"
      "  --vectors=FILE  test vectors of the probed signals   --probe=FILE  probe table file\n"
      "  --vcd=FILE      Value Change Dump of every signal\n"
      "  --check         compare outputs with the expected values after \"->\" (exit 2 on mismatch)\n"
      "  --mark=FILE     mark table file (CHECK on)    --fault=NAME@VECTOR[,...]  faults\n"
      "  --tex=FILE      LaTeX timing diagram of the probed signals of one block\n"
      "  --svg=FILE      the same drawing as SVG       --block=K  the block (default 0)\n"
      "  --wavejson=FILE the same block as WaveJSON (WaveDrom)\n"
      "  --tex-first=absolute  number the scale by the stimulus's vectors (K*400 + i),\n"
      "                  not from 0 in each block (block, the default, as on the screens)\n"
      "  --tex-set=NAME=VALUE[,NAME=VALUE...]  the TeX settings of the drawings (key T):\n"
      "%s"
      "                  fit: signals per page from the probed signals (one page a group)\n"
      "  --tex-settings=FILE  TeX settings saved with [>] in the TeX menu (before --tex-set)\n"
      "  --dump          print the signal tables and product terms after the compile\n"
      "\n"
      "device step (compile, then fit the design into a part; with or without --sim):\n"
      "  --device=NAME   GAL16V8 or GAL22V10 (ATF16V8B, ATF22V10C: the same fuse maps), or auto:\n"
      "                  the first of the two that fits; a design that does not fit is refused\n"
      "                  with one line per reason (exit 1, no file written)\n"
      "  --jedec=FILE    the JEDEC fuse file a device programmer burns\n"
      "  --pins=auto     the fitter places every signal (default: the design's pin numbers)\n"
      "  --fit-report=FILE  each pin's signal, kind, polarity and terms, checksum, power-up\n"
      "  --jedec-sim=FILE.jed  run the part that FILE.jed programs on the --sim vectors instead\n"
      "                  of the simulator; --out, --check ... as with the simulator\n"

      "ABEL-HDL designs:\n"
      "  --hdl           read the design files as ABEL-HDL, lowered to the subset the compiler\n"
      "                  takes; errors are one line file:line:column: message on standard error\n"
      "  --lower=FILE    with --hdl: write the lowered design to FILE and its test vectors to\n"
      "                  FILE's name with .tv; --sim=DESIGN simulates the design's own vectors\n"
      "\n"
      "environment:\n"
      "  VELNA_XMS_KB     size of the table store in KB (default 65535)\n"
      "  VELNA_CONSOLE    sjis: write the console output as raw Shift-JIS\n"
      "  VELNA_DISPLAY    sdl, tty or headless, as --display\n"
      "  VELNA_KEYS       a key script, as --keys\n"
      "  VELNA_FONT       a font read before the built-in ones (bitmap font or Unifont .hex)\n"
      "  VELNA_TTY_WIDE   1 or 0: the terminal shows squares, bullets and frame lines two cells\n"
      "                   or one cell wide (default: measured at start)\n"
      "  VELNA_TTY_GRAPHICS  sixel, kitty, iterm or braille: how the terminal shows the picture\n"
      "                   (default: asked of the terminal; braille where it shows no images)\n"
      "  DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER   the window system\n"
      "  VELNA_DEBUG      set: show what SDL and the window system print while a window opens\n"
      "  TERM, COLORTERM  the terminal's keys and colours (COLORTERM=truecolor for 24-bit)\n"
      "  LANG, LC_ALL, LC_CTYPE   the encoding of the console output\n"
      "  SOURCE_DATE_EPOCH        the date written into Value Change Dumps\n"
      "  VELNA_NO_BMI2    set: the compiler's output sorting without BMI2 instructions (checks)\n",
      items.c_str());
}

}  // namespace

int run_program(int argc, const char* const* argv) {
  SplitArguments split = split_arguments(argc, argv);
  const PortOptions& opt = split.options;
  // --help and --version answer wherever they stand, before anything else is looked at: the
  // user who asks for help may well have mistyped another option.
  if (opt.help || opt.version) {
    if (opt.help)
      print_help();
    else
      std::printf("%s\n", kVersion);
    return 0;
  }
  if (!split.error.empty()) {
    std::fprintf(stderr, "zuvurud: %s\n", split.error.c_str());
    return 1;
  }
  // A lone -h or -? asks for help, unless it names a file: compiling it would write -h.fz,
  // -h.ls, -h.pin and -h.txt.
  if (split.args.size() == 1 && (split.args[0] == "-h" || split.args[0] == "-?") && !opt.batch()) {
    std::error_code ec;
    if (!std::filesystem::exists(split.args[0], ec)) {
      print_help();
      return 0;
    }
  }

  // The keyboard exists before the compile: the key wait after "__Ok__" and fatal stops read
  // the same keys (script or standard input) as the screens later.
  std::string keys_error;
  std::unique_ptr<RunKeyboard> keys = make_run_keyboard(opt.keys, keys_error);
  if (!keys) {
    std::fprintf(stderr, "zuvurud: %s\n", keys_error.c_str());
    return 1;
  }
  StdoutConsole console;
  Core core;
  core.console = &console;
  core.keyboard = keys.get();
  if (ScriptKeyboard* script = keys->script()) {
    core.inputs.add(script->name(), InputKind::kSource);
    script->set_inputs(&core.inputs);
  }
  // A file beyond the size limit (ulimit -f) is a failed write the program reports, not a signal
  // that ends it with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  NoKeyboard no_keys;  // a batch run never waits for a key, not even in a fatal stop
  if (opt.batch()) core.keyboard = &no_keys;
  Design design;
  // With a device named, every .CLK must be pin 1, the clock of both parts.
  if (opt.hdl) {
    hdl::Options hdl_options;
    if (!opt.device.empty()) hdl_options.clock_pin = 1;
    read_designs_as_hdl(design, opt, hdl_options);
  }
  int code = 0;
  try {
    core.file_sim_failed = 0;
    parse_command_line(core, split.args);
    size_and_allocate(core);
    console.clear();
    compile_until_complete(core, design, split.args);
    if (!design_fits_tables(core, design)) {
      console.flush();
      std::fprintf(stderr, "zuvurud: the design's signals do not fit the tables\n");
      free_all_tables(core);
      return 1;
    }
    if (opt.dump) dump_design(core, design, console);
    if (opt.batch() && core.close_errors != 0) {
      // The compile said "Close Error !!": a batch run must not look like a success.
      console.flush();
      std::fprintf(stderr, "zuvurud: the derived files could not all be written\n");
      free_all_tables(core);
      return 1;
    }
    if (opt.batch()) {
      // Batch runs take the place of "__Ok__" and the screens.
      console.flush();
      code = run_batch(core, design, opt);
      free_all_tables(core);
    } else {
      console.write("__Ok__\n");
      console.flush();
      // With the output redirected the prompt shows on the terminal too: the key comes from there.
      if (!keys->scripted()) echo_to_terminal_when_redirected("__Ok__\n");
      wait_key(*core.keyboard);
      code = run_screens(core, design, *keys, choose_display(opt.display), split.args, fallback_display(opt.display));
    }
  } catch (const FatalStop& stop) {
    code = stop.exit_code;
    if (split.args.empty()) {
      // The usage banner knows nothing of this port's options: one line says where they are.
      console.flush();
      std::fprintf(stderr, "zuvurud --help lists the options of this port\n");
    }
  } catch (const EndOfInput&) {
    free_all_tables(core);
    code = 0;
  } catch (const KeyScriptError& e) {
    console.flush();
    std::fprintf(stderr, "zuvurud: %s\n", e.message.c_str());
    code = 1;
  } catch (const std::bad_alloc&) {
    // The screens and the terminal are given back on the way here.
    console.flush();
    std::fprintf(stderr, "zuvurud: out of memory\n");
    code = 1;
  }
  console.flush();
  return code;
}

}  // namespace velna
