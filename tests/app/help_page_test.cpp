// The help page as the help window shows it: the page loads into a QTextBrowser with its title,
// its links reach their anchors, and every example it states is what the engine computes. An
// example table is one whose head reads "Формула | x | Результат" (y of a formula at x, "—" for a
// formula without x) or "X от | X до | Шаг | Значения x" (the x values a build computes). A
// result is written with 15 significant digits as the program writes numbers, or as "Ошибка: "
// and the message the user reads.

#include "expr/MyMath.h"
#include "files/cp1251.h"
#include "plot/formula.h"
#include "plot/graph_build.h"
#include "window/frm_graph.h"

#include <QAction>

#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Row = QStringList;

const QString NoX = QStringLiteral("—");
const std::string ErrorPrefix = "Ошибка: ";

QString CellText(const QTextTable &table, int row, int column) {
    const QTextTableCell cell = table.cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText().simplified();
}

void CollectTables(QTextFrame *frame, std::vector<const QTextTable *> &tables) {
    for (QTextFrame *child : frame->childFrames()) {
        if (const auto *table = qobject_cast<const QTextTable *>(child))
            tables.push_back(table);
        CollectTables(child, tables);
    }
}

// The page loaded as the help window loads it: from the file, by its URL.
class HelpPage : public testing::Test {
protected:
    HelpPage() {
        m_browser.setSource(QUrl::fromLocalFile(QStringLiteral(HELP_PAGE)));
        SetDecimalSeparator(',');
        FillConstants();
    }
    ~HelpPage() override { SetDecimalSeparator(m_separator); }

    const QTextDocument &document() const { return *m_browser.document(); }

    // The body rows of every table headed by `head`.
    std::vector<Row> exampleRows(const QStringList &head) const {
        std::vector<const QTextTable *> tables;
        CollectTables(document().rootFrame(), tables);
        std::vector<Row> rows;
        for (const QTextTable *table : tables) {
            if (table->columns() != head.size())
                continue;
            Row first;
            for (int column = 0; column < table->columns(); ++column)
                first << CellText(*table, 0, column);
            if (first != head)
                continue;
            for (int row = 1; row < table->rows(); ++row) {
                Row cells;
                for (int column = 0; column < table->columns(); ++column)
                    cells << CellText(*table, row, column);
                rows.push_back(cells);
            }
        }
        return rows;
    }

private:
    QTextBrowser m_browser;
    char m_separator = DecimalSeparator();
};

// The Windows-1251 text the engine and the build report, for comparing with the page's UTF-8.
std::string Engine(const QString &text) { return Cp1251FromUtf8(text.toStdString()); }

// A window with the four fields and nothing else: the build reads the range and the step from it.
class RangeView final : public GraphView {
public:
    RangeView(const QString &start, const QString &end, const QString &step)
        : m_fields{"x", Engine(start), Engine(end), Engine(step)} {}
    std::string fieldText(Field field) const override { return m_fields[static_cast<int>(field)]; }
    void setFieldText(Field field, const std::string &text) override {
        m_fields[static_cast<int>(field)] = text;
    }
    void setCaption(const std::string &) override {}
    void setChartTitle(const std::string &) override {}
    void setCommandEnabled(Command, bool) override {}
    void setGaugeMaximum(int) override {}
    void setGaugePosition(int) override {}
    int seriesCount() const override { return 1; }
    void addPoint(int, double, double, const std::string &, std::uint32_t) override {}
    void redrawChart(int) override {}
    void processEvents() override {}

private:
    std::string m_fields[4];
};

TEST_F(HelpPage, LoadsWithItsTitle) {
    EXPECT_EQ(document().metaInformation(QTextDocument::DocumentTitle),
              QStringLiteral("Справка Kurvex"));
    const QString text = document().toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Kurvex: график функции y = f(x)")))
        << text.left(80).toStdString();
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
}

TEST_F(HelpPage, EveryLinkReachesAnAnchor) {
    std::set<QString> names;
    std::vector<QString> links;
    for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            for (const QString &name : format.anchorNames())
                names.insert(name);
            if (!format.anchorHref().isEmpty())
                links.push_back(format.anchorHref());
        }
    }
    ASSERT_FALSE(links.empty());
    for (const QString &link : links) {
        ASSERT_TRUE(link.startsWith(u'#')) << link.toStdString();
        EXPECT_TRUE(names.count(link.mid(1))) << link.toStdString();
    }
}

TEST_F(HelpPage, FormulaExamplesAreWhatTheEngineComputes) {
    const std::vector<Row> rows =
        exampleRows({QStringLiteral("Формула"), QStringLiteral("x"), QStringLiteral("Результат")});
    ASSERT_FALSE(rows.empty());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.join(QStringLiteral(" | ")).toStdString());
        std::string result;
        try {
            const long double x = row[1] == NoX ? 0 : ParseFloatText(Engine(row[1]));
            result = FloatToGeneralText(FormulaValue(Engine(row[0]), x));
        } catch (const MathError &error) {
            result = Engine(QString::fromStdString(ErrorPrefix)) + error.what();
        }
        EXPECT_EQ(result, Engine(row[2]));
    }
}

TEST_F(HelpPage, RangeExamplesAreTheXValuesOfABuild) {
    const std::vector<Row> rows =
        exampleRows({QStringLiteral("X от"), QStringLiteral("X до"), QStringLiteral("Шаг"),
                     QStringLiteral("Значения x")});
    ASSERT_FALSE(rows.empty());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.join(QStringLiteral(" | ")).toStdString());
        RangeView view(row[0], row[1], row[2]);
        std::string result;
        try {
            BuildGraph(view);
            for (const long double x : PointX)
                result += (result.empty() ? "" : "; ") + FloatToGeneralText(x);
        } catch (const std::runtime_error &error) {
            result = Engine(QString::fromStdString(ErrorPrefix)) + error.what();
        }
        EXPECT_EQ(result, Engine(row[3]));
    }
}

}  // namespace

// Every key of the main window's commands, the copy commands among them, is in the keys table; a
// cell may name several keys, each followed by what it says of them.
TEST_F(HelpPage, KeysTableListsEveryShortcutOfTheWindow) {
    std::set<QString> keys;
    for (const Row &row : exampleRows({QStringLiteral("Клавиша"), QStringLiteral("Действие")}))
        for (const QString &key : row[0].split(QStringLiteral(", ")))
            keys.insert(key.section(QLatin1Char(' '), 0, 0));
    ASSERT_FALSE(keys.empty());
    TfrmGraph window;
    int shortcuts = 0;
    for (const QAction *action : window.actions()) {
        for (const QKeySequence &shortcut : action->shortcuts()) {
            ++shortcuts;
            EXPECT_TRUE(keys.count(shortcut.toString(QKeySequence::PortableText)))
                << shortcut.toString(QKeySequence::PortableText).toStdString();
        }
    }
    EXPECT_GE(shortcuts, 12);
    // The keys the window matches itself, and the chart's.
    for (const QAction *command : window.commandList()) {
        if (command) {
            EXPECT_TRUE(keys.count(CommandKey(*command).toString(QKeySequence::PortableText)))
                << command->text().toStdString();
        }
    }
    for (const char *key : {"Menu", "Shift+F10", "F10", "Ctrl+Tab", "Left", "Right", "Home", "End",
                            "PageUp", "PageDown", "Shift+Left", "Shift+Up", "+", "-"})
        EXPECT_TRUE(keys.count(QString::fromLatin1(key))) << key;
}
