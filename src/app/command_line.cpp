#include "app/command_line.h"

#include "edge/system_names.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

StartOptions ReadCommandLine(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plots the graph of y = f(x)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The graph file to open at start-up: a graph text file when the name ends in .txt, "
                       "a graph file otherwise."),
        QStringLiteral("[FILE]"));
    QCommandLineOption report(QStringLiteral("start-report"),
                              QStringLiteral("Print the file to open, the icon, the help page and the Qt "
                                             "translation that the start-up found, and exit."));
    report.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(report);

    // A file name that is no UTF-8 is taken as the system gave it.
    parser.process(LosslessArguments(application.arguments()));

    const QStringList names = parser.positionalArguments();
    if (names.size() > 1) {
        // The same form as the parser's own messages, so a second name reads like an unknown option.
        const QString message = QStringLiteral("%1: Unexpected argument '%2': only one file can be opened.\n")
                                    .arg(QCoreApplication::applicationName(), names.at(1));
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::exit(EXIT_FAILURE);
    }
    return {names.value(0), parser.isSet(report)};
}
