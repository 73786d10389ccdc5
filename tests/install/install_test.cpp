// The installed programs and the Debian package, as processes: the install tree holds exactly the
// listed files, the installed program answers its command line and finds its data in its own
// tree, the validators find nothing to report, and the package holds the same tree and passes
// lintian.

#include "about/version_note.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const QString Root = QStringLiteral(INSTALL_ROOT);
const QString Prefix = QStringLiteral(INSTALL_ROOT INSTALL_PREFIX);
const QString InstalledProgram = Prefix + QStringLiteral("/bin/kurvex");

// The files of the install tree, under the prefix.
const char *const InstalledFiles[] = {
    "bin/kurvex",
    "share/applications/" APP_ID ".desktop",
    "share/doc/kurvex/changelog.gz",
    "share/doc/kurvex/copyright",
    "share/icons/hicolor/128x128/apps/" APP_ID ".png",
    "share/icons/hicolor/16x16/apps/" APP_ID ".png",
    "share/icons/hicolor/22x22/apps/" APP_ID ".png",
    "share/icons/hicolor/24x24/apps/" APP_ID ".png",
    "share/icons/hicolor/256x256/apps/" APP_ID ".png",
    "share/icons/hicolor/32x32/apps/" APP_ID ".png",
    "share/icons/hicolor/48x48/apps/" APP_ID ".png",
    "share/icons/hicolor/64x64/apps/" APP_ID ".png",
    "share/icons/hicolor/scalable/apps/" APP_ID ".svg",
    "share/kurvex/help/index.html",
    "share/man/man1/kurvex.1.gz",
    "share/metainfo/" APP_ID ".metainfo.xml",
    "share/mime/packages/" APP_ID ".xml",
};
// Installed with them once src/batch builds the program without a window.
const char *const BatchFiles[] = {"bin/kurvex-batch", "share/man/man1/kurvex-batch.1.gz"};

// Every file expected, as "usr/..." paths below the install root, sorted.
std::vector<std::string> ExpectedFiles() {
    std::vector<std::string> files;
    const std::string prefix = QStringLiteral(INSTALL_PREFIX).mid(1).toStdString() + "/";
    for (const char *file : InstalledFiles)
        files.push_back(prefix + file);
    if (BATCH_INSTALLED)
        for (const char *file : BatchFiles)
            files.push_back(prefix + file);
    std::sort(files.begin(), files.end());
    return files;
}

// Every file below `root`, relative to it, sorted; a directory entry is no file.
std::vector<std::string> FilesBelow(const QString &root) {
    std::vector<std::string> files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(QDir(root).relativeFilePath(it.next()).toStdString());
    std::sort(files.begin(), files.end());
    return files;
}

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

enum class Display { Offscreen, None, Dead };

// An X display number with no server and no socket, as a DISPLAY left over from a closed session.
QString DeadXDisplay() {
    int number = 99;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

// An environment with no display of the caller's and a run-time folder of its own, so that Qt
// writes nothing on standard error but what the program says.
QProcessEnvironment Environment(Display display, const QString &runtimeDir,
                                const char *locale = "C.UTF-8") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    if (display == Display::Offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (display == Display::Dead) {
        env.insert(QStringLiteral("DISPLAY"), DeadXDisplay());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"),
                   QStringLiteral("kurvex-test-no-such-compositor"));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    return env;
}

Finished RunProcess(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("did not run to its end: ") + process.errorString();
        return finished;
    }
    finished.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

bool Matches(const char *pattern, const QString &text) {
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)),
        QRegularExpression::DotMatchesEverythingOption);
    return expression.match(text).hasMatch();
}

QString Canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

class Installed : public testing::Test {
protected:
    QTemporaryDir m_runtime;
};

TEST_F(Installed, TreeHoldsExactlyTheListedFiles) {
    EXPECT_EQ(FilesBelow(Root), ExpectedFiles());
    for (const std::string &file : FilesBelow(Root)) {
        const bool program = file.find("/bin/") != std::string::npos;
        EXPECT_EQ(QFileInfo(Root + u'/' + QString::fromStdString(file)).isExecutable(), program)
            << file;
    }
}

// The version line is the one the About window builds: both come from the program's own stamp.
TEST_F(Installed, VersionIsTheStampedOne) {
    const std::optional<FileVersion> stamp = ReadVersionNote(InstalledProgram.toStdString());
    ASSERT_TRUE(stamp);
    const QString expected = QStringLiteral("kurvex %1.%2.%3.%4\n")
                                 .arg((*stamp)[0])
                                 .arg((*stamp)[1])
                                 .arg((*stamp)[2])
                                 .arg((*stamp)[3]);
    const Finished finished = RunProcess(InstalledProgram, {QStringLiteral("--version")},
                                         Environment(Display::Offscreen, m_runtime.path()));
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.out.toStdString(), expected.toStdString());
    EXPECT_EQ(expected.toStdString(), "kurvex " PROJECT_VERSION "\n");
}

struct CommandCase {
    const char *name;
    std::vector<const char *> arguments;
    Display display;
    int status;
    const char *out;  // regular expressions for the whole of each stream
    const char *err;
};
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class CommandLine : public Installed, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLine, PrintsAndEndsWithoutAWindow) {
    const CommandCase &c = GetParam();
    QStringList arguments;
    for (const char *argument : c.arguments)
        arguments << QString::fromUtf8(argument);
    const Finished finished =
        RunProcess(InstalledProgram, arguments, Environment(c.display, m_runtime.path()));
    EXPECT_EQ(finished.status, c.status);
    EXPECT_TRUE(Matches(c.out, finished.out)) << finished.out.toStdString();
    EXPECT_TRUE(Matches(c.err, finished.err)) << finished.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Installed, CommandLine,
    testing::Values(
        CommandCase{"Version", {"--version"}, Display::Offscreen, 0, "kurvex [0-9.]+\n", ""},
        CommandCase{"VersionShort", {"-v"}, Display::Offscreen, 0, "kurvex [0-9.]+\n", ""},
        // The hidden report is not offered.
        CommandCase{
            "Help",
            {"--help"},
            Display::Offscreen,
            0,
            "(?!.*start-report)Usage: \\S*/kurvex \\[options\\] \\[FILE\\]\n.*-v, --version.*"
            "Arguments:\n  FILE .*",
            ""},
        CommandCase{"HelpAll", {"--help-all"}, Display::Offscreen, 0, "Usage: .*--platform .*", ""},
        CommandCase{"UnknownOption",
                    {"--bogus"},
                    Display::Offscreen,
                    1,
                    "",
                    "kurvex: Unknown option 'bogus'\\.\n"},
        CommandCase{"UnknownShortOption",
                    {"-q", "a.grf"},
                    Display::Offscreen,
                    1,
                    "",
                    "kurvex: Unknown option 'q'\\.\n"},
        CommandCase{"SecondName",
                    {"a.grf", "b.txt"},
                    Display::Offscreen,
                    1,
                    "",
                    "kurvex: Unexpected argument 'b\\.txt': only one file can be opened\\.\n"},
        CommandCase{"NoDisplayVersion", {"--version"}, Display::None, 0, "kurvex [0-9.]+\n", ""},
        CommandCase{"NoDisplayHelp", {"-h"}, Display::None, 0, "Usage: .*", ""},
        CommandCase{"NoDisplayUnknownOption",
                    {"--bogus"},
                    Display::None,
                    1,
                    "",
                    "kurvex: Unknown option 'bogus'\\.\n"},
        // A display that is named but not there: no abort, the usual answers.
        CommandCase{"DeadDisplayVersion", {"--version"}, Display::Dead, 0, "kurvex [0-9.]+\n", ""},
        CommandCase{"DeadDisplayHelp",
                    {"--help"},
                    Display::Dead,
                    0,
                    "Usage: \\S*/kurvex \\[options\\] \\[FILE\\]\n.*-v, --version.*",
                    ""},
        CommandCase{
            "DeadDisplayHelpShortWithFile", {"-h", "a.grf"}, Display::Dead, 0, "Usage: .*", ""},
        CommandCase{
            "DeadDisplayHelpAll", {"--help-all"}, Display::Dead, 0, "Usage: .*--platform .*", ""},
        CommandCase{"NoDisplayWindow",
                    {"a.grf"},
                    Display::None,
                    1,
                    "",
                    "kurvex: there is no display to show the window on \\(neither DISPLAY nor "
                    "WAYLAND_DISPLAY is set\\)\\.\n"}),
    [](const testing::TestParamInfo<CommandCase> &param) { return std::string(param.param.name); });

enum class Program { Installed, BuildTree };

struct ReportCase {
    const char *name;
    Program program;
    std::vector<const char *> arguments;
    const char *locale;
    const char *file;         // the file the report names
    const char *translation;  // Qt's translation file, in Qt's own translations folder, or ""
};
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

class StartReport : public Installed, public testing::WithParamInterface<ReportCase> {};

// The installed program takes its icon and help page from its own tree, never the build's or the
// source's; the program of the build tree takes the source tree's.
TEST_P(StartReport, NamesTheDataOfTheProgramsOwnTree) {
    const ReportCase &c = GetParam();
    QStringList arguments{QStringLiteral("--start-report")};
    for (const char *argument : c.arguments)
        arguments << QString::fromUtf8(argument);
    const bool installed = c.program == Program::Installed;
    const Finished finished =
        RunProcess(installed ? InstalledProgram : QStringLiteral(BUILD_PROGRAM), arguments,
                   Environment(Display::Offscreen, m_runtime.path(), c.locale));
    const QString icon =
        installed ? Prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/" APP_ID ".svg")
                  : QStringLiteral(SOURCE_DATA_DIR "/icons/" APP_ID ".svg");
    const QString help = installed ? Prefix + QStringLiteral("/share/kurvex/help/index.html")
                                   : QStringLiteral(SOURCE_DATA_DIR "/help/index.html");
    const QString translation = *c.translation
                                    ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' +
                                          QString::fromUtf8(c.translation)
                                    : QStringLiteral("none");
    const QString expected =
        QStringLiteral("file: %1\nicon: %2\nhelp: %3\ntranslation: %4\n")
            .arg(QString::fromUtf8(c.file), Canonical(icon), Canonical(help), translation);
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.out.toStdString(), expected.toStdString());
    EXPECT_EQ(finished.err.toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartReport,
    testing::Values(ReportCase{"Installed", Program::Installed, {}, "C.UTF-8", "none", ""},
                    ReportCase{"InstalledRussian",
                               Program::Installed,
                               {"a.grf"},
                               "ru_RU.UTF-8",
                               "a.grf",
                               "qtbase_ru.qm"},
                    ReportCase{"BuildTree", Program::BuildTree, {"b.txt"}, "C.UTF-8", "b.txt", ""}),
    [](const testing::TestParamInfo<ReportCase> &param) { return std::string(param.param.name); });

struct ValidatorCase {
    const char *name;
    std::vector<const char *>
        command;      // "{root}" stands for the install root, "{man}" for the built pages
    const char *out;  // regular expressions for the whole of each stream
    const char *err;
};
void PrintTo(const ValidatorCase &c, std::ostream *os) { *os << c.name; }

class Validator : public Installed, public testing::WithParamInterface<ValidatorCase> {};

TEST_P(Validator, ReportsNothing) {
    const ValidatorCase &c = GetParam();
    QStringList arguments;
    for (const char *argument : c.command) {
        arguments << QString::fromUtf8(argument)
                         .replace(QStringLiteral("{root}"), Root)
                         .replace(QStringLiteral("{man}"), QStringLiteral(MAN_PAGES_DIR));
    }
    const QString tool = arguments.takeFirst();
    const Finished finished =
        RunProcess(tool, arguments, Environment(Display::None, m_runtime.path()));
    EXPECT_EQ(finished.status, 0) << finished.err.toStdString();
    EXPECT_TRUE(Matches(c.out, finished.out)) << finished.out.toStdString();
    EXPECT_TRUE(Matches(c.err, finished.err)) << finished.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    InstallTree, Validator,
    testing::Values(
        ValidatorCase{"DesktopEntry",
                      {"desktop-file-validate", "{root}/usr/share/applications/" APP_ID ".desktop"},
                      "",
                      ""},
        // Checked with and without the network: the metainfo names no address to fetch.
        ValidatorCase{"Metainfo",
                      {"appstreamcli", "validate", "--strict", "--no-net", "--pedantic",
                       "{root}/usr/share/metainfo/" APP_ID ".metainfo.xml"},
                      "\u2714 Validation was successful\\.\n",
                      ""},
        ValidatorCase{"MetainfoWithTheNetwork",
                      {"appstreamcli", "validate", "--strict", "--pedantic",
                       "{root}/usr/share/metainfo/" APP_ID ".metainfo.xml"},
                      "\u2714 Validation was successful\\.\n",
                      ""},
        ValidatorCase{
            "MetainfoWithTheTree",
            {"appstreamcli", "validate-tree", "--strict", "--no-net", "--pedantic", "{root}"},
            "\u2714 Validation was successful\\.\n",
            ""},
        ValidatorCase{"MimeXml",
                      {"xmllint", "--noout", "{root}/usr/share/mime/packages/" APP_ID ".xml"},
                      "",
                      ""},
        // As lintian reads manual pages: only the formatter's warnings count.
        ValidatorCase{"ManPage",
                      {"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                       "{root}/usr/share/man/man1/kurvex.1.gz"},
                      ".*",
                      ""},
        ValidatorCase{
            "BatchManPage",
            {"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", "{man}/kurvex-batch.1.gz"},
            ".*",
            ""}),
    [](const testing::TestParamInfo<ValidatorCase> &param) {
        return std::string(param.param.name);
    });

// The small icons are drawn for their size: the frame and the vertical axis are lines of whole
// pixels in the full frame colour, where a reduction of the large drawing has blurred shades.
TEST_F(Installed, SmallIconsHaveCrispLinesOnWholePixels) {
    struct Crisp {
        int size;
        int axisColumn;  // the vertical axis's (first) column
        int frameRow;    // the frame's (first) row, at the middle column
        int width;       // of both lines, in pixels
    };
    const QRgb frame = qRgb(0x2f, 0x4a, 0x6d);
    for (const Crisp c :
         {Crisp{16, 3, 0, 1}, Crisp{22, 5, 1, 1}, Crisp{24, 5, 1, 1}, Crisp{32, 7, 1, 2}}) {
        SCOPED_TRACE(c.size);
        const QImage icon(
            Prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/" APP_ID ".png").arg(c.size));
        ASSERT_EQ(icon.size(), QSize(c.size, c.size));
        for (int line = 0; line < c.width; ++line) {
            for (int row = c.size / 2 - 1; row <= c.size / 2 + 1; ++row)
                EXPECT_EQ(icon.pixel(c.axisColumn + line, row), frame | 0xff000000) << row;
            EXPECT_EQ(icon.pixel(c.size / 2, c.frameRow + line), frame | 0xff000000);
        }
    }
}

// The metainfo points at no address until the project has a site (a homepage or a screenshot on a
// host that does not exist fails the validator wherever it may use the network), and the release
// of this version has its notes.
TEST_F(Installed, MetainfoNamesNoAddressAndDescribesTheRelease) {
    QFile file(Prefix + QStringLiteral("/share/metainfo/" APP_ID ".metainfo.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QXmlStreamReader xml(text);
    QStringList elements;
    bool inRelease = false;
    int releaseParagraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QStringLiteral("release"))
            inRelease = false;
        if (!xml.isStartElement())
            continue;
        elements << xml.name().toString();
        if (xml.name() == QStringLiteral("release"))
            inRelease = xml.attributes().value(QStringLiteral("version")) ==
                        QStringLiteral(PROJECT_VERSION);
        releaseParagraphs += inRelease && xml.name() == QStringLiteral("p");
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const char *addressed : {"url", "screenshots", "screenshot", "image"})
        EXPECT_FALSE(elements.contains(QString::fromLatin1(addressed))) << addressed;
    EXPECT_GE(releaseParagraphs, 1);
    EXPECT_FALSE(text.contains("example."));
}

// The MIME database built from the installed package knows *.grf by its name and its icon.
TEST_F(Installed, MimeDatabaseMapsGraphFilesToTheType) {
    QTemporaryDir mime;
    ASSERT_TRUE(QDir(mime.path()).mkpath(QStringLiteral("packages")));
    ASSERT_TRUE(QFile::copy(Prefix + QStringLiteral("/share/mime/packages/" APP_ID ".xml"),
                            mime.filePath(QStringLiteral("packages/" APP_ID ".xml"))));
    const Finished finished = RunProcess(QStringLiteral("update-mime-database"), {mime.path()},
                                         Environment(Display::None, m_runtime.path()));
    ASSERT_EQ(finished.status, 0) << finished.err.toStdString();
    const auto contents = [&](const char *name) {
        QFile file(mime.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(
        contents("globs2").contains(QStringLiteral("\n50:application/x-kurvex-graph:*.grf\n")));
    EXPECT_TRUE(
        contents("icons").contains(QStringLiteral("application/x-kurvex-graph:" APP_ID "\n")));
    EXPECT_TRUE(
        contents("application/x-kurvex-graph.xml").contains(QStringLiteral("График Kurvex")));
}

// The package is the install tree under /usr, stripped, with the dependencies Qt loads at run time,
// and lintian finds no error and no warning. Unpacked, its program still carries its version
// stamp and finds its data beside it.
TEST_F(Installed, DebianPackageHoldsTheTreeAndPassesLintian) {
    QTemporaryDir work;
    const QProcessEnvironment env = Environment(Display::None, m_runtime.path());
    const Finished built =
        RunProcess(QStringLiteral(CPACK_COMMAND),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    QStringLiteral(CPACK_CONFIG), QStringLiteral("-B"), work.path()},
                   env);
    ASSERT_EQ(built.status, 0) << built.out.toStdString() << built.err.toStdString();
    const QStringList debs =
        QDir(work.path()).entryList({QStringLiteral("kurvex_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1);
    const QString deb = work.filePath(debs.first());

    const Finished listing =
        RunProcess(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}, env);
    std::vector<std::string> files;
    for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(u'd'))
            files.push_back(line.section(QStringLiteral("./"), 1).toStdString());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, ExpectedFiles());

    const Finished depends =
        RunProcess(QStringLiteral("dpkg-deb"),
                   {QStringLiteral("--field"), deb, QStringLiteral("Depends")}, env);
    for (const char *package :
         {"libqt6svg6", "qt6-translations-l10n", "libqt6gui6", "libqt6widgets6"})
        EXPECT_TRUE(Matches((std::string(".*\\b") + package + "\\b.*").c_str(), depends.out))
            << package;

    const Finished lintian =
        RunProcess(QStringLiteral("lintian"),
                   {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb}, env);
    EXPECT_EQ(lintian.status, 0);
    EXPECT_EQ(lintian.out.toStdString(), "");

    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    ASSERT_EQ(
        RunProcess(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb, unpacked}, env)
            .status,
        0);
    const QString program = unpacked + QStringLiteral("/usr/bin/kurvex");
    EXPECT_EQ(ReadVersionNote(program.toStdString()),
              ReadVersionNote(InstalledProgram.toStdString()));
    const Finished report = RunProcess(program, {QStringLiteral("--start-report")},
                                       Environment(Display::Offscreen, m_runtime.path()));
    EXPECT_EQ(
        report.out.toStdString(),
        QStringLiteral("file: none\nicon: %1\nhelp: %2\ntranslation: none\n")
            .arg(Canonical(unpacked +
                           QStringLiteral("/usr/share/icons/hicolor/scalable/apps/" APP_ID ".svg")),
                 Canonical(unpacked + QStringLiteral("/usr/share/kurvex/help/index.html")))
            .toStdString());
}

}  // namespace
