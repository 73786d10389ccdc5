#pragma once
// The command line of kurvex-batch.

#include "chart/picture.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// What the program writes: a graph file, a graph text file or a picture.
using OutputType = FileType;

struct BatchOptions {
    // Empty where the option was not given: the window's initial fields then.
    std::optional<QString> formula, from, to, step;
    // "," or "."; the locale's otherwise.
    std::optional<char> separator;
    QString openFile;
    QString outFile;
    OutputType type = OutputType::Txt;
    QSize size;
    std::optional<QString> title;
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text says why.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The chart's size in the window as it starts, the pictures' size unless --size says otherwise.
inline constexpr QSize WindowChartSize(725, 342);

// Reads the arguments after the program's name. Throws UsageError.
BatchOptions ParseBatchOptions(const QStringList &arguments);
// The text --help prints.
QString BatchHelpText();
