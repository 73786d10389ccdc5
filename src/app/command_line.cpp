#include "app/command_line.h"

#include "edge/system_names.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QCommandLineOption &ReportOption() {
    static const QCommandLineOption report = [] {
        QCommandLineOption option(
            QStringLiteral("start-report"),
            QStringLiteral("Print the file to open, the icon, the help page and the Qt "
                           "translation that the start-up found, and exit."));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        return option;
    }();
    return report;
}

void Describe(QCommandLineParser &parser) {
    parser.setApplicationDescription(QStringLiteral("Plots the graph of y = f(x)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral(
            "The graph file to open at start-up: a graph text file when the name ends in .txt, "
            "a graph file otherwise."),
        QStringLiteral("[FILE]"));
    parser.addOption(ReportOption());
}

}  // namespace

bool MayAskForHelp(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (argv[i][0] == '-')
            return true;
    }
    return false;
}

EarlyAnswer AnswerHelpOrVersion(const QCoreApplication &application) {
    QCommandLineParser parser;
    Describe(parser);
    if (!parser.parse(application.arguments()))
        return EarlyAnswer::None;
    // The full list names Qt's options for windows, which only the full application knows.
    if (parser.isSet(QStringLiteral("help-all")))
        return EarlyAnswer::PrintOnly;
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))
        parser.process(application);  // prints and ends the program
    return EarlyAnswer::None;
}

StartOptions ReadCommandLine(const QCoreApplication &application) {
    QCommandLineParser parser;
    Describe(parser);
    // A file name that is no UTF-8 is taken as the system gave it.
    parser.process(LosslessArguments(application.arguments()));

    const QStringList names = parser.positionalArguments();
    if (names.size() > 1) {
        // The same form as the parser's own messages, so a second name reads like an unknown
        // option.
        const QString message =
            QStringLiteral("%1: Unexpected argument '%2': only one file can be opened.\n")
                .arg(QCoreApplication::applicationName(), names.at(1));
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::exit(EXIT_FAILURE);
    }
    return {names.value(0), parser.isSet(ReportOption())};
}
