// The analysis of a large table against the build that made it: «sin(x)» from 0,5 to 31416 with
// 10^7 points, 10^4 sign changes and as many extrema. Times, alternately, the build as the window
// runs it (one thread, a view that keeps nothing) and the analysis on one thread, then the build
// on every core as kurvex-batch runs it and the analysis on as many threads; prints each time, the
// median of each ratio, and the refinements and evaluations the analysis took.
//
//   build/bench/analysis_bench [rounds]

#include "expr/MyMath.h"
#include "plot/formula.h"
#include "plot/graph_analysis.h"
#include "plot/graph_build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class QuietView final : public GraphView {
public:
    std::string fieldText(Field field) const override {
        switch (field) {
        case Field::Func:
            return "sin(x)";
        case Field::XStart:
            return "0.5";
        case Field::XEnd:
            return "31416";
        case Field::Step:
            return "0.00314159";
        }
        return {};
    }
    void setFieldText(Field, const std::string &) override {}
    void setCaption(const std::string &) override {}
    void setChartTitle(const std::string &) override {}
    void setCommandEnabled(Command, bool) override {}
    void setGaugeMaximum(int) override {}
    void setGaugePosition(int) override {}
    int seriesCount() const override { return 1; }
    void addPoint(int, double, double, const std::string &, std::uint32_t) override {}
    void redrawChart(int) override {}
    void processEvents() override {}
};

class NoStop final : public AnalysisView {
public:
    bool stepDone(std::size_t, std::size_t) override { return false; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The points on `threads` threads, each taking the next block with its own evaluator, as
// kurvex-batch computes them.
void ParallelBuild(QuietView &view, int threads) {
    const std::int32_t count = StartBuild(view);
    const std::string formula = view.fieldText(Field::Func);
    std::atomic<std::int32_t> next{0};
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            FormulaEvaluator evaluator(Constants);
            for (;;) {
                const std::int32_t start = next.fetch_add(4096);
                if (start >= count)
                    return;
                for (std::int32_t i = start; i < std::min(count, start + 4096); ++i) {
                    PointX[i] = BuildPointX(i);
                    PointY[i] = evaluator.value(formula, PointX[i]);
                }
            }
        });
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    SetDecimalSeparator('.');
    FillConstants();
    QuietView view;
    NoStop noStop;
    AnalysisRequest request;
    request.formula = "sin(x)";
    std::vector<double> oneRatios, manyRatios;
    AnalysisResult result;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        BuildGraph(view);
        const double build = Seconds(start);
        start = std::chrono::steady_clock::now();
        result = AnalyzeGraph(PointX, PointY, request, noStop, 1);
        const double analysis = Seconds(start);
        start = std::chrono::steady_clock::now();
        ParallelBuild(view, cores);
        const double buildMany = Seconds(start);
        start = std::chrono::steady_clock::now();
        const AnalysisResult many = AnalyzeGraph(PointX, PointY, request, noStop, cores);
        const double analysisMany = Seconds(start);
        std::printf(
            "round %d: one thread: build %.3f s, analysis %.3f s; %d threads: build %.3f s, "
            "analysis %.3f s\n",
            round + 1, build, analysis, cores, buildMany, analysisMany);
        oneRatios.push_back(analysis / build);
        manyRatios.push_back(analysisMany / buildMany);
        if (many.findings.size() != result.findings.size())
            std::printf("  the threads found %zu, one thread %zu\n", many.findings.size(),
                        result.findings.size());
    }
    std::printf("%zu points, %zu roots, %zu minima, %zu maxima; %zu refinements, %.1f evaluations "
                "each\n",
                PointX.size(), result.count(FindingKind::Root), result.count(FindingKind::Minimum),
                result.count(FindingKind::Maximum), result.refinements,
                double(result.evaluations) / double(std::max<std::size_t>(1, result.refinements)));
    std::printf("median analysis / build: %.3f on one thread, %.3f on %d threads\n",
                Median(oneRatios), Median(manyRatios), cores);
    return 0;
}
