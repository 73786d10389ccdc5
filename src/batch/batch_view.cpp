#include "batch/batch_view.h"

#include "edge/cp1251.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The signal that asked the program to stop, 0 before any did.
volatile std::sig_atomic_t StopSignal = 0;

// The stop signals that came other than from the parent, passed on.
volatile std::sig_atomic_t OwnStops = 0;

// Set once the save has passed its last stop check, and never cleared: its file goes in place or
// the save fails on its own, and the program ends with what it did.
// Set by whichever thread saves, read by the handler on any thread.
std::atomic<bool> Committing = false;
static_assert(std::atomic<bool>::is_always_lock_free, "read by a signal handler");

// Set in the parent of several jobs: a second stop ends the jobs at once, each of them unless it
// is committing its save, and the call ends when they have, with what each did.
volatile std::sig_atomic_t Supervising = 0;
volatile std::sig_atomic_t Forced = 0;

// The value that a stop passed on to a job carries when it is the second request.
constexpr int ForcedValue = 1;

// The first signal asks: the build, the table and the writes stop at their next chunk, and the old
// file stays. A second one ends the program at once, as the default action would; the saves' files
// are unnamed until complete, so nothing is left behind. The parent of a job passes its stop on
// with a value (sigqueue), before or after the same stop reaches the job by itself (a terminal's
// Ctrl+C reaches every process of its group): that copy is never the second request.
// Once the save is committing, no stop ends the program: the last step of the save (a rename, or a
// copy over the target in place) runs to its end, and the status says what is in place.
extern "C" void onStopSignal(int signal, siginfo_t *info, void *) {
    const bool passedOn =
        info != nullptr && info->si_code == SI_QUEUE && info->si_pid == ::getppid();
    if (!passedOn) {
        OwnStops = OwnStops + 1;
        // A third one ends even the parent of jobs at once.
        if (OwnStops > 1 && !Committing.load()) {
            if (Supervising == 0 || OwnStops > 2)
                _exit(128 + signal);
            Forced = 1;
        }
    } else if (info->si_value.sival_int == ForcedValue && !Committing.load()) {
        _exit(128 + signal);
    }
    if (StopSignal == 0)
        StopSignal = signal;
}

}  // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_sigaction = onStopSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return StopSignal != 0; }

int StopStatus() { return 128 + StopSignal; }

void HoldStopsWhileCommitting() { Committing.store(true); }

void PassStopOn(int job) { ::sigqueue(job, StopSignal, sigval{}); }

void SuperviseJobs() { Supervising = 1; }

bool StopForced() { return Forced != 0; }

void PassForcedStopOn(int job) {
    sigval value{};
    value.sival_int = ForcedValue;
    ::sigqueue(job, StopSignal, value);
}

BatchView::BatchView(bool showProgress, bool picture) : m_showProgress(showProgress) {
    if (!picture)
        return;
    m_chart.emplace();
    m_chart->setFont(DesignFont());
}

std::string BatchView::fieldText(Field field) const {
    return m_fields[static_cast<std::size_t>(field)];
}

void BatchView::setFieldText(Field field, const std::string &text) {
    // The formula field holds lower case, whether typed or set, as in the window.
    m_fields[static_cast<std::size_t>(field)] =
        field == Field::Func ? ToCp1251(FromCp1251(text).toLower()) : text;
}

void BatchView::setChartTitle(const std::string &text) {
    if (m_chart)
        m_chart->setTitle(FromCp1251(text));
}

void BatchView::setGaugeMaximum(int maximum) { m_gaugeMaximum = std::max(maximum, 0); }

void BatchView::setGaugePosition(int position) {
    if (!m_showProgress || m_gaugeMaximum <= 0)
        return;
    const int percent =
        int(std::int64_t(std::clamp(position, 0, m_gaugeMaximum)) * 100 / m_gaugeMaximum);
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
    std::fflush(stderr);
}

void BatchView::finishProgress() {
    if (m_shownPercent >= 0)
        std::fputs("\n", stderr);
    m_shownPercent = -1;
}

void BatchView::addPoints(int, const std::vector<long double> &xs,
                          const std::vector<long double> &ys) {
    if (m_chart)
        m_chart->addPoints(ChartPointsOf(xs, ys));
}

void BatchView::addPoint(int, double x, double y, const std::string &, std::uint32_t) {
    if (m_chart)
        m_chart->addPoint(x, y);
}

void BatchView::redrawChart(int) {
    if (m_chart)
        m_chart->fitAutomatic();
}

// A Ctrl+C arrives as the window's stop command does: at the build's next point.
void BatchView::processEvents() {
    if (Interrupted())
        StopGraph();
}
