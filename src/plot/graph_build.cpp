#include "plot/graph_build.h"

#include "expr/MyMath.h"
#include "files/cp1251.h"
#include "plot/formula.h"
#include "system/memory_check.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

long double XStart = 0;
long double XEnd = 0;
long double XStep = 0;
std::vector<long double> PointX;
std::vector<long double> PointY;
bool Stopped = true;

namespace {

const std::string CaptionComputing = Cp1251FromUtf8("Kurvex - Расчет точек");
const std::string CaptionDone = Cp1251FromUtf8("Kurvex - Построение графика завершено");
const std::string TitlePrefix = Cp1251FromUtf8("График от f(x)=");
const std::string BadStepMessage = Cp1251FromUtf8("Неверный шаг");

std::string TooManyPointsMessage() {
    return Cp1251FromUtf8("Слишком много точек: их может быть не больше " +
                          std::to_string(INT32_MAX) + "; увеличьте шаг или сузьте диапазон");
}

std::string NoMemoryMessage(std::int32_t count) {
    return Cp1251FromUtf8("Недостаточно памяти для " + std::to_string(count) +
                          " точек; увеличьте шаг или сузьте диапазон");
}

bool Building = false;

class BuildingScope {
public:
    BuildingScope() { Building = true; }
    ~BuildingScope() { Building = false; }
    BuildingScope(const BuildingScope &) = delete;
    BuildingScope &operator=(const BuildingScope &) = delete;
};

// Makes room in both arrays for `count` points, or leaves both as they were.
void ReservePointArrays(std::int32_t count) {
    if (!ReserveBoth(PointX, PointY, static_cast<std::size_t>(count))) {
        PointX.shrink_to_fit();
        throw NoMemoryError(NoMemoryMessage(count));
    }
}

// Both arrays end the build with the points it computed, and only those: all `count` of them at
// the end, the points before the one being prepared at a stop or an engine failure, and with the
// point whose x or y the chart could not take at an overflow. The point being prepared when the
// build ended has its x but no y, and entries beyond it hold nothing this build computed, so that a
// later save writes no point that was never computed for the formula it is filed under.
class PointArrays {
public:
    explicit PointArrays(std::int32_t count) {
        if (PointX.size() > static_cast<std::size_t>(count))
            PointX.resize(static_cast<std::size_t>(count));
        if (PointY.size() > static_cast<std::size_t>(count))
            PointY.resize(static_cast<std::size_t>(count));
    }
    // Only shrinks, so neither resize allocates and the two lengths end equal.
    ~PointArrays() {
        PointX.resize(m_computed);
        PointY.resize(m_computed);
    }
    PointArrays(const PointArrays &) = delete;
    PointArrays &operator=(const PointArrays &) = delete;

    // Points are stored in index order, so an index past the old values is the next one.
    static void store(std::vector<long double> &array, std::size_t index, long double value) {
        if (index < array.size())
            array[index] = value;
        else
            array.push_back(value);
    }
    // Point `index` has both its x and its y.
    void computed(std::size_t index) { m_computed = index + 1; }

private:
    std::size_t m_computed = 0;
};

}  // namespace

void GraphView::addPoints(int series, const std::vector<long double> &xs,
                          const std::vector<long double> &ys) {
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
        addPoint(series, static_cast<double>(xs[i]), static_cast<double>(ys[i]), std::string(),
                 SeriesColour);
}

double ChartValue(long double value) {
    if (!(std::fabs(value) <= DBL_MAX))
        throw OverflowError();
    return static_cast<double>(value);
}

namespace {

// What BuildGraph and StartBuild share: everything up to the arrays, for which room is made, and
// the gauge's maximum; returns the count. A streamed build keeps no arrays: the check is then for
// the bytes it holds instead.
std::int32_t ReadBuild(GraphView &view, std::optional<std::uint64_t> streamedBytes = {}) {
    Stopped = false;
    view.setCommandEnabled(Command::FileOpen, false);
    view.setCommandEnabled(Command::FilePrintSetup, false);
    view.setCommandEnabled(Command::FileSaveAs, false);
    view.setCommandEnabled(Command::CreateGraph, false);
    view.setCommandEnabled(Command::Clear, false);
    view.setCommandEnabled(Command::Stop, true);
    view.setCaption(CaptionComputing);
    view.setChartTitle(TitlePrefix + view.fieldText(Field::Func));

    XEnd = ParseFloatText(view.fieldText(Field::XEnd));
    XStart = ParseFloatText(view.fieldText(Field::XStart));
    if (XStart > XEnd) {
        const std::string startText = view.fieldText(Field::XStart);
        view.setFieldText(Field::XStart, view.fieldText(Field::XEnd));
        view.setFieldText(Field::XEnd, startText);
        std::swap(XStart, XEnd);
    }
    XStep = ParseFloatText(view.fieldText(Field::Step));
    if (XStep > XEnd - XStart || !(XStep > 0))
        throw GraphError(BadStepMessage);

    // The count is checked after the step and before the arrays are touched: a refused count leaves
    // the state of a bad step, with the new range and step stored and the old points kept.
    const long double count = std::trunc((XEnd - XStart) / XStep) + 1;
    if (!(count <= INT32_MAX))
        throw GraphError(TooManyPointsMessage());
    const auto n = static_cast<std::int32_t>(count);
    // A table that the process cannot get is refused before anything is allocated: beyond a
    // cgroup's limit the kernel would kill the program without a message.
    if (!(streamedBytes ? RoomForBytes(*streamedBytes)
                        : RoomForPoints(static_cast<std::uint64_t>(n))))
        throw NoMemoryError(NoMemoryMessage(n));
    if (streamedBytes) {
        std::vector<long double>().swap(PointX);
        std::vector<long double>().swap(PointY);
    } else {
        ReservePointArrays(n);
    }
    view.setGaugeMaximum(n - 1);
    return n;
}

}  // namespace

std::int32_t StartBuild(GraphView &view) {
    const std::int32_t n = ReadBuild(view);
    // Within the reserved capacity neither resize allocates, so the two lengths stay equal.
    PointX.resize(static_cast<std::size_t>(n));
    PointY.resize(static_cast<std::size_t>(n));
    return n;
}

std::int32_t StartStreamedBuild(GraphView &view, std::uint64_t heldBytes) {
    return ReadBuild(view, heldBytes);
}

void BuildGraph(GraphView &view) {
    // Enter reaches the build also from inside a running one's event processing; a second build
    // would resize the arrays under the running loop.
    if (Building)
        return;
    BuildingScope building;

    const std::int32_t n = ReadBuild(view);
    view.reservePoints(view.seriesCount() - 1, static_cast<std::size_t>(n));
    PointArrays arrays(n);

    // The formula is read for every point; the field's text is fetched again only when the view
    // says it changed, and the work on it is redone only when it differs from the last one.
    FormulaEvaluator formula(Constants);
    std::string formulaText;
    std::uint64_t formulaRevision = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const long double x = BuildPointX(i);
        PointArrays::store(PointX, index, x);
        const std::uint64_t revision = view.fieldRevision(Field::Func);
        if (revision == 0 || revision != formulaRevision) {
            formulaText = view.fieldText(Field::Func);
            formulaRevision = revision;
        }
        formula.prepare(formulaText, x);
        view.processEvents();
        if (Stopped) {
            view.setGaugePosition(0);
            view.redrawChart(view.seriesCount() - 1);
            return;
        }
        const long double y = formula.evaluate();
        PointArrays::store(PointY, index, y);
        arrays.computed(index);
        const double chartX = ChartValue(x);
        const double chartY = ChartValue(y);
        view.addPoint(view.seriesCount() - 1, chartX, chartY, std::string(), SeriesColour);
        view.setGaugePosition(i);
    }
    view.redrawChart(view.seriesCount() - 1);
    Stopped = true;
    view.setCaption(CaptionDone);
}

void StopGraph() { Stopped = true; }

bool GraphBuildRunning() { return Building; }

void ReleaseModuleData() {
    std::vector<TConstStr>().swap(Constants);
    std::vector<long double>().swap(PointY);
    std::vector<long double>().swap(PointX);
}

std::string InitialFieldText(Field field, char separator) {
    switch (field) {
    case Field::Func:
        return "x^4-4x^3";
    case Field::XStart:
        return "-2";
    case Field::XEnd:
        return std::string("4") + separator + "5";
    case Field::Step:
        return std::string("0") + separator + "1";
    }
    return {};
}
