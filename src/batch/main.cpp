// kurvex-batch: the window's build, files and pictures from the command line, without a display.
//
//   options --> fields of a BatchView --BuildGraph (or OpenGraphFile)--> PointX/PointY and a Chart
//           --> the point table on standard output, a graph file, a graph text file or a picture

#include "batch/batch_options.h"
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

// One "x y" line per point, in the numbers of the graph text file.
bool printTable() {
    std::string out;
    for (std::size_t k = 0; k < PointX.size(); ++k) {
        AppendGraphNumber(out, PointX[k]);
        out += ' ';
        AppendGraphNumber(out, PointY[k]);
        out += '\n';
        if (out.size() >= 1 << 16 || k + 1 == PointX.size()) {
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
                return false;
            out.clear();
        }
    }
    return std::fflush(stdout) == 0;
}

void writeOutput(const BatchOptions &options, BatchView &view) {
    const auto picture = [&](const std::string &) {};
    switch (options.type) {
    case OutputType::Grf:
        SaveGraphFile(view, SystemFileName(options.outFile), SaveKind::GraphFile, picture);
        break;
    case OutputType::Txt:
        SaveGraphFile(view, SystemFileName(options.outFile), SaveKind::GraphText, picture);
        break;
    case OutputType::Bmp:
        SaveChartPicture(view.chart(), options.size, options.outFile, PictureType::Bmp);
        break;
    case OutputType::Png:
        SaveChartPicture(view.chart(), options.size, options.outFile, PictureType::Png);
        break;
    case OutputType::Svg:
        SaveChartPicture(view.chart(), options.size, options.outFile, PictureType::Svg);
        break;
    case OutputType::Pdf:
        SaveChartPicture(view.chart(), options.size, options.outFile, PictureType::Pdf);
        break;
    }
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

    // Which stage failed decides the status: the fields, the formula, or a file.
    bool reading = !options.openFile.isEmpty();
    try {
        if (reading) {
            const bool text = FileTypeOfName(options.openFile) == FileType::Txt;
            OpenGraphFile(view, SystemFileName(options.openFile), text ? OpenKind::GraphText : OpenKind::GraphFile);
        } else {
            CatchInterrupt();
            BuildGraph(view);
            view.finishProgress();
            if (Interrupted())
                return Stopped130;
        }
        reading = true;
        if (options.title)
            view.chart().setTitle(*options.title);
        if (options.outFile.isEmpty()) {
            if (!printTable())
                throw InOutError(101);
        } else {
            writeOutput(options, view);
        }
        return Success;
    } catch (const std::exception &error) {
        view.finishProgress();
        const Failure failure = FailureOf(error);
        printLine(stderr, failure.text);
        return StatusOf(failure.kind, reading, view.pointsStarted());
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

    int status = Success;
    try {
        const BatchOptions options = ParseBatchOptions(QGuiApplication::arguments().mid(1));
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
