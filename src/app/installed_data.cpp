/*
 * Looks for a data file beside the program first and falls back to the source tree only when the
 * program runs from the build folder. LocationOf supplies the relative path for both places, and
 * ExistingFile turns a miss into an empty string.
 */
#include "app/installed_data.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct Location {
    const char *installed;  // under the data folder beside the program's folder
    const char *source;     // under the source tree's data folder
};

Location LocationOf(DataFile file) {
    switch (file) {
    case DataFile::Icon:
        return {"icons/hicolor/scalable/apps/" KURVEX_APP_ID ".svg", "icons/" KURVEX_APP_ID ".svg"};
    case DataFile::HelpPage:
        return {"kurvex/help/index.html", "help/index.html"};
    }
    return {"", ""};
}

// Symbolic links are resolved in the result; a folder counts as missing.
QString ExistingFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() ? info.canonicalFilePath() : QString();
}

bool IsBuildTreeProgramDir(const QString &programDir) {
    const QString buildDir =
        QFileInfo(QStringLiteral(KURVEX_BUILD_PROGRAM_DIR)).canonicalFilePath();
    // A folder that does not exist has an empty canonical path, so without the first test two
    // missing folders would match.
    return !buildDir.isEmpty() && QFileInfo(programDir).canonicalFilePath() == buildDir;
}

}  // namespace

QString FindDataFile(DataFile file, const QString &programDir) {
    const Location location = LocationOf(file);
    const QDir dataDir(programDir + QStringLiteral("/" KURVEX_DATA_FROM_PROGRAM));
    const QString installed = ExistingFile(dataDir.filePath(QString::fromUtf8(location.installed)));
    if (!installed.isEmpty() || !IsBuildTreeProgramDir(programDir))
        return installed;
    return ExistingFile(
        QDir(QStringLiteral(KURVEX_SOURCE_DATA_DIR)).filePath(QString::fromUtf8(location.source)));
}
