#include "batch/batch_stream.h"

#include "chart/line_vertices.h"

#include "expr/MyMath.h"
#include "plot/formula.h"
#include "plot/graph_build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Large enough that a block's bytes go out in one large write, small enough that the blocks held
// stay a few megabytes and that the last ones spread over every thread.
constexpr std::int32_t BlockSize = 16384;
// The bytes of a table line with two numbers of 21 digits and exponents, rounded up.
constexpr std::uint64_t UsualPointBytes = 64;

// Blocks in flight: computed or being computed, not yet written. Two a thread keep every thread
// busy while the writer catches up.
int SlotsFor(int threads) { return 2 * threads + 2; }

struct Block {
    std::string bytes;
    std::vector<PointGap> gaps;  // the runs of left-out points, by their indices in the build
    std::int32_t defined = 0;
    // The extent of its defined points, as the chart's series finds it.
    bool haveExtent = false;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    bool failed = false;  // the build's failure lies in this block
    bool ready = false;
};

class StreamWork {
public:
    // The slots for `threads`, each with room for `pointBytes` a point, are made here, before the
    // threads take the address space for their stacks. Throws std::bad_alloc.
    StreamWork(std::int32_t count, std::string formula, bool gaps, const PointEncoder &encode,
               int threads, std::size_t pointBytes)
        : m_count(count), m_formula(std::move(formula)), m_gaps(gaps), m_encode(encode),
          m_blocks(std::size_t(SlotsFor(threads))), m_failedAt(count) {
        for (Block &block : m_blocks)
            block.bytes.reserve(std::size_t(BlockSize) * pointBytes);
    }

    std::int64_t blockCount() const { return (std::int64_t(m_count) + BlockSize - 1) / BlockSize; }

    // The threads 0 .. threads - 1 begin; the others end without work.
    void open(int threads) {
        std::lock_guard lock(m_mutex);
        m_threads = threads;
        m_open = true;
        m_changed.notify_all();
    }

    // Computing thread `index`: blocks in turn, each as soon as its slot is free. A thread that
    // cannot get its evaluator takes none.
    void run(int index) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_open || m_abandoned.load(); });
            if (index >= m_threads)
                return;
        }
        std::optional<FormulaEvaluator> evaluator;
        try {
            evaluator.emplace(Constants);
        } catch (const std::bad_alloc &) {
        }
        while (evaluator) {
            const std::int64_t block = m_next.fetch_add(1);
            if (!waitForSlot(block))
                break;
            compute(*evaluator, block);
        }
        std::lock_guard lock(m_mutex);
        ++m_threadsDone;
        m_changed.notify_all();
    }

    // The block's slot once it is computed, or nullptr after a stop; `progress` is called with the
    // points done now and then while it waits. Once no thread is left, the block is computed here.
    template <typename Progress>
    Block *take(std::int64_t block, FormulaEvaluator &formula, Progress progress) {
        Block &slot = m_blocks[std::size_t(block % std::int64_t(m_blocks.size()))];
        std::unique_lock lock(m_mutex);
        while (!slot.ready) {
            if (Interrupted())
                return nullptr;
            if (m_threadsDone == m_threads) {
                lock.unlock();
                compute(formula, block);
                lock.lock();
                continue;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
            progress(std::min<std::int64_t>(m_done.load(std::memory_order_relaxed), m_count));
        }
        return &slot;
    }

    // The block's slot is free for the block as many slots further on.
    void release(Block &slot) {
        std::lock_guard lock(m_mutex);
        slot.ready = false;
        ++m_written;
        m_changed.notify_all();
    }

    // Every thread leaves at its next point or slot, and none takes another block.
    void abandon() {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }

    std::int32_t failedAt() const { return m_failedAt.load(); }
    std::exception_ptr failure() {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    bool stopping(std::int64_t start) const {
        return Interrupted() || m_abandoned.load(std::memory_order_relaxed) ||
               start >= std::min<std::int64_t>(m_count, m_failedAt.load());
    }

    bool waitForSlot(std::int64_t block) {
        const std::int64_t start = block * BlockSize;
        std::unique_lock lock(m_mutex);
        while (block >= m_written + std::int64_t(m_blocks.size())) {
            if (stopping(start))
                return false;
            // A signal cannot wake the wait: it is looked at now and then.
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        return !stopping(start);
    }

    void compute(FormulaEvaluator &formula, std::int64_t block) {
        Block &slot = m_blocks[std::size_t(block % std::int64_t(m_blocks.size()))];
        slot.bytes.clear();
        slot.gaps.clear();
        slot.defined = 0;
        slot.haveExtent = false;
        slot.failed = false;
        const auto start = static_cast<std::int32_t>(block * BlockSize);
        const auto end = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(start) + BlockSize, m_count));
        for (std::int32_t i = start; i < end; ++i) {
            if (Interrupted() || m_abandoned.load(std::memory_order_relaxed) ||
                i >= m_failedAt.load(std::memory_order_relaxed))
                return;
            const long double x = BuildPointX(i);
            formula.prepare(m_formula, x);
            try {
                const long double y = formula.evaluate();
                extend(slot, ChartValue(x), ChartValue(y));
                if (m_encode)
                    m_encode(slot.bytes, x, y);
                ++slot.defined;
            } catch (const MathError &) {
                if (!m_gaps) {
                    fail(i, slot);
                    return;
                }
                if (!slot.gaps.empty() && slot.gaps.back().first + slot.gaps.back().count == i)
                    ++slot.gaps.back().count;
                else
                    slot.gaps.push_back({i, 1});
            } catch (...) {
                fail(i, slot);
                return;
            }
        }
        m_done.fetch_add(end - start, std::memory_order_relaxed);
        std::lock_guard lock(m_mutex);
        slot.ready = true;
        m_changed.notify_all();
    }

    static void extend(Block &slot, double x, double y) {
        if (!slot.haveExtent) {
            slot.xLow = slot.xHigh = x;
            slot.yLow = slot.yHigh = y;
            slot.haveExtent = true;
            return;
        }
        slot.xLow = std::min(slot.xLow, x);
        slot.xHigh = std::max(slot.xHigh, x);
        slot.yLow = std::min(slot.yLow, y);
        slot.yHigh = std::max(slot.yHigh, y);
    }

    // The failure of the lowest index is kept; its block is handed over as failed, so that the
    // writer, which takes the blocks in order, ends there.
    void fail(std::int32_t index, Block &slot) {
        std::lock_guard lock(m_mutex);
        if (index < m_failedAt.load()) {
            m_failedAt.store(index);
            m_failure = std::current_exception();
        }
        slot.failed = true;
        slot.ready = true;
        m_changed.notify_all();
    }

    const std::int32_t m_count;
    const std::string m_formula;
    const bool m_gaps;
    const PointEncoder &m_encode;
    std::vector<Block> m_blocks;
    std::atomic<std::int64_t> m_next{0};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<std::int32_t> m_failedAt;
    std::atomic<bool> m_abandoned{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_written = 0;
    bool m_open = false;
    int m_threads = 0;
    int m_threadsDone = 0;
    std::exception_ptr m_failure;
};

// The threads end, whichever way the writing ends.
class Pool {
public:
    explicit Pool(StreamWork &work) : m_work(work) {}
    ~Pool() {
        m_work.abandon();
        m_threads.clear();
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Under an address-space limit a thread's stack may not be had: the build then runs on the
    // threads that started but the last two, whose stacks leave the writing and the evaluators
    // room, or on the calling one.
    void start(int threads) {
        bool full = false;
        try {
            m_threads.reserve(std::size_t(threads));
            for (int t = 0; t < threads; ++t)
                m_threads.emplace_back([this, t] { m_work.run(t); });
        } catch (const std::system_error &) {
            full = true;
        } catch (const std::bad_alloc &) {
            full = true;
        }
        const int working = full ? std::max(0, int(m_threads.size()) - 2) : int(m_threads.size());
        m_work.open(working);
        m_threads.resize(std::size_t(working));
    }

private:
    StreamWork &m_work;
    std::vector<std::jthread> m_threads;
};

// The runs of left-out points of a block after those of the blocks before it: a run that goes on
// from the last one joins it. Only the first eleven are kept, which is all the report shows.
class GapRuns {
public:
    explicit GapRuns(BuildOutcome &outcome) : m_outcome(outcome) {}
    void add(const std::vector<PointGap> &runs) {
        for (const PointGap &run : runs) {
            m_outcome.leftOut += run.count;
            if (m_end == run.first && m_lastKept) {
                m_outcome.gaps.back().count += run.count;
            } else if (m_end != run.first || !m_haveRun) {
                ++m_outcome.gapRuns;
                m_lastKept = m_outcome.gaps.size() < 11;
                if (m_lastKept)
                    m_outcome.gaps.push_back(run);
            }
            m_haveRun = true;
            m_end = run.first + run.count;
        }
    }

private:
    BuildOutcome &m_outcome;
    std::int64_t m_end = 0;
    bool m_haveRun = false;
    bool m_lastKept = false;
};

}  // namespace

std::uint64_t StreamedBytes(int threads) {
    return std::uint64_t(SlotsFor(std::max(1, threads))) * BlockSize * UsualPointBytes;
}

BuildOutcome StreamPoints(BatchView &view, int threads, bool gaps, const PointEncoder &encode,
                          const BlockWriter &write, std::size_t pointBytes) {
    const std::int32_t count = StartStreamedBuild(view, StreamedBytes(threads));
    threads = int(
        std::clamp<std::int64_t>(threads, 1, (std::int64_t(count) + BlockSize - 1) / BlockSize));
    StreamWork work(count, view.fieldText(Field::Func), gaps, encode, threads, pointBytes);
    const std::int64_t blocks = work.blockCount();
    BuildOutcome outcome;
    outcome.count = count;
    GapRuns runs(outcome);
    FormulaEvaluator formula(Constants);
    {
        Pool pool(work);
        pool.start(threads);
        for (std::int64_t block = 0; block < blocks; ++block) {
            Block *slot = work.take(block, formula, [&](std::int64_t done) {
                view.setGaugePosition(static_cast<int>(done));
            });
            if (slot == nullptr) {
                outcome.stopped = true;
                return outcome;
            }
            if (slot->failed) {
                outcome.failure = work.failure();
                outcome.failedX = BuildPointX(work.failedAt());
                return outcome;
            }
            if (write)
                write(slot->bytes);
            runs.add(slot->gaps);
            if (slot->haveExtent && !outcome.haveExtent) {
                outcome.xLow = slot->xLow;
                outcome.xHigh = slot->xHigh;
                outcome.yLow = slot->yLow;
                outcome.yHigh = slot->yHigh;
                outcome.haveExtent = true;
            } else if (slot->haveExtent) {
                outcome.xLow = std::min(outcome.xLow, slot->xLow);
                outcome.xHigh = std::max(outcome.xHigh, slot->xHigh);
                outcome.yLow = std::min(outcome.yLow, slot->yLow);
                outcome.yHigh = std::max(outcome.yHigh, slot->yHigh);
            }
            outcome.defined += std::size_t(slot->defined);
            work.release(*slot);
        }
    }
    if (Interrupted()) {
        outcome.stopped = true;
        return outcome;
    }
    view.setGaugePosition(count - 1);
    return outcome;
}

std::vector<ChartPoint> StreamedLinePoints(const ChartLayout &layout, const StreamedLine &line) {
    const bool reduced = double(line.chartPoints) > 4.0 * std::max(1.0, layout.area.width());
    const std::int64_t blocks = (std::int64_t(line.count) + BlockSize - 1) / BlockSize;
    std::vector<ColumnReduction> blockLines(std::size_t(blocks), ColumnReduction(layout, reduced));
    std::atomic<std::int64_t> next{0};
    const auto reduce = [&] {
        FormulaEvaluator formula(Constants);
        for (std::int64_t block; (block = next.fetch_add(1)) < blocks;) {
            ColumnReduction &points = blockLines[std::size_t(block)];
            const std::int64_t end = std::min<std::int64_t>((block + 1) * BlockSize, line.count);
            for (std::int64_t i = block * BlockSize; i < end; ++i) {
                if (Interrupted())
                    return;
                const long double x = BuildPointX(static_cast<std::int32_t>(i));
                formula.prepare(line.formula, x);
                // The build computed every point or left it out: a failure of the formula here is a
                // point left out.
                ChartPoint point{};
                try {
                    const long double y = formula.evaluate();
                    point = {ChartValue(x), ChartValue(y)};
                } catch (const MathError &) {
                    points.addBreak();
                    continue;
                }
                points.add(i, point);
            }
        }
    };
    std::mutex failedMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            reduce();
        } catch (...) {
            std::lock_guard lock(failedMutex);
            failure = std::current_exception();
            next.store(blocks);
        }
    };
    {
        std::vector<std::jthread> pool;
        const int threads = int(std::clamp<std::int64_t>(line.threads, 1, blocks)) - 1;
        try {
            for (int t = 0; t < threads; ++t)
                pool.emplace_back(work);
        } catch (const std::system_error &) {
        }
        work();
    }
    // A reduction that found no memory draws no line.
    if (failure)
        std::rethrow_exception(failure);
    ColumnReduction all(layout, reduced);
    for (ColumnReduction &block : blockLines) {
        all.append(block);
        block = ColumnReduction(layout, reduced);
    }
    return all.points();
}
