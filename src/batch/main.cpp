// kurvex-batch: the window's build, files and pictures from the command line, without a display.
//
//   options --> fields of a BatchView --BuildPoints (or OpenGraphFile)--> PointX/PointY and a Chart
//           --> the point table on standard output, a graph file, a graph text file or a picture
//
// A job runs as stages: Read (or Build), Analyse, Write. The first stage that does not succeed ends
// it, and that stage decides its exit status and which file a message names.

#include "batch/batch_analysis.h"
#include "batch/batch_build.h"
#include "batch/batch_jobs.h"
#include "batch/batch_options.h"
#include "batch/batch_outputs.h"
#include "batch/batch_report.h"
#include "batch/batch_stream.h"
#include "batch/batch_view.h"
#include "chart/picture.h"
#include "edge/caught_error.h"
#include "edge/cp1251.h"
#include "edge/file_kinds.h"
#include "edge/picture_saving.h"
#include "edge/system_names.h"
#include "expr/MyMath.h"
#include "files/errors.h"
#include "files/graph_files.h"
#include "files/graph_number.h"
#include "files/wav_file.h"
#include "plot/Unit1.h"
#include "plot/graph_file_commands.h"
#include "plot/graph_sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string_view>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Exit statuses, as --help and the manual page list them.
enum Status { Success = 0, BadOption = 2, BadNumber = 3, EngineFailure = 4, FileFailure = 5 };

// A file that another program is saving is waited for this long; Ctrl+C ends the wait.
constexpr std::chrono::seconds LockWait{30};

// A job's stages, in their order: the points come from a file (Read) or are computed (Build).
enum class Stage { Read, Build, Analyse, Write };

// The exit status of a failure of that kind in that stage.
int StatusOf(FailureKind kind, Stage stage, bool pointsStarted) {
    switch (kind) {
    case FailureKind::User:
    case FailureKind::File:
        return FileFailure;
    case FailureKind::Memory:
        // One status for want of memory, whichever check found it: a file's or a picture's
        // refusal is a file error, and so are the build's and a failed allocation.
        return FileFailure;
    case FailureKind::Build:
        return BadNumber;
    case FailureKind::Engine:
    case FailureKind::Other:
        break;
    }
    // A reader's damaged record is a file's fault, a field's number the command line's.
    if (stage == Stage::Read || stage == Stage::Write)
        return FileFailure;
    return pointsStarted ? EngineFailure : BadNumber;
}

void printLine(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

// Why the output could not go into its descriptor, in words: a closed output, a full disk, or the
// system's own words for the failure.
QString OutputFailure(int error, int fd) {
    const bool standard = fd == STDOUT_FILENO;
    QString reason;
    switch (error) {
    case EBADF:
        reason = standard ? u"стандартный вывод закрыт"_s : u"дескриптор закрыт"_s;
        break;
    case ENOSPC:
    case EDQUOT:
        reason = u"на диске не хватает места"_s;
        break;
    default:
        reason = MessageText(std::string(ErrorFromSystem(error, {}).what()));
        if (reason.endsWith(u'.'))
            reason.chop(1);
        break;
    }
    return (standard ? u"Не удалось вывести на стандартный вывод: "_s
                     : u"Не удалось вывести в дескриптор %1: "_s.arg(fd)) +
           reason;
}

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
    // The errno of a failure to write into descriptor `to`, 0, or OutputStopped when a stop
    // request ended it between chunks. Writing into the descriptor writes where it was opened to
    // write, appending if it appends.
    int drain(int to) const {
        QFile file(m_name);
        if (!file.open(QIODevice::ReadOnly))
            return EIO;
        char buffer[1 << 16];
        for (qint64 got; (got = file.read(buffer, sizeof buffer)) > 0;) {
            for (const char *data = buffer; got > 0;) {
                if (Interrupted())
                    return OutputStopped;
                const ssize_t written = ::write(to, data, std::size_t(got));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return written < 0 ? errno : EIO;
                data += written;
                got -= written;
            }
        }
        return 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
};

// The line saying what to write instead of names the engine does not have, if the formula holds
// any.
void printNameHint(const BatchView &view) {
    if (const QString hint = NameHints(view.fieldText(Field::Func)); !hint.isEmpty())
        printLine(stderr, hint);
}

void reportLeftOut(const BuildOutcome &outcome, const BatchView &view) {
    if (outcome.gaps.empty())
        return;
    printLine(stderr, GapsText(outcome));
    printNameHint(view);
}

// True when the job draws a picture, the one output that needs fonts and a QGuiApplication.
bool DrawsPicture(const BatchOptions &options) {
    return !options.outFile.isEmpty() && PictureTypeOf(options.type).has_value();
}

// Whether the job's points go on to its output as they are computed, none of them kept: the table,
// a graph file or a graph text file of a build. An analysis and a sound take the whole table, a
// picture's line is drawn once its axes are known, and a file that is read is a table already.
bool StreamsPoints(const BatchOptions &options) {
    if (!options.openFile.isEmpty() || AsksForAnalysis(options))
        return false;
    return options.outFile.isEmpty() || options.type == OutputType::Grf ||
           options.type == OutputType::Txt;
}

// The table, graph file or graph text file of a build, written block by block as the points come:
// a file as the writers write it, the table into a file of its own that goes to standard output
// once the build is complete, so that a failure or a stop prints none of it. A failure to write is
// kept until the build has ended: a failure of the formula, which comes first, is told instead.
class StreamedOutput {
public:
    // `output`: the file that goes to the descriptor `outputFd` afterwards, if any.
    StreamedOutput(const BatchOptions &options, BatchView &view, const StreamFile *output,
                   int outputFd, SaveOptions saveOptions)
        : m_options(options), m_view(view), m_output(output), m_outputFd(outputFd),
          m_saveOptions(std::move(saveOptions)) {}
    ~StreamedOutput() {
        if (m_tableFd >= 0)
            ::close(m_tableFd);
    }
    StreamedOutput(const StreamedOutput &) = delete;
    StreamedOutput &operator=(const StreamedOutput &) = delete;

    PointEncoder encoder() const {
        if (!m_options.outFile.isEmpty()) {
            const bool text = m_options.type == OutputType::Txt;
            return [text](std::string &bytes, long double x, long double y) {
                AppendGraphPoint(bytes, text, x, y);
            };
        }
        if (const std::optional<int> digits = m_options.digits) {
            return [digits = *digits](std::string &bytes, long double x, long double y) {
                bytes += DigitsText(x, digits);
                bytes += ' ';
                bytes += DigitsText(y, digits);
                bytes += '\n';
            };
        }
        return [](std::string &bytes, long double x, long double y) {
            AppendGraphNumber(bytes, x);
            bytes += ' ';
            AppendGraphNumber(bytes, y);
            bytes += '\n';
        };
    }

    // What a point usually takes: two records, or a line of two numbers of a few digits.
    std::size_t pointBytes() const {
        return !m_options.outFile.isEmpty() && m_options.type == OutputType::Grf ? 20 : 48;
    }

    void write(std::string_view bytes) {
        if (m_failure || m_tableError != 0)
            return;
        try {
            if (m_options.outFile.isEmpty()) {
                writeTable(bytes);
                return;
            }
            if (!m_file) {
                const std::string fileName =
                    SystemFileName(m_output ? m_output->name() : m_options.outFile);
                m_file.emplace(fileName, m_options.type == OutputType::Txt,
                               m_view.fieldText(Field::Func), XEnd, XStart, XStep, m_saveOptions);
            }
            m_file->write(bytes);
        } catch (...) {
            m_failure = std::current_exception();
            m_file.reset();
        }
    }

    // The file put in place, or the table printed: the errno of a failure of standard output, or
    // 0. Throws what the file's writing failed with.
    int finish() {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_options.outFile.isEmpty()) {
            if (m_tableError == 0 && ::close(std::exchange(m_tableFd, -1)) != 0)
                m_tableError = errno;
            return m_tableError != 0 ? m_tableError : m_table.drain(STDOUT_FILENO);
        }
        m_file->commit();
        return m_output ? m_output->drain(m_outputFd) : 0;
    }

private:
    void writeTable(std::string_view bytes) {
        if (m_tableFd < 0) {
            const QByteArray name = QFile::encodeName(m_table.name());
            m_tableFd = m_table.valid() ? ::open(name.constData(),
                                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                        : -1;
            if (m_tableFd < 0) {
                m_tableError = m_table.valid() ? errno : EIO;
                return;
            }
        }
        while (!bytes.empty()) {
            const ssize_t done = ::write(m_tableFd, bytes.data(), bytes.size());
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                m_tableError = done < 0 ? errno : EIO;
                return;
            }
            bytes.remove_prefix(std::size_t(done));
        }
    }

    const BatchOptions &m_options;
    BatchView &m_view;
    const StreamFile *m_output;
    int m_outputFd;
    SaveOptions m_saveOptions;
    std::optional<GraphFileStream> m_file;
    std::exception_ptr m_failure;
    StreamFile m_table;
    int m_tableFd = -1;
    int m_tableError = 0;
};

// One job: its stages in turn, each returning its status; the first that does not succeed ends
// the job, and which stage it was decides the status of an exception and the file a message names.
class Job {
public:
    explicit Job(const BatchOptions &options)
        : m_options(options), m_picture(DrawsPicture(options)),
          m_view(isatty(STDERR_FILENO) == 1, m_picture) {}

    int run();

private:
    int attempt(Stage stage);
    int perform(Stage stage);
    int failed(Stage stage, const Failure &failure);
    int read();
    int build();
    int analyse();
    int findResults();
    int write();
    int printResults();
    int printPartial();
    // --break-jumps, where a picture is drawn.
    bool breaksJumps() const { return m_options.breakJumps && m_picture; }
    void breakAtJumps();
    int threads() const { return m_options.jobs > 0 ? m_options.jobs : AvailableCores(); }
    void writeFile();
    // Options that let a save take a Ctrl+C or a SIGTERM, and note that it took one.
    SaveOptions stoppableSave();

    const BatchOptions &m_options;
    const bool m_picture;
    BatchView m_view;
    // What the analysis looks for and what it found; none without --roots, --extrema, --solve or
    // --at.
    std::optional<AnalysisRequest> m_request;
    std::optional<AnalysisResult> m_results;
    std::optional<StreamFile> m_input, m_output;
    // The descriptor the output goes into (--out -, /dev/stdout, /dev/fd/N), or -1 for a file.
    int m_outputFd = -1;
    // True once the output's save or encoder answered a stop request by stopping: nothing new
    // is then in place. A save that took none puts its file in place or fails on its own.
    bool m_stopTaken = false;
    // What the build gave; none when the points came from a file.
    std::optional<BuildOutcome> m_built;
    // Where the points go as they come, when they are not kept.
    std::optional<StreamedOutput> m_streamed;
};

int Job::run() {
    if (m_picture)
        m_view.chart().setLocale(QLocale::system());
    // The window's initial fields, in the separator in effect.
    const auto fieldText = [](const std::optional<QString> &given, Field field) {
        return given ? ToCp1251(*given) : InitialFieldText(field, DecimalSeparator());
    };
    m_view.setFieldText(Field::Func, fieldText(m_options.formula, Field::Func));
    m_view.setFieldText(Field::XStart, fieldText(m_options.from, Field::XStart));
    m_view.setFieldText(Field::XEnd, fieldText(m_options.to, Field::XEnd));
    m_view.setFieldText(Field::Step, fieldText(m_options.step, Field::Step));

    if (!m_options.outFile.isEmpty())
        m_outputFd = OutputDescriptor(m_options.outFile).value_or(-1);
    if (m_outputFd >= 0 && (m_picture || m_options.type == OutputType::Wav) &&
        isatty(m_outputFd) == 1) {
        printLine(stderr, u"kurvex-batch: a picture or a sound is not written onto a terminal: "
                          u"redirect standard output."_s);
        return BadOption;
    }
    if (m_outputFd >= 0)
        m_output.emplace();
    if (AsksForAnalysis(m_options)) {
        try {
            m_request = AnalysisRequestOf(m_options, m_view.fieldText(Field::Func));
        } catch (const MathError &error) {
            printLine(stderr, MessageText(error.message()));
            return BadNumber;
        }
    }

    const Stage first = m_options.openFile.isEmpty() ? Stage::Build : Stage::Read;
    for (const Stage stage : {first, Stage::Analyse, Stage::Write}) {
        if (const int status = attempt(stage); status != Success)
            return status;
        // A Ctrl+C or a SIGTERM during the points ends the job before anything is written; what
        // the analysis found by then is printed, as partial.
        if (stage == Stage::Analyse && Interrupted())
            return m_results ? printPartial() : StopStatus();
    }
    return Success;
}

// A Ctrl+C or a SIGTERM turns whatever a stage then failed with into the stop's status; in the
// output's stage only when the save took the stop, for a save that did not has failed on its own.
int Job::attempt(Stage stage) {
    try {
        try {
            return perform(stage);
        } catch (...) {
            if (!Interrupted() || (stage == Stage::Write && !m_stopTaken))
                throw;
            m_view.finishProgress();
            return StopStatus();
        }
    } catch (const std::exception &error) {
        return failed(stage, FailureOf(error));
    }
}

int Job::perform(Stage stage) {
    switch (stage) {
    case Stage::Read:
        return read();
    case Stage::Build:
        return build();
    case Stage::Analyse:
        return analyse();
    case Stage::Write:
        return write();
    }
    return Success;
}

int Job::failed(Stage stage, const Failure &failure) {
    const int status = StatusOf(failure.kind, stage, m_view.pointsStarted());
    m_view.finishProgress();
    // A build that wants more memory than there is names no file.
    // Nor does the analysis, which reads no file.
    if (status == FileFailure && stage != Stage::Analyse &&
        !(failure.kind == FailureKind::Memory && stage == Stage::Build)) {
        const bool output = stage == Stage::Write;
        printLine(stderr, StreamName(output ? m_options.outFile : m_options.openFile, output) +
                              u": "_s + failure.text);
    } else {
        printLine(stderr, failure.text);
    }
    return status;
}

int Job::read() {
    if (m_options.openFile == u"-"_s) {
        m_input.emplace();
        if (!m_input->valid() || !m_input->fill(stdin)) {
            printLine(stderr,
                      u"standard input: "_s + MessageText(std::string(InOutError(100).what())));
            return FileFailure;
        }
    }
    const OpenKind kind =
        m_input ? OpenKindOf(m_options.inputType) : OpenKindOfName(m_options.openFile);
    OpenGraphFile(m_view, SystemFileName(m_input ? m_input->name() : m_options.openFile), kind);
    return Success;
}

int Job::build() {
    if (StreamsPoints(m_options)) {
        StreamedOutput &output = m_streamed.emplace(
            m_options, m_view, m_output ? &*m_output : nullptr, m_outputFd, stoppableSave());
        m_built.emplace(StreamPoints(
            m_view, threads(), m_options.gaps, output.encoder(),
            [&](std::string_view bytes) { output.write(bytes); }, output.pointBytes()));
    } else if (m_picture && !m_request && !breaksJumps() && !m_options.gaps) {
        // A picture's line: its axes from the points' extent, then the points again for the
        // columns of the picture's layout. With gaps the line may break at every other point, and
        // its runs are as many as the points: the chart holds them then, as its estimate counts.
        const BuildOutcome &outcome =
            m_built.emplace(StreamPoints(m_view, threads(), m_options.gaps, {}, {}, 0));
        if (!outcome.stopped && !outcome.failure && outcome.haveExtent) {
            const StreamedLine line{m_view.fieldText(Field::Func), outcome.count, m_options.gaps,
                                    outcome.defined + std::uint64_t(outcome.gapRuns), threads()};
            m_view.chart().setLineSource(
                [line](const ChartLayout &layout) { return StreamedLinePoints(layout, line); },
                {outcome.xLow, outcome.xHigh}, {outcome.yLow, outcome.yHigh});
        }
    } else {
        m_built.emplace(BuildPoints(m_view, threads(), m_options.gaps, m_picture,
                                    m_request.has_value() || breaksJumps()));
    }
    const BuildOutcome &outcome = *m_built;
    m_view.finishProgress();
    if (outcome.stopped)
        return StopStatus();
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const MathError &error) {
            const QString message = MessageText(error.message());
            printLine(stderr, message + u' ' + FailedAtText(message, outcome.failedX));
            printNameHint(m_view);
            return EngineFailure;
        }
    }
    return Success;
}

// What is said about the points: the runs left out, and whether any was computed.
int Job::analyse() {
    if (m_built) {
        reportLeftOut(*m_built, m_view);
        if (m_built->defined == 0)
            return EngineFailure;
    }
    if (breaksJumps())
        breakAtJumps();
    return m_request ? findResults() : Success;
}

// The jumps as the analysis of the roots finds them; the picture breaks its line at each.
void Job::breakAtJumps() {
    AnalysisRequest request;
    request.formula = m_view.fieldText(Field::Func);
    request.extrema = false;
    class StopView final : public AnalysisView {
    public:
        bool stepDone(std::size_t, std::size_t) override { return Interrupted(); }
    } stopView;
    const AnalysisResult jumps = AnalyzeGraph(
        PointX.data(), PointY.data(), TableRuns(m_built, false), request, stopView, threads());
    std::vector<Span> breaks;
    for (const long double x : JumpPlaces(jumps))
        breaks.push_back({double(x), double(x)});
    m_view.chart().setBreaks(std::move(breaks));
}

// The results, on as many threads as the points; a stop prints what was found, as partial.
int Job::findResults() {
    // The formula of an opened file is the one it holds.
    m_request->formula = m_view.fieldText(Field::Func);
    class StopView final : public AnalysisView {
    public:
        bool stepDone(std::size_t, std::size_t) override { return Interrupted(); }
    } stopView;
    // With a picture the table keeps every point, a left-out one as a NaN.
    const std::vector<TableRun> runs = TableRuns(m_built, !m_picture);
    m_results = AnalyzeGraph(PointX.data(), PointY.data(), runs, *m_request, stopView, threads());
    return m_results->partial ? printPartial() : Success;
}

// The results found before a stop, marked as partial; the stop's status.
int Job::printPartial() {
    printResults();
    printLine(stderr, u"kurvex-batch: the analysis was stopped; the results above are partial."_s);
    return StopStatus();
}

// The results on standard output, and on standard error why a value could not be computed.
int Job::printResults() {
    if (!m_options.json)
        for (const Finding &f : m_results->findings)
            if (!f.message.empty())
                printLine(stderr, u"x = "_s + FromCp1251(FloatToGeneralText(f.x)) + u": "_s +
                                      MessageText(f.message));
    const QByteArray text = ResultsText(*m_results, m_options.json, m_options.digits);
    if (std::fwrite(text.data(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size()) ||
        std::fflush(stdout) != 0)
        return errno;
    return 0;
}

int Job::write() {
    if (m_options.title && m_picture)
        m_view.chart().setTitle(*m_options.title);
    int outputError = 0;
    if (m_streamed) {
        outputError = m_streamed->finish();
    } else if (m_options.outFile.isEmpty() && !m_results) {
        outputError = PrintTable(m_options.digits);
    } else if (!m_options.outFile.isEmpty()) {
        writeFile();
        if (m_output)
            outputError = m_output->drain(m_outputFd);
    }
    // A stop that came once the output was whole ends nothing: the file is in place, and the
    // results, a few lines, follow it.
    if (m_results && outputError == 0)
        outputError = printResults();
    if (outputError == OutputStopped)
        return StopStatus();
    if (outputError != 0) {
        printLine(stderr, MessageText(OutputFailure(outputError,
                                                    m_outputFd >= 0 ? m_outputFd : STDOUT_FILENO)));
        return FileFailure;
    }
    return Success;
}

// The points of the table in x order, and the first and last x of each run left out, where the
// sound is silent.
std::vector<SoundPoint> SoundPointsOf(const std::optional<BuildOutcome> &built) {
    std::vector<SoundPoint> points;
    points.reserve(PointX.size() + (built ? built->gaps.size() * 2 : 0));
    for (std::size_t k = 0; k < PointX.size(); ++k)
        points.push_back({double(PointX[k]), double(PointY[k]), true});
    if (built) {
        for (const PointGap &gap : built->gaps) {
            points.push_back({double(BuildPointX(gap.first)), 0, false});
            points.push_back({double(BuildPointX(gap.first + gap.count - 1)), 0, false});
        }
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const SoundPoint &a, const SoundPoint &b) { return a.x < b.x; });
    return points;
}

void Job::writeFile() {
    const std::string fileName = SystemFileName(m_output ? m_output->name() : m_options.outFile);
    if (m_options.type == OutputType::Wav)
        WriteWavFile(fileName, GraphSound(SoundPointsOf(m_built)), SoundRate, stoppableSave());
    else if (const auto picture = PictureTypeOf(m_options.type))
        SavePicture(m_view.chart(), m_options.size, fileName, *picture, m_options.scale,
                    stoppableSave());
    else
        SaveGraphFile(m_view, fileName, SaveKindOf(m_options.type), stoppableSave());
}

SaveOptions Job::stoppableSave() {
    // A file written for a descriptor is passed on after the save, which a stop still ends.
    return {[this] { return m_stopTaken = m_stopTaken || Interrupted(); }, LockWait,
            m_output ? std::function<void()>() : HoldStopsWhileCommitting};
}

int run(const BatchOptions &options) {
    CatchInterrupt();
    SetDecimalSeparator(options.separator.value_or(EngineDecimalSeparator(QLocale::system())));
    FillConstants();
    return Job(options).run();
}

// Qt's own notes (a missing runtime folder, say) are not the program's output; its errors are.
// After a stop, an encoder's complaint that its output was refused is no failure.
void QtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !Interrupted())
        printLine(stderr, message);
}

// A standard stream that the caller closed is held by a descriptor that takes no writes, so that no
// file the program opens gets its number and the table or a message lands in it.
void HoldClosedStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
}

// The arguments after the program's name, read before any application object exists: which one
// the program makes depends on them. Qt reads a Unix command line as UTF-8, as this does.
QStringList ArgumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int k = 1; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    return LosslessArguments(arguments);
}

}  // namespace

int main(int argc, char *argv[]) {
    HoldClosedStreams();
    qInstallMessageHandler(QtMessage);
    // A closed pipe ends the program quietly, as it ends any other filter.
    std::signal(SIGPIPE, SIG_DFL);
    int status = Success;
    try {
        const QList<QStringList> jobs = SplitJobs(ArgumentsOf(argc, argv));
        QList<BatchOptions> all;
        for (const QStringList &job : jobs)
            all << ParseBatchOptions(job);
        const BatchOptions &options = all.front();
        // Only a picture needs the fonts: the help, the version, tables, graph files and the
        // running of several jobs (each its own process) start without loading them.
        std::unique_ptr<QCoreApplication> application;
        if (jobs.size() == 1 && !options.help && !options.version && DrawsPicture(options)) {
            // Pictures are drawn the same with or without a display, and none is needed.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            application = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        QCoreApplication::setApplicationName(u"kurvex-batch"_s);
        QCoreApplication::setApplicationVersion(QStringLiteral(KURVEX_VERSION));
        if (jobs.size() > 1) {
            status = RunJobs(jobs, all);
        } else if (options.help) {
            std::fputs(BatchHelpText().toUtf8().constData(), stdout);
        } else if (options.version) {
            printLine(stdout, u"kurvex-batch " KURVEX_VERSION ""_s);
        } else {
            // The results go to standard output, which must not be the file the job writes.
            if (AsksForAnalysis(options) && !options.outFile.isEmpty())
                CheckOutputsApart(all);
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
