// Builds «x^4-4x^3» from -2 to 4,5 in the real window, shown, with about 100 000 and then about
// 1 000 000 points, and prints how the time of each build splits into the engine's work, the event
// processing between points and the drawing of the points and the gauge.
//
//   graph_driver [--plain] [steps...]   (default: 100000 1000000; offscreen when there is no
//   display)
//
// A build of n steps has n + 1 points. Timing every call reads the clock eight times a point, a
// few per cent of a build; --plain times the build as a whole only (bench/versus_gnuplot uses it).

#include "window/frm_graph.h"

#include "plot/graph_build.h"
#include "window/chart_widget.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window, timing each operation that the build asks of it. What is left of a build's time is
// the build's own work between those calls: the engine preparing and evaluating each point.
class TimedGraph final : public TfrmGraph {
public:
    bool timed = true;
    Clock::duration events{};
    Clock::duration drawing{};
    Clock::duration gauge{};
    mutable Clock::duration fields{};  // fieldText is const in the view
    long long rounds = 0;

    std::string fieldText(Field field) const override {
        if (!timed)
            return TfrmGraph::fieldText(field);
        const auto start = Clock::now();
        std::string text = TfrmGraph::fieldText(field);
        fields += Clock::now() - start;
        return text;
    }
    void processEvents() override {
        if (!timed)
            return TfrmGraph::processEvents();
        const auto start = Clock::now();
        TfrmGraph::processEvents();
        events += Clock::now() - start;
        ++rounds;
    }
    void addPoint(int series, double x, double y, const std::string &label,
                  std::uint32_t colour) override {
        if (!timed)
            return TfrmGraph::addPoint(series, x, y, label, colour);
        const auto start = Clock::now();
        TfrmGraph::addPoint(series, x, y, label, colour);
        drawing += Clock::now() - start;
    }
    void setGaugePosition(int position) override {
        if (!timed)
            return TfrmGraph::setGaugePosition(position);
        const auto start = Clock::now();
        TfrmGraph::setGaugePosition(position);
        gauge += Clock::now() - start;
    }
    void redrawChart(int series) override {
        if (!timed)
            return TfrmGraph::redrawChart(series);
        const auto start = Clock::now();
        TfrmGraph::redrawChart(series);
        drawing += Clock::now() - start;
    }

    void reset() {
        events = drawing = gauge = fields = {};
        rounds = 0;
    }
};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The step that gives `points` intervals over the width 6.5, written with the decimal comma.
QString StepText(long points) {
    return QLocale(QLocale::Russian).toString(6.5 / double(points), 'f', 12);
}

}  // namespace

int main(int argc, char *argv[]) {
    // Without a display (the benchmark runner on a build machine) the window is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<long> sizes;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--plain")
            plain = true;
        else
            sizes.push_back(std::strtol(argv[i], nullptr, 10));
    }
    if (sizes.empty())
        sizes = {100000, 1000000};

    TimedGraph window;
    window.timed = !plain;
    window.applyLocale(QLocale(QLocale::Russian, QLocale::Russia));
    window.show();
    QApplication::processEvents();
    std::printf("platform %s\n", qPrintable(QApplication::platformName()));
    std::printf("%10s %16s %9s %9s %9s %9s %9s %9s %9s\n", "points", "step", "total s", "engine s",
                "events s", "chart s", "gauge s", "fields s", "us/point");
    for (const long size : sizes) {
        window.cGraphic->clearSeries();
        window.edFunc->setText(QStringLiteral("x^4-4x^3"));
        window.edXStart->setText(QStringLiteral("-2"));
        window.edXEnd->setText(QStringLiteral("4,5"));
        window.edStep->setText(StepText(size));
        window.reset();
        const auto start = Clock::now();
        window.actCreateGraphExecute();
        const auto total = Clock::now() - start;
        if (!Stopped || window.cGraphic->pointCount() != static_cast<int>(PointX.size())) {
            std::fprintf(stderr, "the build of %ld points did not finish\n", size);
            return 1;
        }
        if (plain) {
            std::printf("%10zu %16s %9.3f %9s %9s %9s %9s %9s %9.2f\n", PointX.size(),
                        qPrintable(window.edStep->text()), Seconds(total), "-", "-", "-", "-", "-",
                        Seconds(total) * 1e6 / double(PointX.size()));
            std::fflush(stdout);
            continue;
        }
        const auto engine = total - window.events - window.drawing - window.gauge - window.fields;
        std::printf("%10zu %16s %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %9.2f\n", PointX.size(),
                    qPrintable(window.edStep->text()), Seconds(total), Seconds(engine),
                    Seconds(window.events), Seconds(window.drawing), Seconds(window.gauge),
                    Seconds(window.fields), Seconds(total) * 1e6 / double(PointX.size()));
        std::fflush(stdout);
    }
    return 0;
}
