// The program's own texts are written in UTF-8 in the source and used in
// Shift-JIS inside: "環境を初期化しました"_sj gives the Shift-JIS form,
// converted once per literal and kept for the whole run.
#pragma once
#include <cstddef>
#include <string_view>

std::string_view operator""_sj(const char* utf8, std::size_t n);
