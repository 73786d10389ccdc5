#include "window/settings_file.h"

#include "edge/system_names.h"
#include "files/byte_source.h"
#include "files/errors.h"
#include "files/replacing_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>

#include <chrono>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString GeneralGroup = u"General"_s;

// Another run of the program may be saving the file as it closes at the same time.
constexpr std::chrono::seconds LockWait{2};

int HexValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value's text as QSettings gives it: a size and a point in its own notation, a text as it is
// with a leading '@' doubled, so that it is not read as one of those.
QString ValueText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return u"@Size(%1 %2)"_s.arg(size.width()).arg(size.height());
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return u"@Point(%1 %2)"_s.arg(point.x()).arg(point.y());
    }
    default: {
        QString text = value.toString();
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    }
}

// The value a text stands for: a size, a point or a text (QSettings writes one that holds a NUL
// as "@String(...)"); none for another "@" notation.
QVariant ValueOf(const QString &text) {
    if (text.startsWith(u"@@"_s))
        return text.mid(1);
    if (!text.startsWith(u'@'))
        return text;
    if (text.startsWith(u"@String("_s) && text.endsWith(u')'))
        return text.mid(8, text.size() - 9);
    static const QRegularExpression pair(uR"(^@(Size|Point)\((-?\d+) (-?\d+)\)$)"_s);
    const QRegularExpressionMatch match = pair.match(text);
    bool firstOk = false, secondOk = false;
    const int first = match.hasMatch() ? match.captured(2).toInt(&firstOk) : 0;
    const int second = match.hasMatch() ? match.captured(3).toInt(&secondOk) : 0;
    if (!firstOk || !secondOk)
        return {};
    if (match.captured(1) == u"Size"_s)
        return QSize(first, second);
    return QPoint(first, second);
}

void AppendHexEscape(QByteArray &out, char16_t c) {
    out += "\\x";
    out += QByteArray::number(c, 16);
}

// The text escaped as QSettings escapes it: control characters as C escapes, a hexadecimal digit
// after a \x or \0 escape escaped as well (the escape takes every digit that follows), the rest as
// UTF-8, and the whole quoted where it holds a separator of lists or comments or starts or ends
// with a blank.
void AppendEscaped(QByteArray &out, const QString &text) {
    const qsizetype start = out.size();
    bool quoted = false;
    bool escapeNextDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == ';' || c == ',' || c == '=')
            quoted = true;
        if (escapeNextDigit && HexValue(c) >= 0) {
            AppendHexEscape(out, c);
            continue;
        }
        escapeNextDigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeNextDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += QStringView(text).sliced(i, 2).toUtf8();
                ++i;
            } else if (c < 0x20 || c == 0x7f || QChar::isSurrogate(c)) {
                // UTF-8 has no form for an unpaired surrogate: it would come back as U+FFFD.
                AppendHexEscape(out, c);
                escapeNextDigit = true;
            } else {
                out += QStringView(text).sliced(i, 1).toUtf8();
            }
            break;
        }
    }
    if (quoted || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value's text read back: quotes taken away, escapes resolved, blanks outside quotes at either
// end dropped, a ';' outside quotes starting a comment. Nullopt for a list (a ',' outside quotes).
std::optional<QString> Unescaped(QByteArrayView raw) {
    QString result;
    QByteArray run;     // bytes not decoded yet, UTF-8
    QByteArray blanks;  // blanks outside quotes, kept only when more follows
    const auto decode = [&] {
        result += QString::fromUtf8(run);
        run.clear();
    };
    const auto keepBlanks = [&] {
        if (!result.isEmpty() || !run.isEmpty())
            run += blanks;
        blanks.clear();
    };
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size();) {
        const char c = raw.at(i++);
        if (!inQuotes && (c == ' ' || c == '\t')) {
            blanks += c;
            continue;
        }
        if (!inQuotes && c == ',')
            return std::nullopt;
        if (!inQuotes && c == ';')
            break;
        keepBlanks();
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (c != '\\' || i == raw.size()) {
            run += c;
            continue;
        }
        const char escaped = raw.at(i++);
        const int base = escaped == 'x' ? 16 : escaped >= '0' && escaped <= '7' ? 8 : 0;
        if (base != 0) {
            // The code of one UTF-16 character, of every digit that follows.
            unsigned code = base == 8 ? unsigned(escaped - '0') : 0;
            for (int digit;
                 i < raw.size() && (digit = HexValue(char16_t(raw.at(i)))) >= 0 && digit < base;
                 ++i)
                code = (code * unsigned(base) + unsigned(digit)) & 0xffff;
            decode();
            result += QChar(char16_t(code));
            continue;
        }
        static constexpr std::pair<char, char> Controls[] = {
            {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
            {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
        };
        char meant = escaped;
        for (const auto &[letter, control] : Controls)
            if (escaped == letter)
                meant = control;
        run += meant;
    }
    decode();
    return result;
}

}  // namespace

QString SettingsFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/kurvex/kurvex.conf"_s;
}

SettingsValues ReadSettingsFile(const QString &fileName) {
    const std::string name = SystemFileName(fileName);
    // Looked at before it is opened: a device is not opened at all, and a pipe is never waited on.
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > SettingsFileLimit)
        return {};
    try {
        // The source refuses again what is no regular file: the name may show another by now.
        FileSource source(name);
        if (source.remaining().value_or(SettingsFileLimit + 1) > SettingsFileLimit)
            return {};
        QByteArray bytes(SettingsFileLimit + 1, '\0');
        const std::size_t got =
            source.read(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()));
        if (got > std::size_t(SettingsFileLimit))
            return {};  // it grew while it was read
        bytes.truncate(qsizetype(got));
        return ParseSettingsText(bytes).value_or(SettingsValues());
    } catch (const InOutError &) {
        return {};
    }
}

void WriteSettingsFile(const QString &fileName, const SettingsValues &values) {
    // A folder that cannot be made shows as the file's own failure, below.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    ReplacingFile file(SystemFileName(fileName), ReplacingFile::Temporary::Unnamed, {{}, LockWait});
    const QByteArray text = SettingsText(values);
    file.write(std::string_view(text.constData(), std::size_t(text.size())));
    file.commit();
}

QByteArray SettingsText(const SettingsValues &values) {
    QMap<QString, QList<std::pair<QString, QVariant>>> groups;
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        const qsizetype slash = entry.key().indexOf(u'/');
        const QString group = slash < 0 ? GeneralGroup : entry.key().left(slash);
        groups[group].append({entry.key().mid(slash + 1), entry.value()});
    }
    QByteArray text;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + group.key().toUtf8() + "]\n";
        for (const auto &[key, value] : group.value()) {
            text += key.toUtf8() + '=';
            AppendEscaped(text, ValueText(value));
            text += '\n';
        }
    }
    return text;
}

std::optional<SettingsValues> ParseSettingsText(QByteArrayView text) {
    SettingsValues values;
    QString prefix;  // the group's name and a slash
    for (qsizetype position = 0; position < text.size();) {
        qsizetype end = position;
        while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        const QByteArrayView line = text.sliced(position, end - position).trimmed();
        position = end + 1;
        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            const QString group = QString::fromUtf8(line.sliced(1, line.size() - 2)).trimmed();
            prefix =
                group.compare(GeneralGroup, Qt::CaseInsensitive) == 0 ? QString() : group + u'/';
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        const QString key = prefix + QString::fromUtf8(line.first(equals)).trimmed();
        values.remove(key);
        if (const std::optional<QString> value = Unescaped(line.sliced(equals + 1))) {
            if (const QVariant meant = ValueOf(*value); meant.isValid())
                values.insert(key, meant);
        }
    }
    return values;
}
