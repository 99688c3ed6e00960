// The help pages: fixed text on a frame, a left column that explains the screen and on most
// pages a key legend on the right. Each set draws its pages in turn, any key turning a page.
#include <span>
#include <string>

#include "help/help.h"
#include "platform/encoding.h"

namespace velna {
namespace {

// A text of the page at (column, row) in `colour`.
struct Text {
  // Column and row count character cells from 1, and a full-width character takes two cells. The
  // string is UTF-8 and becomes SJIS only when it is drawn, so work out positions in cells, not in
  // bytes of the literal.
  int column, row, colour;
  const char* text;
};
// A left-column line (column 3).
struct Line {
  // No column is stored, because Pen::lines supplies it. Between column 3 and the box side at
  // column 40 there is room for 37 cells.
  int row, colour;
  const char* text;
};
// A legend row: the key and what it does.
struct KeyRow {
  int row;
  const char* key;
  const char* text;
};
// Where a legend's two columns go and in which colours.
struct LegendStyle {
  // Filled by position, so the order matters: key column, key colour, text column, text colour.
  // The text column has to lie at or beyond the key column plus the width of the widest key, or
  // the texts cover the keys.
  int key_column, key_colour, text_column, text_colour;
  bool graphics;  // drawn as graphics text
};

// Has to be wide enough to wipe a whole left-column row, yet must stop before column 40, where the
// side of the legend box stands.
constexpr const char* kBlankLine = "                                     ";  // a left-column row

// Draws one page piece by piece by two routes: console text in character cells, and graphics text
// in pixels on the screen. Nothing is buffered, so a later piece covers an earlier one where both
// write the same cells. The pages rely on this: frame first, then lines, then coloured key names.
class Pen {
 public:
  explicit Pen(HelpTarget& t) : t_(t) {}

  // Clears by both routes, since a page may hold console text and graphics text together. Without
  // it the calling screen or the previous page would show wherever the new page writes nothing.
  void clear_all() {
    t_.console.clear();
    t_.screen.clear_device();
  }
  // The console takes SJIS, hence the conversion on each write. text_at also leaves the cursor and
  // the colour changed, so each text brings its own position and colour.
  void text(const Text& x) { t_.console.text_at(x.column, x.row, x.colour, utf8_to_sjis(x.text)); }
  void graphics(const Text& x) {
    t_.screen.set_draw_color(x.colour);
    // Turns cells into pixels, a cell being 8 wide and 16 high, so that graphics text lines up
    // with console text. The "[" of the cursor cross at column 14, row 10 goes to x = 8 * 13 =
    // 104, y = 16 * 9 = 144.
    t_.screen.out_text_xy(8 * (x.column - 1), 16 * (x.row - 1), utf8_to_sjis(x.text));
  }
  // Draws in table order, so an entry meant to lie on top of another must come after it.
  void texts(std::span<const Text> xs) {
    for (const Text& x : xs) text(x);
  }
  void graphics(std::span<const Text> xs) {
    for (const Text& x : xs) graphics(x);
  }
  // Left-column lines; with `every_row`, the rows 2..23 that have no line are written blank.
  void lines(std::span<const Line> ls, bool every_row = false, int blank_colour = 2) {
    // The short way suits a page that has just been cleared: rows without a line are left alone,
    // and a line may be shorter than the column.
    if (!every_row) {
      for (const Line& l : ls) text({3, l.row, l.colour, l.text});
      return;
    }
    // Used to replace a left column without clearing the screen. Each row is written once, either
    // with its line or blank, so old text goes without a separate wipe. If two lines name the same
    // row, the later one wins. A line has to be padded with spaces to the full width, since only
    // its own cells are overwritten.
    for (int row = 2; row <= 23; ++row) {
      Text x{3, row, blank_colour, kBlankLine};
      for (const Line& l : ls)
        if (l.row == row) x = {3, row, l.colour, l.text};
      text(x);
    }
  }
  // Puts both parts of an entry on the same row, each at its own fixed column. With the style {42,
  // 4, 57, 11, true}, an entry for row 6 has its key at x = 328 and its text at x = 448, both at y
  // = 80.
  void legend(std::span<const KeyRow> rows, const LegendStyle& s) {
    for (const KeyRow& r : rows) {
      Text key{s.key_column, r.row, s.key_colour, r.key}, what{s.text_column, r.row, s.text_colour, r.text};
      if (s.graphics) {
        graphics(key);
        graphics(what);
      } else {
        text(key);
        text(what);
      }
    }
  }
  // The outer border takes rows 1 to 24, which leaves row 25 free for the page counter. A side
  // piece is two cells wide: the right one at column 78 fills 78 and 79.
  void frame(int colour, bool legend_box) {
    Console& c = t_.console;
    c.text_at(1, 1, colour, utf8_to_sjis("┏━━━━━━━━━━━━━━━━━━━━━━━━"));
    for (int row = 2; row <= 23; ++row) c.text_at(1, row, colour, SJ("┃"));
    c.text_at(1, 24, colour, utf8_to_sjis("┗━━━━━━━━━━━━━━━━━━━━━━━━"));
    // Written after the left part, whose horizontal line runs on past column 40; the ○ and the
    // line after it replace that overlap.
    c.text_at(40, 1, colour, utf8_to_sjis("○━━━━━━━━━━━━━━━━━━┓"));
    for (int row = 2; row <= 23; ++row) c.text_at(78, row, colour, SJ("┃"));
    c.text_at(40, 24, colour, utf8_to_sjis("○━━━━━━━━━━━━━━━━━━┛"));
    // The inner box lies within the outer one, on rows 2 to 23. Its sides fill columns 40 to 41
    // and 76 to 77, so entries have rows 3 to 22 and columns 42 to 75 to themselves.
    if (!legend_box) return;
    c.text_at(40, 2, colour, utf8_to_sjis("┏━━━━━━━━━━━━━━━━━┓"));
    for (int row = 3; row <= 22; ++row) {
      c.text_at(40, row, colour, SJ("┃"));
      c.text_at(76, row, colour, SJ("┃"));
    }
    c.text_at(40, 23, colour, utf8_to_sjis("┗━━━━━━━━━━━━━━━━━┛"));
  }
  // The page counter at (1, 25), then the wait: any key turns the page, an extended key whole.
  void turn(const char* counter, int colour) {
    // The counter goes to the console unconverted, so it must stay plain ASCII. Counters of one
    // set have equal length, which lets a page that does not clear the screen overwrite the
    // previous counter completely.
    t_.console.text_at(1, 25, colour, counter);
    // An extended key, such as an arrow, arrives as 0 followed by a second code. Unless that code
    // is read here too, it would turn the next page at once, or reach the calling screen after the
    // last page.
    if (wait_key(t_.keyboard) == 0) wait_key(t_.keyboard);
  }
  // Sets a palette entry, not pixels, so it affects what is on the screen already. The mark pages
  // call it after the key wait, and the page itself is therefore read with the palette it was
  // opened with.
  void mark_background() { t_.screen.set_rgb_palette(0, 0, 0, 12); }

 private:
  // Held by reference, so the target must outlive the pen. Each help function keeps its pen as a
  // local variable, which guarantees that.
  HelpTarget& t_;
};

// ---- Binary screen help ----

constexpr Line kBinary1[] = {
    {2, 15, "● カ－ソルの移動                  "},
    {6, 1, "   0 0 0 0  0 0 0 0                  "},
    {7, 1, "   0 1 1 1  1 1 1 1                  "},
    {8, 1, "   0 0 1 1  0 1 1 1                  "},
    {9, 1, "                            ↑       "},
    {10, 1, "   0 1 0 1  1 1 1 1       ←○→     "},
    {11, 1, "                            ↓       "},
    {12, 1, "   0 0 0 0  0 0 0 0                  "},
    {13, 1, "   0 0 0 0  0 0 0 0                  "},
};
// The cursor cross over the digits, as the binary screen draws its cross lines: a vertical
// bar through the cursor column, the cursor cell in brackets, a line under the cursor row.
constexpr Text kBinary1Cross[] = {
    {14, 6, 4, "|"},  {14, 7, 4, "|"},  {14, 8, 4, "|"},  {14, 9, 4, "|"},  {14, 10, 4, "["},
    {16, 10, 4, "]"}, {14, 12, 4, "|"}, {14, 13, 4, "|"}, {14, 14, 4, "|"},
    {3, 11, 4, "- - - - - - - - - - -"},
    {29, 8, 12, "【↑】"}, {24, 10, 12, "【←】"}, {35, 10, 12, "【→】"}, {29, 12, 12, "【↓】"},
};
// Keys are padded on the left to 15 cells, so they end flush at the text column: 42 + 15 = 57. A
// longer key would run into its text.
constexpr KeyRow kBinary1Legend[] = {
    {6, "         【↑】", "  ｶ-ｿﾙ を上    "},
    {7, "         【←】", "  ｶ-ｿﾙ を左    "},
    {8, "         【→】", "  ｶ-ｿﾙ を右    "},
    {9, "         【↓】", "  ｶ-ｿﾙ を下    "},
    {10, "【Shift】【←】", "  ｶ-ｿﾙ を左  8 "},
    {11, "【Shift】【→】", "  ｶ-ｿﾙ を右  8 "},
    {12, "        【TAB】", "  ﾓ-ﾄﾞ切り替え "},
    {13, "   【PageUp  】", "  左にﾍﾟ-ｼﾞｱｯﾌﾟ"},
    {14, "   【PageDown】", "  右にﾍﾟ-ｼﾞﾀﾞｳﾝ"},
    {15, "   【Insert  】", "  上にﾍﾟ-ｼﾞｱｯﾌﾟ"},
    {16, "   【Delete  】", "  下にﾍﾟ-ｼﾞﾀﾞｳﾝ"},
    {17, "【Ctrl】 【←】", "画面 を左に +1"},
    {18, "【Ctrl】 【→】", "画面 を右に +1"},
    {19, "         【．】", "TOP MENU に戻る"},
};

// The runs of spaces inside the sentences are gaps for the key names in kBinary2Keys. In row 3 the
// seven leading spaces take 【TAB】, which fills columns 3 to 9, and the sentence goes on at column
// 10. Rewording a line moves its gaps, so both tables must change together.
constexpr Line kBinary2[] = {
    {2, 15, "● 信号ﾃﾞ-ﾀの入力                    "},
    {3, 1, "       で INPUT ON にして            "},
    {4, 1, " を使用可能にします。                "},
    {5, 1, " 指定行をﾌﾞﾛｯｸ全体にわたって一度に   "},
    {6, 1, " 設定するときは            を使って  "},
    {7, 1, " 下さい。                            "},
    {9, 1, "       でｼｽﾃﾑｸﾛｯｸを設定出来ます      "},
    {10, 1, " 画面表示の為だけに用意しています    "},
    {11, 1, " のでｼﾐｭﾚ-ｼｮﾝには影響しません        "},
    {12, 1, " この設定がなくてもｼｽﾃﾑｸﾛｯｸで駆動    "},
    {13, 1, " されるﾗｯﾁはｼﾐｭﾚ-ｼｮﾝされます。       "},
    {14, 15, "● シミュレ－ションの実行            "},
    {15, 1, "       ﾌｧｲﾙﾃﾞ-ﾀを入力に使用します    "},
    {16, 1, " ﾌｧｲﾙﾃﾞ-ﾀは400個ごとにﾌｧｲﾙ化されて   "},
    {17, 1, " いる必要があります。                "},
    {18, 1, "       画面上の設定を入力に使用します"},
    {19, 1, " 画面上のﾃﾞ-ﾀは       でﾌｧｲﾙに       "},
    {20, 1, " 出来ます。                          "},
};
// Drawn after kBinary2, into its gaps. In row 3 the sentence ends at column 27, so 【H】 starts at
// 28 and, being five cells wide, is followed directly by 【L】 at 33.
constexpr Text kBinary2Keys[] = {
    {3, 3, 12, "【TAB】"}, {28, 3, 12, "【H】"},  {33, 3, 12, "【L】"},  {18, 6, 12, "【F2】"},
    {23, 6, 12, "【F3】"}, {3, 9, 12, "【F1】"},  {3, 15, 12, "【F9】"}, {3, 18, 12, "【F8】"},
    {18, 19, 12, "【F10】"},
};
// These keys are seven cells wide, so the texts can start at 42 + 7 = 49. That leaves 27 cells
// before the box side at column 76; the two copy entries, F4 and F5, need 26 of them.
constexpr KeyRow kBinary2Legend[] = {
    {6, "【F 6】", "ｶ-ｿﾙ位置に目印を設定     "},
    {7, "【F 8】", "画面の信号条件でｼﾐｭﾚ-ｼｮﾝ "},
    {8, "【F 9】", "ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ "},
    {9, "【F10】", "画面 ﾃﾞ-ﾀをﾌｧｲﾙにｾ-ﾌﾞ    "},
    {10, "【F 4】", "ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-"},
    {11, "【F 5】", "ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-"},
    {12, "【F 2】", "ｶ-ｿﾙ行をHIGHに設定       "},
    {13, "【F 3】", "ｶ-ｿﾙ行をLOW に設定       "},
    {14, "【F 1】", "ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定"},
    {15, "【 H 】", "ｶ-ｿﾙ位置をHIGHに設定     "},
    {16, "【 L 】", "ｶ-ｿﾙ位置をLOW に設定     "},
};

// ---- Wave screen help ----

constexpr Line kWave1[] = {
    {2, 15, "      ● カ－ソルと画面の移動        "},
    {5, 3, "            【Insert】               "},
    {7, 3, "【PageUp】      ↑       【PageDown】"},
    {8, 3, "      ┏━━━━━━━━━━┓       "},
    {9, 3, "      ┃      【↑】        ┃       "},
    {10, 3, "      ┃                    ┃       "},
    {11, 3, "      ┃        ↑          ┃       "},
    {12, 3, "   ← ┃【←】←○→ 【→】 ┃→     "},
    {13, 3, "      ┃        ↓          ┃       "},
    {14, 3, "      ┃                    ┃       "},
    {15, 3, "      ┃      【↓】        ┃       "},
    {16, 3, "      ┗━━━━━━━━━━┛       "},
    {17, 3, "                ↓                   "},
    {19, 3, "            【Delete】               "},
};
// Repeats key names that kWave1 already contains, in a brighter colour at the same cells. Row 5
// has 12 spaces before 【Insert】, and 3 + 12 gives column 15. A position that is off by one would
// leave part of the old name showing.
constexpr Text kWave1Keys[] = {
    {15, 5, 14, "【Insert】"}, {3, 7, 14, "【PageUp】"}, {28, 7, 14, "【PageDown】"}, {17, 9, 14, "【↑】"},
    {11, 12, 14, "【←】"},     {24, 12, 14, "【→】"},    {17, 15, 14, "【↓】"},       {15, 19, 14, "【Delete】"},
};
// Same 15-cell key layout as the first binary legend, but drawn as console text, with the texts
// again at column 57.
constexpr KeyRow kWave1Legend[] = {
    {5, "【Shift】【←】", "ｶ-ｿﾙ を左に +10"},
    {6, "【Shift】【→】", "ｶ-ｿﾙ を右に +10"},
    {7, "【Ctrl 】【←】", "画面 を左に +1"},
    {8, "【Ctrl 】【→】", "画面 を右に +1"},
    {9, "         【←】", "ｶ-ｿﾙ を左"},
    {10, "         【→】", "ｶ-ｿﾙ を右"},
    {11, "         【↑】", "ｶ-ｿﾙ を上"},
    {12, "         【↓】", "ｶ-ｿﾙ を下"},
    {13, "   【PageUp  】", "左に ﾍﾟ-ｼﾞｱｯﾌﾟ"},
    {14, "   【PageDown】", "右に ﾍﾟ-ｼﾞﾀﾞｳﾝ"},
    {15, "   【Insert  】", "上に ﾍﾟ-ｼﾞｱｯﾌﾟ"},
    {16, "   【Delete  】", "下に ﾍﾟ-ｼﾞﾀﾞｳﾝ"},
    {17, "   【Home    】", "画面再描画"},
    {18, "          【.】", "TOP MENU に戻る"},
};

// The numbers fit together: 8 pages of 50 make the 400 of one block, and so both pictures run from
// page 1 to page 8. Row 14 between them stays free for the arrows of kWave2Views. Lines may be
// short here because the page starts from a cleared screen.
constexpr Line kWave2[] = {
    {2, 15, "    ● 全体構成 "},
    {3, 2, "ｼﾐｭﾚ-ｼｮﾝ結果は1ﾍﾟ-ｼﾞ（画面）で50個"},
    {4, 2, "1ﾌﾞﾛｯｸで400個持ちます"},
    {5, 3, "┏━┳━━━━━┳━┓"},
    {6, 3, "┃  ┃          ┃  ┃"},
    {7, 3, "┃1 ┃ﾌﾞﾛｯｸ     ┃8 ┃"},
    {8, 3, "┃p ┃          ┃p ┃"},
    {9, 3, "┃a ┃    ～    ┃a ┃"},
    {10, 3, "┃g ┃          ┃g ┃"},
    {11, 3, "┃e ┃          ┃e ┃"},
    {12, 3, "┃  ┃          ┃  ┃"},
    {13, 3, "┗━┻━━━━━┻━┛"},
    {15, 3, "┏━┳━━━━━┳━┓"},
    {16, 3, "┃  ┃          ┃  ┃"},
    {17, 3, "┃1 ┃ﾌﾞﾛｯｸ     ┃8 ┃"},
    {18, 3, "┃p ┃          ┃p ┃"},
    {19, 3, "┃a ┃    ～    ┃a ┃"},
    {20, 3, "┃g ┃          ┃g ┃"},
    {21, 3, "┃e ┃          ┃e ┃"},
    {22, 3, "┃  ┃          ┃  ┃"},
    {23, 3, "┗━┻━━━━━┻━┛"},
};
// The two block pictures: F11 steps to the next block (front view), F12 back.
constexpr Text kWave2Views[] = {
    {25, 9, 13, "【F11】"}, {25, 10, 13, " FRONT VIEW"}, {30, 14, 13, "↓"},
    {25, 19, 5, "【F12】"}, {25, 20, 5, " BACK  VIEW"},  {27, 14, 5, "↑"},
};
constexpr int kFileColour = 3, kRunColour = 12, kPlainColour = 7;  // wave page 2 description colours
// A KeyRow with a text colour of its own. LegendStyle has a single text colour for a whole legend,
// so wave_help draws these rows in its own loop.
struct ColouredKeyRow {
  int row;
  const char* key;
  const char* text;
  int colour;
};
// Row 11 is skipped on purpose: the F11 text fills columns 49 to 74, too far for its last word to
// fit before the box side, so kWave2Notes puts that word on row 11. Entries stop at row 19 to
// leave rows 20 to 22 for the notes.
constexpr ColouredKeyRow kWave2Legend[] = {
    {3, "【TAB】", "画面からの信号入力の許可", kFileColour},
    {4, "【BS 】", "ﾏ-ｸ 条件の一致を画面表示", kFileColour},
    {5, "【F 8】", "画面の信号条件でｼﾐｭﾚ-ｼｮﾝ", kRunColour},
    {6, "【F 9】", "ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ", kRunColour},
    {7, "【F10】", "画面 ﾃﾞ-ﾀ を ﾌｧｲﾙ に ｾ-ﾌﾞ", kFileColour},
    {8, "【F 4】", "ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-", kPlainColour},
    {9, "【F 5】", "ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-", kPlainColour},
    {10, "【F11】", "現ﾌﾞﾛｯｸをｾ-ﾌﾞして次ﾌﾞﾛｯｸに", kRunColour},
    {12, "【F12】", "前ﾌﾞﾛｯｸに移動", kRunColour},
    {13, "【F 1】", "ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定", kPlainColour},
    {14, "【F 2】", "ｶ-ｿﾙ行をHIGHに設定", kPlainColour},
    {15, "【F 3】", "ｶ-ｿﾙ行をLOW に設定", kPlainColour},
    {16, "【F 6】", "ｶ-ｿﾙ位置に目印を設定", kFileColour},
    {17, "【F 7】", "ｶ-ｿﾙ位置に故障を設定", kRunColour},
    {18, "【 H 】", "ｶ-ｿﾙ位置をHIGHに設定", kPlainColour},
    {19, "【 L 】", "ｶ-ｿﾙ位置をLOW に設定", kPlainColour},
};
constexpr Text kWave2Notes[] = {
    {49, 11, kRunColour, "移動"},  // the F11 text goes on
    {42, 20, 2, "●ｼﾐｭﾚ-ｼｮﾝはﾌﾞﾛｯｸ単位で実行します"},
    {42, 21, 2, "●【F11】で次ﾌﾞﾛｯｸにｼﾐｭﾚ-ｼｮﾝを継続 "},
    {42, 22, 2, "●ﾌﾞﾛｯｸは999個もてます           "},
};

// Drawn over page 2 without a clear, so the trailing spaces are needed: they wipe the block
// pictures and the view labels, which reach column 35. Rows 8 and 21 to 23 have no entry and are
// blanked by Pen::lines.
constexpr Line kWave3[] = {
    {2, 15, "● 信号ﾃﾞ-ﾀの入力                    "},
    {3, 2, " 【TAB】で INPUT ON にして 【H】【L】"},
    {4, 2, "  を使用可能にします。               "},
    {5, 2, "  指定行をﾌﾞﾛｯｸ全体にわたって一度に  "},
    {6, 2, "  設定するときは【F2】【F3】を使って "},
    {7, 2, "  下さい。                           "},
    {9, 2, " 【F1】でｼｽﾃﾑｸﾛｯｸを設定出来ます      "},
    {10, 2, "  画面表示の為だけに用意しています   "},
    {11, 2, "  のでｼﾐｭﾚ-ｼｮﾝには影響しません       "},
    {12, 2, "  この設定がなくてもｼｽﾃﾑｸﾛｯｸで駆動   "},
    {13, 2, "  されるﾗｯﾁはｼﾐｭﾚ-ｼｮﾝされます。      "},
    {14, 15, "● シミュレ－ションの実行            "},
    {15, 2, " 【F9】ﾌｧｲﾙﾃﾞ-ﾀを入力に使用します    "},
    {16, 2, "  ﾌｧｲﾙﾃﾞ-ﾀは400個ごとにﾌｧｲﾙ化されて  "},
    {17, 2, "  いる必要があります。               "},
    {18, 2, " 【F8】画面上の設定を入力に使用します"},
    {19, 2, "  画面上のﾃﾞ-ﾀは【F10】でﾌｧｲﾙに      "},
    {20, 2, "  出来ます。                         "},
};
// Recolours key names already present in kWave3. In row 6 two spaces and seven full-width
// characters take 16 cells, which puts 【F2】 at column 19 and 【F3】 six cells later at 25.
constexpr Text kWave3Keys[] = {
    {4, 3, 14, "【TAB】"}, {30, 3, 14, "【H】"},  {35, 3, 14, "【L】"},  {19, 6, 14, "【F2】"},
    {25, 6, 14, "【F3】"}, {4, 9, 14, "【F1】"},  {4, 15, 14, "【F9】"}, {4, 18, 14, "【F8】"},
    {19, 19, 14, "【F10】"},
};

// Ends at row 16; the every-row mode blanks rows 17 to 23 and so removes the last lines of page 3.
// The lines need their padding for the same reason as those of kWave3.
constexpr Line kWave4[] = {
    {2, 15, "● 故障シミュ－レション              "},
    {3, 2, "  指定位置に故意に誤ったﾗｯﾁ出力を挿入"},
    {4, 2, "  して誤動作をｼﾐｭﾚ-ﾄします。         "},
    {5, 15, "● マ－ク表示                        "},
    {6, 2, "  ﾏ-ｸ条件と一致した箇所の色をかえて  "},
    {7, 2, "  表示します。                       "},
    {8, 2, "  条件の一致はｼﾐｭﾚ-ｼｮﾝでﾁｪｯｸされます "},
    {9, 2, " 【BS】で表示を有効にします。        "},
    {10, 2, "  ﾏ-ｸ条件が設定されており TOP MENU で"},
    {11, 2, " 【2】 MARK    CHECK ON              "},
    {12, 2, "  になっていなければ有効になりません "},
    {13, 15, "● 目印                              "},
    {14, 2, "  画面上に【F6】で目印を付けることが "},
    {15, 2, "  出来ます。                         "},
    {16, 2, "  ｼﾐｭﾚ-ｼｮﾝ結果には影響しません。     "},
};
// Only keys pressed on the wave screen are highlighted. The 【2】 in row 11 belongs to the top menu
// and keeps the colour of its line.
constexpr Text kWave4Keys[] = {{4, 9, 14, "【BS】"}, {13, 14, 14, "【F6】"}};

// ---- Probe table and mark table help ----

constexpr Line kProbe[] = {
    {2, 15, "● カ－ソルの移動                     "},
    {4, 3, "               【↑】                "},
    {6, 3, "                 ↑                  "},
    {7, 3, "             ┏━━━┓              "},
    {8, 3, "    【←】← ┃      ┃ →【→】     "},
    {9, 3, "             ┗━━━┛              "},
    {10, 3, "                 ↓                  "},
    {12, 3, "               【↓】                "},
    {14, 15, "● 信号の割り付け                    "},
    {15, 2, " SIGN  TABLE の ｶ-ｿﾙ で選択した信号を"},
    {16, 2, " PROBE TABLE の ｶ-ｿﾙ で選択した位置に"},
    {17, 2, "【*】で確定します。                  "},
    {19, 2, "∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞ "},
    {20, 2, " ここではトップメニュ－ の           "},
    {21, 2, " 【3】BINARY                         "},
    {22, 2, " 【4】WAVE                           "},
    {23, 2, " で使う信号の配置をしています。      "},
};
// Its cursor picture must keep the key names where kProbe has them, because kCursorKeys is drawn
// over both. In row 8 the arrow and the space before 【→】 are swapped between the two tables, but
// the name starts at column 29 in either case.
constexpr Line kMark[] = {
    {2, 15, "● カ－ソルの移動                     "},
    {4, 3, "               【↑】                "},
    {6, 3, "                 ↑                  "},
    {7, 3, "             ┏━━━┓              "},
    {8, 3, "    【←】← ┃      ┃→ 【→】     "},
    {9, 3, "             ┗━━━┛              "},
    {10, 3, "                 ↓                  "},
    {12, 3, "               【↓】                "},
    {14, 15, "● 信号の割り付け                    "},
    {15, 9, " SIGN  TABLE の ｶ-ｿﾙ で選択した信号を"},
    {16, 9, " MARK  TABLE の ｶ-ｿﾙ で選択した位置に"},
    {17, 9, "【*】で確定します。                  "},
};
// Shared by the probe page and the mark page, so moving a label here means moving it in both
// kProbe and kMark.
constexpr Text kCursorKeys[] = {
    {18, 4, 14, "【↑】"}, {7, 8, 14, "【←】"}, {29, 8, 14, "【→】"}, {18, 12, 14, "【↓】"}, {3, 17, 14, "【*】"},
};
constexpr KeyRow kProbeLegend[] = {
    {5, "【Ctrl 】【↑】", "両ｶ-ｿﾙ を上 "},
    {6, "         【↑】", "  ｶ-ｿﾙ を上 "},
    {7, "【Ctrl 】【←】", "両ｶ-ｿﾙ を左 "},
    {8, "         【←】", "  ｶ-ｿﾙ を左 "},
    {9, "【Enter】      ", "ｶ-ｿﾙ切り替え"},
    {10, "【Ctrl 】【→】", "両ｶ-ｿﾙ を右 "},
    {11, "         【→】", "  ｶ-ｿﾙ を右 "},
    {12, "【Ctrl 】【↓】", "両ｶ-ｿﾙ を下 "},
    {13, "         【↓】", "  ｶ-ｿﾙ を下 "},
    {14, "         【＊】", "確定        "},
    {15, "         【／】", "再描画      "},
    {16, "         【．】", "TOP MENU に戻る"},
};
// Matches kProbeLegend except for row 15, where 【／】 changes the mode instead of redrawing. A
// change to the common cursor keys has to be made in both tables.
constexpr KeyRow kMarkLegend[] = {
    {5, "【Ctrl 】【↑】", "両ｶ-ｿﾙ を上 "},
    {6, "         【↑】", "  ｶ-ｿﾙ を上 "},
    {7, "【Ctrl 】【←】", "両ｶ-ｿﾙ を左 "},
    {8, "         【←】", "  ｶ-ｿﾙ を左 "},
    {9, "【Enter】      ", "ｶ-ｿﾙ切り替え"},
    {10, "【Ctrl 】【→】", "両ｶ-ｿﾙ を右 "},
    {11, "         【→】", "  ｶ-ｿﾙ を右 "},
    {12, "【Ctrl 】【↓】", "両ｶ-ｿﾙ を下 "},
    {13, "         【↓】", "  ｶ-ｿﾙ を下 "},
    {14, "         【＊】", "確定        "},
    {15, "         【／】", "ﾓ-ﾄﾞ 変更   "},
    {16, "         【．】", "TOP MENU に戻る"},
};

// ---- Mark condition help ----

constexpr Line kCondition[] = {
    {2, 15, "         マ－ク条件設定            "},
    {5, 3, "   1 2 3 4 5 6 7 8 ﾋﾞｯﾄ番号          "},
    {6, 3, "1  x x[x]x x x x x                   "},
    {7, 3, "2  x x[x]x x x x x                   "},
    {8, 3, "3  x x[x]x x x x x       【↑】      "},
    {9, 3, " ┏━━━━━━━━┓                "},
    {10, 3, "4┃x x[x]x x x x x ┃【←】○【→】  "},
    {11, 3, " ┗━━━━━━━━┛                "},
    {12, 3, "5  x x[x]x x x x x       【↓】      "},
    {13, 3, "6  x x[x]x x x x x                   "},
    {14, 3, "       ▲                            "},
    {15, 3, "【Ctrl】【Ctrl】                     "},
    {16, 3, "【←】←→【→】ﾋﾞｯﾄｶ-ｿﾙの移動       "},
    {17, 15, "● マ－ク条件の割り付け              "},
    {18, 9, " MARK TABLE の ｶ-ｿﾙ で選択した番号の "},
    {19, 9, " ﾋﾞｯﾄ番号位置に【H】【L】で条件を    "},
    {20, 9, " 設定します                          "},
    {21, 9, " ８種類のﾋﾞｯﾄﾊﾟﾀ-ﾝを設定出来ます。   "},
};
// Overwrites parts of the plain picture in kCondition. Bit n stands at column 4 + 2 * n, so the H
// and L samples at column 6 belong to bit 1, and the brackets at 9 and 11 enclose bit 3 at column
// 10. Row 4 of the table sits on screen row 10, since its frame needs rows 9 and 11; that is why
// rows 9 and 11 have no brackets.
constexpr Text kConditionMarks[] = {
    // The frame around mark row 4.
    {4, 9, 5, "┏━━━━━━━━┓"}, {4, 10, 5, "┃"}, {22, 10, 5, "┃"}, {4, 11, 5, "┗━━━━━━━━┛"},
    // Row numbers, sample levels and the bit cursor.
    {3, 6, 15, "1"}, {3, 7, 15, "2"}, {3, 8, 15, "3"}, {3, 10, 15, "4"}, {3, 12, 15, "5"}, {3, 13, 15, "6"},
    {6, 6, 10, "H"}, {6, 8, 10, "H"}, {6, 7, 2, "L"}, {6, 10, 2, "L"},
    {9, 6, 12, "["}, {11, 6, 12, "]"}, {9, 7, 12, "["}, {11, 7, 12, "]"}, {9, 8, 12, "["}, {11, 8, 12, "]"},
    {9, 10, 12, "["}, {11, 10, 12, "]"}, {9, 12, 12, "["}, {11, 12, 12, "]"}, {9, 13, 12, "["}, {11, 13, 12, "]"},
    // Key labels.
    {28, 8, 14, "【↑】"}, {24, 10, 14, "【←】"}, {32, 10, 14, "【→】"}, {28, 12, 14, "【↓】"},
    {3, 15, 14, "【Ctrl】"}, {11, 15, 14, "【Ctrl】"}, {3, 16, 14, "【←】"}, {13, 16, 14, "【→】"},
    {18, 19, 14, "【H】"}, {23, 19, 14, "【L】"},
};
// Keys are padded to 14 cells, not to the 15 of the other cursor legends, so this legend has its
// own columns and does not use kSetupLegend.
constexpr KeyRow kConditionLegend[] = {
    {6, "        【↑】", "  ｶ-ｿﾙ を上    "},
    {7, "        【←】", "  ｶ-ｿﾙ を左    "},
    {8, "        【→】", "  ｶ-ｿﾙ を右    "},
    {9, "        【↓】", "  ｶ-ｿﾙ を下    "},
    {10, "【Ctrl】【←】", "ﾋﾞｯﾄｶ-ｿﾙ を左  "},
    {11, "【Ctrl】【→】", "ﾋﾞｯﾄｶ-ｿﾙ を右  "},
    {12, "        【Ｈ】", "  HIGH         "},
    {13, "        【Ｌ】", "  LOW          "},
    {14, "        【Ｄ】", "  DON'T CARE   "},
    {15, "        【．】", "TOP MENU に戻る"},
};

// For the probe and mark pages. A 15-cell key from column 43 ends at 57, which leaves one free
// cell before the text at 59.
constexpr LegendStyle kSetupLegend{43, 6, 59, 7, false};

}  // namespace

// Unlike the other sets, this one draws its legends as graphics text and clears the screen again
// after its last page, so the caller gets an empty screen back.
void binary_help(HelpTarget& target) {
  Pen pen(target);
  pen.clear_all();
  pen.frame(15, true);
  pen.lines(kBinary1);
  // Must follow the lines, as it marks one of their digits: the brackets at columns 14 and 16
  // enclose the digit at column 15 in row 10, the first of the right-hand group.
  pen.graphics(kBinary1Cross);
  pen.legend(kBinary1Legend, {42, 4, 57, 11, true});
  pen.turn("(1/2) push any key", 15);

  pen.clear_all();  // page 2 clears the graphics screen, page 1's text with it
  pen.frame(15, true);
  pen.lines(kBinary2);
  pen.texts(kBinary2Keys);
  pen.legend(kBinary2Legend, {42, 4, 49, 11, true});
  pen.turn("(2/2) push any key", 15);
  pen.clear_all();
}

// Clears only for pages 1 and 2. The last page stays on the screen at return, and the caller's
// redraw has to replace it.
void wave_help(HelpTarget& target) {
  Pen pen(target);
  pen.clear_all();
  pen.frame(2, true);
  pen.lines(kWave1);
  pen.texts(kWave1Keys);
  pen.legend(kWave1Legend, {42, 6, 57, 7, false});
  pen.turn("(1/4) push any key", 7);

  pen.clear_all();
  pen.frame(2, true);
  pen.lines(kWave2);
  pen.texts(kWave2Views);
  // Keys and texts use the columns of the second binary legend, 42 and 49, with the text colour
  // taken from each row.
  for (const ColouredKeyRow& r : kWave2Legend) {
    pen.text({42, r.row, 6, r.key});
    pen.text({49, r.row, r.colour, r.text});
  }
  pen.texts(kWave2Notes);
  pen.turn("(2/4) push any key", 7);

  // Pages 3 and 4 write only the left column, over page 2's: its legend stays on screen.
  pen.lines(kWave3, true);
  pen.texts(kWave3Keys);
  pen.turn("(3/4) push any key", 7);

  pen.lines(kWave4, true);
  pen.texts(kWave4Keys);
  pen.turn("(4/4) push any key", 7);
}

void probe_help(HelpTarget& target) {
  Pen pen(target);
  pen.clear_all();
  pen.frame(2, true);
  pen.lines(kProbe);
  pen.texts(kCursorKeys);
  pen.legend(kProbeLegend, kSetupLegend);
  pen.turn("(1/1) push any key", 7);
}

// Uses the same layout as probe_help with another frame colour. The palette change comes last,
// after the key that closes the page.
void mark_help(HelpTarget& target) {
  Pen pen(target);
  pen.clear_all();
  pen.frame(9, true);
  pen.lines(kMark);
  pen.texts(kCursorKeys);
  pen.legend(kMarkLegend, kSetupLegend);
  pen.turn("(1/1) push any key", 7);
  pen.mark_background();
}

void mark_condition_help(HelpTarget& target) {
  Pen pen(target);
  pen.clear_all();
  pen.frame(9, true);
  pen.lines(kCondition);
  // Has to come after the lines, because it replaces sample characters and recolours key names
  // within them.
  pen.texts(kConditionMarks);
  pen.legend(kConditionLegend, {41, 6, 56, 7, false});
  pen.turn("(1/1) push any key", 7);
  pen.mark_background();
}

}  // namespace velna
