#include "window/analysis_dock.h"

#include "edge/cp1251.h"
#include "expr/MyMath.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 1 корень, 2 корня, 5 корней: the Russian plural of a count.
QString Counted(std::size_t count, const QString &one, const QString &few, const QString &many) {
    const std::size_t lastTwo = count % 100, last = count % 10;
    const QString &word = lastTwo >= 11 && lastTwo <= 14 ? many
                          : last == 1                    ? one
                          : last >= 2 && last <= 4       ? few
                                                         : many;
    return QString::number(count) + u' ' + word;
}

QString NumberText(const std::optional<long double> &value) {
    return value ? FromCp1251(FloatToGeneralText(*value)) : QString();
}

}  // namespace

QString FindingKindName(FindingKind kind) {
    switch (kind) {
    case FindingKind::Value:
        return u"Значение"_s;
    case FindingKind::Root:
        return u"Корень"_s;
    case FindingKind::Solution:
        return u"Решение"_s;
    case FindingKind::Minimum:
        return u"Минимум"_s;
    case FindingKind::Maximum:
        return u"Максимум"_s;
    case FindingKind::Jump:
        return u"Разрыв"_s;
    case FindingKind::Touch:
        return u"Касание нуля"_s;
    }
    return {};
}

QString FindingCounts(const AnalysisResult &result) {
    QStringList parts{
        Counted(result.count(FindingKind::Root), u"корень"_s, u"корня"_s, u"корней"_s),
        Counted(result.count(FindingKind::Minimum) + result.count(FindingKind::Maximum),
                u"экстремум"_s, u"экстремума"_s, u"экстремумов"_s)};
    if (const std::size_t n = result.count(FindingKind::Solution))
        parts << Counted(n, u"решение"_s, u"решения"_s, u"решений"_s);
    if (const std::size_t n = result.count(FindingKind::Touch))
        parts << Counted(n, u"касание нуля"_s, u"касания нуля"_s, u"касаний нуля"_s);
    if (const std::size_t n = result.count(FindingKind::Jump))
        parts << Counted(n, u"разрыв"_s, u"разрыва"_s, u"разрывов"_s);
    return parts.join(u", "_s);
}

AnalysisDock::AnalysisDock(QWidget *parent) : QFrame(parent) {
    setObjectName(u"dckAnalysis"_s);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(u"Исследование графика"_s);

    auto *title = new QLabel(u"Исследование графика"_s, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *lbLevel = new QLabel(u"f(x) ="_s, this);
    edLevel = new QLineEdit(this);
    edLevel->setObjectName(u"edLevel"_s);
    edLevel->setAccessibleName(u"f(x) ="_s);
    edLevel->setAccessibleDescription(u"Число c: найти x, при которых f(x) = c"_s);
    lbLevel->setBuddy(edLevel);
    auto *lbValueAt = new QLabel(u"Значение при x ="_s, this);
    edValueAt = new QLineEdit(this);
    edValueAt->setObjectName(u"edValueAt"_s);
    edValueAt->setAccessibleName(u"Значение при x ="_s);
    edValueAt->setAccessibleDescription(u"Число x: вычислить f(x), как его вычисляет построение"_s);
    lbValueAt->setBuddy(edValueAt);

    btnAnalyse = new QPushButton(u"Исследовать"_s, this);
    btnAnalyse->setObjectName(u"btnAnalyse"_s);
    btnStop = new QPushButton(u"Прервать"_s, this);
    btnStop->setObjectName(u"btnAnalysisStop"_s);
    btnStop->setEnabled(false);
    btnClose = new QPushButton(u"Закрыть"_s, this);
    btnClose->setObjectName(u"btnAnalysisClose"_s);

    tblResults = new QTableWidget(0, 4, this);
    tblResults->setObjectName(u"tblResults"_s);
    tblResults->setAccessibleName(u"Результаты исследования"_s);
    tblResults->viewport()->setAccessibleName(u"Результаты исследования"_s);
    tblResults->verticalHeader()->setAccessibleName(u"Номера строк"_s);
    tblResults->horizontalHeader()->setAccessibleName(u"Столбцы"_s);
    tblResults->setCornerButtonEnabled(false);
    tblResults->setHorizontalHeaderLabels({u"Вид"_s, u"x"_s, u"y"_s, u"Интервал"_s});
    tblResults->verticalHeader()->hide();
    tblResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblResults->setSelectionMode(QAbstractItemView::SingleSelection);
    tblResults->setTabKeyNavigation(false);
    tblResults->setWordWrap(false);
    // Every row is one line: sized from the first row once, not each row from its own text, which
    // took the window many seconds at a hundred thousand results.
    tblResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblResults->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblResults->horizontalHeader()->setStretchLastSection(true);

    lbSummary = new QLabel(this);
    lbSummary->setObjectName(u"lbAnalysisSummary"_s);
    lbSummary->setWordWrap(true);
    lbSummary->setTextFormat(Qt::PlainText);

    auto *fields = new QGridLayout;
    fields->addWidget(lbLevel, 0, 0);
    fields->addWidget(edLevel, 0, 1);
    fields->addWidget(lbValueAt, 1, 0);
    fields->addWidget(edValueAt, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAnalyse);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(tblResults, 1);
    layout->addWidget(lbSummary);
    setMinimumWidth(300);

    connect(btnAnalyse, &QPushButton::clicked, this, &AnalysisDock::analyseRequested);
    connect(btnStop, &QPushButton::clicked, this, &AnalysisDock::stopRequested);
    connect(btnClose, &QPushButton::clicked, this, &AnalysisDock::closeRequested);
    // Enter in a field runs the analysis with it.
    connect(edLevel, &QLineEdit::returnPressed, this, &AnalysisDock::analyseRequested);
    connect(edValueAt, &QLineEdit::returnPressed, this, &AnalysisDock::analyseRequested);
    connect(tblResults, &QTableWidget::currentCellChanged, this,
            [this](int row) { emit rowChosen(row); });
}

QSize AnalysisDock::sizeHint() const {
    return {fontMetrics().horizontalAdvance(u'0') * 62, QFrame::sizeHint().height()};
}

void AnalysisDock::showResults(const AnalysisResult &result) {
    tblResults->setRowCount(0);
    m_rows.clear();
    tblResults->setRowCount(int(result.findings.size()));
    int row = 0;
    for (const Finding &f : result.findings) {
        QString bracket;
        if (f.xLow && f.xHigh)
            bracket = u"["_s + NumberText(f.xLow) + u"; "_s + NumberText(f.xHigh) + u']';
        QString kind = FindingKindName(f.kind);
        if (f.level)
            kind += u" (c = "_s + NumberText(f.level) + u')';
        const QString y = f.y ? NumberText(f.y) : FromCp1251(f.message);
        const QStringList cells{kind, NumberText(f.x), y, bracket};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column == 3 && f.yLow && f.yHigh)
                item->setToolTip(u"f = "_s + NumberText(f.yLow) + u" и "_s + NumberText(f.yHigh));
            tblResults->setItem(row, column, item);
        }
        m_rows << QStringList{cells[0], cells[1], y, NumberText(f.xLow), NumberText(f.xHigh)};
        ++row;
    }
    if (row > 0) {
        // The first row's height as the view would size it: its item's, and the grid's line.
        const int height = tblResults->sizeHintForIndex(tblResults->model()->index(0, 0)).height();
        tblResults->verticalHeader()->setDefaultSectionSize(height +
                                                            (tblResults->showGrid() ? 1 : 0));
    }
    QString summary = result.findings.empty() ? u"Ничего не найдено"_s : FindingCounts(result);
    if (result.leastY && result.greatestY)
        summary += u". Наименьшее значение %1 при x = %2, наибольшее %3 при x = %4"_s.arg(
            NumberText(result.leastY), NumberText(result.leastX), NumberText(result.greatestY),
            NumberText(result.greatestX));
    if (result.partial)
        summary += u". Исследование остановлено: найдено не всё"_s;
    lbSummary->setText(summary + u'.');
    tblResults->setAccessibleDescription(lbSummary->text());
}

void AnalysisDock::clearResults(const QString &text) {
    tblResults->setRowCount(0);
    m_rows.clear();
    lbSummary->setText(text);
    tblResults->setAccessibleDescription(text);
}

void AnalysisDock::setRunning(bool running) {
    btnAnalyse->setEnabled(!running);
    btnStop->setEnabled(running);
    if (running) {
        lbSummary->setText(u"Идёт исследование…"_s);
        tblResults->setAccessibleDescription(lbSummary->text());
    }
}

QString AnalysisDock::tableText() const {
    QString text;
    for (const QStringList &row : m_rows)
        text += row.join(u'\t') + u'\n';
    return text;
}
