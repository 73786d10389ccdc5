#include "batch/batch_build.h"

#include "expr/MyMath.h"
#include "plot/formula.h"
#include "plot/graph_build.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Large enough that taking a block costs nothing against its points, small enough that the last
// blocks spread over every thread and that a failure stops the others soon.
constexpr std::int32_t BlockSize = 4096;

// What the threads share: the next block, and the lowest failing index found so far.
class SharedWork {
public:
    SharedWork(std::int32_t count, std::string formula, bool gaps, bool keepX)
        : m_count(count), m_formula(std::move(formula)), m_gaps(gaps), m_keepX(keepX),
          m_failedAt(count) {}

    void run() {
        FormulaEvaluator formula(Constants);
        for (;;) {
            const std::int64_t start = m_next.fetch_add(BlockSize);
            // A block above a failure found elsewhere holds no point that can come first.
            if (start >= std::min<std::int64_t>(m_count, m_failedAt.load()))
                break;
            const auto end =
                static_cast<std::int32_t>(std::min<std::int64_t>(start + BlockSize, m_count));
            if (!computeBlock(formula, static_cast<std::int32_t>(start), end))
                break;
        }
        std::lock_guard lock(m_mutex);
        ++m_threadsDone;
        m_finished.notify_all();
    }

    // Waits for `threads` threads to end, calling `progress` with the points done now and then.
    template <typename Progress>
    void wait(int threads, Progress progress) {
        std::unique_lock lock(m_mutex);
        while (!m_finished.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return m_threadsDone == threads; }))
            progress(std::min<std::int64_t>(m_done.load(std::memory_order_relaxed), m_count));
    }

    std::int32_t failedAt() const { return m_failedAt.load(); }
    std::exception_ptr failure() const { return m_failure; }

private:
    // False when the thread should stop: Ctrl+C, or a failure at a lower index.
    bool computeBlock(FormulaEvaluator &formula, std::int32_t start, std::int32_t end) {
        for (std::int32_t i = start; i < end; ++i) {
            if (Interrupted() || i >= m_failedAt.load(std::memory_order_relaxed))
                return false;
            const long double x = BuildPointX(i);
            if (m_keepX)
                PointX[i] = x;
            formula.prepare(m_formula, x);
            try {
                const long double y = formula.evaluate();
                ChartValue(x);
                ChartValue(y);
                PointY[i] = y;
            } catch (const MathError &) {
                if (!m_gaps) {
                    fail(i);
                    return false;
                }
                // No defined point is NaN: ChartValue refuses it.
                PointY[i] = std::numeric_limits<long double>::quiet_NaN();
            } catch (...) {
                fail(i);
                return false;
            }
        }
        m_done.fetch_add(end - start, std::memory_order_relaxed);
        return true;
    }

    void fail(std::int32_t index) {
        std::lock_guard lock(m_mutex);
        if (index < m_failedAt.load()) {
            m_failedAt.store(index);
            m_failure = std::current_exception();
        }
    }

    const std::int32_t m_count;
    const std::string m_formula;
    const bool m_gaps;
    const bool m_keepX;
    std::atomic<std::int64_t> m_next{0};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<std::int32_t> m_failedAt;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    int m_threadsDone = 0;
    std::exception_ptr m_failure;
};

// Notes the runs of left-out points and, where the table is kept, moves the defined points to its
// front.
void CloseGaps(BuildOutcome &outcome, bool keepX) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < PointY.size(); ++i) {
        if (PointY[i] == PointY[i]) {
            if (keepX) {
                PointX[kept] = PointX[i];
                PointY[kept] = PointY[i];
            }
            ++kept;
            continue;
        }
        ++outcome.leftOut;
        if (!outcome.gaps.empty() &&
            std::size_t(outcome.gaps.back().first + outcome.gaps.back().count) == i) {
            ++outcome.gaps.back().count;
        } else {
            outcome.gaps.push_back({static_cast<std::int32_t>(i), 1});
        }
    }
    outcome.defined = kept;
    if (keepX) {
        PointX.resize(kept);
        PointY.resize(kept);
    }
}

// The defined points of the full table in PointY, and a point without a value where each run of
// left-out ones begins, which the chart's line does not cross.
void FillChart(BatchView &view, const BuildOutcome &outcome) {
    Chart &chart = view.chart();
    chart.reservePoints(outcome.defined + outcome.gaps.size());
    for (std::size_t i = 0; i < PointY.size(); ++i) {
        const double x = static_cast<double>(BuildPointX(static_cast<std::int32_t>(i)));
        if (PointY[i] == PointY[i])
            chart.addPoint(x, static_cast<double>(PointY[i]));
        else if (i == 0 || PointY[i - 1] == PointY[i - 1])
            chart.addPoint(x, std::numeric_limits<double>::quiet_NaN());
    }
    view.redrawChart(0);
}

}  // namespace

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

BuildOutcome BuildPoints(BatchView &view, int threads, bool gaps, bool fillChart, bool keepTable) {
    const std::int32_t count = StartBuild(view);
    // A picture needs only the chart: x comes from the index again, and the table's x would be
    // 16 bytes a point more at the peak.
    const bool keepX = !fillChart || keepTable;
    if (!keepX)
        std::vector<long double>().swap(PointX);
    BuildOutcome outcome;
    SharedWork work(count, view.fieldText(Field::Func), gaps, keepX);
    const int used =
        std::clamp<int>(threads, 1, std::max<std::int32_t>(1, (count + BlockSize - 1) / BlockSize));
    std::vector<std::jthread> pool;
    pool.reserve(std::size_t(used));
    // Under an address-space limit a thread's stack may not be had: the build then runs on the
    // threads that started, or on this one.
    try {
        for (int t = 0; t < used; ++t)
            pool.emplace_back([&work] { work.run(); });
    } catch (const std::system_error &) {
    }
    if (pool.empty())
        work.run();
    else
        work.wait(int(pool.size()),
                  [&](std::int64_t done) { view.setGaugePosition(static_cast<int>(done)); });
    pool.clear();
    if (Interrupted()) {
        outcome.stopped = true;
        return outcome;
    }
    if (work.failure()) {
        outcome.failure = work.failure();
        outcome.failedX = BuildPointX(work.failedAt());
        return outcome;
    }
    view.setGaugePosition(count - 1);
    outcome.defined = std::size_t(count);
    if (gaps)
        CloseGaps(outcome, !fillChart);
    if (fillChart) {
        FillChart(view, outcome);
        if (!keepTable)
            std::vector<long double>().swap(PointY);
    }
    return outcome;
}
