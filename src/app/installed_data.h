#pragma once
// The files installed with the program, found from where the program itself lies: a program in
// <prefix>/bin reads <prefix>/share, whatever the prefix (/usr, /usr/local, a DESTDIR tree). The
// program in the build tree has no such tree beside it and reads the copies in the source tree.
//
// Qt's QStandardPaths is not used: it searches XDG_DATA_DIRS, which holds no custom prefix and
// would take another installed copy's files before this program's own.

#include <QString>

enum class DataFile { Icon, HelpPage };

// The path of `file` for a program in `programDir`, or an empty string when it is not there.
QString FindDataFile(DataFile file, const QString &programDir);
