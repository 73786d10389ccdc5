/*
 * Converts file names between system bytes and QString, and recovers the bytes of names that Qt
 * has already decoded with loss. NameFromSystem and NameToSystem are inverses that share one
 * escape range. ListedName and LosslessArguments decode candidate byte names, from a folder or
 * from the process's arguments, as Qt does, and take the one whose text matches.
 */
#include "edge/system_names.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00;  // U+DC80 to U+DCFF for the bytes 0x80 to 0xFF

// The length of the valid UTF-8 sequence at `at`, or 0: no overlong forms, no surrogates, nothing
// beyond U+10FFFF, as the standard requires.
int SequenceLength(const QByteArray &bytes, qsizetype at) {
    // Past the end this reads 0, which is no trail byte, so a sequence cut short gives 0.
    const auto byte = [&](qsizetype k) {
        return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
    };
    const unsigned lead = byte(at);
    const auto trail = [&](qsizetype k) { return (byte(k) & 0xC0u) == 0x80u; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return trail(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(at + 1);
        // E0 A0 80 is U+0800, the first code that needs three bytes. Refusing surrogates keeps the
        // escapes unambiguous: ED B3 BF, which would spell U+DCFF, becomes three escapes.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return trail(at + 1) && trail(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(at + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return trail(at + 1) && trail(at + 2) && trail(at + 3) ? 4 : 0;
    }
    return 0;
}

bool IsEscape(const QString &name, qsizetype at) {
    const char16_t code = name.at(at).unicode();
    // A low surrogate after a high one is half of an ordinary character: U+1F480 is D83D DC80, and
    // its second half must not become the byte 0x80.
    const bool paired = at > 0 && name.at(at - 1).isHighSurrogate();
    return code >= EscapeBase + 0x80 && code <= EscapeBase + 0xFF && !paired;
}

// The process's own arguments, as the system holds them.
QList<QByteArray> CommandLine() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    // The last argument ends with a NUL too, which would make split add an empty argument.
    if (all.endsWith('\0'))
        all.chop(1);
    return all.split('\0');
}

}  // namespace

QString NameFromSystem(const QByteArray &bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype start = 0;  // of the run of valid UTF-8 not yet added
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = SequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + start, at - start);
        // The byte is at least 0x80 here, since SequenceLength gives 1 for lower ones: 0xFF
        // becomes U+DCFF.
        name += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[at])));
        start = ++at;
    }
    name += QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    return name;
}

QByteArray NameToSystem(const QString &name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!IsEscape(name, at))
            continue;
        bytes += QStringView(name).mid(start, at - start).toUtf8();
        bytes += char(name.at(at).unicode() - EscapeBase);
        start = at + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

std::string SystemFileName(const QString &name) { return NameToSystem(name).toStdString(); }

QString ShownName(const QString &name) { return QFile::decodeName(NameToSystem(name)); }

QString ListedName(const QString &name) {
    struct stat status {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    if (!name.contains(QChar(0xFFFD)) || ::lstat(NameToSystem(name).constData(), &status) == 0)
        return name;
    const QFileInfo info(name);
    // The folder's own name may have lost bytes, so it is recovered first; the recursion ends at a
    // path that exists or has no U+FFFD.
    const QString folder = ListedName(info.path());
    const QByteArray folderBytes = NameToSystem(folder);
    const std::unique_ptr<DIR, int (*)(DIR *)> entries(::opendir(folderBytes.constData()),
                                                       ::closedir);
    if (!entries)
        return name;
    QByteArray found;
    int matches = 0;
    while (const dirent *entry = ::readdir(entries.get())) {
        if (QFile::decodeName(entry->d_name) == info.fileName()) {
            found = entry->d_name;
            ++matches;
        }
    }
    // Two names that read the same cannot be told apart: the name stays as shown.
    if (matches != 1)
        return name;
    return NameFromSystem(folderBytes + (folderBytes.endsWith('/') ? "" : "/") + found);
}

QString UrlFileName(const QUrl &url) {
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is ASCII, so toLatin1 loses nothing, and %FF becomes the byte 0xFF.
    return NameFromSystem(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QStringList LosslessArguments(const QStringList &arguments) {
    if (!arguments.join(QString()).contains(QChar(0xFFFD)))
        return arguments;
    const QList<QByteArray> raw = CommandLine();
    QStringList result = arguments;
    // Qt may have taken its own options out: each argument is matched with the next raw one that
    // reads the same.
    qsizetype next = 0;
    // The search resumes after the last match, so arguments that read alike take successive raw
    // ones. An argument without a match stays as it is and does not move `next`.
    for (QString &argument : result) {
        for (qsizetype k = next; k < raw.size(); ++k) {
            if (QFile::decodeName(raw[k]) == argument) {
                argument = NameFromSystem(raw[k]);
                next = k + 1;
                break;
            }
        }
    }
    return result;
}
