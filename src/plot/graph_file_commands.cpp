#include "plot/graph_file_commands.h"

#include "expr/MyMath.h"
#include "files/cp1251_literal.h"
#include "files/graph_files.h"
#include "plot/graph_build.h"
#include "plot/memory_check.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

const std::string CaptionOpening = Cp1251FromUtf8("Kurvex - Открытие файла");
const std::string CaptionOpened = Cp1251FromUtf8("Kurvex - Открытие завершено");
const std::string CaptionSaving = Cp1251FromUtf8("Kurvex - Сохранение файла");
const std::string CaptionSaved = Cp1251FromUtf8("Kurvex - Сохранение завершено");

void AddPointToChart(GraphView &view, long double x, long double y) {
    PointX.push_back(x);
    PointY.push_back(y);
    // Values beyond the double range reach the chart as infinities, which it leaves out of its
    // axes and its line.
    view.addPoint(view.seriesCount() - 1, static_cast<double>(x), static_cast<double>(y), {},
                  SeriesColour);
}

// The old table's memory goes back before the room for the file's points is measured.
void EmptyPointTable() {
    PointX.clear();
    PointX.shrink_to_fit();
    PointY.clear();
    PointY.shrink_to_fit();
}

// Points that the process cannot get memory for are refused before they are read: added one at a
// time, they would grow the table until an allocation fails or the kernel kills the program.
void CheckRoomForPoints(std::uint64_t most) {
    if (!RoomForPoints(most))
        throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
}

void StoreRange(long double xEnd, long double xStart, long double xStep) {
    XEnd = xEnd;
    XStart = xStart;
    XStep = xStep;
}

void ShowRange(GraphView &view) {
    view.setFieldText(Field::XStart, FloatToGeneralText(XStart));
    view.setFieldText(Field::XEnd, FloatToGeneralText(XEnd));
    view.setFieldText(Field::Step, FloatToGeneralText(XStep));
}

// A graph file shows its formula and range only once it has been read to the end.
class BinaryReceiver final : public GraphReceiver {
public:
    explicit BinaryReceiver(GraphView &view) : m_view(view) {}

    void fileOpened() override { EmptyPointTable(); }
    // A graph file holds exactly this many points unless it fails: the table is sized for them at
    // once rather than grown, which would take up to twice the memory that was checked.
    void pointsAhead(std::uint64_t most) override {
        CheckRoomForPoints(most);
        try {
            PointX.reserve(static_cast<std::size_t>(most));
            PointY.reserve(static_cast<std::size_t>(most));
        } catch (const std::bad_alloc &) {
            EmptyPointTable();
            throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
        } catch (const std::length_error &) {
            EmptyPointTable();
            throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
        }
    }
    void formula(const std::string &text) override { m_formula = text; }
    void range(long double xEnd, long double xStart, long double xStep) override {
        StoreRange(xEnd, xStart, xStep);
    }
    void point(long double x, long double y) override { AddPointToChart(m_view, x, y); }
    void endReached() override {
        m_view.setFieldText(Field::Func, m_formula);
        ShowRange(m_view);
    }

private:
    GraphView &m_view;
    std::string m_formula;
};

// A graph text file shows each part as soon as it has been read.
class TextReceiver final : public GraphReceiver {
public:
    explicit TextReceiver(GraphView &view) : m_view(view) {}

    void fileOpened() override {}
    void formula(const std::string &text) override { m_view.setFieldText(Field::Func, text); }
    void range(long double xEnd, long double xStart, long double xStep) override {
        StoreRange(xEnd, xStart, xStep);
        ShowRange(m_view);
        EmptyPointTable();
    }
    // Only a bound: most lines are far longer than the shortest, so the table is not sized for it.
    void pointsAhead(std::uint64_t most) override { CheckRoomForPoints(most); }
    void point(long double x, long double y) override { AddPointToChart(m_view, x, y); }
    void endReached() override {}

private:
    GraphView &m_view;
};

}  // namespace

void OpenGraphFile(GraphView &view, const std::string &fileName, OpenKind kind) {
    view.setCaption(CaptionOpening);
    switch (kind) {
    case OpenKind::GraphFile:
    case OpenKind::AnyFile: {
        BinaryReceiver receiver(view);
        ReadGraphBinary(fileName, receiver);
        break;
    }
    case OpenKind::GraphText: {
        TextReceiver receiver(view);
        ReadGraphText(fileName, receiver);
        break;
    }
    }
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
        WriteGraphBinaryFile(fileName, formula, XEnd, XStart, XStep, PointX, PointY, options);
        break;
    case SaveKind::GraphText:
        WriteGraphTextFile(fileName, formula, XEnd, XStart, XStep, PointX, PointY, options);
        break;
    }
    ShowSaved(view);
}
