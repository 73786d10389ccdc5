#pragma once
// The help window behind F1. The page is read and checked before QTextBrowser lays it out, whose
// layout of nested tables doubles in time with each level (16 levels take a second, 30 000 never
// end), of a word grows with its square (200 KB without a space take 8 s) and of a plain page
// takes half a second a megabyte: a page beyond the bounds below is refused as a missing one is.
// Closing the window frees its document.

#include <QByteArray>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

// Bounds of a page the window shows, each well above the program's own page (38 KB, 21 tables
// of 405 cells, none nested) and well below a layout that the user would wait for.
struct HelpPageBounds {
    static constexpr qint64 mostBytes = 2 * 1024 * 1024;
    static constexpr int mostTables = 200;
    static constexpr int mostCells = 5000;
    static constexpr int mostTableDepth = 8;  // tables inside tables
    static constexpr int mostDepth =
        64;  // tables, lists, divisions and quotations inside each other
    static constexpr qsizetype mostWordBytes = 10000;  // of text without a space or a block between
};

// True when the page's tags keep within the bounds: a linear scan of its tags, comments skipped.
bool HelpPageLaysOutQuickly(const QByteArray &html);

// The page in the file when it is a regular file, readable and within the bounds; nothing
// otherwise. No more than the most bytes and one are read.
std::optional<QByteArray> ReadHelpPage(const QString &fileName);

class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Shows the page read from `fileName`, its links and pictures found beside it.
    void showPage(const QString &fileName, QByteArray html);

protected:
    // Esc is the main window's clear command there; here the key is the help's own and closes it.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The checked page for its own address; another page a link leads to is checked in the same
    // way.
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QUrl m_page;
    QByteArray m_html;
};
