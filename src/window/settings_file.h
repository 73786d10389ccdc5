#pragma once
// The settings file, ~/.config/kurvex/kurvex.conf: INI text as QSettings writes it, so that the
// files of earlier runs still read, but read and written here. QSettings reads whatever its name
// opens (a pipe that never ends, a device, a file of any size, all of it in memory) and saves by
// renaming a new file over the name, which turns a symbolic link to a device into an ordinary
// file; it cannot hand its text to another writer. Here the file is read only when its name shows
// a regular file of at most SettingsFileLimit bytes, and written through the program's one writer,
// which keeps a link, writes its target only when that is a regular file and leaves anything else
// as it is.

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// Values by "group/key": a text (a QString), a size (QSize) or a point (QPoint). A key without a
// group is of the group "General", as QSettings has it.
using SettingsValues = QMap<QString, QVariant>;

inline constexpr qint64 SettingsFileLimit = 64 * 1024;

// Where QSettings keeps the settings of the organization and application "kurvex":
// kurvex/kurvex.conf in $XDG_CONFIG_HOME, ~/.config by default.
QString SettingsFileName();

// The file's values; none, at once, when the name shows no regular file of at most
// SettingsFileLimit bytes (a pipe, a device, a folder, a larger file), and none when the file
// cannot be read or holds no settings text, as for a file never written.
SettingsValues ReadSettingsFile(const QString &fileName);

// Writes the values as the whole file, creating its folder, through the program's writer; throws
// its InOutErrors (GraphFileError for a device, a pipe or a socket, which are left untouched).
void WriteSettingsFile(const QString &fileName, const SettingsValues &values);

// The text of the values as QSettings writes it: a "[group]" line and "key=value" lines per group,
// a text escaped as QSettings escapes it (quoted where it holds ';', ',' or '=' or starts or ends
// with a blank), an unpaired surrogate (a file name's byte that is no UTF-8) as the \x escape that
// QSettings reads back into the same character.
QByteArray SettingsText(const SettingsValues &values);
// The values of a settings text; nullopt for a text that is none. A value that is a list, or of a
// type other than a text, a size and a point, is left out.
std::optional<SettingsValues> ParseSettingsText(QByteArrayView text);
