#include "plot/graph_file_commands.h"

#include "expr/MyMath.h"
#include "files/cp1251_literal.h"
#include "files/graph_files.h"
#include "plot/graph_build.h"

namespace {

const std::string CaptionOpening = Cp1251FromUtf8("Kurvex - Открытие файла");
const std::string CaptionOpened = Cp1251FromUtf8("Kurvex - Открытие завершено");
const std::string CaptionSaving = Cp1251FromUtf8("Kurvex - Сохранение файла");
const std::string CaptionSaved = Cp1251FromUtf8("Kurvex - Сохранение завершено");

void AddPointToChart(GraphView &view, long double x, long double y)
{
    PointX.push_back(x);
    PointY.push_back(y);
    // Values beyond the double range reach the chart as infinities, which it leaves out of its
    // axes and its line.
    view.addPoint(view.seriesCount() - 1, static_cast<double>(x), static_cast<double>(y), {}, SeriesColour);
}

void StoreRange(long double xEnd, long double xStart, long double xStep)
{
    XEnd = xEnd;
    XStart = xStart;
    XStep = xStep;
}

void ShowRange(GraphView &view)
{
    view.setFieldText(Field::XStart, FloatToGeneralText(XStart));
    view.setFieldText(Field::XEnd, FloatToGeneralText(XEnd));
    view.setFieldText(Field::Step, FloatToGeneralText(XStep));
}

// A graph file shows its formula and range only once it has been read to the end.
class BinaryReceiver final : public GraphReceiver {
public:
    explicit BinaryReceiver(GraphView &view) : m_view(view) {}

    void fileOpened() override
    {
        PointX.clear();
        PointY.clear();
    }
    void formula(const std::string &text) override { m_formula = text; }
    void range(long double xEnd, long double xStart, long double xStep) override
    {
        StoreRange(xEnd, xStart, xStep);
    }
    void point(long double x, long double y) override { AddPointToChart(m_view, x, y); }
    void endReached() override
    {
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
    void range(long double xEnd, long double xStart, long double xStep) override
    {
        StoreRange(xEnd, xStart, xStep);
        ShowRange(m_view);
        PointX.clear();
        PointY.clear();
    }
    void point(long double x, long double y) override { AddPointToChart(m_view, x, y); }
    void endReached() override {}

private:
    GraphView &m_view;
};

} // namespace

void OpenGraphFile(GraphView &view, const std::string &fileName, int filterIndex)
{
    view.setCaption(CaptionOpening);
    if (filterIndex == 1 || filterIndex == 3) {
        BinaryReceiver receiver(view);
        ReadGraphBinary(fileName, receiver);
    } else if (filterIndex == 2) {
        TextReceiver receiver(view);
        ReadGraphText(fileName, receiver);
    }
    view.redrawChart(view.seriesCount() - 1);
    view.setCaption(CaptionOpened);
}

void SaveGraphFile(GraphView &view, const std::string &fileName, int filterIndex,
                   const std::function<void(const std::string &fileName)> &savePicture)
{
    view.setCaption(CaptionSaving);
    const std::string formula = view.fieldText(Field::Func);
    if (filterIndex == 1)
        WriteGraphBinary(fileName, formula, XEnd, XStart, XStep, PointX, PointY);
    else if (filterIndex == 2)
        savePicture(fileName);
    else if (filterIndex == 3)
        WriteGraphText(fileName, formula, XEnd, XStart, XStep, PointX, PointY);
    view.setCaption(CaptionSaved);
}
