// What a screen reader says of the main window: each field by the label before it, each toolbar
// button by its command, the chart by what it shows, the gauge by its purpose.

#include "window/frm_graph.h"

#include "window/analysis_dock.h"
#include "window/chart_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The chart title a build sets is this prefix and the formula.
const QString BuiltTitlePrefix = u"График от f(x)="_s;

// A command's caption without the dots that say a dialog follows; its hint where the caption is no
// word but the command's own name (the clear command's "actClear").
QString SpokenName(const QAction &action) {
    QString caption = action.text();
    if (caption.startsWith(u"act"_s))
        return action.statusTip();
    while (caption.endsWith(u'.'))
        caption.chop(1);
    return caption;
}

// "1 точка", "3 точки", "25 точек".
QString PointCount(qsizetype count) {
    const qsizetype lastTwo = count % 100;
    const qsizetype last = count % 10;
    const char16_t *word = lastTwo >= 11 && lastTwo <= 14 ? u"точек"
                           : last == 1                    ? u"точка"
                           : last >= 2 && last <= 4       ? u"точки"
                                                          : u"точек";
    return u"%1 %2"_s.arg(count).arg(QStringView(word));
}

// A toolbar button of the main window: pressed as any button is, and telling the key of its
// command, which Qt's own button interface takes from the button's shortcut, not the command's.
class CommandButtonAccessible final : public QAccessibleWidget {
public:
    explicit CommandButtonAccessible(QToolButton *button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Accelerator)
            return keyText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override {
        if (actionName == pressAction()) {
            if (button()->isEnabled())
                button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString &actionName) const override {
        if (actionName == pressAction() && !keyText().isEmpty())
            return {keyText()};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    QString keyText() const {
        const QAction *action = button()->defaultAction();
        return action ? CommandKey(*action).toString(QKeySequence::NativeText) : QString();
    }
};

// The main window's toolbar and dividers.
bool InMainToolbar(const QWidget *widget) {
    return widget->parentWidget() && widget->parentWidget()->objectName() == u"tbMain"_s;
}

// The chart widget is announced as a chart rather than as an unnamed pane, the toolbar's
// buttons with their keys, its dividers as separators rather than as unnamed frames.
QAccessibleInterface *WindowAccessible(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == u"ChartWidget"_s)
        return new QAccessibleWidget(widget, QAccessible::Chart);
    if (className == u"QToolButton"_s && InMainToolbar(widget) &&
        static_cast<QToolButton *>(widget)->defaultAction())
        return new CommandButtonAccessible(static_cast<QToolButton *>(widget));
    if (className == u"QFrame"_s && InMainToolbar(widget) &&
        widget->objectName().startsWith(u"tbtnSep"_s))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

}  // namespace

// Qt Widgets installs its own factory with the application, after this file's static one, and the
// factory installed last is asked first: the window's own goes last again before the first
// window's widgets exist.
void InstallWindowAccessibles() {
    static const bool installed = [] {
        QAccessible::removeFactory(WindowAccessible);
        QAccessible::installFactory(WindowAccessible);
        return true;
    }();
    (void)installed;
}

namespace {

// Installed before any window exists too, for a chart shown without the window.
const bool WindowRolesInstalled = (QAccessible::installFactory(WindowAccessible), true);

}  // namespace

void TfrmGraph::nameForScreenReaders() {
    const std::pair<QLineEdit *, QLabel *> fields[] = {{edFunc, lbFunc},
                                                       {edXStart, lbXFrom},
                                                       {edXEnd, lbXTo},
                                                       {edStep, lbStep},
                                                       {edPosCur, lbPosCur}};
    for (const auto &[edit, label] : fields) {
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
    }
    // The description would be the hint a button shows on hover, which is its caption.
    for (QAction *action : tbMain->actions()) {
        if (auto *button = qobject_cast<QToolButton *>(tbMain->widgetForAction(action))) {
            button->setAccessibleName(SpokenName(*action));
            button->setAccessibleDescription(action->statusTip());
        }
    }
    tbMain->setAccessibleName(u"Команды"_s);
    // The toolbar's own button that lists the commands a narrow window has no room for.
    for (auto *button : tbMain->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->accessibleName().isEmpty() && button->defaultAction() == nullptr)
            button->setAccessibleName(u"Другие команды"_s);
    }
    cGraphic->setAccessibleName(u"График"_s);
    gProgress->setAccessibleName(u"Ход расчёта"_s);
    describeChart();
}

// While the chart has the focus and a point traced: "x = -2; y = 48", with what the analysis found
// there ("x = 3; y = -27; минимум"). Otherwise
// "График f(x)=x^4-4x^3, 66 точек, x от -2 до 4,5, y от -27 до 155,063": the formula of the last
// build or file, the points shown, and the ranges of the axes as their labels show numbers, so
// that a zoom is heard as well as seen.
void TfrmGraph::describeChart() {
    const QString title = cGraphic->title();
    // The traced point while the chart has the focus, which screen readers say as it changes.
    if (const int index = cGraphic->traceIndex(); index >= 0 && cGraphic->hasFocus()) {
        const QPointF p = cGraphic->point(index);
        QString point =
            u"x = %1; y = %2"_s.arg(cGraphic->labelText(p.x()), cGraphic->labelText(p.y()));
        // What the analysis found at the point: nearer to it than to its neighbours.
        if (m_analysis) {
            const int last = cGraphic->pointCount() - 1;
            const double before = index > 0 ? cGraphic->point(index - 1).x() : p.x();
            const double after = index < last ? cGraphic->point(index + 1).x() : p.x();
            const double from = index > 0 ? (before + p.x()) / 2 : p.x() - (after - p.x()) / 2;
            const double to = index < last ? (p.x() + after) / 2 : p.x() + (p.x() - before) / 2;
            QStringList kinds;
            for (const Finding &finding : m_analysis->findings) {
                const double x = double(finding.x);
                if (finding.kind == FindingKind::Value || x < from || x >= to)
                    continue;
                if (const QString kind = FindingKindName(finding.kind).toLower();
                    !kinds.contains(kind))
                    kinds << kind;
            }
            if (!kinds.isEmpty())
                point += u"; "_s + kinds.join(u", "_s);
        }
        if (cGraphic->accessibleDescription() != point)
            cGraphic->setAccessibleDescription(point);
        return;
    }
    QString text = title.startsWith(BuiltTitlePrefix)
                       ? u"График f(x)="_s + title.mid(BuiltTitlePrefix.size())
                       : u"График"_s;
    text += u", "_s + PointCount(cGraphic->pointCount());
    if (cGraphic->pointCount() > 0) {
        const ChartWidget::AxisRange x = cGraphic->bottomAxis();
        const ChartWidget::AxisRange y = cGraphic->leftAxis();
        text += u", x от %1 до %2, y от %3 до %4"_s.arg(
            cGraphic->labelText(x.minimum), cGraphic->labelText(x.maximum),
            cGraphic->labelText(y.minimum), cGraphic->labelText(y.maximum));
    }
    if (analysisShown() && m_analysis)
        text += u", "_s + FindingCounts(*m_analysis);
    if (cGraphic->accessibleDescription() != text)
        cGraphic->setAccessibleDescription(text);
}
