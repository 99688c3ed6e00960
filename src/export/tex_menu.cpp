// The TeX layout settings menu: plain console text, one key per item.
#include <cstring>

#include "export/tex_settings.h"
#include "platform/encoding.h"

namespace velna {
namespace {

constexpr size_t kTextMax = 9;  // characters items 7 and 8 hold

void update_page_size(TexSettings& t) {
  t.tex_page_width = static_cast<int16_t>(t.tex_vector_width * t.tex_page_vectors + t.tex_name_width);
  t.tex_page_height = static_cast<int16_t>(t.tex_signal_height * t.tex_page_signals + t.tex_scale_height);
}

void print_menu(TexSettings& t, Console& out) {
  out.printf(SJ("[1] ページ ベクタ個数      %d\n").c_str(), t.tex_page_vectors);
  out.printf(SJ("[2] ページ 信号個数        %d\n").c_str(), t.tex_page_signals);
  out.printf(SJ("[3] 名前枠横幅 (mm)        %d\n").c_str(), t.tex_name_width);
  out.printf(SJ("[4] 信号枠横幅 (1個/mm)    %d\n").c_str(), t.tex_vector_width);
  out.printf(SJ("[5] 信号枠縦幅 (1個/mm)    %d\n").c_str(), t.tex_signal_height);
  out.printf(SJ("[6] 目盛枠縦幅 (mm)        %d\n").c_str(), t.tex_scale_height);
  out.printf(SJ("[7] 倍率       (0.00-1.00) %s\n").c_str(), t.tex_magnification.data());
  out.printf(SJ("[8] 文字種類               %s\n").c_str(), t.tex_char_size.data());
  out.write(t.tex_landscape == 0 ? SJ("[9] 縦位置\n") : SJ("[9] 横位置\n"));
  out.write(t.tex_number_from_one == 0 ? SJ("[A] 番号0始め\n") : SJ("[A] 番号1始め\n"));
  update_page_size(t);
  out.printf(SJ("ページ横 %d mm\n").c_str(), t.tex_page_width);
  out.printf(SJ("ページ縦 %d mm\n").c_str(), t.tex_page_height);
}

// A new number for item `item`; a count or width of 0 or less (or one that does not fit the
// 16-bit field) would make the document meaningless, so it is asked again. An entry without
// digits keeps the old value.
void read_item_number(int item, int16_t& field, Console& out, Keyboard& kb) {
  const bool positive = item == 1 || item == 2 || item == 4;
  for (;;) {
    out.printf("[%d] <- ", item);
    const long v = out.read_number(kb, field);
    if (!positive || (v > 0 && v <= INT16_MAX)) {
      field = static_cast<int16_t>(v);
      return;
    }
    out.write("\n");
  }
}

// A new word for item 7 or 8, cut to 9 characters (never half a two-byte character); an empty
// entry keeps the old text.
void read_item_text(int item, std::array<char, 10>& field, Console& out, Keyboard& kb) {
  out.printf("[%d] <- ", item);
  std::string word = out.read_word(kb, kTextMax);
  size_t keep = 0;
  while (keep < word.size()) {
    size_t step = sjis_lead_byte(static_cast<unsigned char>(word[keep])) ? 2 : 1;
    if (keep + step > kTextMax) break;
    keep += step;
  }
  word.resize(keep);
  if (word.empty()) return;
  field.fill(0);
  std::memcpy(field.data(), word.data(), word.size());
}

}  // namespace

void tex_settings_menu(TexSettings& tex, Console& out, Keyboard& kb) {
  int16_t* numbers[] = {&tex.tex_page_vectors, &tex.tex_page_signals, &tex.tex_name_width,
                        &tex.tex_vector_width, &tex.tex_signal_height, &tex.tex_scale_height};
  out.clear();
  out.gotoxy(1, 1);
  for (;;) {
    print_menu(tex, out);
    int key = read_key(kb);
    if (key == 0) read_key(kb);  // an extended key leaves whole, its scan code unread by the menu
    bool more = true;
    if (key >= '1' && key <= '6')
      read_item_number(key - '0', *numbers[key - '1'], out, kb);
    else if (key == '7')
      read_item_text(7, tex.tex_magnification, out, kb);
    else if (key == '8')
      read_item_text(8, tex.tex_char_size, out, kb);
    else if (key == '9')
      tex.tex_landscape = tex.tex_landscape ? 0 : 1;
    else if (key == 'A')
      tex.tex_number_from_one = tex.tex_number_from_one ? 0 : 1;
    else
      more = false;
    out.clear();
    if (!more) break;
  }
  out.clear();
}

}  // namespace velna
