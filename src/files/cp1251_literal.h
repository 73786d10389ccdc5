#pragma once
// The program's own Russian texts are written in the sources as UTF-8, for reading, and turned into
// Windows-1251 for the Qt-free code, which keeps its texts in that code page.

#include <string>
#include <string_view>

// Converts UTF-8 that holds only ASCII and Russian letters; any other character becomes "?".
std::string Cp1251FromUtf8(std::string_view text);
