// The screens' part of the run: from the compiled design to the top menu and back out.
// run_screens does the post-compile initialisation, the start-up tables, the graphics start,
// the title page and the top menu, and ends with the quit path.
#pragma once
#include <memory>
#include <string>

#include "compiler/design.h"
#include "export/tex_settings.h"
#include "platform/display.h"
#include "platform/screen.h"
#include "screens/result/result_state.h"
#include "sim/mark_table.h"
#include "store/store.h"

namespace velna {

// The records the screens share for the whole interactive run.
struct ScreenSession {
  Core& core;
  Design& design;
  MarkTable marks;
  ResultState result;
  TexSettings tex;
  PaletteState palette;
  std::string source_label;  // shown after "[source] " on the status line
  VirtualScreen screen;
  ScreenConsole console{screen};
  std::unique_ptr<Display> display;

  ScreenSession(Core& c, Design& d) : core(c), design(d) {}
  // The context the screens run in; valid once graphics have started.
  ScreenContext context();
};

// Steps 7 to 14 of the start-up and the top menu. `display_name` is the chosen backend,
// `fallback_name` the one to use when a window chosen by itself cannot open (empty: none);
// `keyboard` the run's keyboard (it is attached to the display here); `args` the original's
// arguments. Returns 0 after "Q" or at the end of input; a fatal stop propagates as FatalStop
// after the display has been closed.
int run_screens(Core& core, Design& design, RunKeyboard& keyboard, const std::string& display_name,
                const std::vector<std::string>& args, const std::string& fallback_name = {});

// Post-compile initialisation: hit counts 0, the first SGALL signal-kind bytes 0, history bytes
// 0..399 of the first SGALL rows 0.
void post_compile_init(Core& core, MarkTable& marks);
// Opens the display. A window that cannot open gives way to `fallback_name` with one line on
// standard error; without a fallback (the user named the window) it ends the run with one line
// on standard error, the tables released, exit code 1. Any other failure prints
// "Graphics error: %s\n" and "Press any key to halt:" and ends through fatal_stop. Then switches
// the console to the screen and sets palette entries 0 and 8 and the map of colours 0..7.
void start_graphics(ScreenSession& session, RunKeyboard& keyboard, const std::string& display_name,
                    const std::string& fallback_name = {});
// The title page: the logo panel and the menu box.
void draw_title(ScreenSession& session);
// The status line at the top of every pass of the menu loop (no key read).
void draw_status_line(ScreenSession& session);
// For every probe row r below SGALL: history bytes 0..109 of its signal into probe_window row r.
void refresh_probe_window(Core& core);
// The menu loop; returns when the user quits (after the graphics are closed and the tables
// released). End of input inside it propagates as EndOfInput.
void top_menu(ScreenSession& session);

}  // namespace velna
