/*
 * Checks a help page before it is laid out and shows it in a text browser fed from memory.
 * ReadHelpPage reads a bounded number of bytes and hands them to the tag scan; showPage keeps the
 * bytes and sets the source, which makes QTextBrowser ask loadResource for them. Another local
 * page comes through loadResource too and is read and scanned there. Closing drops both bytes and
 * document, so showPage has to run again before the next opening.
 */
#include "window/help_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

bool IsPlainEscape(const QKeyEvent &event) {
    return event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier;
}

// Written out rather than given to an HTML parser: the check has to cost less than the layout it
// guards against, and needs only the names of the tags.
std::string_view TagName(std::string_view text, std::size_t &at) {
    // Leaves `at` on the first byte after the name: "h2 class" gives "h2" and stops at the space.
    // The name is empty where no letter or digit follows.
    const std::size_t start = at;
    while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at])))
        ++at;
    return text.substr(start, at - start);
}

// Only `name` is folded to lower case, so `tag` has to be given in lower case.
bool Is(std::string_view name, std::string_view tag) {
    return name.size() == tag.size() &&
           std::equal(name.begin(), name.end(), tag.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

bool HelpPageLaysOutQuickly(const QByteArray &html) {
    const std::string_view text(html.constData(), std::size_t(html.size()));
    int tables = 0, cells = 0, tableDepth = 0, depth = 0;
    qsizetype word = 0;  // bytes since the last place a line may break
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '<') {
            // Counts bytes, not characters: a Cyrillic letter in UTF-8 counts as two.
            word = std::isspace(static_cast<unsigned char>(text[at])) ? 0 : word + 1;
            if (word > HelpPageBounds::mostWordBytes)
                return false;
            ++at;
            continue;
        }
        ++at;
        if (text.substr(at, 3) == "!--") {
            at = text.find("-->", at + 3);
            if (at == std::string_view::npos)
                break;
            at += 3;
            continue;
        }
        const bool closing = at < text.size() && text[at] == '/';
        at += closing;
        const std::string_view name = TagName(text, at);
        // Without a '>' the position becomes one past the size, which ends the loop.
        at = std::min(text.find('>', at), text.size()) + 1;
        const bool table = Is(name, "table");
        const bool container = table || Is(name, "ul") || Is(name, "ol") || Is(name, "dl") ||
                               Is(name, "div") || Is(name, "blockquote");
        const bool cell = Is(name, "td") || Is(name, "th");
        // A block ends a word; an inline tag (a link, bold type) does not.
        if (container || cell || Is(name, "p") || Is(name, "br") || Is(name, "li") ||
            Is(name, "tr") || Is(name, "pre") || Is(name, "dt") || Is(name, "dd") ||
            Is(name, "hr") || (name.size() == 2 && std::tolower(name[0]) == 'h'))
            word = 0;
        if (closing) {
            // A closing tag with no opening one must not take a depth below zero, or as many later
            // levels would go uncounted. "<ul><table><td>" gives depth 2, table depth 1, one table
            // and one cell.
            depth -= container && depth > 0;
            tableDepth -= table && tableDepth > 0;
            continue;
        }
        depth += container;
        tableDepth += table;
        tables += table;
        cells += cell;
        if (depth > HelpPageBounds::mostDepth || tableDepth > HelpPageBounds::mostTableDepth ||
            tables > HelpPageBounds::mostTables || cells > HelpPageBounds::mostCells)
            return false;
    }
    return true;
}

std::optional<QByteArray> ReadHelpPage(const QString &fileName) {
    // Only a regular file: a pipe would hold the window until something writes to it.
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The one byte more tells a file of exactly the most bytes, which is accepted, from a longer
    // one.
    QByteArray html = file.read(HelpPageBounds::mostBytes + 1);
    if (file.error() != QFileDevice::NoError || html.size() > HelpPageBounds::mostBytes ||
        !HelpPageLaysOutQuickly(html))
        return std::nullopt;
    return html;
}

void HelpBrowser::showPage(const QString &fileName, QByteArray html) {
    // Both members are set before setSource(), which calls loadResource() while it runs.
    m_html = std::move(html);
    m_page = QUrl::fromLocalFile(fileName);
    // A source set again is not loaded again: the page may have changed since the window closed.
    setSource(QUrl());
    setSource(m_page);
}

bool HelpBrowser::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride &&
        IsPlainEscape(*static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, not as a
        // shortcut.
        event->accept();
        return true;
    }
    return QTextBrowser::event(event);
}

void HelpBrowser::keyPressEvent(QKeyEvent *event) {
    if (IsPlainEscape(*event))
        close();
    else
        QTextBrowser::keyPressEvent(event);
}

void HelpBrowser::closeEvent(QCloseEvent *event) {
    QTextBrowser::closeEvent(event);
    // A refused close leaves the window open, so its page has to stay.
    if (!event->isAccepted())
        return;
    m_html.clear();
    m_html.squeeze();
    m_page.clear();
    setSource(QUrl());
    document()->clear();
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name) {
    if (type != QTextDocument::HtmlResource)
        return QTextBrowser::loadResource(type, name);
    // An empty kept page falls through and is read from its file.
    if (name == m_page && !m_html.isEmpty())
        return m_html;
    if (!name.isLocalFile())
        return {};
    const std::optional<QByteArray> page = ReadHelpPage(name.toLocalFile());
    return page ? QVariant(*page) : QVariant();
}
