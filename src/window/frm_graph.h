#pragma once
// The main window. It owns the fields, the toolbar commands, the chart and the gauge, and is the
// GraphView through which the Qt-free build reads the fields and draws its points: F5, the build
// button or Enter in any field run BuildGraph(*this) on the one user-interface thread, which hands
// control back to the event loop through processEvents(), asked at every point and running Qt's
// event processing every few milliseconds.

#include "chart/chart.h"
#include "chart/picture.h"
#include "chart/user_error.h"
#include "edge/cp1251.h"
#include "plot/graph_analysis.h"
#include "plot/graph_build.h"
#include "window/settings_file.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class AnalysisDock;
class ChartWidget;
class QAudioSink;
class QBuffer;
class QHBoxLayout;
class FormulaValidator;
class GraphFileDialog;
class QPrinter;
class QAction;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QLocale;
class QProgressBar;
class QToolBar;
class QToolButton;
class QTextBrowser;
class QTimer;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// A failure of the window's own that the user reads.
class WindowError : public UserError {
public:
    using UserError::UserError;
};

// The application's title, shown on its message boxes.
inline const QString ApplicationTitle = QStringLiteral("Кривулин");

// Makes the window's own accessible interfaces (the chart's role, the toolbar's keys) take
// precedence over Qt's; called by the window's constructor.
void InstallWindowAccessibles();

// The width a field needs to show `text` whole, in its font, frame and margins.
int FieldTextWidth(const QLineEdit &field, const QString &text);

// The key that runs a command: its shortcut, or the key the window matches itself (the zoom keys).
QKeySequence CommandKey(const QAction &action);

// `wanted` moved and made smaller as far as needed for it and its `frame` to lie within `area`.
QRect ClampedToArea(const QRect &wanted, const QRect &area, const QMargins &frame);

class TfrmGraph : public QWidget, public GraphView {
    Q_OBJECT
public:
    explicit TfrmGraph(QWidget *parent = nullptr);
    ~TfrmGraph() override;

    // GraphView: the build's operations on the fields, the commands, the gauge and the chart.
    std::string fieldText(Field field) const override;
    std::uint64_t fieldRevision(Field field) const override;
    void setFieldText(Field field, const std::string &text) override;
    void setCaption(const std::string &text) override;
    void setChartTitle(const std::string &text) override;
    void setCommandEnabled(Command command, bool enabled) override;
    void setGaugeMaximum(int maximum) override;
    void setGaugePosition(int position) override;
    int seriesCount() const override;
    void reservePoints(int series, std::size_t count) override;
    void addPoint(int series, double x, double y, const std::string &label,
                  std::uint32_t colour) override;
    void addPoints(int series, const std::vector<long double> &xs,
                   const std::vector<long double> &ys) override;
    void redrawChart(int series) override;
    void processEvents() override;

    // The decimal separator of the engine and the chart's number format follow `locale`; the window
    // applies the system locale at creation and whenever the system announces a change.
    void applyLocale(const QLocale &locale);
    // Opens a graph file as the open command does: a graph text file when the name ends in ".txt"
    // in any case, a graph file otherwise; a failure shows the error box.
    void openFile(const QString &fileName);

    // Shows a message in the error box; replaceable so that tests can read it.
    std::function<void(const QString &text)> showError;
    // The informative text of the error box that showError is showing now: what to write instead of
    // the names the engine does not have, when a build failed in the engine on a formula holding
    // any; empty otherwise.
    QString errorHint() const { return m_errorHint; }
    // Shows a notice (the missing help file) under the application's title; replaceable as well.
    std::function<void(const QString &text)> showNotice;
    // The help page F1 shows (HTML); empty where none was found.
    QString helpFile;
    // The help window, made at the first F1.
    QTextBrowser *helpBrowser = nullptr;
    // The modal box under the application's title that the two show by default.
    void showMessageBox(QMessageBox::Icon icon, const QString &text,
                        const QString &informative = {});

    // Public from here to the slots for the tests alone: nothing outside the window reaches them.
    // The controls, named as the design names them.
    QToolBar *tbMain = nullptr;
    QToolButton *tbtnFileOpen = nullptr;
    QToolButton *tbtnFileSave = nullptr;
    QWidget *tbtnSep1 = nullptr;
    QToolButton *tbtnFilePrint = nullptr;
    QWidget *tbtnSep2 = nullptr;
    QToolButton *tbtnFileExit = nullptr;
    QWidget *tbtnSep3 = nullptr;
    QToolButton *tbtnStop = nullptr;
    QToolButton *tbtnCreateGraph = nullptr;
    QToolButton *tbtnClear = nullptr;
    QToolButton *tbtnAbout = nullptr;
    QWidget *tbtnSep4 = nullptr;
    QToolButton *tbtnZoomIn = nullptr;
    QToolButton *tbtnZoomOut = nullptr;
    // After the design's buttons: «Исследовать график».
    QWidget *tbtnSep5 = nullptr;
    QToolButton *tbtnAnalyse = nullptr;

    QGroupBox *gbxGraphic = nullptr;
    QLabel *lbFunc = nullptr;
    QLineEdit *edFunc = nullptr;
    QLabel *lbXFrom = nullptr;
    QLineEdit *edXStart = nullptr;
    QLabel *lbXTo = nullptr;
    QLineEdit *edXEnd = nullptr;
    QLabel *lbStep = nullptr;
    QLineEdit *edStep = nullptr;
    QLabel *lbPosCur = nullptr;
    QLineEdit *edPosCur = nullptr;
    ChartWidget *cGraphic = nullptr;
    QProgressBar *gProgress = nullptr;
    // Beside the chart while shown: the analysis's fields and results.
    AnalysisDock *dckAnalysis = nullptr;

    // ilMain: the twelve pictures, numbered as the commands use them.
    QList<QIcon> ilMain;

    // alMain: the commands, in the order of the toolbar.
    QAction *actFileOpen = nullptr;
    QAction *actFileSaveAs = nullptr;
    QAction *actFilePrintSetup = nullptr;
    QAction *actFileExit = nullptr;
    QAction *actStop = nullptr;
    QAction *actCreateGraph = nullptr;
    QAction *actClear = nullptr;
    QAction *actAbout = nullptr;
    QAction *actZoomIn = nullptr;
    QAction *actZoomOut = nullptr;
    // Beside the commands, on keys of their own and in no toolbar: Ctrl+Shift+C copies the chart
    // as a picture (PNG at the screen's pixel ratio and SVG), Ctrl+Shift+T the point table as text.
    QAction *actCopyChart = nullptr;
    QAction *actCopyTable = nullptr;
    // On keys of their own as well: the undo of the zooms and scrolls (Alt+Backspace), the
    // automatic ranges again (Ctrl+0), the help page (F1).
    QAction *actZoomUndo = nullptr;
    QAction *actZoomReset = nullptr;
    QAction *actHelp = nullptr;
    // «Озвучить график» (Ctrl+Shift+A): the line heard as a tone whose pitch follows y; again, it
    // stops the sound.
    QAction *actPlaySound = nullptr;
    // The audio output the sound goes to: the system's default; replaceable so that tests can
    // give none.
    std::function<QAudioDevice()> audioOutput;
    bool soundPlaying() const;
    // F6 and a toolbar button: the dock with the roots, extrema, jumps and values of the table.
    QAction *actAnalyse = nullptr;
    // The results shown in the dock; none before an analysis and after a new build or a clear.
    const std::optional<AnalysisResult> &analysis() const { return m_analysis; }
    bool analysisRunning() const { return m_analysisRunning; }
    bool analysisShown() const;
    // Every command, in the order of the chart's menu; nullptr where a divider goes.
    QList<QAction *> commandList() const;
    // The toolbar's buttons, left to right.
    QList<QToolButton *> toolButtons() const;

    // The dialogs of the open and save-as commands, created once, each remembering its last name
    // and file type; their windows are created at their first use.
    GraphFileDialog *dlgFileOpen = nullptr;
    GraphFileDialog *dlgFileSaveAs = nullptr;
    // The printer that the print setup dialog configures, created at its first use: finding the
    // printing system takes longer than the rest of the window's start.
    QPrinter *printer();

    // Run after their dialogs were accepted: the file name and the file type come from the dialog.
    void actFileOpenAccept();
    void actFileSaveAsAccpt();
    void actFilePrintSetupAccept();

    // The chart as a picture of its own size.
    void saveChartPicture(const std::string &fileName, PictureType type = PictureType::Bmp);
    // The size, position, maximized state and dialog folders of an earlier run, as the settings
    // file gave them, fitted to the screen; and the window's own, for the file.
    void restorePlaces(const SettingsValues &places);
    SettingsValues places() const;

public slots:
    void actFileOpenExecute();
    void actFileSaveAsExecute();
    void actFilePrintSetupExecute();
    void actAboutExecute();

    void actFileExitExecute();
    void actStopExecute();
    void actCreateGraphExecute();
    void actClearExecute();
    void actZoomInExecute();
    void actZoomOutExecute();
    void cGraphicMouseMove(const QPoint &position);
    // The keyboard trace reached the point at `index`: the position field shows it.
    void cGraphicTrace(int index);
    void actZoomUndoExecute();
    void actZoomResetExecute();
    void actPlaySoundExecute();
    void actAnalyseExecute();
    // The dock's Stop: the analysis ends at its next step with what it has found.
    void stopAnalysis();
    // Hides the dock; the marks go with it.
    void closeAnalysis();
    // A row of the dock's table chosen: the readout shows it and its mark is ringed.
    void analysisRowChosen(int row);
    // The Menu key or Shift+F10 on the chart: every command with its key, at `position` there.
    void showChartMenu(const QPoint &position);
    // The idle update: the five commands follow Stopped, the stop command the opposite.
    void alMainUpdate();
    // F1: the help page in a window of its own; where it was not found, the user is told so.
    void showHelp();
    // Both refused quietly while a build runs or when there is nothing to copy.
    void actCopyChartExecute();
    void actCopyTableExecute();
    // The idle update of what the window tells the desktop: the copy commands' states and the
    // chart's accessible description.
    void desktopUpdate();

protected:
    void closeEvent(QCloseEvent *event) override;
    // One local file dropped onto the window opens as the open command does, when it could run.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createControls();
    void createToolBar();
    void createFileDialogs();
    // The copy commands, the accessible names, the remembered places (frm_graph_clipboard.cpp,
    // frm_graph_accessible.cpp, frm_graph_settings.cpp).
    void createDesktopCommands();
    // The keys, the chart's menu and the toolbar by keyboard (frm_graph_keyboard.cpp).
    void createKeyboardCommands();
    // The fields and labels in the group box for its width (frm_graph_fields.cpp); the box's
    // height follows the rows they take.
    void layOutFields();
    // The sound command (frm_graph_sound.cpp).
    void createSoundCommand();
    void stopSound();
    // The analysis command and its dock (frm_graph_analysis.cpp).
    void createAnalysis();
    void startAnalysis(AnalysisRequest request);
    void showAnalysis(AnalysisResult result);
    void forgetAnalysis(const QString &why);
    void showAnalysisDock();
    // Ctrl+Shift+T with the focus in the dock copies its table; false elsewhere.
    bool copyAnalysisTable();
    bool inToolbar() const;
    void focusToolbar(bool into);
    bool toolbarKey(QWidget *focused, const QKeyEvent &key);
    void nameForScreenReaders();
    // Fits the window with its frame into the screen's available area; moves it only if `placed`.
    void fitOnScreen(bool placed);
    // The chart's accessible description, set anew (and announced) when it changes.
    void describeChart();
    void FormCreate();
    // Key preview: runs the build on Enter and the clear on Esc; the key goes on to its control.
    void FormKeyPress(const QKeyEvent &event);
    // Always allows the close; a running build ends at its next check.
    void FormCloseQuery(bool &canClose);
    // The field and the command that the build names.
    QLineEdit *field(Field which) const;
    QAction *commandAction(Command command) const;
    // Runs a command's body and shows what it throws in the error box.
    void guarded(const std::function<void()> &body);

    // Hands the gauge's position to the bar, which repaints at the next event processing.
    void showGaugePosition();

    // See errorHint().
    QString m_errorHint;
    // edFunc's validator, which the program tells of the texts it puts there.
    FormulaValidator *m_formulaValidator = nullptr;
    int m_gaugePosition = 0;
    // The positions from..to (to excluded) that look as the bar's value at the bar's width; a
    // position outside them asks for the bar to be brought up at the next frame, once.
    struct GaugeLook {
        qint64 from = 0;
        qint64 to = 0;
        int width = -1;
        bool pending = false;
    } m_gaugeLook;
    // Brings the bar up to the position at most once a frame while a build runs.
    QTimer *m_gaugeTimer = nullptr;
    // Counts the changes of edFunc's text.
    std::uint64_t m_formulaRevision = 1;
    // Since Qt's event processing last ran inside a build; invalid at a build's start.
    QElapsedTimer m_sinceEvents;
    // The copies of the table asked for; the clipboard takes the text of the latest one.
    quint64 m_tableCopies = 0;
    // The clock is read at every m_clockStride-th call, and m_callsToClock calls from now.
    int m_clockStride = 1;
    int m_callsToClock = 0;
    qint64 m_lastClockReading = 0;
    std::unique_ptr<QPrinter> m_printer;
    // While the sound plays: its samples and the output reading them.
    QBuffer *m_soundBuffer = nullptr;
    QAudioSink *m_audioSink = nullptr;
    // The chart and, when shown, the analysis's dock beside it.
    QHBoxLayout *m_chartRow = nullptr;
    QIcon m_analyseIcon;
    // What the window grew by when the dock was shown, given back when it is closed.
    int m_dockWidening = 0;
    std::optional<AnalysisResult> m_analysis;
    // The mark of each row of the dock's table, -1 for a row without one.
    std::vector<int> m_markOfRow;
    std::shared_ptr<std::atomic<bool>> m_analysisStop;
    bool m_analysisRunning = false;
    // Counts the analyses started: a result comes in only from the latest.
    quint64 m_analysisRuns = 0;
};
