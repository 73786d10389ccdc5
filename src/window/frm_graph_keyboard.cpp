// The main window by keyboard alone: keys for the commands that had none, the chart's menu that
// lists every command with its key, the toolbar reached by F10 or Ctrl+Tab and walked with the
// arrows, and the trace along the line, shown in the position field and told to screen readers.

#include "window/frm_graph.h"

#include "window/chart_widget.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The key the window matches itself for a command without a shortcut of Qt's (the zoom keys).
const char *const ShownKeyProperty = "kurvexKey";

// A command's caption in a menu; the clear command's is its own name, so it is called by its hint.
QString MenuCaption(const QAction &action) {
    return action.text().startsWith(u"act"_s) ? action.statusTip() : action.text();
}

}  // namespace

QKeySequence CommandKey(const QAction &action) {
    if (!action.shortcut().isEmpty())
        return action.shortcut();
    return action.property(ShownKeyProperty).value<QKeySequence>();
}

// Stop follows the build on F5 as Shift+F5, About beside the help on F1 as Shift+F1. The undo of a
// zoom is Alt+Backspace, the common keyboard's undo that no field here takes (Ctrl+Z undoes the
// typing in a field), and Ctrl+0 returns to the automatic ranges as browsers reset their zoom.
void TfrmGraph::createKeyboardCommands() {
    actStop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    actAbout->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    actZoomIn->setProperty(ShownKeyProperty, QKeySequence(Qt::CTRL | Qt::Key_Equal));
    actZoomOut->setProperty(ShownKeyProperty, QKeySequence(Qt::CTRL | Qt::Key_Minus));

    actZoomUndo = new QAction(u"Вернуть масштаб"_s, this);
    actZoomUndo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    actZoomUndo->setStatusTip(u"Вернуть диапазоны осей, бывшие до первого увеличения"_s);
    connect(actZoomUndo, &QAction::triggered, this, &TfrmGraph::actZoomUndoExecute);

    actZoomReset = new QAction(u"Автоматический масштаб"_s, this);
    actZoomReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    actZoomReset->setStatusTip(u"Подобрать диапазоны осей по точкам графика"_s);
    connect(actZoomReset, &QAction::triggered, this, &TfrmGraph::actZoomResetExecute);

    actHelp = new QAction(u"Справка"_s, this);
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actHelp->setStatusTip(u"Показать справку"_s);
    connect(actHelp, &QAction::triggered, this, &TfrmGraph::showHelp);

    addActions({actZoomUndo, actZoomReset, actHelp});

    // The toolbar's buttons take the focus by keyboard, after the chart, as the toolbar's place
    // in the window's order says.
    // A flat button draws no focus of its own: the focused one gets a frame.
    tbMain->setStyleSheet(u"QToolButton:focus { border: 1px solid palette(highlight);"
                          " border-radius: 2px; background: palette(midlight); }"_s);
    QWidget *before = cGraphic;
    for (QToolButton *button : toolButtons()) {
        button->setFocusPolicy(Qt::TabFocus);
        setTabOrder(before, button);
        before = button;
    }
    setTabOrder(edPosCur, cGraphic);

    cGraphic->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(cGraphic, &ChartWidget::menuRequested, this, &TfrmGraph::showChartMenu);
    connect(cGraphic, &ChartWidget::traced, this, &TfrmGraph::cGraphicTrace);
}

QList<QAction *> TfrmGraph::commandList() const {
    return {actCreateGraph, actStop,       actClear,          actAnalyse,   nullptr,
            actZoomIn,      actZoomOut,    actZoomUndo,       actZoomReset, nullptr,
            actPlaySound,   nullptr,       actCopyChart,      actCopyTable, nullptr,
            actFileOpen,    actFileSaveAs, actFilePrintSetup, nullptr,      actHelp,
            actAbout,       nullptr,       actFileExit};
}

QList<QToolButton *> TfrmGraph::toolButtons() const {
    return {tbtnFileOpen, tbtnFileSave, tbtnFilePrint, tbtnFileExit, tbtnStop,   tbtnCreateGraph,
            tbtnClear,    tbtnAbout,    tbtnZoomIn,    tbtnZoomOut,  tbtnAnalyse};
}

// The menu's entries stand for the commands: each shows its command's caption, picture, key and
// enabled state, and runs the command as its key would.
void TfrmGraph::showChartMenu(const QPoint &position) {
    for (const QMenu *open : findChildren<QMenu *>(u"chartMenu"_s))
        if (open->isVisible())
            return;
    auto *menu = new QMenu(this);
    menu->setObjectName(u"chartMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *command : commandList()) {
        if (!command) {
            menu->addSeparator();
            continue;
        }
        const QKeySequence key = CommandKey(*command);
        QString text = MenuCaption(*command);
        if (!key.isEmpty())
            text += u'\t' + key.toString(QKeySequence::NativeText);
        QAction *entry = menu->addAction(command->icon(), text);
        entry->setEnabled(command->isEnabled());
        entry->setStatusTip(command->statusTip());
        // Run once the menu has closed and returned from its signal: a build hands control to
        // the event loop, which deletes the closed menu.
        connect(
            entry, &QAction::triggered, command,
            [command] {
                if (command->isEnabled())
                    command->trigger();
            },
            Qt::QueuedConnection);
    }
    menu->popup(cGraphic->mapToGlobal(position));
}

bool TfrmGraph::inToolbar() const {
    const QWidget *focused = focusWidget();
    return focused && tbMain->isAncestorOf(focused);
}

// Into the toolbar, at its first enabled button; or back to the formula.
void TfrmGraph::focusToolbar(bool into) {
    if (!into) {
        edFunc->setFocus(Qt::TabFocusReason);
        return;
    }
    for (QToolButton *button : toolButtons()) {
        if (button->isEnabled() && button->isVisible()) {
            button->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// F10 goes into the toolbar, Ctrl+Tab into it or out of it back to the formula; in the toolbar,
// Left and Right go to the neighbouring enabled button, Home and End to the first and last. True
// where the key was taken. Matched here rather than by shortcuts, which would take Shift+F10 (the
// chart's menu) for F10 as well.
bool TfrmGraph::toolbarKey(QWidget *focused, const QKeyEvent &key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        focusToolbar(true);
        return true;
    }
    if (key.key() == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
        focusToolbar(!inToolbar());
        return true;
    }
    const QList<QToolButton *> buttons = toolButtons();
    const qsizetype at = buttons.indexOf(qobject_cast<QToolButton *>(focused));
    if (at < 0 || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    qsizetype step = 0, from = at;
    switch (key.key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Home:
        step = 1;
        from = -1;
        break;
    case Qt::Key_End:
        step = -1;
        from = buttons.size();
        break;
    default:
        return false;
    }
    for (qsizetype k = from + step; k >= 0 && k < buttons.size(); k += step) {
        if (buttons[k]->isEnabled() && buttons[k]->isVisible()) {
            buttons[k]->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true;
}

void TfrmGraph::actZoomUndoExecute() {
    guarded([this] { cGraphic->undoZoom(); });
}

void TfrmGraph::actZoomResetExecute() {
    guarded([this] { cGraphic->resetAxes(); });
}

// The field shows the point as the mouse readout shows a position; the screen reader hears it
// through the chart's description, which stands for the traced point while the chart has the
// focus.
void TfrmGraph::cGraphicTrace(int index) {
    guarded([this, index] {
        const QPointF p = cGraphic->point(index);
        edPosCur->setText(cGraphic->labelText(p.x()) + u"; "_s + cGraphic->labelText(p.y()));
        edPosCur->setCursorPosition(0);
        describeChart();
    });
}
