#pragma once
// Windows-1251 at the window's edge: the engine and the files keep single-byte text in that code
// page, the widgets hold QString. Here too the texts the user reads are shaped from it: a message,
// the error box's text.

#include "files/cp1251.h"

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>

QString FromCp1251(const std::string &text);
// Characters that the code page cannot hold become "?".
std::string ToCp1251(const QString &text);
// The byte of one character, or nothing when the code page cannot hold it.
inline std::optional<char> Cp1251Byte(QChar character) { return Cp1251Byte(character.unicode()); }

// The decimal separator for the engine from a locale's one; "." when the code page cannot hold it.
char EngineDecimalSeparator(const QLocale &locale);

// The text of a Windows-1251 message as the user reads it: a full stop is added when the last
// character sorts after "." in that code page.
QString MessageText(const std::string &message);
QString MessageText(const QString &message);

// The error box's text for a Windows-1251 message: a full stop is added as MessageText adds it; a
// quoted text of more than a few hundred characters is cut in its middle with "…"; control
// characters show as their pictures ("␀" for a NUL byte).
QString ErrorBoxText(const std::string &message);
QString ErrorBoxText(const QString &message);
inline QString ErrorBoxText(const char *message) { return ErrorBoxText(std::string(message)); }

// A message box wraps its lines at spaces only, and a longer run of characters without one (an
// operand of digits) would be cut at its right edge: such a run gets a zero-width space after
// every 50th character to wrap at.
QString WrappableText(const QString &text);
