#include "plot/graph_file_commands.h"

#include "expr/MyMath.h"
#include "files/cp1251.h"
#include "files/graph_files.h"
#include "plot/graph_build.h"
#include "system/memory_check.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

const std::string CaptionOpening = Cp1251FromUtf8("Kurvex - Открытие файла");
const std::string CaptionOpened = Cp1251FromUtf8("Kurvex - Открытие завершено");
const std::string CaptionSaving = Cp1251FromUtf8("Kurvex - Сохранение файла");
const std::string CaptionSaved = Cp1251FromUtf8("Kurvex - Сохранение завершено");

// Points that the process cannot get memory for are refused before they are read: added one at a
// time, they would grow the table until an allocation fails or the kernel kills the program.
void CheckRoomForPoints(std::uint64_t most) {
    if (!RoomForPoints(most))
        throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
}

// What a file holds, read into arrays of its own: the table, the fields and the chart take it
// only once the whole file has been read, so that a file that fails part way changes none of them.
struct FileContent {
    std::string formula;
    long double xEnd = 0, xStart = 0, xStep = 0;
    std::vector<long double> pointX, pointY;
};

class ContentReceiver final : public GraphReceiver {
public:
    // A graph file holds exactly as many points as it says unless it fails: its table is sized
    // for them at once rather than grown, which would take up to twice the memory that was
    // checked. A graph text file tells only a bound, most of its lines being far longer than the
    // shortest, so its table grows.
    ContentReceiver(FileContent &content, bool exactCount)
        : m_content(content), m_exactCount(exactCount) {}

    void fileOpened() override {}
    void pointsAhead(std::uint64_t most) override {
        CheckRoomForPoints(most);
        if (!m_exactCount)
            return;
        if (!ReserveBoth(m_content.pointX, m_content.pointY, static_cast<std::size_t>(most)))
            throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
    }
    void formula(const std::string &text) override { m_content.formula = text; }
    void range(long double xEnd, long double xStart, long double xStep) override {
        m_content.xEnd = xEnd;
        m_content.xStart = xStart;
        m_content.xStep = xStep;
    }
    void point(long double x, long double y) override {
        m_content.pointX.push_back(x);
        m_content.pointY.push_back(y);
    }
    void endReached() override {}

private:
    FileContent &m_content;
    bool m_exactCount;
};

// The file read whole becomes the point table, the range, the four fields (a graph file sets the
// formula and then the start, end and step; a graph text file the formula and then the end, start
// and step, in the order it stores them) and joins the chart's points. The chart takes them first:
// where memory runs out for it, the open fails and nothing has changed.
void InstallContent(GraphView &view, FileContent &content, OpenKind kind) {
    // Values beyond the double range reach the chart as infinities, which it leaves out of its
    // axes and its line.
    view.addPoints(view.seriesCount() - 1, content.pointX, content.pointY);
    PointX.swap(content.pointX);
    PointY.swap(content.pointY);
    std::vector<long double>().swap(content.pointX);
    std::vector<long double>().swap(content.pointY);
    XEnd = content.xEnd;
    XStart = content.xStart;
    XStep = content.xStep;
    view.setFieldText(Field::Func, content.formula);
    if (kind == OpenKind::GraphText) {
        view.setFieldText(Field::XEnd, FloatToGeneralText(XEnd));
        view.setFieldText(Field::XStart, FloatToGeneralText(XStart));
    } else {
        view.setFieldText(Field::XStart, FloatToGeneralText(XStart));
        view.setFieldText(Field::XEnd, FloatToGeneralText(XEnd));
    }
    view.setFieldText(Field::Step, FloatToGeneralText(XStep));
}

}  // namespace

void OpenGraphFile(GraphView &view, const std::string &fileName, OpenKind kind) {
    view.setCaption(CaptionOpening);
    FileContent content;
    ContentReceiver receiver(content, kind != OpenKind::GraphText);
    if (kind == OpenKind::GraphText)
        ReadGraphText(fileName, receiver);
    else
        ReadGraphBinary(fileName, receiver);
    InstallContent(view, content, kind);
    view.redrawChart(view.seriesCount() - 1);
    view.setCaption(CaptionOpened);
}

void ShowSaving(GraphView &view) { view.setCaption(CaptionSaving); }

void ShowSaved(GraphView &view) { view.setCaption(CaptionSaved); }

void SaveGraphFile(GraphView &view, const std::string &fileName, SaveKind kind,
                   const SaveOptions &options) {
    ShowSaving(view);
    const std::string formula = view.fieldText(Field::Func);
    switch (kind) {
    case SaveKind::GraphFile:
        WriteGraphBinary(fileName, formula, XEnd, XStart, XStep, PointX, PointY, options);
        break;
    case SaveKind::GraphText:
        WriteGraphText(fileName, formula, XEnd, XStart, XStep, PointX, PointY, options);
        break;
    }
    ShowSaved(view);
}
