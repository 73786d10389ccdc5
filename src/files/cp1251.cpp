#include "files/cp1251.h"

#include <algorithm>
#include <utility>

namespace {

// The upper half sorted by character, for a logarithmic lookup of a character's byte: a field's
// text of a megabyte is converted once per point of a build.
using Entry = std::pair<char16_t, unsigned char>;
const std::array<Entry, 128> &ByCharacter() {
    static const std::array<Entry, 128> table = [] {
        std::array<Entry, 128> entries{};
        for (std::size_t i = 0; i < Cp1251UpperHalf.size(); ++i)
            entries[i] = {Cp1251UpperHalf[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(entries.begin(), entries.end());
        return entries;
    }();
    return table;
}

// The code point that begins at text[i], and i moved past it; a byte that begins none is taken
// alone and gives U+FFFD, which the code page does not hold.
char32_t NextCodePoint(std::string_view text, std::size_t &i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (trailing < 0 || i + std::size_t(trailing) > text.size())
        return 0xFFFD;
    char32_t code = lead & (0x3Fu >> trailing);
    for (int k = 0; k < trailing; ++k) {
        const auto trail = static_cast<unsigned char>(text[i]);
        if ((trail & 0xC0) != 0x80)
            return 0xFFFD;
        code = code << 6 | (trail & 0x3Fu);
        ++i;
    }
    return code;
}

}  // namespace

std::optional<char> Cp1251Byte(char16_t character) {
    if (character < 0x80)
        return static_cast<char>(character);
    const auto &table = ByCharacter();
    const auto found = std::lower_bound(table.begin(), table.end(), Entry{character, 0});
    if (found == table.end() || found->first != character)
        return std::nullopt;
    return static_cast<char>(found->second);
}

std::string Cp1251FromUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = NextCodePoint(text, i);
        result.push_back(code > 0xFFFF ? '?'
                                       : Cp1251Byte(static_cast<char16_t>(code)).value_or('?'));
    }
    return result;
}
