/*
 * Decodes UTF-8 in steps of one or two bytes and turns each decoded code into one Windows-1251
 * byte.
 */
#include "files/cp1251_literal.h"

std::string Cp1251FromUtf8(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            result.push_back(static_cast<char>(lead));
            continue;
        }
        const auto trail = i + 1 < text.size() ? static_cast<unsigned char>(text[++i]) : 0;
        // Five bits of the lead and six of the trail: D0 96 gives 0x400 + 0x16 = 0x416, which
        // becomes C6 below.
        const unsigned code = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
        if (code >= 0x0410 && code <= 0x044F)
            result.push_back(static_cast<char>(0xC0 + (code - 0x0410)));
        else if (code == 0x0401)
            result.push_back(static_cast<char>(0xA8));
        else if (code == 0x0451)
            result.push_back(static_cast<char>(0xB8));
        else
            result.push_back('?');
    }
    return result;
}
