#pragma once
// What a command threw, as the user reads it. The window's error box and kurvex-batch both turn a
// caught exception into the user's text here, and the batch its exit status from the kind.

#include <QString>

#include <exception>

// Where a failure came from, as far as the exit statuses of kurvex-batch tell them apart.
enum class FailureKind {
    User,    // UserError: the chart's, the window's or the command line's own
    File,    // InOutError: a graph file, the table on standard output
    Build,   // GraphError: the build refused its range or its step
    Engine,  // MathError: the engine, or a number it read
    Memory,  // std::bad_alloc, or NoMemoryError: the build's table cannot be had
    Other,   // any other std::exception
};

struct Failure {
    FailureKind kind;
    // With a full stop as MessageText adds it.
    QString text;
};

// A UserError's text; the engine's whole message (what() would end at a NUL byte of a quoted
// operand); "Недостаточно памяти." for a failed allocation; what() of any other, as Windows-1251.
Failure FailureOf(const std::exception &error);
