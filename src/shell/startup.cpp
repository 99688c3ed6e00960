// From the compiled design to the top menu: the post-compile initialisation, the start-up
// tables, the graphics start with its palette, the title page and the layout defaults; and the
// ways the interactive run ends (quit, end of input, fatal stop).
#include <algorithm>
#include <cstdio>

#include "platform/encoding.h"
#include "screens/setup/startup_tables.h"
#include "shell/top_menu.h"

namespace velna {
namespace {

// Gives the run its standard-output console back and closes the display on every way out.
struct ConsoleGuard {
  ScreenSession& session;
  Console* saved;
  RunKeyboard& keyboard;
  ~ConsoleGuard() {
    if (session.display) session.display->close();
    keyboard.attach(nullptr, nullptr);
    session.core.console = saved;
    session.core.screen = nullptr;
  }
};

// The first argument without its "@" characters, cut to the 34 characters of the buffer (never
// inside a two-byte character).
std::string stimulus_name_from(const std::string& argument) {
  std::string name;
  for (char c : argument)
    if (c != '@') name.push_back(c);
  return std::string(sjis_cut(name, kNameMax));
}

}  // namespace

void post_compile_init(Core& core, MarkTable& marks) {
  marks.hit_count.fill(0);
  const uint32_t sgall = core.cap.SGALL;
  std::span<uint8_t> kinds = core.xms.block(core.handle(kSignalKind));
  std::fill_n(kinds.begin(), std::min<size_t>(sgall, kinds.size()), uint8_t{0});
  std::fill_n(core.xms.xfer_buffer.begin(), 400, uint8_t{0});
  for (uint32_t s = 0; s < sgall; ++s) core.xms.store_write(core.handle(kHistory), 400, s * kHistoryRow);
}

void start_graphics(ScreenSession& s, RunKeyboard& keyboard, const std::string& display_name,
                    const std::string& fallback_name) {
  Core& core = s.core;
  if (auto* out = dynamic_cast<StdoutConsole*>(core.console)) out->flush();
  std::string error;
  bool ok = load_font(error);
  auto open = [&](const std::string& name) {
    error.clear();
    s.display = make_display(name, s.screen, error);
    return s.display && s.display->open(error);
  };
  if (ok) ok = open(display_name);
  if (!ok && display_name == "sdl" && !error.empty()) {
    // A window the user did not ask for gives way to the terminal (or to no display at all);
    // one the user asked for ends the run with one line that says where it was looked for.
    if (fallback_name.empty()) {
      std::fprintf(stderr, "zuvurud: %s; try --display=tty\n", error.c_str());
      s.display.reset();
      free_all_tables(core);
      throw FatalStop{1};
    }
    std::fprintf(stderr, "zuvurud: %s; %s\n", error.c_str(),
                 fallback_name == "tty" ? "using the terminal" : "no terminal either, going on headless");
    ok = open(fallback_name);
  }
  if (!ok) {
    s.display.reset();
    core.console->printf("Graphics error: %s\n", error.c_str());
    core.console->write("Press any key to halt:");
    if (auto* out = dynamic_cast<StdoutConsole*>(core.console)) out->flush();
    fatal_stop(core);
  }
  keyboard.attach(s.display.get(), &s.screen);
  core.console = &s.console;
  core.screen = &s.screen;
  s.screen.set_rgb_palette(0, 0, 12, 0);
  s.screen.set_rgb_palette(8, 16, 16, 16);
  for (int i = 0; i < 8; ++i) s.screen.set_palette_map(i, i);
}

int run_screens(Core& core, Design& design, RunKeyboard& keyboard, const std::string& display_name,
                const std::vector<std::string>& args, const std::string& fallback_name) {
  ScreenSession s(core, design);
  ConsoleGuard guard{s, core.console, keyboard};
  s.marks.clear();
  try {
    post_compile_init(core, s.marks);
    build_default_probe_table(core, design, s.result);
    set_signal_kinds(core, design);
    start_graphics(s, keyboard, display_name, fallback_name);
    s.screen.clear_device();
    s.console.clear();
    draw_title(s);
    core.stimulus_file_name = stimulus_name_from(args.empty() ? std::string() : args[0]);
    const std::string& name = core.stimulus_file_name;
    size_t first = std::min(name.find_first_not_of(" \t"), name.size());
    s.source_label = name.substr(first, name.find_first_of(" \t", first) - first);
    set_tex_defaults(s.tex);
    top_menu(s);
  } catch (const EndOfInput&) {
    // No key will come: leave as "Q" does.
    if (s.display) s.display->close();
    free_all_tables(core);
  }
  return 0;
}

}  // namespace velna
