// Pictures on terminals that show images: which protocol a terminal understands (sixel, the
// kitty graphics protocol, iTerm2's inline images), found from its answers and libchafa's
// terminal database, and the painter that sends the 640x480 picture, scaled by a whole number,
// as images on the cell grid: all of it after a clear, afterwards only the cells that changed.
// Kitty and iTerm2 images are encoded by libchafa; sixel is written here from the colour
// indices, one register per screen colour, since libchafa's sixel palette is built by median
// cut over samples and blends colours that few pixels have.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace velna {

enum class Graphics { kBraille, kSixel, kKitty, kIterm };

// "braille", "sixel", "kitty", "iterm".
const char* graphics_name(Graphics g);
// The protocol a VELNA_TTY_GRAPHICS value names; false for anything else.
bool parse_graphics(std::string_view name, Graphics& g);

// What a terminal answered to the start-up questions.
struct TerminalAnswers {
  int cursor_column = 0;                 // cursor position report: the column
  int device_attributes = 0;             // primary device attributes reports seen
  std::vector<int> attributes;           // the parameters of the last one (62 = VT220 class, 4 = sixel)
  int cell_width = 0, cell_height = 0;   // the cell's size in pixels (CSI 16 t)
  bool kitty_reply = false, kitty_ok = false;  // the kitty graphics query's answer, and whether it was OK
};
// Takes every complete answer out of `in`, leaving the other bytes (keys typed meanwhile).
void take_terminal_answers(std::string& in, TerminalAnswers& answers);

// The questions: primary device attributes (every terminal since the VT100 answers); the cell
// size comes before it, so its answer is there when the attributes arrive.
constexpr std::string_view kAskCellSize = "\x1b[16t";
constexpr std::string_view kAskDeviceAttributes = "\x1b[c";
// The kitty graphics query (a 1x1 image that is checked, not stored); asked only of terminals
// that answered as a VT220 or later, which ignore application program commands they do not know.
constexpr std::string_view kAskKitty = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

// What the protocol choice goes by.
struct GraphicsFacts {
  std::string forced;                   // VELNA_TTY_GRAPHICS
  bool answered = false;                // the terminal (or tmux) answered the device attributes
  bool sixel_attribute = false;         // ... with 4: it draws sixel itself
  bool kitty_ok = false;                // the kitty graphics query was answered OK
  Graphics database = Graphics::kBraille;  // libchafa's database for the terminal named by the environment
  bool in_tmux = false;                 // running inside tmux (its database entry is the outer terminal's)
  bool tmux_passthrough = false;        // tmux passes escape sequences through to the outer terminal
};
struct GraphicsChoice {
  Graphics graphics = Graphics::kBraille;
  bool passthrough = false;  // images wrapped for tmux to pass on
};
// Forced by VELNA_TTY_GRAPHICS, else what the terminal says it draws (sixel, then kitty), else
// what the database knows; braille for a terminal that answered nothing. Inside tmux a picture
// for the outer terminal needs tmux's passthrough, else braille.
GraphicsChoice choose_graphics(const GraphicsFacts& facts);

// The protocol libchafa's terminal database gives for an environment (NAME=value strings);
// braille when the library is not built in or knows none.
Graphics graphics_from_database(const std::vector<std::string>& environment);
// Inside tmux: whether it passes escape sequences through (allow-passthrough, always before 3.3),
// and the outer terminal's type, asked of tmux itself. False when tmux does not answer.
bool ask_tmux(bool& passthrough, std::string& client_term);

// The terminal's size in cells and the size of a cell in pixels.
struct CellGeometry {
  int columns = 0, rows = 0;
  int cell_width = 0, cell_height = 0;
  bool operator==(const CellGeometry&) const = default;
};

// A rectangle of cells, 0-based.
struct CellRect {
  int column = 0, row = 0, columns = 0, rows = 0;
};

class PicturePainter {
 public:
  virtual ~PicturePainter() = default;
  // Fits the picture to the terminal: the largest whole-number scale at which it fits with its
  // last text row to spare (an image that reaches the bottom row would scroll the terminal),
  // centred on the cell grid. False when it does not fit even unscaled.
  virtual bool layout(const CellGeometry& geometry) = 0;
  virtual int scale() const = 0;
  // Appends what brings the terminal up to date with the picture: every cell after `full` or a
  // new layout, else the cells that changed since the last paint.
  virtual void paint(const VirtualScreen& screen, bool full, std::string& out) = 0;
  // Appends what takes the images away (before the terminal shows text again).
  virtual void forget(std::string& out) = 0;
  // The cell rectangles the last paint sent.
  virtual const std::vector<CellRect>& last_sent() const = 0;
};
// A painter for `graphics` (not braille); null for kitty and iTerm2 when libchafa is not built in.
std::unique_ptr<PicturePainter> make_picture_painter(Graphics graphics, bool passthrough);

// A sixel image of palette indices (width x height, row by row): one colour register for each
// palette colour used, each band of six rows colour by colour, runs of a sixel as "!n". Pixels
// whose index is not in the palette are left as the terminal shows them.
std::string encode_sixel(const uint8_t* pixels, int width, int height, const std::vector<uint32_t>& palette);

// `bytes` wrapped for tmux to pass on to the outer terminal: each escape string on its own,
// its ESC bytes doubled.
std::string tmux_passthrough(std::string_view bytes);

}  // namespace velna
