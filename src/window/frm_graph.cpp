#include "window/frm_graph.h"

#include "about/AboutUnit.h"
#include "edge/caught_error.h"
#include "edge/cp1251.h"
#include "edge/name_hints.h"
#include "expr/MyMath.h"
#include "plot/formula.h"
#include "window/analysis_dock.h"
#include "window/chart_widget.h"
#include "window/formula_validator.h"
#include "window/gauge_style.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QShortcut>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

// The pictures are compiled into the library, whose resources are registered by hand.
static void InitPictureResources() { Q_INIT_RESOURCE(frm_graph_icons); }

namespace {

constexpr std::array<const char *, 12> PictureFiles = {
    "00-open.svg",    "01-save.svg",  "02-print.svg",   "03-exit.svg",
    "04-build.svg",   "05-about.svg", "06-clear.svg",   "07-table.svg",
    "08-picture.svg", "09-stop.svg",  "10-zoom-in.svg", "11-zoom-out.svg",
};

// Qt's SVG icon engine draws the picture afresh at every size and pixel ratio a screen asks for.
// Without that plugin, the picture is rendered at 1x, 1.5x and 2x.
QIcon LoadPicture(const QString &fileName) {
    if (QIcon scalable(fileName); !scalable.pixmap(QSize(16, 16), 1.5).isNull())
        return scalable;
    QSvgRenderer renderer(fileName);
    QIcon icon;
    for (const double scale : {1.0, 1.5, 2.0}) {
        QPixmap pixmap(int(16 * scale), int(16 * scale));
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool IsEnter(const QKeyEvent &event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool IsEscape(const QKeyEvent &event) {
    return event.key() == Qt::Key_Escape &&
           !(event.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

// Ctrl with the keypad's plus or minus: no shortcut, and no character either.
bool IsKeypadPlusMinusWithControl(const QKeyEvent &event) {
    return (event.modifiers() & Qt::KeypadModifier) && (event.modifiers() & Qt::ControlModifier) &&
           (event.key() == Qt::Key_Plus || event.key() == Qt::Key_Minus);
}

enum class ZoomKey { None, In, Out };

// Ctrl with the main keyboard's "=/+" or "-" key. The keypad's plus and minus carry the keypad
// modifier and are no shortcuts; Qt's own shortcut matching would take them, so the window matches
// these keys itself.
ZoomKey ZoomKeyOf(const QKeyEvent &event) {
    if (event.modifiers() & Qt::KeypadModifier)
        return ZoomKey::None;
    const auto modifiers = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                Qt::AltModifier | Qt::MetaModifier);
    const bool control = modifiers == Qt::ControlModifier;
    const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return control || controlShift ? ZoomKey::In : ZoomKey::None;
    case Qt::Key_Minus:
        return control ? ZoomKey::Out : ZoomKey::None;
    default:
        return ZoomKey::None;
    }
}

QLineEdit *CreateField(QWidget *parent, const QString &name, int left, int top, int width,
                       const QString &text) {
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setGeometry(left, top, width, 21);
    return field;
}

QLabel *CreateLabel(QWidget *parent, const QString &name, int left, int top, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A field whose text the program sets shows it from its first character, as a user reads it;
// QLineEdit would scroll to the end, where it puts the cursor.
void SetShownFromStart(QLineEdit *field, const QString &text) {
    field->setText(text);
    field->setCursorPosition(0);
}

}  // namespace

TfrmGraph::TfrmGraph(QWidget *parent) : QWidget(parent) {
    InitPictureResources();
    InstallWindowAccessibles();
    showError = [this](const QString &text) {
        showMessageBox(QMessageBox::Critical, text, m_errorHint);
    };
    showNotice = [this](const QString &text) { showMessageBox(QMessageBox::Information, text); };

    setWindowTitle(u"Kurvex"_s);
    setFont(DesignFont());
    resize(725, 441);

    for (const char *file : PictureFiles)
        ilMain.append(LoadPicture(u":/icons/"_s + QLatin1StringView(file)));
    m_analyseIcon = LoadPicture(u":/icons/12-analyse.svg"_s);
    createActions();
    createControls();
    createToolBar();
    createFileDialogs();
    createSoundCommand();
    createDesktopCommands();
    createAnalysis();
    createKeyboardCommands();
    nameForScreenReaders();

    // Key preview and the suppressed tooltips see the events of every control before the control.
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfrmGraph::alMainUpdate);

    setAcceptDrops(true);
    FormCreate();
}

// Plain text: a formula quoted in a message may look like markup.
void TfrmGraph::showMessageBox(QMessageBox::Icon icon, const QString &text,
                               const QString &informative) {
    QMessageBox box(icon, ApplicationTitle, WrappableText(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    box.exec();
}

TfrmGraph::~TfrmGraph() = default;

void TfrmGraph::createActions() {
    actFileOpen = new QAction(ilMain[0], u"Открыть..."_s, this);
    actFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actFileOpen->setStatusTip(u"Открыть файл графика"_s);
    connect(actFileOpen, &QAction::triggered, this, &TfrmGraph::actFileOpenExecute);

    actFileSaveAs = new QAction(ilMain[1], u"Сохранить как..."_s, this);
    actFileSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actFileSaveAs->setStatusTip(u"Сохранить график"_s);
    connect(actFileSaveAs, &QAction::triggered, this, &TfrmGraph::actFileSaveAsExecute);

    actFilePrintSetup = new QAction(ilMain[2], u"Печать..."_s, this);
    actFilePrintSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    actFilePrintSetup->setStatusTip(u"Вызвать окно настройки печати"_s);
    connect(actFilePrintSetup, &QAction::triggered, this, &TfrmGraph::actFilePrintSetupExecute);

    actFileExit = new QAction(ilMain[3], u"Выход"_s, this);
    actFileExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    actFileExit->setStatusTip(u"Выйти из приложения"_s);
    connect(actFileExit, &QAction::triggered, this, &TfrmGraph::actFileExitExecute);

    actStop = new QAction(ilMain[9], u"Остановить"_s, this);
    actStop->setStatusTip(u"Остановить построение графика"_s);
    connect(actStop, &QAction::triggered, this, &TfrmGraph::actStopExecute);

    actCreateGraph = new QAction(ilMain[4], u"Построить график"_s, this);
    actCreateGraph->setShortcut(QKeySequence(Qt::Key_F5));
    actCreateGraph->setStatusTip(u"Пойстроить график"_s);
    connect(actCreateGraph, &QAction::triggered, this, &TfrmGraph::actCreateGraphExecute);

    actClear = new QAction(ilMain[6], u"actClear"_s, this);
    actClear->setShortcut(QKeySequence(Qt::Key_Escape));
    actClear->setStatusTip(u"Очистить область вывода графика"_s);
    connect(actClear, &QAction::triggered, this, &TfrmGraph::actClearExecute);

    actAbout = new QAction(ilMain[5], u"О программе"_s, this);
    actAbout->setStatusTip(u"Показать информацию о программе"_s);
    connect(actAbout, &QAction::triggered, this, &TfrmGraph::actAboutExecute);

    // The zoom keys (Ctrl with the main keyboard's "=/+" and "-") are matched in eventFilter.
    actZoomIn = new QAction(ilMain[10], u"Увеличить"_s, this);
    actZoomIn->setStatusTip(u"Увеличить"_s);
    connect(actZoomIn, &QAction::triggered, this, &TfrmGraph::actZoomInExecute);

    actZoomOut = new QAction(ilMain[11], u"Уменьшить"_s, this);
    actZoomOut->setStatusTip(u"Уменьшить"_s);
    connect(actZoomOut, &QAction::triggered, this, &TfrmGraph::actZoomOutExecute);

    actStop->setEnabled(false);
    addActions({actFileOpen, actFileSaveAs, actFilePrintSetup, actFileExit, actStop, actCreateGraph,
                actClear, actAbout, actZoomIn, actZoomOut});
}

// The controls are created in tab order (the group box with its fields, the chart, the toolbar) and
// laid out from top to bottom.
void TfrmGraph::createControls() {
    gbxGraphic = new QGroupBox(u"График"_s, this);
    gbxGraphic->setObjectName(u"gbxGraphic"_s);
    gbxGraphic->setFixedHeight(50);
    lbFunc = CreateLabel(gbxGraphic, u"lbFunc"_s, 10, 23, u"Функция y="_s);
    edFunc = CreateField(gbxGraphic, u"edFunc"_s, 72, 19, 159,
                         FromCp1251(InitialFieldText(Field::Func)));
    // The validator limits what is typed; the field's own limit only must not cut a file's formula.
    edFunc->setMaxLength(std::numeric_limits<int>::max());
    m_formulaValidator = new FormulaValidator(edFunc);
    edFunc->setValidator(m_formulaValidator);
    connect(edFunc, &QLineEdit::textChanged, this, [this] { ++m_formulaRevision; });
    lbXFrom = CreateLabel(gbxGraphic, u"lbXFrom"_s, 238, 19, u"X от"_s);
    edXStart = CreateField(gbxGraphic, u"edXStart"_s, 262, 19, 47,
                           FromCp1251(InitialFieldText(Field::XStart)));
    lbXTo = CreateLabel(gbxGraphic, u"lbXTo"_s, 312, 19, u"X до"_s);
    edXEnd = CreateField(gbxGraphic, u"edXEnd"_s, 338, 17, 47,
                         FromCp1251(InitialFieldText(Field::XEnd)));
    lbStep = CreateLabel(gbxGraphic, u"lbStep"_s, 390, 19, u"Шаг"_s);
    edStep = CreateField(gbxGraphic, u"edStep"_s, 413, 17, 47,
                         FromCp1251(InitialFieldText(Field::Step)));
    lbPosCur = CreateLabel(gbxGraphic, u"lbPosCur"_s, 464, 19, u"Позиция курсора"_s);
    edPosCur = CreateField(gbxGraphic, u"edPosCur"_s, 556, 17, 129, u"0; 0"_s);
    // The caption sits in the frame's top line, so the fields keep their places below it.
    gbxGraphic->setStyleSheet(
        u"QGroupBox#gbxGraphic { border: 1px solid palette(mid); border-radius: 2px;"
        " margin-top: 6px; }"
        " QGroupBox#gbxGraphic::title { subcontrol-origin: margin; left: 7px;"
        " padding: 0 2px; }"_s);
    layOutFields();
    setTabOrder(edFunc, edXStart);
    setTabOrder(edXStart, edXEnd);
    setTabOrder(edXEnd, edStep);
    setTabOrder(edStep, edPosCur);

    cGraphic = new ChartWidget(this);
    cGraphic->setObjectName(u"cGraphic"_s);
    cGraphic->setTitle(u"График"_s);
    connect(cGraphic, &ChartWidget::mouseMoved, this, &TfrmGraph::cGraphicMouseMove);

    tbMain = new QToolBar(this);
    tbMain->setObjectName(u"tbMain"_s);

    gProgress = new QProgressBar(this);
    gProgress->setObjectName(u"gProgress"_s);
    auto *gaugeStyle = new GaugeStyle;
    gaugeStyle->setParent(gProgress);
    gProgress->setStyle(gaugeStyle);
    gProgress->setFixedHeight(20);
    gProgress->setRange(0, 100);
    gProgress->setValue(0);
    m_gaugeTimer = new QTimer(this);
    m_gaugeTimer->setSingleShot(true);
    m_gaugeTimer->setInterval(16);
    connect(m_gaugeTimer, &QTimer::timeout, this, &TfrmGraph::showGaugePosition);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(gbxGraphic);
    m_chartRow = new QHBoxLayout;
    m_chartRow->setSpacing(0);
    m_chartRow->addWidget(cGraphic, 1);
    layout->addLayout(m_chartRow, 1);
    layout->addWidget(gProgress);
}

void TfrmGraph::createToolBar() {
    tbMain->setFixedHeight(29);
    tbMain->setMovable(false);
    tbMain->setIconSize(QSize(16, 16));
    tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto button = [this](QAction *action, const QString &name) {
        tbMain->addAction(action);
        auto *widget = qobject_cast<QToolButton *>(tbMain->widgetForAction(action));
        widget->setObjectName(name);
        widget->setFixedSize(23, 22);
        return widget;
    };
    auto divider = [this](const QString &name) {
        auto *line = new QFrame;
        line->setObjectName(name);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedSize(8, 22);
        tbMain->addWidget(line);
        return line;
    };
    tbtnFileOpen = button(actFileOpen, u"tbtnFileOpen"_s);
    tbtnFileSave = button(actFileSaveAs, u"tbtnFileSave"_s);
    tbtnSep1 = divider(u"tbtnSep1"_s);
    tbtnFilePrint = button(actFilePrintSetup, u"tbtnFilePrint"_s);
    tbtnSep2 = divider(u"tbtnSep2"_s);
    tbtnFileExit = button(actFileExit, u"tbtnFileExit"_s);
    tbtnSep3 = divider(u"tbtnSep3"_s);
    tbtnStop = button(actStop, u"tbtnStop"_s);
    tbtnCreateGraph = button(actCreateGraph, u"tbtnCreateGraph"_s);
    tbtnClear = button(actClear, u"tbtnClear"_s);
    tbtnAbout = button(actAbout, u"tbtnAbout"_s);
    tbtnSep4 = divider(u"tbtnSep4"_s);
    tbtnZoomIn = button(actZoomIn, u"tbtnZoomIn"_s);
    tbtnZoomOut = button(actZoomOut, u"tbtnZoomOut"_s);
}

void TfrmGraph::FormCreate() {
    cGraphic->clearSeries();
    FillConstants();
    applyLocale(QLocale::system());
}

void TfrmGraph::applyLocale(const QLocale &locale) {
    SetDecimalSeparator(EngineDecimalSeparator(locale));
    cGraphic->setLocale(locale);
}

QLineEdit *TfrmGraph::field(Field which) const {
    switch (which) {
    case Field::Func:
        return edFunc;
    case Field::XStart:
        return edXStart;
    case Field::XEnd:
        return edXEnd;
    case Field::Step:
        return edStep;
    }
    return edFunc;
}

QAction *TfrmGraph::commandAction(Command command) const {
    switch (command) {
    case Command::FileOpen:
        return actFileOpen;
    case Command::FilePrintSetup:
        return actFilePrintSetup;
    case Command::FileSaveAs:
        return actFileSaveAs;
    case Command::CreateGraph:
        return actCreateGraph;
    case Command::Clear:
        return actClear;
    case Command::Stop:
        return actStop;
    }
    return actStop;
}

std::string TfrmGraph::fieldText(Field which) const { return ToCp1251(field(which)->text()); }

// The build reads the formula for every point; the field's text is converted only when its revision
// changes, since converting it at every point would cost the build as much as a step of the engine
// (bench/README.md).
std::uint64_t TfrmGraph::fieldRevision(Field which) const {
    return which == Field::Func ? m_formulaRevision : 0;
}

void TfrmGraph::setFieldText(Field which, const std::string &text) {
    QString value = FromCp1251(text);
    if (which == Field::Func) {
        // A text set from outside is held in lower case as well as a typed one. The 256 characters
        // limit what is typed only: a longer formula from a file stays whole, so that saving it
        // again loses nothing.
        value = value.toLower();
        m_formulaValidator->allow(value);
    }
    SetShownFromStart(field(which), value);
}

void TfrmGraph::setCaption(const std::string &text) { setWindowTitle(FromCp1251(text)); }

void TfrmGraph::setChartTitle(const std::string &text) { cGraphic->setTitle(FromCp1251(text)); }

void TfrmGraph::setCommandEnabled(Command command, bool enabled) {
    commandAction(command)->setEnabled(enabled);
}

// QProgressBar ignores a value outside its range and resets itself when the range moves past its
// value; the gauge clamps instead. m_gaugePosition is the gauge's position. The bar itself is
// handed a new value only when the percentage or the filled width it shows would change, since
// every value it takes costs a measurement of its style; and then not at once but at most once a
// frame, since QProgressBar repaints at once, which on an X display waits for the server every
// time. The bar shows the position exactly at its ends, which a build reaches at its end and at a
// stop, and after a failure (actCreateGraphExecute).
void TfrmGraph::setGaugeMaximum(int maximum) {
    maximum = std::max(maximum, 0);
    m_gaugePosition = std::clamp(m_gaugePosition, 0, maximum);
    gProgress->setRange(0, maximum);
    showGaugePosition();
}

void TfrmGraph::setGaugePosition(int position) {
    m_gaugePosition = std::clamp(position, 0, gProgress->maximum());
    if (m_gaugePosition == 0 || m_gaugePosition == gProgress->maximum()) {
        showGaugePosition();
        return;
    }
    if (m_gaugeLook.pending ||
        (m_gaugePosition >= m_gaugeLook.from && m_gaugePosition < m_gaugeLook.to &&
         gProgress->width() == m_gaugeLook.width))
        return;
    m_gaugeLook.pending = true;
    m_gaugeTimer->start();
}

// With its updates disabled the bar does not repaint at once; enabling them again asks for a
// repaint at the next event processing, together with the chart's.
void TfrmGraph::showGaugePosition() {
    m_gaugeTimer->stop();
    m_gaugeLook.pending = false;
    if (gProgress->value() != m_gaugePosition) {
        gProgress->setUpdatesEnabled(false);
        gProgress->setValue(m_gaugePosition);
        gProgress->setUpdatesEnabled(true);
    }
    // The positions that show the same whole percentage and the same filled width as this one:
    // p * 100 / span == percent for p from ceil(percent * span / 100) up to ceil((percent + 1) *
    // span / 100), and the same for the width. Only positions between the ends come here.
    const qint64 span = gProgress->maximum();
    const qint64 shown = std::max(gProgress->value(), 0);
    m_gaugeLook.width = gProgress->width();
    if (span <= 0) {
        m_gaugeLook.from = m_gaugeLook.to = 0;
        return;
    }
    const qint64 inner = std::max(m_gaugeLook.width - 2, 1);
    const auto ceilDiv = [](qint64 a, qint64 b) { return (a + b - 1) / b; };
    const qint64 percent = shown * 100 / span;
    const qint64 filled = shown * inner / span;
    m_gaugeLook.from = std::max(ceilDiv(percent * span, 100), ceilDiv(filled * span, inner));
    m_gaugeLook.to =
        std::min(ceilDiv((percent + 1) * span, 100), ceilDiv((filled + 1) * span, inner));
}

int TfrmGraph::seriesCount() const { return 1; }

void TfrmGraph::reservePoints(int, std::size_t count) { cGraphic->reservePoints(count); }

// The chart has the one series, drawn in its own colour; label and colour are always the defaults.
void TfrmGraph::addPoint(int, double x, double y, const std::string &, std::uint32_t) {
    if (GraphBuildRunning())
        cGraphic->addPointReduced(x, y);
    else
        cGraphic->addPoint(x, y);
}

void TfrmGraph::addPoints(int, const std::vector<long double> &xs,
                          const std::vector<long double> &ys) {
    cGraphic->addPoints(ChartPointsOf(xs, ys));
}

void TfrmGraph::redrawChart(int) { cGraphic->redraw(); }

// Qt's event processing asks the system for input (a poll() call) even when nothing is pending,
// which costs more than a point of a short formula; so does reading the clock (bench/README.md has
// the figures). The events are processed at the first point of a build and then whenever 4 ms
// have passed since they last were: a stop, a close or an edit is still taken at the first point
// after Qt delivered it, and the gauge and the chart are shown at those moments. The clock is read
// every m_clockStride-th point: the stride doubles while one takes less than a quarter of a
// millisecond, halves when one takes more than half, and starts again at one point after each
// event processing, which may have brought a slower formula. Two event processings are thus
// 4.5 ms apart at most, unless a point suddenly takes far longer than the ones before it.
void TfrmGraph::processEvents() {
    constexpr qint64 IntervalNs = 4'000'000;
    constexpr qint64 LongStrideNs = 500'000;
    constexpr int MostStride = 4096;
    if (m_sinceEvents.isValid() && --m_callsToClock > 0)
        return;
    if (m_sinceEvents.isValid()) {
        const qint64 now = m_sinceEvents.nsecsElapsed();
        if (now < IntervalNs) {
            const qint64 strideTime = now - m_lastClockReading;
            if (strideTime < LongStrideNs / 2)
                m_clockStride = std::min(m_clockStride * 2, MostStride);
            else if (strideTime > LongStrideNs)
                m_clockStride = std::max(m_clockStride / 2, 1);
            m_callsToClock = m_clockStride;
            m_lastClockReading = now;
            return;
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceEvents.start();
    m_clockStride = 1;
    m_callsToClock = 1;
    m_lastClockReading = 0;
}

void TfrmGraph::guarded(const std::function<void()> &body) {
    try {
        body();
    } catch (const std::exception &error) {
        showError(ErrorBoxText(FailureOf(error).text));
    }
}

// The About window shows modally; a running build waits until it has closed.
void TfrmGraph::actAboutExecute() {
    if (frmAbout)
        RunAboutCommand(*frmAbout);
}

void TfrmGraph::actFileExitExecute() { close(); }

void TfrmGraph::actStopExecute() {
    guarded([] { StopGraph(); });
}

void TfrmGraph::actCreateGraphExecute() {
    if (!GraphBuildRunning())
        forgetAnalysis(u"Новый график: исследуйте его заново (F6)."_s);
    m_sinceEvents.invalidate();
    try {
        BuildGraph(*this);
    } catch (const std::exception &error) {
        // The gauge shows where the build failed before the error box opens.
        showGaugePosition();
        // The build reads the formula from the field at every point, so the field holds the one
        // that failed.
        if (dynamic_cast<const MathError *>(&error))
            m_errorHint = NameHints(fieldText(Field::Func), HintLanguage::Russian);
        showError(ErrorBoxText(FailureOf(error).text));
        m_errorHint.clear();
    }
}

void TfrmGraph::actClearExecute() {
    stopSound();
    forgetAnalysis(u"График очищен."_s);
    guarded([this] { cGraphic->clearSeries(); });
}

void TfrmGraph::actZoomInExecute() {
    guarded([this] { cGraphic->zoomPercent(115.0); });
}

void TfrmGraph::actZoomOutExecute() {
    guarded([this] { cGraphic->zoomPercent(85.0); });
}

void TfrmGraph::cGraphicMouseMove(const QPoint &position) {
    guarded([this, position] {
        const double x = cGraphic->xValueAt(position.x());
        const double y = cGraphic->yValueAt(position.y());
        SetShownFromStart(edPosCur, cGraphic->labelText(x) + u"; "_s + cGraphic->labelText(y));
    });
}

void TfrmGraph::alMainUpdate() {
    // A modal box opened from inside a build's event processing goes idle too; the build keeps the
    // states it set until it returns.
    if (GraphBuildRunning())
        return;
    const bool idle = Stopped;
    for (const Command command : {Command::FileOpen, Command::FilePrintSetup, Command::FileSaveAs,
                                  Command::CreateGraph, Command::Clear})
        setCommandEnabled(command, idle);
    setCommandEnabled(Command::Stop, !idle);
}

void TfrmGraph::FormKeyPress(const QKeyEvent &event) {
    if (IsEnter(event))
        actCreateGraphExecute();
    else if (IsEscape(event))
        actClearExecute();
}

void TfrmGraph::FormCloseQuery(bool &canClose) {
    Stopped = true;
    canClose = true;
}

void TfrmGraph::closeEvent(QCloseEvent *event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

void TfrmGraph::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        applyLocale(QLocale::system());
    QWidget::changeEvent(event);
}

bool TfrmGraph::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == gbxGraphic && (type == QEvent::Resize || type == QEvent::FontChange)) {
        layOutFields();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ToolTip)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::ToolTip)
        return true;  // the commands' hints are never shown

    // A key the focused control ignores travels on to its parents; only its first receiver, the
    // focused control (or the window when none has the focus), counts as typed.
    const QWidget *receiver = focusWidget() ? focusWidget() : this;
    if (widget != receiver)
        return false;
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (IsKeypadPlusMinusWithControl(key))
        return true;
    if (toolbarKey(const_cast<QWidget *>(receiver), key))
        return true;
    switch (ZoomKeyOf(key)) {
    case ZoomKey::In:
        if (!actZoomIn->isEnabled())
            break;
        actZoomIn->trigger();
        return true;
    case ZoomKey::Out:
        if (!actZoomOut->isEnabled())
            break;
        actZoomOut->trigger();
        return true;
    case ZoomKey::None:
        break;
    }
    // The dock's fields and table have keys of their own (Enter runs the analysis).
    if (!dckAnalysis || !dckAnalysis->isAncestorOf(receiver))
        FormKeyPress(key);
    // A letter typed in upper case reaches edFunc in lower case: lowered by the validator, the
    // text would be set anew, which empties the undo history.
    if (watched == edFunc && key.text() != key.text().toLower()) {
        QKeyEvent lowered(QEvent::KeyPress, key.key(), key.modifiers(), key.text().toLower(),
                          key.isAutoRepeat(), static_cast<quint16>(key.count()));
        QCoreApplication::sendEvent(edFunc, &lowered);
        return true;
    }
    return false;
}
