#pragma once
// The dock of «Исследовать график» beside the chart: the fields «f(x) =» and «Значение при x =»,
// the buttons that run and stop the analysis, the table of its results (kind, x, y, bracket) and a
// line saying what was found. It shows results and hands on what the user asks; the window runs
// the analysis (frm_graph_analysis.cpp).

#include "plot/graph_analysis.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QString>
#include <QTableView>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// The kind's name as the table shows it: «Корень», «Решение», «Минимум», «Максимум», «Разрыв»,
// «Касание нуля», «Значение».
QString FindingKindName(FindingKind kind);
// "3 корня, 2 экстремума": the counts of what was found, in words, for the chart's description
// and the dock's summary; also the solutions and jumps where there are any.
QString FindingCounts(const AnalysisResult &result);

// The results as the table shows them: kind, x, y and the bracket, each row's texts made when the
// view asks for them, so a million results cost no more than the rows on screen.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFindings(std::vector<Finding> findings);
    // The texts of a row: kind, x, y (or the engine's message), x_low, x_high.
    QStringList rowTexts(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Finding> m_findings;
};

// The dock's table over a FindingsModel, one line a row.
class FindingsTable : public QTableView {
    Q_OBJECT
public:
    explicit FindingsTable(QWidget *parent = nullptr);
    FindingsModel *findings() const { return m_model; }
    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    int currentRow() const { return currentIndex().row(); }
    // The text shown in a cell.
    QString text(int row, int column) const;

private:
    FindingsModel *m_model;
};

class AnalysisDock : public QFrame {
    Q_OBJECT
public:
    explicit AnalysisDock(QWidget *parent = nullptr);
    // Room for the four columns of 15-digit numbers.
    QSize sizeHint() const override;

    QLineEdit *edLevel = nullptr;
    QLineEdit *edValueAt = nullptr;
    QPushButton *btnAnalyse = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnClose = nullptr;
    FindingsTable *tblResults = nullptr;
    QLabel *lbSummary = nullptr;

    // The results in the table, numbers in the user's separator; `partial` says a stop ended it.
    void showResults(const AnalysisResult &result);
    // Empties the table and says why (a new build, a clear): `text` for the summary.
    void clearResults(const QString &text);
    // While the analysis runs: the buttons, and the summary says so.
    void setRunning(bool running);
    // The table as «kind<TAB>x<TAB>y<TAB>x_low<TAB>x_high» lines, as the clipboard gets it.
    QString tableText() const;

signals:
    void analyseRequested();
    void stopRequested();
    void closeRequested();
    // The row of the table chosen, -1 for none.
    void rowChosen(int row);
};
