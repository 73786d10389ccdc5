#pragma once
// The build's view without a window: the fields come from the command line, the points go into a
// chart that exists only when a picture is written (a chart needs the fonts, which a table or a
// graph file does not), the gauge goes to standard error as a percentage when that is a terminal,
// and a Ctrl+C stops the build at its next point.

#include "chart/chart.h"
#include "plot/graph_build.h"

#include <array>
#include <optional>
#include <string>

class BatchView final : public GraphView {
public:
    // With `picture` the view has a chart, which takes the points; without, they go nowhere.
    BatchView(bool showProgress, bool picture);

    std::string fieldText(Field field) const override;
    void setFieldText(Field field, const std::string &text) override;
    void setCaption(const std::string &) override {}
    void setChartTitle(const std::string &text) override;
    void setCommandEnabled(Command, bool) override {}
    void setGaugeMaximum(int maximum) override;
    void setGaugePosition(int position) override;
    int seriesCount() const override { return 1; }
    void addPoint(int series, double x, double y, const std::string &label,
                  std::uint32_t colour) override;
    void addPoints(int series, const std::vector<long double> &xs,
                   const std::vector<long double> &ys) override;
    void redrawChart(int series) override;
    void processEvents() override;

    bool hasChart() const { return m_chart.has_value(); }
    // Only with a picture.
    Chart &chart() { return m_chart.value(); }
    // True once the build has read its fields and set up its table: a failure after that comes
    // from the formula, before it from the fields.
    bool pointsStarted() const { return m_gaugeMaximum >= 0; }
    // Ends the progress line.
    void finishProgress();

private:
    std::array<std::string, 4> m_fields;
    std::optional<Chart> m_chart;
    bool m_showProgress;
    int m_gaugeMaximum = -1;
    int m_shownPercent = -1;
};

// Installs the handler of Ctrl+C (SIGINT) and SIGTERM; true once either came, and the status the
// program then ends with: 130 or 143.
void CatchInterrupt();
bool Interrupted();
int StopStatus();
// Called by a save that has passed its last stop check: from then on a further stop, however many,
// no longer ends the program at once, which ends with the save's own outcome.
void HoldStopsWhileCommitting();
// Passes the stop that came on to a job of this call, which takes it as the one stop request also
// when the same stop reached it by itself (a terminal's Ctrl+C reaches every process of its group).
void PassStopOn(int job);
// Called in the parent of several jobs: a second stop no longer ends it at once but is true of
// StopForced, and is passed on with PassForcedStopOn, which ends a job at once unless its save is
// committing. The parent then ends once its jobs have; a third stop ends it at once.
void SuperviseJobs();
bool StopForced();
void PassForcedStopOn(int job);
