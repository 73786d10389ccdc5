#pragma once
// A view for the Qt-free command tests: it keeps the fields, the caption and the chart's points as
// the window would, and runs `onEvents` where the window would process its events.

#include "plot/graph_build.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingView final : public GraphView {
public:
    std::map<Field, std::string> fields = {{Field::Func, "x^4-4x^3"},
                                           {Field::XStart, "-2"},
                                           {Field::XEnd, "4,5"},
                                           {Field::Step, "0,1"}};
    std::string caption = "Kurvex";
    std::string title;
    std::vector<std::pair<double, double>> chartPoints;
    int redraws = 0;
    int eventRounds = 0;
    std::function<void()> onEvents;

    std::string fieldText(Field field) const override { return fields.at(field); }
    void setFieldText(Field field, const std::string &text) override { fields[field] = text; }
    void setCaption(const std::string &text) override { caption = text; }
    void setChartTitle(const std::string &text) override { title = text; }
    void setCommandEnabled(Command, bool) override {}
    void setGaugeMaximum(int) override {}
    void setGaugePosition(int) override {}
    int seriesCount() const override { return 1; }
    void addPoint(int, double x, double y, const std::string &, std::uint32_t) override {
        chartPoints.emplace_back(x, y);
    }
    void redrawChart(int) override { ++redraws; }
    void processEvents() override {
        ++eventRounds;
        if (onEvents)
            onEvents();
    }
};
