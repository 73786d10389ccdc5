// Speed of the chart with many points, on screen as during a build:
//   1. 1,000,000 points added in ascending x, with the event processing a build does (every 4 ms),
//      drawn reduced per pixel column as a build draws them, and then as an open draws them, each
//      segment on its own;
//   2. a second build over the same range (each point lands between two old ones);
//   3. full redraws of the 2,000,000 points;
//   4. the cost of one repaint, to show why the screen is refreshed at most once a frame.
// Run under a display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.

#include "window/chart_widget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

namespace {

double curve(double x) { return x * x * x * x - 4 * x * x * x + std::sin(x * 200); }

void report(const char *what, qint64 nanoseconds, long count) {
    std::printf("%-52s %10.3f ms total %10.3f us each\n", what, nanoseconds / 1e6,
                nanoseconds / 1e3 / double(count));
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ChartWidget chart;
    chart.resize(1000, 700);
    chart.show();
    QCoreApplication::processEvents();

    constexpr long n = 1'000'000;
    const double start = -2, step = 6.5 / (n - 1);
    QElapsedTimer clock;

    const auto add = [&](bool reduced, double offset) {
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        chart.reservePoints(n);
        for (long i = 0; i < n; ++i) {
            const double x = double(i) * step + start;
            if (reduced)
                chart.addPointReduced(x, curve(x) + offset);
            else
                chart.addPoint(x, curve(x) + offset);
            if (sinceEvents.nsecsElapsed() >= 4'000'000) {
                QCoreApplication::processEvents();
                sinceEvents.start();
            }
        }
    };

    clock.start();
    add(false, 0);
    report("add 1M ascending, each segment drawn on its own", clock.nsecsElapsed(), n);
    chart.clearSeries();
    for (int build = 0; build < 2; ++build) {
        clock.start();
        add(true, build);
        const qint64 adding = clock.nsecsElapsed();
        report(build == 0 ? "add 1M ascending reduced + events every 4 ms"
                          : "second build over the same range",
               adding, n);
        clock.start();
        chart.redraw();
        QCoreApplication::processEvents();
        report(build == 0 ? "redraw 1M points (with the merge)"
                          : "redraw 2M points (merging the second run)",
               clock.nsecsElapsed(), 1);
    }

    clock.start();
    constexpr int redraws = 20;
    for (int i = 0; i < redraws; ++i) {
        chart.redraw();
        QCoreApplication::processEvents();
    }
    report("redraw 2M points, merged", clock.nsecsElapsed(), redraws);

    clock.start();
    for (long i = 0; i < n; ++i)
        QCoreApplication::processEvents();
    report("processEvents alone (nothing pending)", clock.nsecsElapsed(), n);

    clock.start();
    constexpr int repaints = 2000;
    for (int i = 0; i < repaints; ++i)
        chart.repaint();
    report("one full repaint from the backing image", clock.nsecsElapsed(), repaints);

    clock.start();
    chart.zoomPercent(115);
    report("zoom in with its animation, 2M points", clock.nsecsElapsed(), 1);
    return 0;
}
