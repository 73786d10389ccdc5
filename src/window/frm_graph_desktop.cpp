// The main window on the desktop: the help window behind F1, files dropped from a file manager.

#include "window/frm_graph.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTextBrowser>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The one local file a drag carries, or nothing.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    return data->urls().front().toLocalFile();
}

} // namespace

void TfrmGraph::showHelp()
{
    if (helpFile.isEmpty() || !QFileInfo(helpFile).isFile()) {
        showNotice(u"Справка недоступна: файл справки Help\\help.hlp на этой платформе не поставляется."_s);
        return;
    }
    if (!helpBrowser) {
        helpBrowser = new QTextBrowser(this);
        helpBrowser->setObjectName(u"helpBrowser"_s);
        helpBrowser->setWindowFlag(Qt::Window);
        helpBrowser->setWindowTitle(u"Kurvex - Справка"_s);
        helpBrowser->setOpenExternalLinks(true);
        helpBrowser->resize(640, 600);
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
