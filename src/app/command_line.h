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

// Reads the application's arguments. --help and --version print and end the program with status 0;
// an unknown option or a second file name prints the parser's kind of message on standard error
// and ends the program with status 1, before any window exists.
StartOptions ReadCommandLine(const QCoreApplication &application);
