// The main window on the desktop: the help window behind F1, files dropped from a file manager.

#include "window/frm_graph.h"

#include "edge/system_names.h"
#include "window/help_window.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The one local file a drag carries, or nothing.
QString DroppedFile(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile())
        return {};
    return UrlFileName(data->urls().front());
}

}  // namespace

void TfrmGraph::showHelp() {
    if (!helpBrowser || !helpBrowser->isVisible()) {
        // Read afresh at every opening: a page too large or too costly to lay out is refused as
        // a missing one is.
        std::optional<QByteArray> page = helpFile.isEmpty() ? std::nullopt : ReadHelpPage(helpFile);
        if (!page) {
            showNotice(
                u"Справка недоступна: файл справки Help\\help.hlp на этой платформе не поставляется."_s);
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
        }
        static_cast<HelpBrowser *>(helpBrowser)->showPage(helpFile, std::move(*page));
    }
    helpBrowser->show();
    helpBrowser->raise();
    helpBrowser->activateWindow();
}

void TfrmGraph::dragEnterEvent(QDragEnterEvent *event) {
    if (actFileOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmGraph::dragMoveEvent(QDragMoveEvent *event) {
    if (actFileOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmGraph::dropEvent(QDropEvent *event) {
    const QString fileName = DroppedFile(event->mimeData());
    if (!actFileOpen->isEnabled() || fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that the file manager is not held by an error box.
    QMetaObject::invokeMethod(
        this, [this, fileName] { openFile(fileName); }, Qt::QueuedConnection);
}
