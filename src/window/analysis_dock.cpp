/*
 * Shows the findings of a graph analysis in a panel with two input fields, a table and a summary
 * line. The panel computes nothing: its buttons and Enter in a field only emit signals, and its
 * owner answers through setRunning, showResults and clearResults. The model keeps the findings,
 * from which both the table's cells and tableText take their words. setRunning(false) leaves the
 * running text in the summary, so showResults or clearResults has to follow to replace it.
 */
#include "window/analysis_dock.h"

#include "edge/cp1251.h"
#include "expr/MyMath.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 1 корень, 2 корня, 5 корней: the Russian plural of a count.
QString Counted(std::size_t count, const QString &one, const QString &few, const QString &many) {
    // The last two digits are tested first, since 11 to 14 take the third form whatever their last
    // digit: 112 has lastTwo 12 and gives корней, while 22 has last 2 and gives корня, and 21
    // gives корень.
    const std::size_t lastTwo = count % 100, last = count % 10;
    const QString &word = lastTwo >= 11 && lastTwo <= 14 ? many
                          : last == 1                    ? one
                          : last >= 2 && last <= 4       ? few
                                                         : many;
    return QString::number(count) + u' ' + word;
}

// A missing value becomes an empty text, so rowTexts keeps its number of columns whatever a
// finding lacks.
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
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // can warn about a kind that has no name yet.
    return {};
}

// Roots and extrema are told even when there are none; the other kinds appear only when found, and
// plain values are not counted at all. Two roots, one minimum and one jump give "2 корня, 1
// экстремум, 1 разрыв".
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

void FindingsModel::setFindings(std::vector<Finding> findings) {
    // The swap must stay between the two reset calls: they make the attached view drop its indexes
    // into the old rows and read the new count.
    beginResetModel();
    m_findings = std::move(findings);
    endResetModel();
}

// Gives five texts, one more than the table has columns: the interval's ends are separate here,
// while data() joins them in column 3. The row is not checked, so callers pass one below
// rowCount().
QStringList FindingsModel::rowTexts(int row) const {
    const Finding &f = m_findings[std::size_t(row)];
    QString kind = FindingKindName(f.kind);
    if (f.level)
        kind += u" (c = "_s + NumberText(f.level) + u')';
    // Where no y was computed, the finding's message stands in its place.
    const QString y = f.y ? NumberText(f.y) : FromCp1251(f.message);
    return {kind, NumberText(f.x), y, NumberText(f.xLow), NumberText(f.xHigh)};
}

// The model is a flat table: a valid parent is a cell, and cells have no children.
int FindingsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant FindingsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_findings.size()))
        return {};
    const Finding &f = m_findings[std::size_t(index.row())];
    if (role == Qt::ToolTipRole) {
        // Only the interval column has a tooltip, and only when both values of f are known.
        if (index.column() == 3 && f.yLow && f.yHigh)
            return u"f = "_s + NumberText(f.yLow) + u" и "_s + NumberText(f.yHigh);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // Column 3 must be answered before the general case below, because entry 3 of rowTexts is the
    // lower end alone. With either end missing the cell stays empty.
    if (index.column() == 3)
        return f.xLow && f.xHigh
                   ? u"["_s + NumberText(f.xLow) + u"; "_s + NumberText(f.xHigh) + u']'
                   : QString();
    // Only columns 0 to 2 get here, where the table and rowTexts agree.
    return rowTexts(index.row())[index.column()];
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1, so section 0 reads 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList titles{u"Вид"_s, u"x"_s, u"y"_s, u"Интервал"_s};
    return section >= 0 && section < titles.size() ? titles[section] : QVariant();
}

FindingsTable::FindingsTable(QWidget *parent)
    : QTableView(parent), m_model(new FindingsModel(this)) {
    // A view does not own the model it is given; this one goes with the table because the table is
    // its parent. The call also creates the selection model that AnalysisDock connects to.
    setModel(m_model);
}

QString FindingsTable::text(int row, int column) const {
    return m_model->index(row, column).data().toString();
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
    // Nothing runs at first; setRunning keeps this button and btnAnalyse in opposite states.
    btnStop->setEnabled(false);
    btnClose = new QPushButton(u"Закрыть"_s, this);
    btnClose->setObjectName(u"btnAnalysisClose"_s);

    tblResults = new FindingsTable(this);
    tblResults->setObjectName(u"tblResults"_s);
    tblResults->setAccessibleName(u"Результаты исследования"_s);
    // The viewport and the headers are widgets of their own, so a screen reader needs a name on
    // each.
    tblResults->viewport()->setAccessibleName(u"Результаты исследования"_s);
    tblResults->verticalHeader()->setAccessibleName(u"Номера строк"_s);
    tblResults->horizontalHeader()->setAccessibleName(u"Столбцы"_s);
    tblResults->setCornerButtonEnabled(false);
    // Even hidden, this header holds the row heights, which showResults sets through it.
    tblResults->verticalHeader()->hide();
    tblResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblResults->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab then moves on to the next widget instead of stepping through every cell; the arrow keys
    // still move within the table.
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
    // The summary also shows text handed to clearResults; as plain text, a "<" in it is never
    // taken for markup.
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

    // Signals joined to signals: the owner alone decides what a click does, closing included.
    connect(btnAnalyse, &QPushButton::clicked, this, &AnalysisDock::analyseRequested);
    connect(btnStop, &QPushButton::clicked, this, &AnalysisDock::stopRequested);
    connect(btnClose, &QPushButton::clicked, this, &AnalysisDock::closeRequested);
    // Enter in a field runs the analysis with it.
    connect(edLevel, &QLineEdit::returnPressed, this, &AnalysisDock::analyseRequested);
    connect(edValueAt, &QLineEdit::returnPressed, this, &AnalysisDock::analyseRequested);
    // The table's constructor has already set the model, so the selection model exists here.
    // Another setModel would bring a new one and leave this connection behind. The row is -1 when
    // no row is current.
    connect(tblResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit rowChosen(current.row()); });
}

QSize AnalysisDock::sizeHint() const {
    // The width follows the font, as 62 digits of it, so larger text gets a wider panel.
    return {fontMetrics().horizontalAdvance(u'0') * 62, QFrame::sizeHint().height()};
}

void AnalysisDock::showResults(const AnalysisResult &result) {
    // The findings go in first, because the row height below is measured on the new first row.
    tblResults->findings()->setFindings(result.findings);
    const int row = tblResults->rowCount();
    if (row > 0) {
        // The first row's height as the view would size it: its item's, and the grid's line.
        const int height = tblResults->sizeHintForIndex(tblResults->model()->index(0, 0)).height();
        // Rows of a fixed header take the default size, so this one call sets them all: an item 17
        // high with the grid shown gives 18. With no rows the earlier height stays.
        tblResults->verticalHeader()->setDefaultSectionSize(height +
                                                            (tblResults->showGrid() ? 1 : 0));
    }
    QString summary = result.findings.empty() ? u"Ничего не найдено"_s : FindingCounts(result);
    // The four-argument arg() fills all the places in one pass, so a text put in is not searched
    // for further markers.
    if (result.leastY && result.greatestY)
        summary += u". Наименьшее значение %1 при x = %2, наибольшее %3 при x = %4"_s.arg(
            NumberText(result.leastY), NumberText(result.leastX), NumberText(result.greatestY),
            NumberText(result.greatestX));
    if (result.partial)
        summary += u". Исследование остановлено: найдено не всё"_s;
    // The parts above begin with their own separator and none ends with a full stop, so it is
    // added once here: "Ничего не найдено. Исследование остановлено: найдено не всё."
    lbSummary->setText(summary + u'.');
    tblResults->setAccessibleDescription(lbSummary->text());
}

void AnalysisDock::clearResults(const QString &text) {
    tblResults->findings()->setFindings({});
    // Shown exactly as given, with no full stop added.
    lbSummary->setText(text);
    tblResults->setAccessibleDescription(text);
}

void AnalysisDock::setRunning(bool running) {
    btnAnalyse->setEnabled(!running);
    btnStop->setEnabled(running);
    // The table is not emptied here: the earlier findings stay visible until showResults or
    // clearResults replaces them.
    if (running) {
        lbSummary->setText(u"Идёт исследование…"_s);
        tblResults->setAccessibleDescription(lbSummary->text());
    }
}

QString AnalysisDock::tableText() const {
    QString text;
    const FindingsModel *model = tblResults->findings();
    // One line per finding, without titles. Empty values keep their tabs, so the five columns stay
    // aligned: a finding without an interval ends in two empty fields.
    for (int row = 0; row < model->rowCount(); ++row)
        text += model->rowTexts(row).join(u'\t') + u'\n';
    return text;
}
