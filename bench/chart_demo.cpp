// Shows the chart with y = x^4 - 4x^3 from -2 to 4.5, added point by point as a build does.
//   chart_demo [--step S] [--zoom N] [--out N] [--save picture.png] [--page picture.png]
// --zoom/--out zoom in/out N times after the build; --save writes the chart as rendered for a
// picture file, --page as rendered into a 2480 x 3508 page within 15 % margins, and quits.

#include "window/chart_widget.h"

#include <QApplication>
#include <QPainter>
#include <QStringList>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const double step = option(QStringLiteral("--step"), QStringLiteral("0.1")).toDouble();
    const int zoomIns = option(QStringLiteral("--zoom"), QStringLiteral("0")).toInt();
    const int zoomOuts = option(QStringLiteral("--out"), QStringLiteral("0")).toInt();
    const QString save = option(QStringLiteral("--save"), QString());
    const QString page = option(QStringLiteral("--page"), QString());

    ChartWidget chart;
    chart.setLocale(QLocale(QLocale::Russian));
    chart.resize(800, 560);
    chart.setWindowTitle(QStringLiteral("chart_demo"));
    chart.show();
    chart.setTitle(QStringLiteral("График от f(x)=x^4-4x^3"));
    const long n = long((4.5 - -2.0) / step + 1e-9) + 1;
    for (long i = 0; i < n; ++i) {
        const double x = double(i) * step - 2.0;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
        QCoreApplication::processEvents();
    }
    chart.redraw();
    for (int i = 0; i < zoomIns; ++i)
        chart.zoomPercent(115);
    for (int i = 0; i < zoomOuts; ++i)
        chart.zoomPercent(85);
    if (!save.isEmpty())
        return chart.renderImage().save(save) ? 0 : 1;
    if (!page.isEmpty()) {
        QImage sheet(2480, 3508, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        const int width = sheet.width() * 70 / 100;
        chart.render(painter, QRect(sheet.width() * 15 / 100, sheet.height() * 15 / 100, width,
                                    width * chart.height() / chart.width()));
        painter.end();
        return sheet.save(page) ? 0 : 1;
    }
    return app.exec();
}
