// kurvex-batch: the window's build, files and pictures from the command line, without a display.
//
//   options --> fields of a BatchView --BuildGraph (or OpenGraphFile)--> PointX/PointY and a Chart
//           --> the point table on standard output, a graph file, a graph text file or a picture

#include "batch/batch_build.h"
#include "batch/batch_jobs.h"
#include "batch/batch_options.h"
#include "batch/batch_report.h"
#include "batch/batch_view.h"
#include "chart/cp1251.h"
#include "chart/picture.h"
#include "edge/caught_error.h"
#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "files/graph_number.h"
#include "plot/Unit1.h"
#include "plot/graph_file_commands.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <new>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Exit statuses, as --help and the manual page list them.
enum Status { Success = 0, BadOption = 2, BadNumber = 3, EngineFailure = 4, FileFailure = 5, Stopped130 = 130 };

// The exit status of a failure of that kind; for the engine's, which stage failed decides it.
int StatusOf(FailureKind kind, bool reading, bool pointsStarted) {
    switch (kind) {
    case FailureKind::User:
    case FailureKind::File:
        return FileFailure;
    case FailureKind::Build:
    case FailureKind::Memory:
        return BadNumber;
    case FailureKind::Engine:
    case FailureKind::Other:
        break;
    }
    // A reader's damaged record is a file's fault, a field's number the command line's.
    return reading ? FileFailure : pointsStarted ? EngineFailure : BadNumber;
}

void printLine(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

void writeOutput(const BatchOptions &options, BatchView &view, const QString &outFile) {
    const auto picture = [&](const std::string &) {};
    const auto save = [&](PictureType type) {
        SaveChartPicture(view.chart(), options.size, outFile, type, options.scale);
    };
    switch (options.type) {
    case OutputType::Grf:
        SaveGraphFile(view, SystemFileName(outFile), SaveKind::GraphFile, picture);
        break;
    case OutputType::Txt:
        SaveGraphFile(view, SystemFileName(outFile), SaveKind::GraphText, picture);
        break;
    case OutputType::Bmp:
        save(PictureType::Bmp);
        break;
    case OutputType::Png:
        save(PictureType::Png);
        break;
    case OutputType::Svg:
        save(PictureType::Svg);
        break;
    case OutputType::Pdf:
        save(PictureType::Pdf);
        break;
    }
}

bool isPicture(OutputType type) { return type != OutputType::Grf && type != OutputType::Txt; }

// Standard input or output goes through a file of its own in the temporary folder, so that the
// bytes are those the readers and writers give a named file.
class StreamFile {
public:
    StreamFile() : m_name(m_dir.filePath(u"stream"_s)) {}
    bool valid() const { return m_dir.isValid(); }
    const QString &name() const { return m_name; }
    // Copies between the file and a stream; false when either fails.
    bool fill(std::FILE *from) {
        QFile file(m_name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        char buffer[1 << 16];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
            if (file.write(buffer, qint64(got)) != qint64(got))
                return false;
        return !std::ferror(from) && file.flush();
    }
    bool drain(std::FILE *to) const {
        QFile file(m_name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        char buffer[1 << 16];
        for (qint64 got; (got = file.read(buffer, sizeof buffer)) > 0;)
            if (std::fwrite(buffer, 1, std::size_t(got), to) != std::size_t(got))
                return false;
        return std::fflush(to) == 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
};


void reportLeftOut(const BuildOutcome &outcome, const BatchView &view) {
    if (outcome.gaps.empty())
        return;
    std::int64_t count = std::int64_t(PointX.size());
    for (const PointGap &gap : outcome.gaps)
        count += gap.count;
    printLine(stderr, GapsText(outcome, count));
    if (const QString hint = NameHints(view.fieldText(Field::Func)); !hint.isEmpty())
        printLine(stderr, hint);
}

int run(const BatchOptions &options) {
    const char separator = options.separator.value_or(EngineDecimalSeparator(QLocale::system()));
    SetDecimalSeparator(separator);
    FillConstants();
    BatchView view(isatty(STDERR_FILENO) == 1);
    view.chart().setLocale(QLocale::system());
    // The window's initial fields, in the separator in effect.
    const auto fieldText = [](const std::optional<QString> &given, Field field) {
        return given ? ToCp1251(*given) : InitialFieldText(field, DecimalSeparator());
    };
    view.setFieldText(Field::Func, fieldText(options.formula, Field::Func));
    view.setFieldText(Field::XStart, fieldText(options.from, Field::XStart));
    view.setFieldText(Field::XEnd, fieldText(options.to, Field::XEnd));
    view.setFieldText(Field::Step, fieldText(options.step, Field::Step));

    const bool toOutput = options.outFile == u"-"_s;
    if (toOutput && isPicture(options.type) && isatty(STDOUT_FILENO) == 1) {
        printLine(stderr, u"kurvex-batch: a picture is not written onto a terminal: redirect standard output."_s);
        return BadOption;
    }
    std::optional<StreamFile> input, output;
    if (options.openFile == u"-"_s) {
        input.emplace();
        if (!input->valid() || !input->fill(stdin)) {
            printLine(stderr, u"standard input: "_s + MessageText(std::string(InOutError(100).what())));
            return FileFailure;
        }
    }
    if (toOutput)
        output.emplace();
    const QString openFile = input ? input->name() : options.openFile;
    const QString outFile = output ? output->name() : options.outFile;

    // Which stage failed decides the status: the fields, the formula, or a file.
    bool reading = !options.openFile.isEmpty();
    bool built = false;
    const auto fileError = [&](const QString &message) {
        view.finishProgress();
        printLine(stderr, StreamName(built ? options.outFile : options.openFile, built) + u": "_s + message);
        return FileFailure;
    };
    try {
        if (reading) {
            const bool text = input ? options.inputType == OutputType::Txt
                                    : FileTypeOfName(options.openFile) == FileType::Txt;
            OpenGraphFile(view, SystemFileName(openFile), text ? OpenKind::GraphText : OpenKind::GraphFile);
        } else {
            CatchInterrupt();
            const BuildOutcome outcome =
                BuildPoints(view, options.jobs > 0 ? options.jobs : AvailableCores(), options.gaps,
                            !options.outFile.isEmpty() && isPicture(options.type));
            view.finishProgress();
            if (outcome.stopped)
                return Stopped130;
            if (outcome.failure) {
                try {
                    std::rethrow_exception(outcome.failure);
                } catch (const MathError &error) {
                    const QString message = MessageText(error.message());
                    printLine(stderr, message + u' ' + FailedAtText(message, outcome.failedX));
                    if (const QString hint = NameHints(view.fieldText(Field::Func)); !hint.isEmpty())
                        printLine(stderr, hint);
                    return EngineFailure;
                }
            }
            reportLeftOut(outcome, view);
            if (PointX.empty())
                return EngineFailure;
        }
        reading = true;
        built = true;
        if (options.title)
            view.chart().setTitle(*options.title);
        if (options.outFile.isEmpty()) {
            if (!PrintTable(options.digits))
                throw InOutError(101);
        } else {
            writeOutput(options, view, outFile);
            if (output && !output->drain(stdout))
                throw InOutError(101);
        }
        return Success;
    } catch (const std::exception &error) {
        const Failure failure = FailureOf(error);
        const int status = StatusOf(failure.kind, reading, view.pointsStarted());
        if (status == FileFailure)
            return fileError(failure.text);
        view.finishProgress();
        printLine(stderr, failure.text);
        return status;
    }
}

// Qt's own notes (a missing runtime folder, say) are not the program's output; its errors are.
void QtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printLine(stderr, message);
}

}  // namespace

int main(int argc, char *argv[]) {
    qInstallMessageHandler(QtMessage);
    // Pictures are drawn the same with or without a display, and none is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"kurvex-batch"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(KURVEX_VERSION));

    // A closed pipe ends the program quietly, as it ends any other filter.
    std::signal(SIGPIPE, SIG_DFL);
    int status = Success;
    try {
        const QList<QStringList> jobs = SplitJobs(QGuiApplication::arguments().mid(1));
        const BatchOptions options = ParseBatchOptions(jobs.front());
        if (jobs.size() > 1) {
            QList<BatchOptions> all;
            for (const QStringList &job : jobs)
                all << ParseBatchOptions(job);
            status = RunJobs(jobs, all);
        } else if (options.help) {
            std::fputs(BatchHelpText().toUtf8().constData(), stdout);
        } else if (options.version) {
            printLine(stdout, u"kurvex-batch " KURVEX_VERSION ""_s);
        } else {
            status = run(options);
        }
    } catch (const UsageError &error) {
        printLine(stderr, u"kurvex-batch: "_s + error.text());
        printLine(stderr, u"Try 'kurvex-batch --help'."_s);
        status = BadOption;
    }
    ReleaseModuleData();
    return status;
}
