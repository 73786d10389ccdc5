#include "edge/cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

// Qt's own converters know this code page only when Qt was built with ICU, so the 128 characters of
// its upper half are listed here; the lower half is ASCII. The one byte that the code page leaves
// unassigned, 0x98, stands for U+0098, a character that no other byte uses, so that every byte
// comes back from a field unchanged.
namespace {
constexpr std::array<char16_t, 128> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The upper half sorted by character, for a logarithmic lookup of a character's byte: a field's
// text of a megabyte is converted once per point of a build.
using Entry = std::pair<char16_t, unsigned char>;
const std::array<Entry, 128> &ByCharacter() {
    static const std::array<Entry, 128> table = [] {
        std::array<Entry, 128> entries{};
        for (std::size_t i = 0; i < UpperHalf.size(); ++i)
            entries[i] = {UpperHalf[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(entries.begin(), entries.end());
        return entries;
    }();
    return table;
}
}  // namespace

QString FromCp1251(const std::string &text) {
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar *out = result.data();
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(UpperHalf[byte - 0x80]);
    }
    return result;
}

std::optional<char> Cp1251Byte(QChar character) {
    const char16_t code = character.unicode();
    if (code < 0x80)
        return static_cast<char>(code);
    const auto &table = ByCharacter();
    const auto found = std::lower_bound(table.begin(), table.end(), Entry{code, 0});
    if (found == table.end() || found->first != code)
        return std::nullopt;
    return static_cast<char>(found->second);
}

std::string ToCp1251(const QString &text) {
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (QChar character : text)
        result.push_back(Cp1251Byte(character).value_or('?'));
    return result;
}

char EngineDecimalSeparator(const QLocale &locale) {
    const QString separator = locale.decimalPoint();
    if (separator.size() != 1)
        return '.';
    return Cp1251Byte(separator.front()).value_or('.');
}

QString MessageText(const std::string &message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text.push_back('.');
    return FromCp1251(text);
}

QString MessageText(const QString &message) {
    // A character beyond the code page sorts after "." as every letter does.
    if (!message.isEmpty() &&
        static_cast<unsigned char>(Cp1251Byte(message.back()).value_or('\xFF')) >
            static_cast<unsigned char>('.'))
        return message + u'.';
    return message;
}

namespace {

// The error box shows this many characters of either end of a longer quoted text (an operand of a
// megabyte) and "…" between them; a box of a megabyte would take seconds to lay out. Any other
// message is cut the same way beyond a few times that length.
constexpr qsizetype QuotedEndShown = 120;
constexpr qsizetype MessageEndShown = 4 * QuotedEndShown;

// The characters from `first` to before `last` cut to `end` characters at either end around "…".
QString CutMiddle(const QString &text, qsizetype first, qsizetype last, qsizetype end) {
    if (last - first <= 2 * end + 1)
        return text;
    return text.left(first + end) + QChar(0x2026) + text.mid(last - end);
}

QString ShortenQuoted(const QString &message) {
    const qsizetype open = message.indexOf(u'\'');
    const qsizetype close = message.lastIndexOf(u'\'');
    const QString shortened =
        open >= 0 && close > open ? CutMiddle(message, open + 1, close, QuotedEndShown) : message;
    return CutMiddle(shortened, 0, shortened.size(), MessageEndShown);
}

// Control characters, a NUL among them, are drawn as their visible pictures (U+2400 onwards), so
// that the box shows where they stand instead of nothing.
QString VisibleControls(QString text) {
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

}  // namespace

QString ErrorBoxText(const std::string &message) {
    return VisibleControls(ShortenQuoted(MessageText(message)));
}

QString ErrorBoxText(const QString &message) {
    return VisibleControls(ShortenQuoted(MessageText(message)));
}

QString WrappableText(const QString &text) {
    constexpr qsizetype RunLength = 50;
    QString wrappable;
    wrappable.reserve(text.size() + text.size() / RunLength);
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        wrappable += c;
        if (run == RunLength) {
            wrappable += QChar(0x200B);
            run = 0;
        }
    }
    return wrappable;
}
