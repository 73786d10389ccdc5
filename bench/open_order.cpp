// Opens graph files of the same size whose points come in three orders, in the real window, and
// prints the time of each open and of the chart's share of it:
//   sorted    x ascending, as a build saves them;
//   reversed  x descending;
//   repeated  the 66 points of the first build (-2 to 4,5 by 0,1) over and over.
// The opens alternate between the orders, each on an empty chart, and the median of each order is
// set against the sorted file's. Then the chart alone takes the same points in one merge, and, for
// a small count, one insertion after another, as an open added them before.
//
//   open_order [points] [rounds]   (default: 10000000 3; offscreen when there is no display)
//
// The files (20 bytes a point each) go into a temporary folder under TMPDIR.

#include "window/frm_graph.h"

#include "chart/series.h"
#include "files/graph_files.h"
#include "plot/graph_build.h"
#include "window/chart_widget.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Order { Sorted, Reversed, Repeated };
constexpr std::array<Order, 3> Orders = {Order::Sorted, Order::Reversed, Order::Repeated};

const char *NameOf(Order order) {
    switch (order) {
    case Order::Sorted:
        return "sorted";
    case Order::Reversed:
        return "reversed";
    case Order::Repeated:
        return "repeated";
    }
    return "";
}

// The points of a file in that order: y = x^2, which does not depend on the order.
void FillPoints(Order order, std::size_t n, std::vector<long double> &x,
                std::vector<long double> &y) {
    x.resize(n);
    y.resize(n);
    const long double step = 6.5L / static_cast<long double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        switch (order) {
        case Order::Sorted:
            x[i] = static_cast<long double>(i) * step - 2;
            break;
        case Order::Reversed:
            x[i] = static_cast<long double>(n - 1 - i) * step - 2;
            break;
        case Order::Repeated:
            x[i] = static_cast<long double>(i % 66) * 0.1L - 2;
            break;
        }
        y[i] = x[i] * x[i];
    }
}

QString FileOf(const QTemporaryDir &folder, Order order) {
    return folder.filePath(QString::fromLatin1(NameOf(order)) + QStringLiteral(".grf"));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (n < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: open_order [points >= 2] [rounds >= 1]\n");
        return 2;
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::vector<long double> x, y;
    for (const Order order : Orders) {
        FillPoints(order, n, x, y);
        WriteGraphBinary(FileOf(folder, order).toStdString(), "x^2", 4.5L, -2,
                         6.5L / static_cast<long double>(n - 1), x, y);
    }
    std::vector<long double>().swap(x);
    std::vector<long double>().swap(y);

    TfrmGraph window;
    QString failure;
    window.showError = [&](const QString &text) { failure = text; };
    window.resize(725, 441);
    window.show();
    QCoreApplication::processEvents();

    std::printf("open of %zu points through the window, %d rounds, each on an empty chart\n", n,
                rounds);
    std::array<std::vector<double>, 3> opens;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < Orders.size(); ++k) {
            const Order order = Orders[(k + static_cast<std::size_t>(round)) % Orders.size()];
            window.actClearExecute();
            QCoreApplication::processEvents();
            const auto start = Clock::now();
            window.openFile(FileOf(folder, order));
            const double seconds = Seconds(Clock::now() - start);
            if (!failure.isEmpty() || PointX.size() != n ||
                window.cGraphic->pointCount() != static_cast<int>(n)) {
                std::fprintf(stderr, "the open failed: %s\n", qPrintable(failure));
                return 1;
            }
            opens[static_cast<std::size_t>(order)].push_back(seconds);
            std::printf("  round %d %-8s %8.3f s\n", round + 1, NameOf(order), seconds);
        }
    }
    const double sortedOpen = Median(opens[0]);
    for (const Order order : Orders) {
        const double median = Median(opens[static_cast<std::size_t>(order)]);
        std::printf("open     %-8s median %8.3f s   %5.2f x sorted\n", NameOf(order), median,
                    median / sortedOpen);
    }
    window.actClearExecute();
    std::vector<long double>().swap(PointX);
    std::vector<long double>().swap(PointY);

    // The chart's share: the same points joined to an empty series in one stable sort and merge.
    std::array<double, 3> joins{};
    for (const Order order : Orders) {
        FillPoints(order, n, x, y);
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            std::vector<ChartPoint> points = ChartPointsOf(x, y);
            ChartSeries series;
            const auto start = Clock::now();
            series.insertMany(std::move(points));
            times.push_back(Seconds(Clock::now() - start));
        }
        joins[static_cast<std::size_t>(order)] = Median(times);
    }
    for (const Order order : Orders)
        std::printf("join     %-8s median %8.3f s   %5.2f x sorted\n", NameOf(order),
                    joins[static_cast<std::size_t>(order)],
                    joins[static_cast<std::size_t>(order)] / joins[0]);

    // One insertion after another, as an open added its points before: quadratic out of order.
    constexpr std::size_t few = 100'000;
    for (const Order order : Orders) {
        FillPoints(order, few, x, y);
        ChartSeries series;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < few; ++i)
            series.insert({static_cast<double>(x[i]), static_cast<double>(y[i])});
        series.merged();
        const double oneByOne = Seconds(Clock::now() - start);
        std::vector<ChartPoint> points = ChartPointsOf(x, y);
        ChartSeries merged;
        const auto mergeStart = Clock::now();
        merged.insertMany(std::move(points));
        const double atOnce = Seconds(Clock::now() - mergeStart);
        std::printf("%zu %-8s one insertion each %8.3f s, one merge %8.4f s\n", few, NameOf(order),
                    oneByOne, atOnce);
    }
    return 0;
}
