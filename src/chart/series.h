#pragma once
// The chart's one series: its points in ascending x and their extent.

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

struct ChartPoint {
    double x;
    double y;
};

inline bool isFinitePoint(const ChartPoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The chart's points of a table of extended values; values beyond the double range become
// infinities, which the chart leaves out of its axes and its line.
std::vector<ChartPoint> ChartPointsOf(const std::vector<long double> &xs,
                                      const std::vector<long double> &ys);

// A main run in ascending x, and a second ascending run of the points that arrived out of place
// since the last merge (a second build over the same range). The two are merged before a full
// drawing, so neither run ever takes an insertion in its middle in the usual use. At equal x the
// main run's points come first: a point goes to the main run only when its x is above every x in
// the second run. A NaN x sorts after every other x, so both runs stay totally ordered.
class ChartSeries {
public:
    std::size_t size() const { return m_main.size() + m_recent.size(); }
    // Inserts after every point whose x is less than or equal to its own; returns the point before
    // it in the merged order, if any.
    std::optional<ChartPoint> insert(const ChartPoint &p);
    // Inserts the points as insert() would one after the other in their order, in one stable sort
    // and one merge: O(n log n) for n points in any order, where one insertion after another
    // moves the points above each one.
    void insertMany(std::vector<ChartPoint> points);
    void clear();
    // Room for `count` more points in the run that the next point goes into, so that a build of a
    // known count never grows it by doubling, which at the last doubling holds twice its points.
    void reserve(std::size_t count) { m_reserve = count; }
    // Both runs as one; the result stays valid until the next insert or clear.
    const std::vector<ChartPoint> &merged() const;

    // Smallest and largest finite x and y of all points whose x and y are both finite.
    bool haveExtent() const { return m_haveExtent; }
    double xLow() const { return m_xLow; }
    double xHigh() const { return m_xHigh; }
    double yLow() const { return m_yLow; }
    double yHigh() const { return m_yHigh; }

private:
    void takeReserve(std::vector<ChartPoint> &run);
    // Widens the extent to a point whose x and y are both finite.
    void extend(const ChartPoint &p);

    mutable std::vector<ChartPoint> m_main;
    mutable std::vector<ChartPoint> m_recent;
    std::size_t m_reserve = 0;  // asked for, taken at the next insert
    bool m_haveExtent = false;
    double m_xLow = 0, m_xHigh = 0, m_yLow = 0, m_yHigh = 0;
};
