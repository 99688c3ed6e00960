// The usage banner, line by line.
#pragma once

namespace velna {

// Holds the command-line help as a fixed array of text rows that code can print in order. No entry
// carries a newline, so whatever prints them must end each row itself, and no null entry marks the
// end, so loops must take the length from the array. Japanese characters count as two columns in
// the padding that lines up the right-hand border, so edited rows must keep 55 display columns,
// not 55 bytes.
inline constexpr const char* kUsageBanner[] = {
    "=======================================================",
    ";        VELNA ver 1.4                                ;",
    "=======================================================",
    ";【使い方】                                           ;",
    ";    ZUVURUD infile1 infile2 infile3 ....             ;",
    ";    ZUVURUD @resfile                                 ;",
    ";                                                     ;",
    ";【入力ファイル】                                     ;",
    ";  ファイル名はコマンドに続けて記述するか、レスポンス ;",
    ";  ファイルに纏めて記述しておいて下さい。             ;",
    ";                                                     ;",
    ";  先頭に @ のついたファイルはレスポンスファイルとして;",
    ";  認識します。                                       ;",
    "; 〈例〉resfile       ※ファイル名を羅列したものです。;",
    ";       infile1                                       ;",
    ";       infile2                                       ;",
    ";       infile3                                       ;",
    ";                                                     ;",
    ";=====================================================;",
};

}  // namespace velna
