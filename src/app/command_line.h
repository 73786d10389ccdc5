#pragma once
// The window program's command line: kurvex [FILE], kurvex --help | --version.

#include <QString>

class QCoreApplication;

struct StartOptions {
    // The graph file named on the command line; empty when none was named.
    QString fileName;
    // The hidden --start-report: print what the start-up found and end without a window.
    bool report = false;
};

// What the arguments ask before the application with its windows exists.
enum class EarlyAnswer {
    None,       // nothing yet: the full application reads the arguments
    PrintOnly,  // --help-all: the full application prints Qt's options too and ends, no window
};

// True when an argument before a "--" is an option, so the help or the version may be asked for.
bool MayAskForHelp(int argc, char *argv[]);

// Read with a core application, which needs no display: --help and --version print and end the
// program with status 0. Arguments this parser does not know (Qt's own -platform, say) leave them
// to the full application.
EarlyAnswer AnswerHelpOrVersion(const QCoreApplication &application);

// Reads the application's arguments. --help and --version print and end the program with status 0;
// an unknown option or a second file name prints the parser's kind of message on standard error
// and ends the program with status 1, before any window exists.
StartOptions ReadCommandLine(const QCoreApplication &application);
