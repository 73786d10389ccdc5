#pragma once
// File names as the system keeps them: bytes, which need not be UTF-8. Qt's own conversion
// (QFile::decodeName) turns every byte that is not part of UTF-8 into U+FFFD, so that a name such
// as "bad\xFF.grf" cannot be opened again once it is a QString. Here such a byte is carried as the
// unpaired surrogate U+DC80 + (byte - 0x80), which no UTF-8 text can give, and is given back as the
// byte on the way to the system: every name comes back unchanged.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// The name in a QString, without loss.
QString NameFromSystem(const QByteArray &bytes);
// The bytes the system knows the name by.
QByteArray NameToSystem(const QString &name);
std::string SystemFileName(const QString &name);
// The name as the user reads it: QFile::decodeName of its bytes, U+FFFD for each byte that is no
// UTF-8.
QString ShownName(const QString &name);

// The name of an existing file as a file dialog lists it: Qt shows a byte that is no UTF-8 as
// U+FFFD, and where no file of that name exists, the one entry of its folder whose name reads the
// same is meant. Any other name comes back as it is.
QString ListedName(const QString &name);
// The local file a file:// URL names, its percent-encoded bytes kept (QUrl::toLocalFile would turn
// those that are no UTF-8 into U+FFFD).
class QUrl;
QString UrlFileName(const QUrl &url);

// The program's arguments as QCoreApplication::arguments() gives them, with every argument that
// held a byte that is no UTF-8 taken from the process's own command line instead, without loss.
QStringList LosslessArguments(const QStringList &arguments);
