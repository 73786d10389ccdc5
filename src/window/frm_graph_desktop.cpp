// The main window on the desktop: the help window behind F1, files dropped from a file manager.

#include "window/frm_graph.h"

#include "edge/system_names.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The one local file a drag carries, or nothing.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    return UrlFileName(data->urls().front());
}

bool IsPlainEscape(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier;
}

// Esc closes the help as it closes a dialog.
class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    // Esc is the main window's clear command there; here the key is the help's own.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride && IsPlainEscape(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        return QTextBrowser::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (IsPlainEscape(*event))
            close();
        else
            QTextBrowser::keyPressEvent(event);
    }
};

} // namespace

void TfrmGraph::showHelp()
{
    if (helpFile.isEmpty() || !QFileInfo(helpFile).isFile()) {
        showNotice(u"Справка недоступна: файл справки Help\\help.hlp на этой платформе не поставляется."_s);
        return;
    }
    if (!helpBrowser) {
        helpBrowser = new HelpBrowser(this);
        helpBrowser->setObjectName(u"helpBrowser"_s);
        helpBrowser->setWindowFlag(Qt::Window);
        helpBrowser->setWindowTitle(u"Kurvex - Справка"_s);
        helpBrowser->setOpenExternalLinks(true);
        // At most the screen's free area, whatever the scale.
        const QRect free = screen()->availableGeometry();
        helpBrowser->resize(QSize(640, 600).boundedTo(free.size() * 9 / 10));
        helpBrowser->setSource(QUrl::fromLocalFile(helpFile));
    }
    helpBrowser->show();
    helpBrowser->raise();
    helpBrowser->activateWindow();
}

void TfrmGraph::dragEnterEvent(QDragEnterEvent *event)
{
    if (actFileOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmGraph::dragMoveEvent(QDragMoveEvent *event)
{
    if (actFileOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmGraph::dropEvent(QDropEvent *event)
{
    const QString fileName = DroppedFile(event->mimeData());
    if (!actFileOpen->isEnabled() || fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that the file manager is not held by an error box.
    QMetaObject::invokeMethod(this, [this, fileName] { openFile(fileName); }, Qt::QueuedConnection);
}
