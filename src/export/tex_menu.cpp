// The TeX layout settings menu: plain console text, one key per item, the sizes shown in
// picture units and in millimetres at the current magnification.
#include <cstring>

#include "export/tex_settings.h"
#include "platform/encoding.h"

namespace velna {
namespace {

constexpr size_t kTextMax = 9;        // characters items 7 and 8 hold
constexpr size_t kNumberMax = 40;     // characters typed for items 1 to 6
constexpr size_t kFileNameMax = 4095;

// " (10 mm)" for a size of 40 units at 0.25 mm; nothing when the magnification is no number.
std::string in_mm(const TexSettings& t, int units) {
  const std::string mm = tex_size_mm(t, units);
  return mm.empty() ? mm : " (" + mm + " mm)";
}

void print_size(Console& out, const char* label_utf8, const TexSettings& t, int16_t units) {
  out.write(utf8_to_sjis(label_utf8) + std::to_string(units) + in_mm(t, units) + "\n");
}

void print_menu(TexSettings& t, Console& out) {
  out.printf(SJ("[1] ページ ベクタ個数      %d\n").c_str(), t.tex_page_vectors);
  out.printf(SJ("[2] ページ 信号個数        %d\n").c_str(), t.tex_page_signals);
  print_size(out, "[3] 名前枠横幅 (mm)        ", t, t.tex_name_width);
  print_size(out, "[4] 信号枠横幅 (1個/mm)    ", t, t.tex_vector_width);
  print_size(out, "[5] 信号枠縦幅 (1個/mm)    ", t, t.tex_signal_height);
  print_size(out, "[6] 目盛枠縦幅 (mm)        ", t, t.tex_scale_height);
  out.printf(SJ("[7] 倍率       (0.00-1.00) %s\n").c_str(), t.tex_magnification.data());
  out.printf(SJ("[8] 文字種類               %s\n").c_str(), t.tex_char_size.data());
  out.write(t.tex_landscape == 0 ? SJ("[9] 縦位置\n") : SJ("[9] 横位置\n"));
  out.write(t.tex_number_from_one == 0 ? SJ("[A] 番号0始め\n") : SJ("[A] 番号1始め\n"));
  // The sizes as the 16-bit fields hold them, and shown in full.
  const int width = t.tex_vector_width * t.tex_page_vectors + t.tex_name_width;
  const int height = t.tex_signal_height * t.tex_page_signals + t.tex_scale_height;
  t.tex_page_width = static_cast<int16_t>(width);
  t.tex_page_height = static_cast<int16_t>(height);
  const std::string w_mm = in_mm(t, width), h_mm = in_mm(t, height);
  out.write(SJ("ページ横 ") + std::to_string(width) + (w_mm.empty() ? " mm" : w_mm) + "\n");
  out.write(SJ("ページ縦 ") + std::to_string(height) + (h_mm.empty() ? " mm" : h_mm) + "\n");
  out.write(SJ("[<] 設定読込  [>] 設定保存\n"));
}

// The typed word cut to `max` bytes, never half a two-byte character.
std::string whole_characters(const std::string& word, size_t max) { return std::string(sjis_cut(word, max)); }

// A new value for item `key` ('1'..'8'): asked again, with the reason, until set_tex_item takes
// it; an empty entry keeps the old value.
void read_item(char key, TexSettings& t, Console& out, Keyboard& kb) {
  const bool text = key == '7' || key == '8';
  for (;;) {
    out.printf("[%c] <- ", key);
    const std::string word = whole_characters(out.read_word(kb, text ? kTextMax : kNumberMax), text ? kTextMax : kNumberMax);
    if (word.empty()) return;
    const std::string problem = set_tex_item(t, key, word);
    if (problem.empty()) return;
    out.write("\n" + problem + "\n");
  }
}

std::string read_file_name(Console& out, Keyboard& kb) {
  out.write("file name ");
  return out.read_word(kb, kFileNameMax);
}

}  // namespace

void tex_settings_menu(TexSettings& tex, Console& out, Keyboard& kb, const TexSettingsSaver& save) {
  out.clear();
  out.gotoxy(1, 1);
  std::string note;  // what the last load or save gave, shown below the menu until the next key
  for (;;) {
    print_menu(tex, out);
    if (!note.empty()) out.write(note + "\n");
    note.clear();
    const int key = read_key(kb);
    if (key == 0) read_key(kb);  // an extended key leaves whole, its scan code unread by the menu
    bool more = true;
    if (key >= '1' && key <= '8') {
      read_item(static_cast<char>(key), tex, out, kb);
    } else if (key == '9') {
      tex.tex_landscape = tex.tex_landscape ? 0 : 1;
    } else if (key == 'A') {
      tex.tex_number_from_one = tex.tex_number_from_one ? 0 : 1;
    } else if (key == '<') {
      const std::string name = read_file_name(out, kb);
      if (!name.empty()) {
        note = load_tex_settings(tex, sjis_file_name(name));
        if (note.empty()) note = "read " + name;
      }
    } else if (key == '>') {
      const std::string name = read_file_name(out, kb);
      if (!name.empty()) {
        note = save ? save(name, tex_settings_text(tex)) : "no file can be written from here";
        if (note.empty()) note = "written " + name;
      }
    } else {
      more = false;
    }
    out.clear();
    if (!more) break;
  }
  out.clear();
}

}  // namespace velna
