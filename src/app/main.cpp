// Start-up and end: the application, its main window, the event loop, the module data released.

#include "about/AboutUnit.h"
#include "plot/Unit1.h"
#include "window/frm_graph.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The application's title names the program to the desktop and heads its message boxes. It is
    // not set as the display name, which the desktop would append to every window caption.
    QApplication::setApplicationName(ApplicationTitle);
    // Qt's own dialogs (files, printing) speak the user's language where Qt has it.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    int exitCode = 0;
    {
        // Created first, so it is the application's main window; closing it ends the event loop.
        TfrmGraph frmGraph;

        // Created hidden, right after the main window; its creation reads the program's version.
        TfrmAbout aboutWindow(&frmGraph);

        frmGraph.show();
        exitCode = QApplication::exec();
    }
    ReleaseModuleData();
    return exitCode;
}
