#include "chart/series.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

namespace {

// A NaN compares false with everything, which would break the ordering that the searches and the
// merge rely on; as infinity it ties with a real +infinity.
double sortKey(double x) { return std::isnan(x) ? std::numeric_limits<double>::infinity() : x; }

struct KeyBefore {
    bool operator()(double x, const ChartPoint &p) const { return sortKey(x) < sortKey(p.x); }
    bool operator()(const ChartPoint &a, const ChartPoint &b) const {
        return sortKey(a.x) < sortKey(b.x);
    }
};

// Runs `work` on a thread of `threads`, or here when no thread can be had.
template <typename Work>
void RunBeside(std::vector<std::jthread> &threads, Work work) {
    try {
        threads.emplace_back(work);
    } catch (const std::system_error &) {
        work();
    }
}

// The points in the order of their keys, equal keys in the order they came. The points whose key
// is infinite (x +inf or NaN) all have the same key: they go to the end first, in their order, so
// that the sort compares plain doubles. With many points the sort runs on a few threads, each
// sorting a part, and the parts are then merged, the earlier part first at equal x, which keeps
// the order stable. (The standard library's parallel algorithms need Threading Building Blocks,
// without which they run on one thread.)
void StableSortByKey(std::vector<ChartPoint> &points) {
    const auto finite =
        std::stable_partition(points.begin(), points.end(), [](const ChartPoint &p) {
            return p.x < std::numeric_limits<double>::infinity();
        });
    const auto less = [](const ChartPoint &a, const ChartPoint &b) { return a.x < b.x; };
    const auto count = static_cast<std::size_t>(finite - points.begin());
    constexpr std::size_t PartSize = std::size_t{1} << 18;
    const std::size_t parts = std::min<std::size_t>(
        {count / PartSize + 1, std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::size_t> bounds;
    for (std::size_t k = 0; k <= parts; ++k)
        bounds.push_back(count * k / parts);
    const auto at = [&](std::size_t k) {
        return points.begin() + static_cast<std::ptrdiff_t>(bounds[k]);
    };
    {
        std::vector<std::jthread> sorters;
        for (std::size_t k = 1; k < parts; ++k)
            RunBeside(sorters, [&, k] { std::stable_sort(at(k), at(k + 1), less); });
        std::stable_sort(at(0), at(1), less);
    }
    // Neighbouring parts are merged in rounds, the merges of one round side by side.
    for (std::size_t width = 1; width < parts; width *= 2) {
        std::vector<std::jthread> mergers;
        for (std::size_t k = 0; k + width < parts; k += 2 * width) {
            const std::size_t end = std::min(k + 2 * width, parts);
            RunBeside(mergers, [&, k, width, end] {
                std::inplace_merge(at(k), at(k + width), at(end), less);
            });
        }
    }
}

}  // namespace

std::optional<ChartPoint> ChartSeries::insert(const ChartPoint &p) {
    // A build's next point, at or above every point so far, which is the usual case. A NaN on
    // either side fails the comparison and takes the general way.
    if (m_recent.empty() && !m_main.empty() && p.x >= m_main.back().x && m_reserve == 0) {
        const ChartPoint before = m_main.back();
        m_main.push_back(p);
        extend(p);
        return before;
    }
    const double key = sortKey(p.x);
    std::optional<ChartPoint> beforeMain, beforeRecent;
    if ((m_main.empty() || key >= sortKey(m_main.back().x)) &&
        (m_recent.empty() || key > sortKey(m_recent.back().x))) {
        if (!m_main.empty())
            beforeMain = m_main.back();
        if (!m_recent.empty())
            beforeRecent = m_recent.back();
        takeReserve(m_main);
        m_main.push_back(p);
    } else {
        // A point that would go inside the second run rather than at its end (a third pass over
        // the same range) first merges the runs, once a pass: inserting into the middle of either
        // would move the points above it at every point.
        if (!m_recent.empty() && key < sortKey(m_recent.back().x))
            merged();
        takeReserve(m_recent);
        const auto at = std::upper_bound(m_recent.begin(), m_recent.end(), p.x, KeyBefore{});
        const auto inserted = m_recent.insert(at, p);
        if (inserted != m_recent.begin())
            beforeRecent = *(inserted - 1);
        const auto mainAt = std::upper_bound(m_main.begin(), m_main.end(), p.x, KeyBefore{});
        if (mainAt != m_main.begin())
            beforeMain = *(mainAt - 1);
    }
    extend(p);
    // At equal x the second run's point comes later in the merged order.
    if (beforeMain && (!beforeRecent || sortKey(beforeMain->x) > sortKey(beforeRecent->x)))
        return beforeMain;
    return beforeRecent;
}

std::vector<ChartPoint> ChartPointsOf(const std::vector<long double> &xs,
                                      const std::vector<long double> &ys) {
    std::vector<ChartPoint> points(std::min(xs.size(), ys.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {static_cast<double>(xs[i]), static_cast<double>(ys[i])};
    return points;
}

void ChartSeries::insertMany(std::vector<ChartPoint> points) {
    if (points.empty())
        return;
    // Among equal x, a later point goes after an earlier one, and every new point after the old
    // ones: the stable sort keeps their order among themselves, and the merge takes the old run's
    // points first.
    if (!std::is_sorted(points.begin(), points.end(), KeyBefore{}))
        StableSortByKey(points);
    // Where memory runs out on the way, the series stays as it was.
    const auto extent = std::tuple(m_haveExtent, m_xLow, m_xHigh, m_yLow, m_yHigh);
    for (const ChartPoint &p : points)
        extend(p);
    try {
        merged();
        if (m_main.empty()) {
            m_main.swap(points);
        } else if (!KeyBefore{}(points.front(), m_main.back())) {
            m_main.insert(m_main.end(), points.begin(), points.end());
        } else {
            std::vector<ChartPoint> all;
            all.reserve(m_main.size() + points.size());
            std::merge(m_main.begin(), m_main.end(), points.begin(), points.end(),
                       std::back_inserter(all), KeyBefore{});
            m_main.swap(all);
        }
    } catch (...) {
        std::tie(m_haveExtent, m_xLow, m_xHigh, m_yLow, m_yHigh) = extent;
        throw;
    }
    m_reserve = 0;
}

void ChartSeries::extend(const ChartPoint &p) {
    if (!isFinitePoint(p))
        return;
    if (!m_haveExtent) {
        m_xLow = m_xHigh = p.x;
        m_yLow = m_yHigh = p.y;
        m_haveExtent = true;
        return;
    }
    m_xLow = std::min(m_xLow, p.x);
    m_xHigh = std::max(m_xHigh, p.x);
    m_yLow = std::min(m_yLow, p.y);
    m_yHigh = std::max(m_yHigh, p.y);
}

void ChartSeries::takeReserve(std::vector<ChartPoint> &run) {
    if (m_reserve == 0)
        return;
    const std::size_t count = m_reserve;
    // Zeroed before the attempt, so a failed request is not repeated at every insert.
    m_reserve = 0;
    // Only a hint: where the room cannot be had, the run grows as it needs.
    try {
        run.reserve(run.size() + count);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

void ChartSeries::clear() {
    m_main.clear();
    m_main.shrink_to_fit();
    m_recent.clear();
    m_recent.shrink_to_fit();
    // The old bounds may stay: the next finite point overwrites all four.
    m_haveExtent = false;
}

const std::vector<ChartPoint> &ChartSeries::merged() const {
    if (!m_recent.empty()) {
        std::vector<ChartPoint> all;
        all.reserve(m_main.size() + m_recent.size());
        // On equal keys std::merge takes from the first range, which keeps the main run's points
        // ahead. Both runs stay intact until the swap, so a failed allocation above loses nothing.
        std::merge(m_main.begin(), m_main.end(), m_recent.begin(), m_recent.end(),
                   std::back_inserter(all), KeyBefore{});
        m_main.swap(all);
        m_recent.clear();
        m_recent.shrink_to_fit();
    }
    return m_main;
}
