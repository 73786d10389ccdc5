// kurvex-batch: the window's build, files and pictures from the command line, without a display.
//
//   options --> fields of a BatchView --BuildGraph (or OpenGraphFile)--> PointX/PointY and a Chart
//           --> the point table on standard output, a graph file, a graph text file or a picture

#include "batch/batch_options.h"
#include "batch/batch_view.h"
#include "chart/cp1251.h"
#include "chart/picture.h"
#include "chart/system_names.h"
#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "files/graph_number.h"
#include "files/system_errors.h"
#include "plot/Unit1.h"
#include "plot/graph_file_commands.h"
#include "plot/picture_file.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Exit statuses, as --help and the manual page list them.
enum Status { Success = 0, BadOption = 2, BadNumber = 3, EngineFailure = 4, FileFailure = 5 };

// A file that another program is saving is waited for this long; Ctrl+C ends the wait.
constexpr std::chrono::seconds LockWait{30};

SaveOptions StoppableSave() { return {[] { return Interrupted(); }, LockWait}; }

void printLine(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

// Why the table could not go to standard output, in words: a closed output, a reader that ended,
// a full disk, or the system's number.
QString TableFailure(int error) {
    QString reason;
    switch (error) {
    case EBADF:
        reason = u"стандартный вывод закрыт"_s;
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
    return u"Таблицу точек не удалось вывести: "_s + reason;
}

// One "x y" line per point, in the numbers of the graph text file; a stop request ends it between
// chunks. The errno of a failure, or 0.
int printTable() {
    std::string out;
    for (std::size_t k = 0; k < PointX.size(); ++k) {
        AppendGraphNumber(out, PointX[k]);
        out += ' ';
        AppendGraphNumber(out, PointY[k]);
        out += '\n';
        if (out.size() >= 1 << 16 || k + 1 == PointX.size()) {
            if (Interrupted())
                return 0;
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
                return errno;
            out.clear();
        }
    }
    return std::fflush(stdout) == 0 ? 0 : errno;
}

void writePicture(BatchView &view, const QSize &size, const std::string &fileName, PictureType type) {
    QByteArray bytes;
    try {
        SavePictureFile(
            fileName, PictureMemory(view.chart(), size, type),
            [&] {
                bytes = ChartPictureBytes(view.chart(), size, type, [] { return Interrupted(); });
                return std::string_view(bytes.constData(), std::size_t(bytes.size()));
            },
            StoppableSave());
    } catch (const PictureFileError &error) {
        throw ChartError(PictureFailureText(QFile::decodeName(QByteArray::fromStdString(fileName)), error.created(),
                                            FromCp1251(error.reason())));
    }
}

void writeOutput(const BatchOptions &options, BatchView &view) {
    const auto picture = [&](const std::string &) {};
    const std::string fileName = SystemFileName(options.outFile);
    switch (options.type) {
    case OutputType::Grf:
        SaveGraphFile(view, fileName, SaveKind::GraphFile, picture, StoppableSave());
        break;
    case OutputType::Txt:
        SaveGraphFile(view, fileName, SaveKind::GraphText, picture, StoppableSave());
        break;
    case OutputType::Bmp:
        writePicture(view, options.size, fileName, PictureType::Bmp);
        break;
    case OutputType::Png:
        writePicture(view, options.size, fileName, PictureType::Png);
        break;
    case OutputType::Svg:
        writePicture(view, options.size, fileName, PictureType::Svg);
        break;
    case OutputType::Pdf:
        writePicture(view, options.size, fileName, PictureType::Pdf);
        break;
    }
}

int reportFailure(BatchView &view, bool reading);

int run(const BatchOptions &options) {
    CatchInterrupt();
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

    // Which stage failed decides the status: the fields, the formula, or a file. A Ctrl+C or a
    // SIGTERM ends every stage, whatever it then failed with.
    bool reading = !options.openFile.isEmpty();
    try {
        if (reading) {
            const bool text = FileTypeOfName(options.openFile) == FileType::Txt;
            OpenGraphFile(view, SystemFileName(options.openFile), text ? OpenKind::GraphText : OpenKind::GraphFile);
        } else {
            BuildGraph(view);
            view.finishProgress();
        }
        if (Interrupted())
            return StopStatus();
        reading = true;
        if (options.title)
            view.chart().setTitle(*options.title);
        if (options.outFile.isEmpty()) {
            if (const int error = printTable(); error != 0 && !Interrupted()) {
                printLine(stderr, MessageText(TableFailure(error)));
                return FileFailure;
            }
        } else {
            writeOutput(options, view);
        }
        return Interrupted() ? StopStatus() : Success;
    } catch (const SaveStopped &) {
        view.finishProgress();
        return StopStatus();
    } catch (...) {
        if (Interrupted()) {
            view.finishProgress();
            return StopStatus();
        }
        return reportFailure(view, reading);
    }
}

// The message and status of the failure being handled.
int reportFailure(BatchView &view, bool reading) {
    try {
        throw;
    } catch (const ChartError &error) {
        view.finishProgress();
        printLine(stderr, MessageText(error.text()));
        return FileFailure;
    } catch (const InOutError &error) {
        view.finishProgress();
        printLine(stderr, MessageText(std::string(error.what())));
        return FileFailure;
    } catch (const GraphError &error) {
        view.finishProgress();
        printLine(stderr, MessageText(std::string(error.what())));
        return BadNumber;
    } catch (const MathError &error) {
        view.finishProgress();
        printLine(stderr, MessageText(error.message()));
        // A reader's damaged record is a file's fault, a field's number the command line's.
        return reading ? FileFailure : view.pointsStarted() ? EngineFailure : BadNumber;
    } catch (const std::bad_alloc &) {
        view.finishProgress();
        printLine(stderr, u"Недостаточно памяти."_s);
        return BadNumber;
    }
}

// Qt's own notes (a missing runtime folder, say) are not the program's output; its errors are.
void QtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printLine(stderr, message);
}

}  // namespace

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

int main(int argc, char *argv[]) {
    HoldClosedStreams();
    qInstallMessageHandler(QtMessage);
    // Pictures are drawn the same with or without a display, and none is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"kurvex-batch"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(KURVEX_VERSION));

    int status = Success;
    try {
        const BatchOptions options = ParseBatchOptions(LosslessArguments(QGuiApplication::arguments()).mid(1));
        if (options.help) {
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
