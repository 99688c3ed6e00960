// The help pages read back from the virtual screen: every text of every page at its column and
// row in its colours, the frames, the graphics texts by their dots, the page counters, what each
// page clears and what each set leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "help/help.h"

#include "../support/screen_keys.h"

namespace velna::testing {
namespace {

// A text expected at (column, row); `colours` is one hex digit for the whole text or one per
// column ('.' where the colour does not matter).
struct Shown {
  int column, row;
  const char* text;
  const char* colours;
};

// The pages as the help tables give them: left-column lines with the key labels drawn over
// them, and the legends.
constexpr Shown kBinary1[] = {
    {3, 2, "● カ－ソルの移動                  ", "f"},
    {3, 6, "   0 0 0 0  0 0 0 0                  ", "1"},
    {3, 7, "   0 1 1 1  1 1 1 1                  ", "1"},
    {3, 8, "   0 0 1 1  0 1 1 1                  ", "1"},
    {3, 9, "                            ↑       ", "1"},
    {3, 10, "   0 1 0 1  1 1 1 1       ←○→     ", "1"},
    {3, 11, "                            ↓       ", "1"},
    {3, 12, "   0 0 0 0  0 0 0 0                  ", "1"},
    {3, 13, "   0 0 0 0  0 0 0 0                  ", "1"},
};
constexpr Shown kBinary2[] = {
    {3, 2, "● 信号ﾃﾞ-ﾀの入力                    ", "f"},
    {3, 3, "【TAB】で INPUT ON にして【H】【L】  ", "ccccccc111111111111111111cccccccccc11"},
    {3, 4, " を使用可能にします。                ", "1"},
    {3, 5, " 指定行をﾌﾞﾛｯｸ全体にわたって一度に   ", "1"},
    {3, 6, " 設定するときは【F2 【F3】 を使って  ", "111111111111111ccccccccccc11111111111"},
    {3, 7, " 下さい。                            ", "1"},
    {3, 9, "【F1】 でｼｽﾃﾑｸﾛｯｸを設定出来ます      ", "cccccc1111111111111111111111111111111"},
    {3, 10, " 画面表示の為だけに用意しています    ", "1"},
    {3, 11, " のでｼﾐｭﾚ-ｼｮﾝには影響しません        ", "1"},
    {3, 12, " この設定がなくてもｼｽﾃﾑｸﾛｯｸで駆動    ", "1"},
    {3, 13, " されるﾗｯﾁはｼﾐｭﾚ-ｼｮﾝされます。       ", "1"},
    {3, 14, "● シミュレ－ションの実行            ", "f"},
    {3, 15, "【F9】 ﾌｧｲﾙﾃﾞ-ﾀを入力に使用します    ", "cccccc1111111111111111111111111111111"},
    {3, 16, " ﾌｧｲﾙﾃﾞ-ﾀは400個ごとにﾌｧｲﾙ化されて   ", "1"},
    {3, 17, " いる必要があります。                ", "1"},
    {3, 18, "【F8】 画面上の設定を入力に使用します", "cccccc1111111111111111111111111111111"},
    {3, 19, " 画面上のﾃﾞ-ﾀは【F10】でﾌｧｲﾙに       ", "111111111111111ccccccc111111111111111"},
    {3, 20, " 出来ます。                          ", "1"},
};
constexpr Shown kWave1[] = {
    {3, 2, "      ● カ－ソルと画面の移動        ", "f"},
    {3, 5, "            【Insert】               ", "333333333333eeeeeeeeee333333333333333"},
    {42, 5, "【Shift】【←】ｶ-ｿﾙ を左に +10", "666666666666666777777777777777"},
    {42, 6, "【Shift】【→】ｶ-ｿﾙ を右に +10", "666666666666666777777777777777"},
    {3, 7, "【PageUp】      ↑       【PageDown】", "eeeeeeeeee333333333333333eeeeeeeeeeee"},
    {42, 7, "【Ctrl 】【←】画面 を左に +1", "66666666666666677777777777777"},
    {3, 8, "      ┏━━━━━━━━━━┓       ", "3"},
    {42, 8, "【Ctrl 】【→】画面 を右に +1", "66666666666666677777777777777"},
    {3, 9, "      ┃      【↑】        ┃       ", "33333333333333eeeeee33333333333333333"},
    {42, 9, "         【←】ｶ-ｿﾙ を左", "666666666666666777777777"},
    {3, 10, "      ┃                    ┃       ", "3"},
    {42, 10, "         【→】ｶ-ｿﾙ を右", "666666666666666777777777"},
    {3, 11, "      ┃        ↑          ┃       ", "3"},
    {42, 11, "         【↑】ｶ-ｿﾙ を上", "666666666666666777777777"},
    {3, 12, "   ← ┃【←】←○→ 【→】 ┃→     ", "33333333eeeeee3333333eeeeee3333333333"},
    {42, 12, "         【↓】ｶ-ｿﾙ を下", "666666666666666777777777"},
    {3, 13, "      ┃        ↓          ┃       ", "3"},
    {42, 13, "   【PageUp  】左に ﾍﾟ-ｼﾞｱｯﾌﾟ", "66666666666666677777777777777"},
    {3, 14, "      ┃                    ┃       ", "3"},
    {42, 14, "   【PageDown】右に ﾍﾟ-ｼﾞﾀﾞｳﾝ", "66666666666666677777777777777"},
    {3, 15, "      ┃      【↓】        ┃       ", "33333333333333eeeeee33333333333333333"},
    {42, 15, "   【Insert  】上に ﾍﾟ-ｼﾞｱｯﾌﾟ", "66666666666666677777777777777"},
    {3, 16, "      ┗━━━━━━━━━━┛       ", "3"},
    {42, 16, "   【Delete  】下に ﾍﾟ-ｼﾞﾀﾞｳﾝ", "66666666666666677777777777777"},
    {3, 17, "                ↓                   ", "3"},
    {42, 17, "   【Home    】画面再描画", "6666666666666667777777777"},
    {42, 18, "          【.】TOP MENU に戻る", "666666666666666777777777777777"},
    {3, 19, "            【Delete】               ", "333333333333eeeeeeeeee333333333333333"},
};
constexpr Shown kWave2[] = {
    {3, 2, "    ● 全体構成 ", "f"},
    {3, 3, "ｼﾐｭﾚ-ｼｮﾝ結果は1ﾍﾟ-ｼﾞ（画面）で50個", "2"},
    {42, 3, "【TAB】画面からの信号入力の許可", "6666666333333333333333333333333"},
    {3, 4, "1ﾌﾞﾛｯｸで400個持ちます", "2"},
    {42, 4, "【BS 】ﾏ-ｸ 条件の一致を画面表示", "6666666333333333333333333333333"},
    {3, 5, "┏━┳━━━━━┳━┓", "3"},
    {42, 5, "【F 8】画面の信号条件でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 6, "┃  ┃          ┃  ┃", "3"},
    {42, 6, "【F 9】ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 7, "┃1 ┃ﾌﾞﾛｯｸ     ┃8 ┃", "3"},
    {42, 7, "【F10】画面 ﾃﾞ-ﾀ を ﾌｧｲﾙ に ｾ-ﾌﾞ", "66666663333333333333333333333333"},
    {3, 8, "┃p ┃          ┃p ┃", "3"},
    {42, 8, "【F 4】ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 9, "┃a ┃    ～    ┃a ┃【F11】", "3333333333333333333333ddddddd"},
    {42, 9, "【F 5】ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 10, "┃g ┃          ┃g ┃ FRONT VIEW", "3333333333333333333333ddddddddddd"},
    {42, 10, "【F11】現ﾌﾞﾛｯｸをｾ-ﾌﾞして次ﾌﾞﾛｯｸに", "6666666cccccccccccccccccccccccccc"},
    {3, 11, "┃e ┃          ┃e ┃", "3"},
    {49, 11, "移動", "c"},
    {3, 12, "┃  ┃          ┃  ┃", "3"},
    {42, 12, "【F12】前ﾌﾞﾛｯｸに移動", "6666666ccccccccccccc"},
    {3, 13, "┗━┻━━━━━┻━┛", "3"},
    {42, 13, "【F 1】ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定", "66666667777777777777777777777777"},
    {27, 14, "↑", "5"},
    {30, 14, "↓", "d"},
    {42, 14, "【F 2】ｶ-ｿﾙ行をHIGHに設定", "6666666777777777777777777"},
    {3, 15, "┏━┳━━━━━┳━┓", "3"},
    {42, 15, "【F 3】ｶ-ｿﾙ行をLOW に設定", "6666666777777777777777777"},
    {3, 16, "┃  ┃          ┃  ┃", "3"},
    {42, 16, "【F 6】ｶ-ｿﾙ位置に目印を設定", "666666633333333333333333333"},
    {3, 17, "┃1 ┃ﾌﾞﾛｯｸ     ┃8 ┃", "3"},
    {42, 17, "【F 7】ｶ-ｿﾙ位置に故障を設定", "6666666cccccccccccccccccccc"},
    {3, 18, "┃p ┃          ┃p ┃", "3"},
    {42, 18, "【 H 】ｶ-ｿﾙ位置をHIGHに設定", "666666677777777777777777777"},
    {3, 19, "┃a ┃    ～    ┃a ┃【F12】", "33333333333333333333335555555"},
    {42, 19, "【 L 】ｶ-ｿﾙ位置をLOW に設定", "666666677777777777777777777"},
    {3, 20, "┃g ┃          ┃g ┃ BACK  VIEW", "333333333333333333333355555555555"},
    {42, 20, "●ｼﾐｭﾚ-ｼｮﾝはﾌﾞﾛｯｸ単位で実行します", "2"},
    {3, 21, "┃e ┃          ┃e ┃", "3"},
    {42, 21, "●【F11】で次ﾌﾞﾛｯｸにｼﾐｭﾚ-ｼｮﾝを継続 ", "2"},
    {3, 22, "┃  ┃          ┃  ┃", "3"},
    {42, 22, "●ﾌﾞﾛｯｸは999個もてます           ", "2"},
    {3, 23, "┗━┻━━━━━┻━┛", "3"},
};
constexpr Shown kWave3[] = {
    {3, 2, "● 信号ﾃﾞ-ﾀの入力                    ", "f"},
    {3, 3, " 【TAB】で INPUT ON にして 【H】【L】", "2eeeeeee2222222222222222222eeeeeeeeee"},
    {42, 3, "【TAB】画面からの信号入力の許可", "6666666333333333333333333333333"},
    {3, 4, "  を使用可能にします。               ", "2"},
    {42, 4, "【BS 】ﾏ-ｸ 条件の一致を画面表示", "6666666333333333333333333333333"},
    {3, 5, "  指定行をﾌﾞﾛｯｸ全体にわたって一度に  ", "2"},
    {42, 5, "【F 8】画面の信号条件でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 6, "  設定するときは【F2】【F3】を使って ", "2222222222222222eeeeeeeeeeee222222222"},
    {42, 6, "【F 9】ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 7, "  下さい。                           ", "2"},
    {42, 7, "【F10】画面 ﾃﾞ-ﾀ を ﾌｧｲﾙ に ｾ-ﾌﾞ", "66666663333333333333333333333333"},
    {3, 8, "                                     ", "."},
    {42, 8, "【F 4】ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 9, " 【F1】でｼｽﾃﾑｸﾛｯｸを設定出来ます      ", "2eeeeee222222222222222222222222222222"},
    {42, 9, "【F 5】ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 10, "  画面表示の為だけに用意しています   ", "2"},
    {42, 10, "【F11】現ﾌﾞﾛｯｸをｾ-ﾌﾞして次ﾌﾞﾛｯｸに", "6666666cccccccccccccccccccccccccc"},
    {3, 11, "  のでｼﾐｭﾚ-ｼｮﾝには影響しません       ", "2"},
    {49, 11, "移動", "c"},
    {3, 12, "  この設定がなくてもｼｽﾃﾑｸﾛｯｸで駆動   ", "2"},
    {42, 12, "【F12】前ﾌﾞﾛｯｸに移動", "6666666ccccccccccccc"},
    {3, 13, "  されるﾗｯﾁはｼﾐｭﾚ-ｼｮﾝされます。      ", "2"},
    {42, 13, "【F 1】ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定", "66666667777777777777777777777777"},
    {3, 14, "● シミュレ－ションの実行            ", "f"},
    {42, 14, "【F 2】ｶ-ｿﾙ行をHIGHに設定", "6666666777777777777777777"},
    {3, 15, " 【F9】ﾌｧｲﾙﾃﾞ-ﾀを入力に使用します    ", "2eeeeee222222222222222222222222222222"},
    {42, 15, "【F 3】ｶ-ｿﾙ行をLOW に設定", "6666666777777777777777777"},
    {3, 16, "  ﾌｧｲﾙﾃﾞ-ﾀは400個ごとにﾌｧｲﾙ化されて  ", "2"},
    {42, 16, "【F 6】ｶ-ｿﾙ位置に目印を設定", "666666633333333333333333333"},
    {3, 17, "  いる必要があります。               ", "2"},
    {42, 17, "【F 7】ｶ-ｿﾙ位置に故障を設定", "6666666cccccccccccccccccccc"},
    {3, 18, " 【F8】画面上の設定を入力に使用します", "2eeeeee222222222222222222222222222222"},
    {42, 18, "【 H 】ｶ-ｿﾙ位置をHIGHに設定", "666666677777777777777777777"},
    {3, 19, "  画面上のﾃﾞ-ﾀは【F10】でﾌｧｲﾙに      ", "2222222222222222eeeeeee22222222222222"},
    {42, 19, "【 L 】ｶ-ｿﾙ位置をLOW に設定", "666666677777777777777777777"},
    {3, 20, "  出来ます。                         ", "2"},
    {42, 20, "●ｼﾐｭﾚ-ｼｮﾝはﾌﾞﾛｯｸ単位で実行します", "2"},
    {3, 21, "                                     ", "."},
    {42, 21, "●【F11】で次ﾌﾞﾛｯｸにｼﾐｭﾚ-ｼｮﾝを継続 ", "2"},
    {3, 22, "                                     ", "."},
    {42, 22, "●ﾌﾞﾛｯｸは999個もてます           ", "2"},
    {3, 23, "                                     ", "."},
};
constexpr Shown kWave4[] = {
    {3, 2, "● 故障シミュ－レション              ", "f"},
    {3, 3, "  指定位置に故意に誤ったﾗｯﾁ出力を挿入", "2"},
    {42, 3, "【TAB】画面からの信号入力の許可", "6666666333333333333333333333333"},
    {3, 4, "  して誤動作をｼﾐｭﾚ-ﾄします。         ", "2"},
    {42, 4, "【BS 】ﾏ-ｸ 条件の一致を画面表示", "6666666333333333333333333333333"},
    {3, 5, "● マ－ク表示                        ", "f"},
    {42, 5, "【F 8】画面の信号条件でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 6, "  ﾏ-ｸ条件と一致した箇所の色をかえて  ", "2"},
    {42, 6, "【F 9】ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ", "6666666cccccccccccccccccccccccc"},
    {3, 7, "  表示します。                       ", "2"},
    {42, 7, "【F10】画面 ﾃﾞ-ﾀ を ﾌｧｲﾙ に ｾ-ﾌﾞ", "66666663333333333333333333333333"},
    {3, 8, "  条件の一致はｼﾐｭﾚ-ｼｮﾝでﾁｪｯｸされます ", "2"},
    {42, 8, "【F 4】ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 9, " 【BS】で表示を有効にします。        ", "2eeeeee222222222222222222222222222222"},
    {42, 9, "【F 5】ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-", "66666667777777777777777777777777"},
    {3, 10, "  ﾏ-ｸ条件が設定されており TOP MENU で", "2"},
    {42, 10, "【F11】現ﾌﾞﾛｯｸをｾ-ﾌﾞして次ﾌﾞﾛｯｸに", "6666666cccccccccccccccccccccccccc"},
    {3, 11, " 【2】 MARK    CHECK ON              ", "2"},
    {49, 11, "移動", "c"},
    {3, 12, "  になっていなければ有効になりません ", "2"},
    {42, 12, "【F12】前ﾌﾞﾛｯｸに移動", "6666666ccccccccccccc"},
    {3, 13, "● 目印                              ", "f"},
    {42, 13, "【F 1】ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定", "66666667777777777777777777777777"},
    {3, 14, "  画面上に【F6】で目印を付けることが ", "2222222222eeeeee222222222222222222222"},
    {42, 14, "【F 2】ｶ-ｿﾙ行をHIGHに設定", "6666666777777777777777777"},
    {3, 15, "  出来ます。                         ", "2"},
    {42, 15, "【F 3】ｶ-ｿﾙ行をLOW に設定", "6666666777777777777777777"},
    {3, 16, "  ｼﾐｭﾚ-ｼｮﾝ結果には影響しません。     ", "2"},
    {42, 16, "【F 6】ｶ-ｿﾙ位置に目印を設定", "666666633333333333333333333"},
    {3, 17, "                                     ", "."},
    {42, 17, "【F 7】ｶ-ｿﾙ位置に故障を設定", "6666666cccccccccccccccccccc"},
    {3, 18, "                                     ", "."},
    {42, 18, "【 H 】ｶ-ｿﾙ位置をHIGHに設定", "666666677777777777777777777"},
    {3, 19, "                                     ", "."},
    {42, 19, "【 L 】ｶ-ｿﾙ位置をLOW に設定", "666666677777777777777777777"},
    {3, 20, "                                     ", "."},
    {42, 20, "●ｼﾐｭﾚ-ｼｮﾝはﾌﾞﾛｯｸ単位で実行します", "2"},
    {3, 21, "                                     ", "."},
    {42, 21, "●【F11】で次ﾌﾞﾛｯｸにｼﾐｭﾚ-ｼｮﾝを継続 ", "2"},
    {3, 22, "                                     ", "."},
    {42, 22, "●ﾌﾞﾛｯｸは999個もてます           ", "2"},
    {3, 23, "                                     ", "."},
};
constexpr Shown kProbe[] = {
    {3, 2, "● カ－ソルの移動                     ", "f"},
    {3, 4, "               【↑】                ", "333333333333333eeeeee3333333333333333"},
    {43, 5, "【Ctrl 】【↑】", "6"},
    {59, 5, "両ｶ-ｿﾙ を上 ", "7"},
    {3, 6, "                 ↑                  ", "3"},
    {43, 6, "         【↑】", "6"},
    {59, 6, "  ｶ-ｿﾙ を上 ", "7"},
    {3, 7, "             ┏━━━┓              ", "3"},
    {43, 7, "【Ctrl 】【←】", "6"},
    {59, 7, "両ｶ-ｿﾙ を左 ", "7"},
    {3, 8, "    【←】← ┃      ┃ →【→】     ", "3333eeeeee3333333333333333eeeeee33333"},
    {43, 8, "         【←】", "6"},
    {59, 8, "  ｶ-ｿﾙ を左 ", "7"},
    {3, 9, "             ┗━━━┛              ", "3"},
    {43, 9, "【Enter】      ", "6"},
    {59, 9, "ｶ-ｿﾙ切り替え", "7"},
    {3, 10, "                 ↓                  ", "3"},
    {43, 10, "【Ctrl 】【→】", "6"},
    {59, 10, "両ｶ-ｿﾙ を右 ", "7"},
    {43, 11, "         【→】", "6"},
    {59, 11, "  ｶ-ｿﾙ を右 ", "7"},
    {3, 12, "               【↓】                ", "333333333333333eeeeee3333333333333333"},
    {43, 12, "【Ctrl 】【↓】", "6"},
    {59, 12, "両ｶ-ｿﾙ を下 ", "7"},
    {43, 13, "         【↓】", "6"},
    {59, 13, "  ｶ-ｿﾙ を下 ", "7"},
    {3, 14, "● 信号の割り付け                    ", "f"},
    {43, 14, "         【＊】", "6"},
    {59, 14, "確定        ", "7"},
    {3, 15, " SIGN  TABLE の ｶ-ｿﾙ で選択した信号を", "2"},
    {43, 15, "         【／】", "6"},
    {59, 15, "再描画      ", "7"},
    {3, 16, " PROBE TABLE の ｶ-ｿﾙ で選択した位置に", "2"},
    {43, 16, "         【．】", "6"},
    {59, 16, "TOP MENU に戻る", "7"},
    {3, 17, "【*】で確定します。                  ", "eeeee22222222222222222222222222222222"},
    {3, 19, "∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞∞ ", "2"},
    {3, 20, " ここではトップメニュ－ の           ", "2"},
    {3, 21, " 【3】BINARY                         ", "2"},
    {3, 22, " 【4】WAVE                           ", "2"},
    {3, 23, " で使う信号の配置をしています。      ", "2"},
};
constexpr Shown kMark[] = {
    {3, 2, "● カ－ソルの移動                     ", "f"},
    {3, 4, "               【↑】                ", "333333333333333eeeeee3333333333333333"},
    {43, 5, "【Ctrl 】【↑】", "6"},
    {59, 5, "両ｶ-ｿﾙ を上 ", "7"},
    {3, 6, "                 ↑                  ", "3"},
    {43, 6, "         【↑】", "6"},
    {59, 6, "  ｶ-ｿﾙ を上 ", "7"},
    {3, 7, "             ┏━━━┓              ", "3"},
    {43, 7, "【Ctrl 】【←】", "6"},
    {59, 7, "両ｶ-ｿﾙ を左 ", "7"},
    {3, 8, "    【←】← ┃      ┃→ 【→】     ", "3333eeeeee3333333333333333eeeeee33333"},
    {43, 8, "         【←】", "6"},
    {59, 8, "  ｶ-ｿﾙ を左 ", "7"},
    {3, 9, "             ┗━━━┛              ", "3"},
    {43, 9, "【Enter】      ", "6"},
    {59, 9, "ｶ-ｿﾙ切り替え", "7"},
    {3, 10, "                 ↓                  ", "3"},
    {43, 10, "【Ctrl 】【→】", "6"},
    {59, 10, "両ｶ-ｿﾙ を右 ", "7"},
    {43, 11, "         【→】", "6"},
    {59, 11, "  ｶ-ｿﾙ を右 ", "7"},
    {3, 12, "               【↓】                ", "333333333333333eeeeee3333333333333333"},
    {43, 12, "【Ctrl 】【↓】", "6"},
    {59, 12, "両ｶ-ｿﾙ を下 ", "7"},
    {43, 13, "         【↓】", "6"},
    {59, 13, "  ｶ-ｿﾙ を下 ", "7"},
    {3, 14, "● 信号の割り付け                    ", "f"},
    {43, 14, "         【＊】", "6"},
    {59, 14, "確定        ", "7"},
    {3, 15, " SIGN  TABLE の ｶ-ｿﾙ で選択した信号を", "9"},
    {43, 15, "         【／】", "6"},
    {59, 15, "ﾓ-ﾄﾞ 変更   ", "7"},
    {3, 16, " MARK  TABLE の ｶ-ｿﾙ で選択した位置に", "9"},
    {43, 16, "         【．】", "6"},
    {59, 16, "TOP MENU に戻る", "7"},
    {3, 17, "【*】で確定します。                  ", "eeeee99999999999999999999999999999999"},
};
constexpr Shown kCondition[] = {
    {3, 2, "         マ－ク条件設定            ", "f"},
    {3, 5, "   1 2 3 4 5 6 7 8 ﾋﾞｯﾄ番号          ", "3"},
    {3, 6, "1  H x[x]x x x x x                   ", "f33a33c3c3333333333333333333333333333"},
    {41, 6, "        【↑】", "6"},
    {56, 6, "  ｶ-ｿﾙ を上    ", "7"},
    {3, 7, "2  L x[x]x x x x x                   ", "f33233c3c3333333333333333333333333333"},
    {41, 7, "        【←】", "6"},
    {56, 7, "  ｶ-ｿﾙ を左    ", "7"},
    {3, 8, "3  H x[x]x x x x x       【↑】      ", "f33a33c3c3333333333333333eeeeee333333"},
    {41, 8, "        【→】", "6"},
    {56, 8, "  ｶ-ｿﾙ を右    ", "7"},
    {3, 9, " ┏━━━━━━━━┓                ", "3555555555555555555553333333333333333"},
    {41, 9, "        【↓】", "6"},
    {56, 9, "  ｶ-ｿﾙ を下    ", "7"},
    {3, 10, "4┃L x[x]x x x x x ┃【←】○【→】  ", "f55233c3c333333333355eeeeee33eeeeee33"},
    {41, 10, "【Ctrl】【←】", "6"},
    {56, 10, "ﾋﾞｯﾄｶ-ｿﾙ を左  ", "7"},
    {3, 11, " ┗━━━━━━━━┛                ", "3555555555555555555553333333333333333"},
    {41, 11, "【Ctrl】【→】", "6"},
    {56, 11, "ﾋﾞｯﾄｶ-ｿﾙ を右  ", "7"},
    {3, 12, "5  x x[x]x x x x x       【↓】      ", "f33333c3c3333333333333333eeeeee333333"},
    {41, 12, "        【Ｈ】", "6"},
    {56, 12, "  HIGH         ", "7"},
    {3, 13, "6  x x[x]x x x x x                   ", "f33333c3c3333333333333333333333333333"},
    {41, 13, "        【Ｌ】", "6"},
    {56, 13, "  LOW          ", "7"},
    {3, 14, "       ▲                            ", "3"},
    {41, 14, "        【Ｄ】", "6"},
    {56, 14, "  DON'T CARE   ", "7"},
    {3, 15, "【Ctrl】【Ctrl】                     ", "eeeeeeeeeeeeeeee333333333333333333333"},
    {41, 15, "        【．】", "6"},
    {56, 15, "TOP MENU に戻る", "7"},
    {3, 16, "【←】←→【→】ﾋﾞｯﾄｶ-ｿﾙの移動       ", "eeeeee3333eeeeee333333333333333333333"},
    {3, 17, "● マ－ク条件の割り付け              ", "f"},
    {3, 18, " MARK TABLE の ｶ-ｿﾙ で選択した番号の ", "9"},
    {3, 19, " ﾋﾞｯﾄ番号位置に【H】【L】で条件を    ", "999999999999999eeeeeeeeee999999999999"},
    {3, 20, " 設定します                          ", "9"},
    {3, 21, " ８種類のﾋﾞｯﾄﾊﾟﾀ-ﾝを設定出来ます。   ", "9"},
};
constexpr Shown kBinary1Graphics[] = {
    {42, 6, "         【↑】", "4"},
    {42, 7, "         【←】", "4"},
    {42, 8, "         【→】", "4"},
    {42, 9, "         【↓】", "4"},
    {42, 10, "【Shift】【←】", "4"},
    {42, 11, "【Shift】【→】", "4"},
    {42, 12, "        【TAB】", "4"},
    {42, 13, "   【PageUp  】", "4"},
    {42, 14, "   【PageDown】", "4"},
    {42, 15, "   【Insert  】", "4"},
    {42, 16, "   【Delete  】", "4"},
    {42, 17, "【Ctrl】 【←】", "4"},
    {42, 18, "【Ctrl】 【→】", "4"},
    {42, 19, "         【．】", "4"},
    {57, 6, "  ｶ-ｿﾙ を上    ", "b"},
    {57, 7, "  ｶ-ｿﾙ を左    ", "b"},
    {57, 8, "  ｶ-ｿﾙ を右    ", "b"},
    {57, 9, "  ｶ-ｿﾙ を下    ", "b"},
    {57, 10, "  ｶ-ｿﾙ を左  8 ", "b"},
    {57, 11, "  ｶ-ｿﾙ を右  8 ", "b"},
    {57, 12, "  ﾓ-ﾄﾞ切り替え ", "b"},
    {57, 13, "  左にﾍﾟ-ｼﾞｱｯﾌﾟ", "b"},
    {57, 14, "  右にﾍﾟ-ｼﾞﾀﾞｳﾝ", "b"},
    {57, 15, "  上にﾍﾟ-ｼﾞｱｯﾌﾟ", "b"},
    {57, 16, "  下にﾍﾟ-ｼﾞﾀﾞｳﾝ", "b"},
    {57, 17, "画面 を左に +1", "b"},
    {57, 18, "画面 を右に +1", "b"},
    {57, 19, "TOP MENU に戻る", "b"},
    {29, 8, "【↑】", "c"},
    {24, 10, "【←】", "c"},
    {35, 10, "【→】", "c"},
    {29, 12, "【↓】", "c"},
};
constexpr Shown kBinary2Graphics[] = {
    {42, 6, "【F 6】", "4"},
    {42, 7, "【F 8】", "4"},
    {42, 8, "【F 9】", "4"},
    {42, 9, "【F10】", "4"},
    {42, 10, "【F 4】", "4"},
    {42, 11, "【F 5】", "4"},
    {42, 12, "【F 2】", "4"},
    {42, 13, "【F 3】", "4"},
    {42, 14, "【F 1】", "4"},
    {42, 15, "【 H 】", "4"},
    {42, 16, "【 L 】", "4"},
    {49, 6, "ｶ-ｿﾙ位置に目印を設定     ", "b"},
    {49, 7, "画面の信号条件でｼﾐｭﾚ-ｼｮﾝ ", "b"},
    {49, 8, "ﾌｧｲﾙﾃﾞ-ﾀ　    でｼﾐｭﾚ-ｼｮﾝ ", "b"},
    {49, 9, "画面 ﾃﾞ-ﾀをﾌｧｲﾙにｾ-ﾌﾞ    ", "b"},
    {49, 10, "ｶ-ｿﾙ行のﾃﾞ-ﾀをﾊﾞｯﾌｧにｺﾋﾟ-", "b"},
    {49, 11, "ﾊﾞｯﾌｧのﾃﾞ-ﾀをｶ-ｿﾙ行にｺﾋﾟ-", "b"},
    {49, 12, "ｶ-ｿﾙ行をHIGHに設定       ", "b"},
    {49, 13, "ｶ-ｿﾙ行をLOW に設定       ", "b"},
    {49, 14, "ｶ-ｿﾙ行をｼｽﾃﾑｸﾛｯｸﾗｲﾝに設定", "b"},
    {49, 15, "ｶ-ｿﾙ位置をHIGHに設定     ", "b"},
    {49, 16, "ｶ-ｿﾙ位置をLOW に設定     ", "b"},
};

struct HelpPages : ::testing::Test {
  VirtualScreen screen;
  ScreenConsole console{screen};

  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(load_font(error)) << error;
  }
  // Something on every row and every pixel, for the first page to clear.
  void dirty() {
    screen.set_fill_color(5);
    screen.bar(0, 0, 639, 479);
    for (int row = 1; row <= 30; ++row) console.text_at(1, row, 13, std::string(80, 'Z'));
  }
  // Runs the set with the keys and returns the screen as it was before each key.
  std::vector<VirtualScreen> show(void (*set)(HelpTarget&), std::vector<ScriptKey> keys, size_t* left = nullptr) {
    SnapshotKeyboard kb(screen, std::move(keys));
    HelpTarget target{screen, console, kb};
    set(target);
    if (left) *left = kb.keys_left();
    return kb.seen;
  }
};

void expect_runs(const VirtualScreen& v, std::span<const Shown> runs, const char* page) {
  for (const Shown& r : runs) {
    EXPECT_TRUE(shows(v, r.column, r.row, r.text)) << page << " (" << r.column << ", " << r.row << ") \"" << r.text
                                                   << "\" shows \"" << row_text(v, r.row) << "\"";
    const size_t width = utf8_to_sjis(r.text).size();
    for (size_t k = 0; k < width; ++k) {
      const char want = r.colours[1] ? r.colours[k] : r.colours[0];
      if (want == '.') continue;
      const int colour = want <= '9' ? want - '0' : want - 'a' + 10;
      const int column = r.column + static_cast<int>(k);
      EXPECT_EQ(v.cell(column, r.row).colour, colour) << page << " (" << column << ", " << r.row << ")";
    }
  }
}

// Graphics texts: every dot the text has at its cell is on the screen in its colour.
void expect_graphics(const VirtualScreen& v, std::span<const Shown> runs, const char* page) {
  for (const Shown& r : runs) {
    const int colour = r.colours[0] <= '9' ? r.colours[0] - '0' : r.colours[0] - 'a' + 10;
    VirtualScreen ref;
    ref.set_draw_color(colour);
    const std::string sjis = utf8_to_sjis(r.text);
    const int x = 8 * (r.column - 1), y = 16 * (r.row - 1);
    ref.out_text_xy(x, y, sjis);
    int dots = 0, missing = 0;
    for (int py = y; py < y + 16; ++py)
      for (int px = x; px < x + 8 * static_cast<int>(sjis.size()); ++px)
        if (ref.get_pixel(px, py) == colour) ++dots, missing += v.get_pixel(px, py) != colour;
    EXPECT_GT(dots, 0) << r.text;
    EXPECT_EQ(missing, 0) << page << " graphics \"" << r.text << "\" at (" << r.column << ", " << r.row << ")";
  }
}

// The outer frame and the legend box, where no text of the page covers it.
void expect_frame(const VirtualScreen& v, int colour, std::span<const Shown> page_texts, const char* page) {
  auto covered = [&](int column, int row) {
    for (const Shown& r : page_texts) {
      const int width = static_cast<int>(utf8_to_sjis(r.text).size());
      if (r.row == row && column + 1 >= r.column && column <= r.column + width) return true;
    }
    return false;
  };
  auto piece = [&](int column, int row, const char* glyph) {
    if (covered(column, row)) return;
    EXPECT_TRUE(shows(v, column, row, glyph)) << page << " frame (" << column << ", " << row << ")";
    EXPECT_EQ(v.cell(column, row).colour, colour) << page << " frame (" << column << ", " << row << ")";
  };
  piece(1, 1, "┏━━");
  piece(1, 24, "┗━━");
  piece(40, 1, "○━");
  piece(78, 1, "┓");
  piece(40, 24, "○━");
  piece(78, 24, "┛");
  for (int row = 2; row <= 23; ++row) piece(1, row, "┃"), piece(78, row, "┃");
  piece(74, 2, "━┓");
  piece(40, 23, "┗━");
  piece(74, 23, "━┛");
  for (int row = 3; row <= 22; ++row) piece(76, row, "┃");
  for (int row = 3; row <= 22; ++row) piece(40, row, "┃");
}

void expect_counter(const VirtualScreen& v, const char* text, int colour) {
  EXPECT_TRUE(shows(v, 1, 25, text)) << row_text(v, 25);
  EXPECT_EQ(v.cell(1, 25).colour, colour);
}

bool text_blank(const VirtualScreen& v, int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row)
    if (v.text_row(row) != std::string(80, ' ')) return false;
  return true;
}

TEST_F(HelpPages, BinaryScreenHelp) {
  dirty();
  size_t left = 0;
  // A function key turns the first page whole: its scan code is not the key for the second.
  auto seen = show(binary_help, {{0}, {59}, {'x'}}, &left);
  EXPECT_EQ(left, 0u);
  ASSERT_EQ(seen.size(), 3u);
  const VirtualScreen &page1 = seen[0], &page2 = seen[2];
  EXPECT_TRUE(text_blank(page1, 26, 30));  // the first page cleared the console ...
  EXPECT_EQ(page1.get_pixel(639, 479), 0);  // ... and the graphics screen
  expect_frame(page1, 15, kBinary1, "binary 1");
  expect_runs(page1, kBinary1, "binary 1");
  expect_graphics(page1, kBinary1Graphics, "binary 1");
  expect_counter(page1, "(1/2) push any key", 15);
  expect_frame(page2, 15, kBinary2, "binary 2");
  expect_runs(page2, kBinary2, "binary 2");
  expect_graphics(page2, kBinary2Graphics, "binary 2");
  expect_counter(page2, "(2/2) push any key", 15);
  // Page 2 cleared the graphics: nothing of page 1's legend below its own (rows 17 to 19).
  int legend_dots = 0;
  for (int y = 16 * 16; y < 16 * 19; ++y)
    for (int x = 8 * 41; x < 8 * 75; ++x) legend_dots += page2.get_pixel(x, y) != 0;
  EXPECT_EQ(legend_dots, 0);
  // Leaving clears everything for the caller's redraw.
  EXPECT_TRUE(text_blank(screen, 1, 30));
  int lit = 0;
  for (int y = 0; y < kScreenHeight; y += 3)
    for (int x = 0; x < kScreenWidth; x += 3) lit += screen.get_pixel(x, y) != 0;
  EXPECT_EQ(lit, 0);
}

TEST_F(HelpPages, WaveScreenHelpKeepsThePageTwoLegendOnPagesThreeAndFour) {
  dirty();
  auto seen = show(wave_help, {{'a'}, {0}, {68}, {'c'}, {'d'}});
  ASSERT_EQ(seen.size(), 5u);
  const VirtualScreen* pages[] = {&seen[0], &seen[1], &seen[3], &seen[4]};
  EXPECT_TRUE(text_blank(*pages[0], 26, 30));
  std::span<const Shown> expected[] = {kWave1, kWave2, kWave3, kWave4};
  const char* counters[] = {"(1/4) push any key", "(2/4) push any key", "(3/4) push any key", "(4/4) push any key"};
  const char* names[] = {"wave 1", "wave 2", "wave 3", "wave 4"};
  for (int p = 0; p < 4; ++p) {
    expect_frame(*pages[p], 2, expected[p], names[p]);
    expect_runs(*pages[p], expected[p], names[p]);
    expect_counter(*pages[p], counters[p], 7);
  }
  // The set returns with its last page on the screen.
  expect_runs(screen, kWave4, "after wave help");
}

TEST_F(HelpPages, ProbeTableHelp) {
  dirty();
  auto seen = show(probe_help, {{' '}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(text_blank(seen[0], 26, 30));
  EXPECT_EQ(seen[0].get_pixel(639, 479), 0);
  expect_frame(seen[0], 2, kProbe, "probe");
  expect_runs(seen[0], kProbe, "probe");
  expect_counter(seen[0], "(1/1) push any key", 7);
  expect_runs(screen, kProbe, "after probe help");  // left on the screen
}

TEST_F(HelpPages, MarkHelpsLeaveTheBlueBackground) {
  struct Case {
    void (*set)(HelpTarget&);
    std::span<const Shown> runs;
    const char* name;
  } cases[] = {{mark_help, kMark, "mark"}, {mark_condition_help, kCondition, "mark condition"}};
  for (const Case& c : cases) {
    dirty();
    screen.set_rgb_palette(0, 0, 12, 0);
    auto seen = show(c.set, {{0}, {79}});
    ASSERT_EQ(seen.size(), 2u);  // the page, before both halves of End
    EXPECT_TRUE(text_blank(seen[0], 26, 30));
    expect_frame(seen[0], 9, c.runs, c.name);
    expect_runs(seen[0], c.runs, c.name);
    expect_counter(seen[0], "(1/1) push any key", 7);
    const Rgb6 background = screen.palette_register(0);
    EXPECT_EQ(background.red, 0);
    EXPECT_EQ(background.green, 0);
    EXPECT_EQ(background.blue, 12) << c.name;
  }
}

TEST_F(HelpPages, EndOfInputTurnsEveryPage) {
  // No key will come: each wait returns at once and the set still ends as it should.
  auto seen = show(wave_help, {});
  EXPECT_EQ(seen.size(), 4u);
  expect_counter(screen, "(4/4) push any key", 7);
}

}  // namespace
}  // namespace velna::testing
