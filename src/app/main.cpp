// Start-up and end: the command line, the application with its icon, the main window with its
// help page and the file to open, the event loop, the module data released.

#include "about/AboutUnit.h"
#include "app/command_line.h"
#include "app/installed_data.h"
#include "edge/caught_error.h"
#include "edge/system_names.h"
#include "files/errors.h"
#include "plot/Unit1.h"
#include "window/frm_graph.h"
#include "window/settings_file.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

// Neither an X display nor a Wayland one, and no platform chosen: the window cannot be shown.
bool NoDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString ReportLine(const char *what, const QString &value) {
    return QStringLiteral("%1: %2\n")
        .arg(QLatin1String(what), value.isEmpty() ? QStringLiteral("none") : value);
}

}  // namespace

int main(int argc, char *argv[]) {
    // --help and --version answer without any display, also where DISPLAY names a server that is
    // not there: a core application reads them before the one with windows exists.
    bool printOnly = false;
    if (MayAskForHelp(argc, argv)) {
        const QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(KURVEX_VERSION));
        printOnly = AnswerHelpOrVersion(core) == EarlyAnswer::PrintOnly;
    }
    // Without any display the arguments are read on Qt's offscreen platform, and only a start of
    // the window is refused, below.
    const bool noDisplay = NoDisplay();
    if (noDisplay || printOnly)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(KURVEX_VERSION));
    // Read while the application still has its default name, the program file's, which the
    // parser's messages and the version line start with.
    const StartOptions options = ReadCommandLine(application);
    const QString programName = QCoreApplication::applicationName();

    // The application's title names the program to the desktop and heads its message boxes. It is
    // not set as the display name, which the desktop would append to every window caption.
    QApplication::setApplicationName(ApplicationTitle);
    // Matches the desktop entry, so the desktop puts the window under the menu entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral(KURVEX_APP_ID));
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString iconFile = FindDataFile(DataFile::Icon, programDir);
    const QIcon icon(iconFile);
    // Every window without an icon of its own takes the application's; one chosen with Qt's
    // -qwindowicon option stays.
    const bool iconDrawn = !iconFile.isEmpty() && QApplication::windowIcon().isNull() &&
                           !icon.pixmap(QSize(48, 48)).isNull();
    if (iconDrawn)
        QApplication::setWindowIcon(icon);
    const QString helpPage = FindDataFile(DataFile::HelpPage, programDir);
    // Qt's own dialogs (files, printing) speak the user's language where Qt has it.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    if (options.report) {
        const QString report = ReportLine("file", options.fileName) +
                               ReportLine("icon", iconDrawn ? iconFile : QString()) +
                               ReportLine("help", helpPage) +
                               ReportLine("translation", qtTexts.filePath());
        std::fputs(NameToSystem(report).constData(), stdout);
        return 0;
    }
    if (noDisplay && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QString message =
            programName + QStringLiteral(": there is no display to show the window on "
                                         "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return 1;
    }

    int exitCode = 0;
    {
        // Created first, so it is the application's main window; closing it ends the event loop.
        TfrmGraph frmGraph;
        frmGraph.helpFile = helpPage;

        // Created hidden, right after the main window; its creation reads the program's version.
        TfrmAbout aboutWindow(&frmGraph);

        // The places of the last run, in ~/.config/kurvex/kurvex.conf.
        const QString placesFile = SettingsFileName();
        frmGraph.restorePlaces(ReadSettingsFile(placesFile));
        frmGraph.show();
        // The file named on the command line opens as the open command opens it, once the event
        // loop runs, so that a failure's error box stands over the shown window.
        if (!options.fileName.isEmpty()) {
            QMetaObject::invokeMethod(
                &frmGraph, [&frmGraph, &options] { frmGraph.openFile(options.fileName); },
                Qt::QueuedConnection);
        }
        exitCode = QApplication::exec();
        // The window is gone: a file that cannot take the places (a device, a pipe, a read-only
        // file) is left as it is, and the terminal is told.
        try {
            WriteSettingsFile(placesFile, frmGraph.places());
        } catch (const InOutError &error) {
            const QString message = programName + QStringLiteral(": ") + ShownName(placesFile) +
                                    QStringLiteral(": ") + FailureOf(error).text + u'\n';
            std::fputs(message.toLocal8Bit().constData(), stderr);
        }
    }
    ReleaseModuleData();
    return exitCode;
}
