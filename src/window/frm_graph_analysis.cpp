// «Исследовать график» (F6): the analysis of the point table on a worker thread, from a copy of
// the points that a build started meanwhile does not touch, with the window going on with its
// events; its results in the dock beside the chart and as marks over it.

#include "window/analysis_dock.h"
#include "window/chart_widget.h"
#include "window/frm_graph.h"

#include "edge/caught_error.h"
#include "expr/MyMath.h"
#include "plot/Unit1.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Ends the analysis at its next step once the flag is set.
class FlagView final : public AnalysisView {
public:
    // The flag is shared between the window and the worker, so it lives as long as either needs
    // it, even after a later run has replaced the window's own pointer.
    explicit FlagView(std::shared_ptr<std::atomic<bool>> stop) : m_stop(std::move(stop)) {}
    bool stepDone(std::size_t, std::size_t) override { return m_stop->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
};

// Each jump becomes a span of zero width: a jump at 2 gives {2, 2}.
std::vector<Span> JumpBreaks(const AnalysisResult &result) {
    std::vector<Span> breaks;
    for (const long double x : JumpPlaces(result))
        breaks.push_back({double(x), double(x)});
    return breaks;
}

ChartMark::Shape ShapeOf(FindingKind kind) {
    switch (kind) {
    case FindingKind::Root:
        return ChartMark::Shape::Dot;
    case FindingKind::Solution:
        return ChartMark::Shape::Ring;
    case FindingKind::Minimum:
        return ChartMark::Shape::Down;
    case FindingKind::Maximum:
        return ChartMark::Shape::Up;
    case FindingKind::Jump:
        return ChartMark::Shape::Bar;
    case FindingKind::Touch:
        return ChartMark::Shape::Diamond;
    // Leaves the switch for the square below it, which also serves any number outside the
    // enumeration.
    case FindingKind::Value:
        break;
    }
    return ChartMark::Shape::Square;
}

// Where a finding is marked: at (x, y); a jump without y between its ends' y.
std::optional<ChartMark> MarkOf(const Finding &f) {
    // A finding's own y wins over its ends. Without it, ends of 1 and 3 put the mark at 2, and a
    // single end is not enough for a mark.
    double y = 0;
    if (f.y)
        y = double(*f.y);
    else if (f.yLow && f.yHigh)
        y = double((*f.yLow + *f.yHigh) / 2);
    else
        return std::nullopt;
    const double x = double(f.x);
    // Tested after the narrowing to double, because a finite long double can be out of double's
    // range.
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return ChartMark{x, y, ShapeOf(f.kind)};
}

}  // namespace

void TfrmGraph::createAnalysis() {
    actAnalyse = new QAction(m_analyseIcon, u"Исследовать график"_s, this);
    actAnalyse->setShortcut(QKeySequence(Qt::Key_F6));
    actAnalyse->setStatusTip(u"Найти корни, экстремумы и разрывы графика"_s);
    connect(actAnalyse, &QAction::triggered, this, &TfrmGraph::actAnalyseExecute);
    // Added to the window as well as to the toolbar, so that F6 does not depend on the toolbar
    // being visible.
    addAction(actAnalyse);

    tbtnSep5 = new QFrame;
    tbtnSep5->setObjectName(u"tbtnSep5"_s);
    static_cast<QFrame *>(tbtnSep5)->setFrameShape(QFrame::VLine);
    static_cast<QFrame *>(tbtnSep5)->setFrameShadow(QFrame::Sunken);
    tbtnSep5->setFixedSize(8, 22);
    tbMain->addWidget(tbtnSep5);
    tbMain->addAction(actAnalyse);
    // The toolbar makes the button when the action is added, so it can be fetched only after that.
    tbtnAnalyse = qobject_cast<QToolButton *>(tbMain->widgetForAction(actAnalyse));
    tbtnAnalyse->setObjectName(u"tbtnAnalyse"_s);
    tbtnAnalyse->setFixedSize(23, 22);

    dckAnalysis = new AnalysisDock(this);
    // Hidden explicitly, since otherwise the dock would appear together with its parent window.
    dckAnalysis->hide();
    m_chartRow->addWidget(dckAnalysis);
    connect(dckAnalysis, &AnalysisDock::analyseRequested, this, &TfrmGraph::actAnalyseExecute);
    connect(dckAnalysis, &AnalysisDock::stopRequested, this, &TfrmGraph::stopAnalysis);
    connect(dckAnalysis, &AnalysisDock::closeRequested, this, &TfrmGraph::closeAnalysis);
    connect(dckAnalysis, &AnalysisDock::rowChosen, this, &TfrmGraph::analysisRowChosen);
}

bool TfrmGraph::analysisShown() const { return dckAnalysis && dckAnalysis->isVisible(); }

// Shows the dock and analyses the table as it is now, with the dock's fields; refused while a
// build runs, and while an analysis runs (its Stop ends it).
void TfrmGraph::actAnalyseExecute() {
    if (GraphBuildRunning() || !Stopped || m_analysisRunning)
        return;
    // Taken before the dock is shown, because the focus step at the end needs to know whether this
    // call opened it.
    const bool wasShown = analysisShown();
    if (!wasShown)
        showAnalysisDock();
    // The run starts last, so an exception while the fields are read leaves no run marked as
    // going.
    guarded([&] {
        AnalysisRequest request;
        request.formula = fieldText(Field::Func);
        // An empty field adds nothing to the request.
        const auto number = [](QLineEdit *field, std::vector<long double> &into) {
            const QString text = field->text().trimmed();
            if (!text.isEmpty())
                into.push_back(ParseFloatText(ToCp1251(text)));
        };
        number(dckAnalysis->edLevel, request.levels);
        number(dckAnalysis->edValueAt, request.at);
        startAnalysis(std::move(request));
    });
    // Focus goes to the results only when the dock has just opened; a repeated analysis leaves it
    // where the user has it.
    if (!wasShown && !dckAnalysis->isAncestorOf(focusWidget()))
        dckAnalysis->tblResults->setFocus(Qt::ShortcutFocusReason);
}

// Every run gets a stop flag and a number of its own. The flag ends the work early, while the
// number decides whether its result is still wanted.
void TfrmGraph::startAnalysis(AnalysisRequest request) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_analysisStop = stop;
    const quint64 run = ++m_analysisRuns;
    m_analysisRunning = true;
    dckAnalysis->setRunning(true);
    const int threads = std::max(1, QThread::idealThreadCount());
    // The points are copied here, on the calling thread, before the worker exists.
    auto analyse = [xs = PointX, ys = PointY, request = std::move(request), stop, threads] {
        FlagView view(stop);
        return AnalyzeGraph(xs, ys, request, view, threads);
    };
    auto *watcher = new QFutureWatcher<AnalysisResult>(this);
    // Connected before the future is set, so that even a very short run cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        // If run 3 was forgotten, the counter is at 4 or more and its result is dropped. The
        // running state is left alone, as it may belong to a newer run.
        if (run != m_analysisRuns)
            return;
        m_analysisRunning = false;
        dckAnalysis->setRunning(false);
        // An exception from the worker comes out of result(), hence the guard; the running state
        // is already cleared, so another analysis can start.
        guarded([&] { showAnalysis(watcher->result()); });
    });
    watcher->setFuture(QtConcurrent::run(std::move(analyse)));
}

// Only asks: the run counts as going until its finished signal arrives, and what it returns is
// still shown, as its number stays current.
void TfrmGraph::stopAnalysis() {
    if (m_analysisStop)
        m_analysisStop->store(true);
}

void TfrmGraph::showAnalysis(AnalysisResult result) {
    m_analysis = std::move(result);
    dckAnalysis->showResults(*m_analysis);
    std::vector<ChartMark> marks;
    m_markOfRow.clear();
    for (const Finding &f : m_analysis->findings) {
        const std::optional<ChartMark> mark = MarkOf(f);
        // Keeps one entry per finding. If the second of three cannot be marked, the entries are 0,
        // -1, 1.
        m_markOfRow.push_back(mark ? int(marks.size()) : -1);
        if (mark)
            marks.push_back(*mark);
    }
    // The dock may have been closed while the worker was finishing; the results are then kept but
    // nothing is drawn on the chart.
    cGraphic->setMarks(analysisShown() ? std::move(marks) : std::vector<ChartMark>{});
    cGraphic->setBreaks(analysisShown() ? JumpBreaks(*m_analysis) : std::vector<Span>{});
    describeChart();
}

// A new build, an opened file or a clear: what was found belongs to the line that went.
void TfrmGraph::forgetAnalysis(const QString &why) {
    if (!dckAnalysis)
        return;
    stopAnalysis();
    // Makes the run's finished handler return early, which is why the running state is cleared by
    // hand below.
    ++m_analysisRuns;
    m_analysisRunning = false;
    dckAnalysis->setRunning(false);
    m_analysis.reset();
    m_markOfRow.clear();
    cGraphic->setMarks({});
    cGraphic->setBreaks({});
    dckAnalysis->clearResults(why);
}

// The window grows by the dock's width where the screen has room, so that the chart keeps its size;
// a maximized or full-screen window keeps its own.
void TfrmGraph::showAnalysisDock() {
    const int width = dckAnalysis->sizeHint().width();
    m_dockWidening = 0;
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QScreen *shown = screen();
        // With 120 pixels free and a dock of 300, the window grows by 120 and the rest comes out
        // of the chart; a window reaching past the screen's edge gives a negative room, clamped to
        // 0.
        const int room = shown ? shown->availableGeometry().right() - frameGeometry().right() : 0;
        m_dockWidening = std::clamp(room, 0, width);
        resize(this->width() + m_dockWidening, height());
    }
    dckAnalysis->show();
}

void TfrmGraph::closeAnalysis() {
    // Asked before hiding, since a hidden widget loses the focus.
    const bool hadFocus = dckAnalysis->isAncestorOf(focusWidget());
    stopAnalysis();
    dckAnalysis->hide();
    cGraphic->setMarks({});
    cGraphic->setBreaks({});
    // Takes back only what opening added, and not from a window maximized since then.
    if (m_dockWidening > 0 && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(width() - m_dockWidening, height());
    m_dockWidening = 0;
    cGraphic->setMarks({});
    describeChart();
    if (hadFocus)
        cGraphic->setFocus(Qt::OtherFocusReason);
}

void TfrmGraph::analysisRowChosen(int row) {
    if (!m_analysis || row < 0 || row >= int(m_analysis->findings.size()))
        return;
    const Finding &f = m_analysis->findings[std::size_t(row)];
    // A finding without y leaves the part after the semicolon empty.
    const QString y = f.y ? cGraphic->labelText(double(*f.y)) : QString();
    edPosCur->setText(cGraphic->labelText(double(f.x)) + u"; "_s + y);
    edPosCur->setCursorPosition(0);
    // -1 stands for a row that has no mark on the chart.
    cGraphic->setChosenMark(row < int(m_markOfRow.size()) ? m_markOfRow[std::size_t(row)] : -1);
}

// True means the copy command has been dealt with here; on false actCopyTableExecute goes on to
// the point table.
bool TfrmGraph::copyAnalysisTable() {
    if (!analysisShown() || !dckAnalysis->isAncestorOf(focusWidget()))
        return false;
    QGuiApplication::clipboard()->setText(dckAnalysis->tableText());
    return true;
}
