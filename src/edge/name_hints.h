#pragma once
// What to write instead of the names of functions that users bring from other programs and that the
// engine does not have: kurvex-batch says it in English beside its message, the window in Russian
// as the error box's informative text.

#include <QString>

#include <string>

enum class HintLanguage { English, Russian };

// One sentence for the names found in a Windows-1251 formula (in any case), each said once, with
// the separator in effect in the numbers it suggests; empty when the formula holds none.
QString NameHints(const std::string &formula, HintLanguage language);
