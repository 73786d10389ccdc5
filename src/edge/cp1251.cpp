#include "edge/cp1251.h"

#include "files/cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

QString FromCp1251(const std::string &text) {
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar *out = result.data();
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(Cp1251Character(byte));
    }
    return result;
}

std::string ToCp1251(const QString &text) {
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (QChar character : text)
        result.push_back(Cp1251Byte(character.unicode()).value_or('?'));
    return result;
}

char EngineDecimalSeparator(const QLocale &locale) {
    const QString separator = locale.decimalPoint();
    if (separator.size() != 1)
        return '.';
    return Cp1251Byte(separator.front().unicode()).value_or('.');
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
