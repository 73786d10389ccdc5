// The help window's bounds: the pages it refuses before laying them out (30 000 nested tables in
// 1.3 MB, a page of 100 MB, a word of 200 KB, a pipe), the notice it shows for them as for a
// missing page, the program's own page within the bounds, and the document freed when the window
// closes.

#include "window/help_window.h"

#include "support/shown_window.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray Repeated(const QByteArray &piece, int times) {
    QByteArray all;
    all.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

QByteArray Nested(const QByteArray &open, const QByteArray &close, int depth) {
    return "<html><body>" + Repeated(open, depth) + "x" + Repeated(close, depth) + "</body></html>";
}

QByteArray OwnPage() {
    QFile file(QStringLiteral(HELP_PAGE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct StructureCase {
    const char *name;
    QByteArray html;
    bool quick;
};
void PrintTo(const StructureCase &c, std::ostream *os) { *os << c.name; }

class HelpStructure : public testing::TestWithParam<StructureCase> {};

TEST_P(HelpStructure, IsCheckedBeforeTheLayout) {
    EXPECT_EQ(HelpPageLaysOutQuickly(GetParam().html), GetParam().quick);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpStructure,
    testing::Values(
        StructureCase{"OwnPage", OwnPage(), true},
        StructureCase{"ThirtyThousandNestedTables",
                      Nested("<table><tr><td>", "</td></tr></table>", 30000), false},
        StructureCase{"EightNestedTables", Nested("<table><tr><td>", "</td></tr></table>", 8),
                      true},
        StructureCase{"NineNestedTables", Nested("<TABLE><TR><TD>", "</TD></TR></TABLE>", 9),
                      false},
        StructureCase{"TablesNeverClosed", Repeated("<table><tr><td>x", 9), false},
        StructureCase{"TwoHundredTables", Repeated("<table><tr><td>x</td></tr></table>", 200),
                      true},
        StructureCase{"TwoHundredAndOneTables", Repeated("<table><tr><td>x</td></tr></table>", 201),
                      false},
        StructureCase{"FiveThousandAndOneCells",
                      "<table><tr>" + Repeated("<td>1</td>", 5001) + "</tr></table>", false},
        StructureCase{"SixtyFiveNestedLists", Nested("<ul><li>", "</li></ul>", 65), false},
        StructureCase{"ThirtyThousandNestedDivisions", Nested("<div>", "</div>", 30000), false},
        StructureCase{"LongestWord",
                      "<p>" + Repeated("a", 10000) + "</p><p>" + Repeated("b", 10000) + "</p>",
                      true},
        StructureCase{"LongerWord",
                      "<p>" + Repeated("a", 5000) + "<b>" + Repeated("a", 5001) + "</b></p>",
                      false},
        StructureCase{"CellsWithoutSpaces",
                      "<table><tr>" + Repeated("<td>12345</td>", 4000) + "</tr></table>", true},
        StructureCase{"TablesInAComment",
                      "<!--" + Repeated("<table>", 100) + "-->" + Repeated("<table></table>", 3),
                      true}),
    [](const testing::TestParamInfo<StructureCase> &param) {
        return std::string(param.param.name);
    });

class HelpWindow : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ShownWindowTest::SetUp();
    }
    QString page(const QByteArray &html) {
        QFile file(dir.filePath(u"help.html"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(html);
        return file.fileName();
    }
    // F1 with `fileName` as the help page: true when the page shows, false when the notice does.
    bool pressF1(const QString &fileName) {
        window->helpFile = fileName;
        const qsizetype before = notices.size();
        QTest::keyClick(window->edFunc, Qt::Key_F1);
        const bool shown = window->helpBrowser && window->helpBrowser->isVisible();
        EXPECT_NE(shown, notices.size() > before);
        if (notices.size() > before) {
            EXPECT_EQ(
                notices.back(),
                u"Справка недоступна: файл справки Help\\help.hlp на этой платформе не поставляется."_s);
        }
        return shown;
    }
    QTemporaryDir dir;
};

TEST_F(HelpWindow, PagesBeyondTheBoundsAreRefusedAsAMissingOne) {
    EXPECT_FALSE(pressF1(page(Nested("<table><tr><td>", "</td></tr></table>", 30000))));
    // A hundred megabytes, of which no more than the bound are read.
    QFile large(dir.filePath(u"large.html"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(100 * 1024 * 1024));
    large.close();
    EXPECT_FALSE(pressF1(large.fileName()));
    EXPECT_FALSE(
        pressF1(page("<p>" + Repeated("a ", int(HelpPageBounds::mostBytes) / 2) + "</p>")));
    EXPECT_FALSE(pressF1(page("<p>" + Repeated("a", 200 * 1024) + "</p>")));
    // A pipe that nobody writes to would hold the window at its opening.
    const QString pipe = dir.filePath(u"pipe.html"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(pressF1(pipe));
    EXPECT_FALSE(pressF1(dir.path()));
    // Within the bounds, up to the last byte.
    EXPECT_TRUE(
        pressF1(page("<p>" + Repeated("a ", int(HelpPageBounds::mostBytes) / 2 - 4) + "</p>")));
}

TEST_F(HelpWindow, OwnPageShowsAndClosingFreesTheDocument) {
    ASSERT_TRUE(pressF1(QStringLiteral(HELP_PAGE)));
    QTextBrowser *browser = window->helpBrowser;
    EXPECT_GT(browser->document()->characterCount(), 10000);
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    QTest::keyClick(browser, Qt::Key_Escape);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_LE(browser->document()->characterCount(), 1);
    // Opened again, the page is read again: a changed page shows as it is now.
    EXPECT_TRUE(pressF1(page("<p>Другая страница</p>")));
    EXPECT_EQ(browser->toPlainText(), u"Другая страница"_s);
    browser->close();
    EXPECT_FALSE(pressF1(page(Nested("<table><tr><td>", "</td></tr></table>", 30000))));
    EXPECT_FALSE(browser->isVisible());
}

}  // namespace
