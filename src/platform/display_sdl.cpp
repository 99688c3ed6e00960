// The window backend: the 640 x 480 picture in a resizable window, scaled by whole numbers
// without smoothing, and window key events turned into the original key codes. Closing the
// window ends the input, which the screens take as the quit path.
#include <memory>

#include "platform/display.h"

#ifdef VELNA_HAVE_SDL
#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/encoding.h"

namespace velna {
namespace {

bool debugging() {
  const char* v = std::getenv("VELNA_DEBUG");
  return v && *v;
}

// What SDL and the libraries under it (the window system's client libraries, the GL drivers)
// print while a window starts or ends, such as a Wayland client's complaint about
// XDG_RUNTIME_DIR when no compositor is there, is no message of ours: standard error goes to
// /dev/null for that time, unless VELNA_DEBUG is set. The run is single-threaded while this
// lasts.
class QuietStderr {
 public:
  QuietStderr() {
    if (debugging()) return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

void quiet_log(void*, int, SDL_LogPriority, const char*) {}

class SdlDisplay;

class SdlKeyboard : public Keyboard {
 public:
  explicit SdlKeyboard(SdlDisplay& display) : display_(display) {}
  int get_key() override;
  bool key_waiting() override;
  int shift_state() override { return shift_; }
  std::deque<std::pair<int, int>> queue;

 private:
  SdlDisplay& display_;
  int shift_ = 0;
};

int current_shift() {
  SDL_Keymod m = SDL_GetModState();
  return (m & KMOD_RSHIFT ? kShiftRight : 0) | (m & KMOD_LSHIFT ? kShiftLeft : 0) | (m & KMOD_CTRL ? kCtrl : 0);
}

class SdlDisplay : public Display {
 public:
  explicit SdlDisplay(VirtualScreen& screen) : screen_(screen), keys_(*this) {}
  ~SdlDisplay() override { close(); }

  bool open(std::string& error) override {
    if (!debugging()) SDL_LogSetOutputFunction(quiet_log, nullptr);
    QuietStderr quiet;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const std::string where = window_system_text();
    auto no_window = [&](const std::string& reason) {
      error = where.empty() ? "no window (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                            : "no window on " + where + " (" + reason + ")";
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      no_window(SDL_GetError());
      return false;
    }
    // Without a window system SDL falls back to windows nobody can see or type into (offscreen,
    // dummy) or takes over the whole console (kmsdrm); take those only when SDL_VIDEODRIVER asks.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool window_system = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (!window_system && !(driver && asked && std::strcmp(asked, driver) == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      no_window("nothing answers there");
      return false;
    }
    int scale = 1;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
      while (scale < 3 && kScreenWidth * (scale + 1) <= mode.w * 9 / 10 && kScreenHeight * (scale + 1) <= mode.h * 9 / 10)
        ++scale;
    window_ = SDL_CreateWindow("VELNA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight);
    if (!texture_) {
      no_window(SDL_GetError());
      close();
      return false;
    }
    // After the renderer, which may have made the window anew.
    SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    SDL_StartTextInput();
    open_ = true;
    dirty_ = true;
    return true;
  }

  void close() override {
    QuietStderr quiet;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (open_ || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    open_ = false;
  }

  void present(bool now) override {
    if (!open_) return;
    pump(0);
    auto t = std::chrono::steady_clock::now();
    if (screen_.generation() == shown_ && !dirty_) return;
    if (!now && t - last_ < std::chrono::milliseconds(16)) return;
    last_ = t;
    shown_ = screen_.generation();
    dirty_ = false;
    screen_.compose(rgb_);
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 4);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // A window made smaller than the picture (no window manager keeps the minimum size) shows
    // it whole, scaled down nearest-pixel as the render hint asks.
    const PictureRect r = picture_rect(w, h);
    SDL_Rect dest{r.x, r.y, r.width, r.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  Keyboard& keys() override { return keys_; }
  const char* name() const override { return "sdl"; }
  bool closed() const override { return closed_; }

  // Handles window events, waiting up to timeout_ms for the first one.
  void pump(int timeout_ms) {
    SDL_Event e;
    bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) != 0 : SDL_PollEvent(&e) != 0;
    while (got) {
      handle(e);
      got = SDL_PollEvent(&e) != 0;
    }
  }

 private:
  void push_scan(int scan, int shift) {
    if (shift & kCtrl) {
      if (scan == 75) scan = 115;
      else if (scan == 77) scan = 116;
      else if (scan == 72) scan = 141;
      else if (scan == 80) scan = 145;
    }
    keys_.queue.push_back({0, shift});
    keys_.queue.push_back({scan, shift});
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        dirty_ = true;
        break;
      case SDL_TEXTINPUT:
        for (char c : utf8_to_sjis(e.text.text)) keys_.queue.push_back({static_cast<uint8_t>(c), current_shift()});
        break;
      case SDL_KEYDOWN: {
        int shift = current_shift();
        SDL_Keycode k = e.key.keysym.sym;
        switch (k) {
          case SDLK_UP: return push_scan(72, shift);
          case SDLK_DOWN: return push_scan(80, shift);
          case SDLK_LEFT: return push_scan(75, shift);
          case SDLK_RIGHT: return push_scan(77, shift);
          case SDLK_PAGEUP: return push_scan(73, shift);
          case SDLK_PAGEDOWN: return push_scan(81, shift);
          case SDLK_INSERT: return push_scan(82, shift);
          case SDLK_DELETE: return push_scan(83, shift);
          case SDLK_HOME: return push_scan(71, shift);
          case SDLK_END: return push_scan(79, shift);
          case SDLK_F11: return push_scan(133, shift);
          case SDLK_F12: return push_scan(134, shift);
          case SDLK_RETURN: case SDLK_KP_ENTER: keys_.queue.push_back({13, shift}); return;
          case SDLK_ESCAPE: keys_.queue.push_back({27, shift}); return;
          case SDLK_TAB: keys_.queue.push_back({9, shift}); return;
          case SDLK_BACKSPACE: keys_.queue.push_back({8, shift}); return;
          default: break;
        }
        if (k >= SDLK_F1 && k <= SDLK_F10) return push_scan(59 + static_cast<int>(k - SDLK_F1), shift);
        if ((shift & kCtrl) && k >= SDLK_a && k <= SDLK_z) keys_.queue.push_back({static_cast<int>(k - SDLK_a) + 1, shift});
        break;
      }
      default:
        break;
    }
  }

  VirtualScreen& screen_;
  SdlKeyboard keys_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint32_t> rgb_;
  uint64_t shown_ = 0;
  std::chrono::steady_clock::time_point last_{};
  bool open_ = false, dirty_ = false, closed_ = false;
};

int SdlKeyboard::get_key() {
  for (;;) {
    if (!queue.empty()) {
      auto [key, shift] = queue.front();
      queue.pop_front();
      shift_ = shift;
      return key;
    }
    if (display_.closed()) return kEndOfInput;
    display_.pump(50);
    display_.present(true);
  }
}

bool SdlKeyboard::key_waiting() {
  display_.pump(0);
  return !queue.empty();
}

}  // namespace

std::unique_ptr<Display> make_sdl_display(VirtualScreen& screen) { return std::make_unique<SdlDisplay>(screen); }

}  // namespace velna

#else

namespace velna {
std::unique_ptr<Display> make_sdl_display(VirtualScreen&) { return nullptr; }
}  // namespace velna

#endif
