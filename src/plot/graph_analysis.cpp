#include "plot/graph_analysis.h"

#include "expr/MyMath.h"
#include "plot/decimal_grid.h"
#include "plot/formula.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// A line y = c that the zeros are looked for on: 0 for the roots, each c of f(x) = c.
struct Level {
    long double c;
    bool solve;
};

// One refinement, found by the scan of the table.
struct Task {
    enum class Type { Value, Crossing, Equal, Turn } type;
    std::size_t i =
        0;  // Value: the index into request.at; Crossing: i and i + 1; others: the first
    std::size_t j = 0;  // Equal, Turn: the last index of the run of equal values
    bool hasBefore = false, hasAfter = false;  // Equal: a point of the run before i, after j
    std::size_t level = 0;                     // Crossing, Equal: the index into the levels
    bool isMax = false;                        // Turn
};

int SignAgainst(long double y, long double c) { return y < c ? -1 : y > c ? 1 : 0; }

// y at the decimals of given ranks, by one thread's own evaluator.
class Probe {
public:
    explicit Probe(const std::string &formula) : m_formula(formula), m_evaluator(Constants) {}

    std::optional<long double> at(std::int64_t rank) { return valueAt(GridValue(rank)); }

    std::optional<long double> valueAt(long double x) {
        ++m_evaluations;
        try {
            return m_evaluator.value(m_formula, x);
        } catch (const MathError &) {
            return std::nullopt;
        }
    }

    // A rank strictly between lo and hi whose decimal the engine reads as a value of its own, or
    // false where there is none: lo and hi are neighbours, or the decimals between them read as
    // the value of one of them (below the smallest normal extended values).
    static bool between(std::int64_t lo, std::int64_t hi, std::int64_t &mid) {
        // In unsigned arithmetic: from the lowest rank to the highest the difference exceeds 2^63.
        if (std::uint64_t(hi) - std::uint64_t(lo) <= 1)
            return false;
        mid = GridMidpoint(lo, hi);
        const long double x = GridValue(mid);
        if (std::fabs(x) < 1e-4900L) {
            mid = GridRank(x);
            return mid > lo && mid < hi;
        }
        return true;
    }

    std::size_t evaluations() const { return m_evaluations; }

private:
    const std::string &m_formula;
    FormulaEvaluator m_evaluator;
    std::size_t m_evaluations = 0;
};

// A finding, and where it came from a turn of the table, the x of the points around the turn.
struct Found {
    Finding finding;
    std::optional<std::pair<long double, long double>> turn;
};

class Refiner {
public:
    Refiner(const long double *x, const long double *y, const AnalysisRequest &request,
            const std::vector<Level> &levels)
        : m_x(x), m_y(y), m_request(request), m_levels(levels), m_probe(request.formula) {}

    std::size_t evaluations() const { return m_probe.evaluations(); }

    std::vector<Found> run(const Task &task) {
        m_found.clear();
        m_turn.reset();
        switch (task.type) {
        case Task::Type::Value:
            value(m_request.at[task.i]);
            break;
        case Task::Type::Crossing:
            crossing(task);
            break;
        case Task::Type::Equal:
            equal(task);
            break;
        case Task::Type::Turn:
            turn(task);
            break;
        }
        return std::move(m_found);
    }

private:
    void value(long double x) {
        Finding f;
        f.kind = FindingKind::Value;
        f.x = x;
        FormulaEvaluator evaluator(Constants);
        try {
            f.y = evaluator.value(m_request.formula, x);
        } catch (const MathError &error) {
            f.message = error.message();
        }
        push(std::move(f));
    }

    void push(Finding f) { m_found.push_back({std::move(f), m_turn}); }

    FindingKind zeroKind(std::size_t level) const {
        return m_levels[level].solve ? FindingKind::Solution : FindingKind::Root;
    }

    Finding zeroFinding(std::size_t level) const {
        Finding f;
        f.kind = zeroKind(level);
        if (m_levels[level].solve)
            f.level = m_levels[level].c;
        return f;
    }

    void crossing(const Task &task) {
        const std::int64_t lo = GridRank(m_x[task.i]);
        const std::int64_t hi = GridRank(m_x[task.i + 1]);
        bisect(lo, m_probe.at(lo), hi, m_probe.at(hi), task.level);
    }

    // The zero of y - c between lo and hi, where y - c has opposite signs: halved until the ends
    // are neighbours. A decimal where the formula fails counts as one of hi's side, so that the
    // halving ends at the first failing decimal after lo.
    void bisect(std::int64_t lo, std::optional<long double> yLo, std::int64_t hi,
                std::optional<long double> yHi, std::size_t level) {
        const long double c = m_levels[level].c;
        // The engine refuses what the table holds (a table opened with another formula): nothing
        // certain can be said there.
        if (!yLo || !yHi)
            return;
        const int loSide = SignAgainst(*yLo, c);
        if (loSide == 0 || SignAgainst(*yHi, c) != -loSide)
            return;
        const long double startLeast = std::min(std::fabs(*yLo - c), std::fabs(*yHi - c));
        const long double startMost = std::max(std::fabs(*yLo - c), std::fabs(*yHi - c));
        // The nearest decimal on hi's side where y is defined, from which a run of failing ones
        // is measured.
        std::int64_t hiDefined = hi;
        std::optional<long double> yHiDefined = yHi;
        bool halved = false;
        std::int64_t mid = 0;
        while (Probe::between(lo, hi, mid)) {
            halved = true;
            const std::optional<long double> yMid = m_probe.at(mid);
            if (!yMid) {
                hi = mid;
                yHi.reset();
                continue;
            }
            const int side = SignAgainst(*yMid, c);
            if (side == 0) {
                equalRun(mid, lo, hi, c, zeroFinding(level));
                return;
            }
            if (side == loSide) {
                lo = mid;
                yLo = yMid;
            } else {
                hi = hiDefined = mid;
                yHi = yHiDefined = yMid;
            }
        }
        if (!yHi) {
            failingRun(lo, *yLo, hi, hiDefined, *yHiDefined);
            return;
        }
        const long double highValue = yHi.value_or(0);
        const long double least = std::min(std::fabs(*yLo - c), std::fabs(highValue - c));
        const long double most = std::max(std::fabs(*yLo - c), std::fabs(highValue - c));
        // Towards a zero |y - c| shrinks; across a jump it stays, towards a pole it grows.
        const bool jump =
            halved && (least > startLeast || (least == startLeast && most >= startMost));
        Finding f = jump ? Finding{} : zeroFinding(level);
        if (jump)
            f.kind = FindingKind::Jump;
        const bool lowNearer = std::fabs(*yLo - c) <= std::fabs(highValue - c);
        f.x = GridValue(lowNearer ? lo : hi);
        f.y = lowNearer ? *yLo : highValue;
        f.xLow = GridValue(lo);
        f.xHigh = GridValue(hi);
        f.yLow = *yLo;
        f.yHigh = highValue;
        push(std::move(f));
    }

    // The formula fails from `failing` on, defined at lo before it and at `defined` after it: the
    // last failing decimal is found by halving, and the jump is the run between.
    void failingRun(std::int64_t lo, long double yLo, std::int64_t failing, std::int64_t defined,
                    long double yDefined) {
        std::int64_t lastFailing = failing;
        std::int64_t mid = 0;
        while (Probe::between(lastFailing, defined, mid)) {
            const std::optional<long double> yMid = m_probe.at(mid);
            if (yMid) {
                defined = mid;
                yDefined = *yMid;
            } else {
                lastFailing = mid;
            }
        }
        Finding f;
        f.kind = FindingKind::Jump;
        std::int64_t at = GridMidpoint(failing - 1, lastFailing + 1);
        if (m_probe.at(at))
            at = failing;
        f.x = GridValue(at);
        f.xLow = GridValue(lo);
        f.xHigh = GridValue(defined);
        f.yLow = yLo;
        f.yHigh = yDefined;
        push(std::move(f));
    }

    // y = value at `at`; the run of such decimals is widened by halving towards each bound where
    // y differs (none: the run ends at `at` on that side).
    std::pair<std::int64_t, std::int64_t> runOf(std::int64_t at, long double value,
                                                std::optional<std::int64_t> before,
                                                std::optional<std::int64_t> after) {
        std::int64_t first = at, last = at;
        std::int64_t mid = 0;
        if (before) {
            std::int64_t lo = *before;
            while (Probe::between(lo, first, mid)) {
                const std::optional<long double> y = m_probe.at(mid);
                if (y && *y == value)
                    first = mid;
                else
                    lo = mid;
            }
        }
        if (after) {
            std::int64_t hi = *after;
            while (Probe::between(last, hi, mid)) {
                const std::optional<long double> y = m_probe.at(mid);
                if (y && *y == value)
                    last = mid;
                else
                    hi = mid;
            }
        }
        return {first, last};
    }

    // A finding at `at` where y = value, spanning the run first..last when it is wider than one
    // decimal.
    void pushRun(Finding f, std::int64_t at, std::int64_t first, std::int64_t last,
                 long double value) {
        f.x = GridValue(at);
        f.y = value;
        if (first != last) {
            f.xLow = GridValue(first);
            f.xHigh = GridValue(last);
            f.yLow = f.yHigh = value;
        }
        push(std::move(f));
    }

    void equalRun(std::int64_t at, std::optional<std::int64_t> before,
                  std::optional<std::int64_t> after, long double value, Finding f) {
        const auto [first, last] = runOf(at, value, before, after);
        pushRun(std::move(f), at, first, last, value);
    }

    void equal(const Task &task) {
        const long double c = m_levels[task.level].c;
        const std::int64_t at = GridRank(m_x[(task.i + task.j) / 2]);
        const std::optional<long double> y = m_probe.at(at);
        if (!y || *y != c)
            return;
        // The run of the table, widened towards the points around it.
        std::optional<std::int64_t> before, after;
        if (task.hasBefore)
            before = GridRank(m_x[task.i - 1]);
        if (task.hasAfter)
            after = GridRank(m_x[task.j + 1]);
        const std::int64_t first = runOf(GridRank(m_x[task.i]), c, before, std::nullopt).first;
        const std::int64_t last = runOf(GridRank(m_x[task.j]), c, std::nullopt, after).second;
        pushRun(zeroFinding(task.level), at, first, last, c);
    }

    // The extreme y between the points before and after a turn of the table, by golden section
    // on the ranks; then the run of decimals that share that y.
    void turn(const Task &task) {
        const std::int64_t a = GridRank(m_x[task.i - 1]);
        const std::int64_t b = GridRank(m_x[task.j + 1]);
        const auto better = [&](long double u, long double w) {
            return task.isMax ? u > w : u < w;
        };
        m_turn.emplace(m_x[task.i - 1], m_x[task.j + 1]);
        std::int64_t best = GridRank(m_x[task.i]);
        std::optional<long double> yBest = m_probe.at(best);
        if (!yBest)
            return;
        const auto tryAt = [&](std::int64_t rank) {
            const std::optional<long double> y = m_probe.at(rank);
            if (y && better(*y, *yBest)) {
                best = rank;
                yBest = y;
            }
            return y;
        };
        // A failing decimal is worse than any value.
        const auto notWorse = [&](const std::optional<long double> &u,
                                  const std::optional<long double> &w) {
            return u && (!w || !better(*w, *u));
        };
        constexpr long double Section = 0.381966011250105151795L;  // (3 - √5) / 2
        const auto inner = [&](std::int64_t lo, std::int64_t hi, bool low) {
            const std::uint64_t width = std::uint64_t(hi) - std::uint64_t(lo);
            const auto offset = std::max<std::uint64_t>(
                1, std::uint64_t(static_cast<long double>(width) * Section));
            return low ? std::int64_t(std::uint64_t(lo) + offset)
                       : std::int64_t(std::uint64_t(hi) - offset);
        };
        std::int64_t lo = a, hi = b;
        std::int64_t c = 0, d = 0;
        std::optional<long double> yc, yd;
        bool haveC = false, haveD = false;
        while (std::uint64_t(hi) - std::uint64_t(lo) > 4) {
            if (!haveC) {
                c = inner(lo, hi, true);
                if (haveD && c >= d)
                    c = d - 1;
                yc = tryAt(c);
                haveC = true;
            }
            if (!haveD) {
                d = inner(lo, hi, false);
                if (d <= c)
                    d = c + 1;
                yd = tryAt(d);
                haveD = true;
            }
            if (c <= lo || d >= hi || c >= d)
                break;
            if (notWorse(yc, yd)) {
                hi = d;
                d = c;
                yd = yc;
                haveC = false;
            } else {
                lo = c;
                c = d;
                yc = yd;
                haveD = false;
            }
        }
        if (std::uint64_t(hi) - std::uint64_t(lo) <= 16)
            for (std::int64_t r = lo + 1; r < hi; ++r)
                if (!(haveC && r == c) && !(haveD && r == d))
                    tryAt(r);
        const long double value = *yBest;
        // The run of decimals with this y, when a neighbour shares it.
        std::int64_t first = best, last = best;
        if (best - 1 > a) {
            const std::optional<long double> y = m_probe.at(best - 1);
            if (y && *y == value)
                first = runOf(best, value, a, std::nullopt).first;
        }
        if (best + 1 < b) {
            const std::optional<long double> y = m_probe.at(best + 1);
            if (y && *y == value)
                last = runOf(best, value, std::nullopt, b).second;
        }
        std::int64_t at = best;
        if (first != last) {
            const std::int64_t middle = GridMidpoint(first - 1, last + 1);
            const std::optional<long double> y = m_probe.at(middle);
            if (y && *y == value)
                at = middle;
        }
        const auto place = [&](Finding f) { pushRun(std::move(f), at, first, last, value); };
        if (m_request.extrema) {
            Finding f;
            f.kind = task.isMax ? FindingKind::Maximum : FindingKind::Minimum;
            place(std::move(f));
        }
        // Touching zeros: a turn towards a line that the table does not cross.
        const long double before = m_y[task.i - 1], after = m_y[task.j + 1];
        const long double unit = LastDigitUnit(std::max(std::fabs(before), std::fabs(after)));
        for (std::size_t level = 0; level < m_levels.size(); ++level) {
            const long double line = m_levels[level].c;
            const int side = task.isMax ? -1 : 1;
            if (SignAgainst(before, line) != side || SignAgainst(m_y[task.i], line) != side ||
                SignAgainst(after, line) != side)
                continue;
            const int reached = SignAgainst(value, line);
            if (reached == 0) {
                place(zeroFinding(level));
            } else if (reached == side) {
                if (std::fabs(value - line) < unit) {
                    Finding f;
                    f.kind = FindingKind::Touch;
                    if (m_levels[level].solve)
                        f.level = line;
                    place(std::move(f));
                }
            } else {
                // The refinement went past the line: two crossings that the step hid.
                bisect(a, m_probe.at(a), best, value, level);
                bisect(best, value, b, m_probe.at(b), level);
            }
        }
    }

    const long double *m_x;
    const long double *m_y;
    const AnalysisRequest &m_request;
    const std::vector<Level> &m_levels;
    Probe m_probe;
    std::vector<Found> m_found;
    std::optional<std::pair<long double, long double>> m_turn;
};

std::vector<Level> LevelsOf(const AnalysisRequest &request) {
    std::vector<Level> levels;
    if (request.roots)
        levels.push_back({0, false});
    for (const long double c : request.levels)
        levels.push_back({c, true});
    return levels;
}

// The scan: linear in the points, one pass per line and one for the turns.
std::vector<Task> ScanTable(const long double *y, const std::vector<TableRun> &runs,
                            const AnalysisRequest &request, const std::vector<Level> &levels) {
    std::vector<Task> tasks;
    for (std::size_t k = 0; k < request.at.size(); ++k)
        tasks.push_back({Task::Type::Value, k});
    for (const TableRun &run : runs) {
        const std::size_t first = run.first, end = run.first + run.count;
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const long double c = levels[level].c;
            for (std::size_t i = first; i < end; ++i) {
                const int side = SignAgainst(y[i], c);
                if (side == 0) {
                    std::size_t j = i;
                    while (j + 1 < end && y[j + 1] == c)
                        ++j;
                    Task task{Task::Type::Equal, i, j};
                    task.hasBefore = i > first;
                    task.hasAfter = j + 1 < end;
                    task.level = level;
                    tasks.push_back(task);
                    i = j;
                } else if (i + 1 < end && SignAgainst(y[i + 1], c) == -side) {
                    Task task{Task::Type::Crossing, i, i};
                    task.level = level;
                    tasks.push_back(task);
                }
            }
        }
        // The turns: runs of equal y with a different y on both sides, above both or below both.
        // Without extrema asked for, only those towards a line: they may touch it.
        std::size_t previous = end;  // the last index of the run before
        for (std::size_t i = first; i < end;) {
            std::size_t j = i;
            while (j + 1 < end && y[j + 1] == y[i])
                ++j;
            if (previous != end && j + 1 < end) {
                const bool isMax = y[i] > y[previous] && y[i] > y[j + 1];
                const bool isMin = y[i] < y[previous] && y[i] < y[j + 1];
                bool wanted = request.extrema;
                for (const Level &level : levels)
                    wanted =
                        wanted ||
                        (isMin && y[previous] > level.c && y[j + 1] > level.c && y[i] > level.c) ||
                        (isMax && y[previous] < level.c && y[j + 1] < level.c && y[i] < level.c);
                if ((isMax || isMin) && wanted) {
                    Task task{Task::Type::Turn, i, j};
                    task.isMax = isMax;
                    tasks.push_back(task);
                }
            }
            previous = j;
            i = j + 1;
        }
    }
    return tasks;
}

void FindLeastAndGreatest(const long double *x, const long double *y,
                          const std::vector<TableRun> &runs, AnalysisResult &result) {
    for (const TableRun &run : runs)
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            if (!result.leastY || y[i] < *result.leastY) {
                result.leastY = y[i];
                result.leastX = x[i];
            }
            if (!result.greatestY || y[i] > *result.greatestY) {
                result.greatestY = y[i];
                result.greatestX = x[i];
            }
        }
}

// The same jump found for several lines is kept once: brackets that overlap are one jump. A turn
// of the table beside a jump is no extremum: the refinement runs up the pole, or along the step.
std::vector<Finding> MergeJumps(std::vector<Found> &found) {
    std::vector<Finding> jumps;
    const auto overlaps = [](const Finding &a, const Finding &b) {
        return *a.xLow <= *b.xHigh && *b.xLow <= *a.xHigh;
    };
    for (const Found &f : found)
        if (f.finding.kind == FindingKind::Jump &&
            std::none_of(jumps.begin(), jumps.end(),
                         [&](const Finding &k) { return overlaps(k, f.finding); }))
            jumps.push_back(f.finding);
    std::vector<Finding> kept;
    std::size_t nextJump = 0;
    for (Found &f : found) {
        if (f.finding.kind == FindingKind::Jump) {
            if (nextJump < jumps.size() && *jumps[nextJump].xLow == *f.finding.xLow &&
                *jumps[nextJump].xHigh == *f.finding.xHigh) {
                kept.push_back(std::move(f.finding));
                ++nextJump;
            }
            continue;
        }
        if (f.turn && std::any_of(jumps.begin(), jumps.end(), [&](const Finding &k) {
                return *k.xHigh >= f.turn->first && *k.xLow <= f.turn->second;
            }))
            continue;
        kept.push_back(std::move(f.finding));
    }
    return kept;
}

}  // namespace

std::size_t AnalysisResult::count(FindingKind kind) const {
    return std::size_t(std::count_if(findings.begin(), findings.end(),
                                     [&](const Finding &f) { return f.kind == kind; }));
}

AnalysisResult AnalyzeGraph(const long double *x, const long double *y,
                            const std::vector<TableRun> &runs, const AnalysisRequest &request,
                            AnalysisView &view, int threads) {
    AnalysisResult result;
    const std::vector<Level> levels = LevelsOf(request);
    FindLeastAndGreatest(x, y, runs, result);
    const std::vector<Task> tasks = ScanTable(y, runs, request, levels);
    std::vector<std::vector<Found>> found(tasks.size());
    std::vector<char> finished(tasks.size(), 0);

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> evaluations{0};
    std::mutex mutex;
    std::condition_variable progressed;
    // What a worker failed with (no memory left for its findings), first come: the others stop,
    // and it is thrown on the calling thread once all have ended, as the work there would throw.
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            Refiner refiner(x, y, request, levels);
            for (;;) {
                if (stop.load())
                    break;
                const std::size_t k = next.fetch_add(1);
                if (k >= tasks.size())
                    break;
                found[k] = refiner.run(tasks[k]);
                finished[k] = 1;
                done.fetch_add(1);
                if (done.load() == tasks.size()) {
                    std::lock_guard lock(mutex);
                    progressed.notify_all();
                }
            }
            evaluations.fetch_add(refiner.evaluations());
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop.store(true);
            progressed.notify_all();
        }
    };

    std::vector<std::jthread> pool;
    if (threads > 1 && tasks.size() > 1) {
        try {
            const std::size_t used = std::min(std::size_t(threads), tasks.size());
            for (std::size_t t = 0; t < used; ++t)
                pool.emplace_back(work);
        } catch (const std::system_error &) {
            // Under an address-space limit: the threads that started do the work.
        }
    }
    if (pool.empty()) {
        Refiner refiner(x, y, request, levels);
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            found[k] = refiner.run(tasks[k]);
            finished[k] = 1;
            if (view.stepDone(k + 1, tasks.size()) && k + 1 < tasks.size()) {
                result.partial = true;
                break;
            }
        }
        evaluations.fetch_add(refiner.evaluations());
    } else {
        std::unique_lock lock(mutex);
        while (!progressed.wait_for(lock, std::chrono::milliseconds(20), [&] {
            return done.load() == tasks.size() || failure != nullptr;
        })) {
            lock.unlock();
            const bool stopping = view.stepDone(done.load(), tasks.size());
            lock.lock();
            if (stopping) {
                stop.store(true);
                break;
            }
        }
        lock.unlock();
        pool.clear();
        if (failure)
            std::rethrow_exception(failure);
        view.stepDone(done.load(), tasks.size());
        result.partial = done.load() < tasks.size();
    }

    result.refinements = std::size_t(std::count(finished.begin(), finished.end(), 1));
    result.evaluations = evaluations.load();
    std::vector<Finding> values;
    std::vector<Found> others;
    for (std::size_t k = 0; k < tasks.size(); ++k) {
        if (!finished[k])
            continue;
        for (Found &f : found[k]) {
            if (f.finding.kind == FindingKind::Value)
                values.push_back(std::move(f.finding));
            else
                others.push_back(std::move(f));
        }
    }
    std::stable_sort(others.begin(), others.end(), [](const Found &a, const Found &b) {
        return a.finding.x < b.finding.x ||
               (a.finding.x == b.finding.x && a.finding.kind < b.finding.kind);
    });
    const std::vector<Finding> kept = MergeJumps(others);
    result.findings = std::move(values);
    result.findings.insert(result.findings.end(), kept.begin(), kept.end());
    return result;
}

AnalysisResult AnalyzeGraph(const std::vector<long double> &x, const std::vector<long double> &y,
                            const AnalysisRequest &request, AnalysisView &view, int threads) {
    const std::vector<TableRun> runs = {{0, std::min(x.size(), y.size())}};
    return AnalyzeGraph(x.data(), y.data(), runs, request, view, threads);
}

std::vector<long double> JumpPlaces(const AnalysisResult &result) {
    std::vector<long double> places;
    for (const Finding &f : result.findings)
        if (f.kind == FindingKind::Jump && f.xLow && f.xHigh)
            places.push_back((*f.xLow + *f.xHigh) / 2);
    return places;
}
