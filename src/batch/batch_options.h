#pragma once
// The command line of kurvex-batch.

#include "chart/user_error.h"
#include "edge/file_kinds.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// What the program writes: a graph file, a graph text file or a picture.
using OutputType = FileType;

struct BatchOptions {
    // Empty where the option was not given: the window's initial fields then.
    std::optional<QString> formula, from, to, step;
    // "," or "."; the locale's otherwise.
    std::optional<char> separator;
    // "-" for standard input and standard output.
    QString openFile;
    QString outFile;
    OutputType type = OutputType::Txt;
    // What standard input holds with --open -: Grf or Txt.
    OutputType inputType = OutputType::Grf;
    QSize size;
    // The pixel ratio of the screen the picture is drawn for; `size` is in its logical pixels.
    double scale = 1;
    std::optional<QString> title;
    // The threads that compute the points; 0 for every available core.
    int jobs = 0;
    // Points that cannot be computed are left out instead of ending the build.
    bool gaps = false;
    // Significant digits of the numbers of the table on standard output; its usual form without.
    std::optional<int> digits;
    // The analysis: the zeros, the extrema, the c of each f(x) = c and each x of a value, as given.
    bool roots = false;
    bool extrema = false;
    QStringList solve;
    QStringList at;
    // The results as one JSON array instead of lines.
    bool json = false;
    // Pictures break their line at the jumps and poles the analysis finds.
    bool breakJumps = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text says why.
class UsageError : public UserError {
public:
    using UserError::UserError;
};

// The chart's size in the window as it starts, the pictures' size unless --size says otherwise.
inline constexpr QSize WindowChartSize(725, 342);

// Reads the arguments of one job. Throws UsageError.
BatchOptions ParseBatchOptions(const QStringList &arguments);
// The arguments after the program's name as jobs, each the arguments of one job for
// ParseBatchOptions: each --out ends one, and so does the end of the arguments when options follow
// the last --out. An option stays in effect for the later jobs until it is given again; a job that
// gives one of the build's fields (--formula, --from, --to, --step) ends the --open in effect, and
// a job that reads a file leaves the fields in effect aside for itself alone. A line with --help or
// --version, or with fewer than two --out, is one job as it stands.
QList<QStringList> SplitJobs(const QStringList &arguments);
// The text --help prints.
QString BatchHelpText();
