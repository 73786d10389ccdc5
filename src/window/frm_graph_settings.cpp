// What the main window remembers between runs: its size, its position where the window system
// lets a program place its windows, whether it was maximized, and the folder last used in each
// file dialog. Nothing else: the fields start as specified and the dialogs with file type 1.

#include "window/frm_graph.h"

#include "window/file_dialog.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString SizeKey = u"window/size"_s;
const QString PositionKey = u"window/position"_s;
const QString MaximizedKey = u"window/maximized"_s;
const QString OpenFolderKey = u"dialogs/open"_s;
const QString SaveFolderKey = u"dialogs/save"_s;

// A Wayland compositor places windows itself and tells no program where its window is.
bool PositionsAllowed() { return !QGuiApplication::platformName().startsWith(u"wayland"_s); }

QString ExistingFolder(const QVariant &value) {
    const QString folder = value.toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

// The window system frames a window only once it is shown, and may place it where the frame goes
// beyond the screen. At the first move or resize that shows the frame, the window is fitted again,
// once.
class FrameFitter final : public QObject {
public:
    FrameFitter(QWidget *window, std::function<void()> fit)
        : QObject(window), m_fit(std::move(fit)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto *window = static_cast<QWidget *>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window->isVisible() && window->frameGeometry() != window->geometry()) {
            QMetaObject::invokeMethod(parent(), m_fit, Qt::QueuedConnection);
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    std::function<void()> m_fit;
};

// The window's size and its frame's position while it is shown in its normal state: maximized,
// the window keeps them to return to, and hidden, as at the end of a run, its frame is gone.
class PlaceTracker final : public QObject {
public:
    explicit PlaceTracker(QWidget *window) : QObject(window) {
        setObjectName(u"placeTracker"_s);
        window->installEventFilter(this);
    }
    std::optional<QRect> normalPlace() const { return m_place; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto *window = static_cast<QWidget *>(watched);
        const QEvent::Type type = event->type();
        const bool normal = !(window->windowState() &
                              (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        if ((type == QEvent::Move || type == QEvent::Resize) && window->isVisible() && normal)
            m_place = QRect(window->pos(), window->size());
        return false;
    }

private:
    std::optional<QRect> m_place;
};

}  // namespace

QRect ClampedToArea(const QRect &wanted, const QRect &area, const QMargins &frame) {
    const QRect inner = area.marginsRemoved(frame);
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(inner.size()));
    if (fitted.right() > inner.right())
        fitted.moveRight(inner.right());
    if (fitted.bottom() > inner.bottom())
        fitted.moveBottom(inner.bottom());
    if (fitted.left() < inner.left())
        fitted.moveLeft(inner.left());
    if (fitted.top() < inner.top())
        fitted.moveTop(inner.top());
    return fitted;
}

// A value of the wrong kind counts as never written; so does a file that could not be read, which
// gives no values.
void TfrmGraph::restorePlaces(const SettingsValues &places) {
    const QVariant size = places.value(SizeKey);
    const QVariant position = places.value(PositionKey);
    if (size.typeId() == QMetaType::QSize && size.toSize().isValid() && !size.toSize().isEmpty())
        resize(size.toSize());
    const bool placed = PositionsAllowed() && position.typeId() == QMetaType::QPoint;
    if (placed)
        move(position.toPoint());
    fitOnScreen(placed);
    // Once framed, the window may be moved where it is allowed to be.
    new FrameFitter(this, [this] { fitOnScreen(PositionsAllowed()); });
    new PlaceTracker(this);
    if (places.value(MaximizedKey).toString() == u"true"_s)
        setWindowState(windowState() | Qt::WindowMaximized);
    dlgFileOpen->setFolder(ExistingFolder(places.value(OpenFolderKey)));
    dlgFileSaveAs->setFolder(ExistingFolder(places.value(SaveFolderKey)));
}

SettingsValues TfrmGraph::places() const {
    SettingsValues places;
    // The size is the window's own, the position its frame's, as resize() and move() take them.
    const auto *tracker =
        findChild<const PlaceTracker *>(u"placeTracker"_s, Qt::FindDirectChildrenOnly);
    QRect place =
        tracker && tracker->normalPlace() ? *tracker->normalPlace() : QRect(pos(), size());
    // The width the analysis dock added goes with the dock: the next run starts without it.
    if (analysisShown())
        place.setWidth(place.width() - m_dockWidening);
    places.insert(SizeKey, place.size());
    if (PositionsAllowed())
        places.insert(PositionKey, place.topLeft());
    places.insert(MaximizedKey, isMaximized() ? u"true"_s : u"false"_s);
    if (const QString folder = dlgFileOpen->folder(); !folder.isEmpty())
        places.insert(OpenFolderKey, folder);
    if (const QString folder = dlgFileSaveAs->folder(); !folder.isEmpty())
        places.insert(SaveFolderKey, folder);
    return places;
}

// The window with its frame inside the screen's available area, whatever the scale: at twice the
// scale the design's 725 pixels are wider than a 1280-pixel screen, and its 441 higher than a
// 768-pixel one. Only a window placed by the
// program is moved; one the window system places keeps its place and is only made smaller.
void TfrmGraph::fitOnScreen(bool placed) {
    QScreen *target = placed ? QGuiApplication::screenAt(geometry().center()) : nullptr;
    if (!target)
        target = screen();
    QRect area = target->availableGeometry();
    // Wayland tells a client nothing of the desktop's panels, whose room is then counted in the
    // available area: a tenth of the screen's height is left for them.
    if (QGuiApplication::platformName().startsWith(u"wayland"_s) && area == target->geometry())
        area.setHeight(area.height() * 9 / 10);
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(),
                           frame.bottom() - geometry().bottom());
    const QRect wanted =
        placed ? geometry() : QRect(area.topLeft() + QPoint(margins.left(), margins.top()), size());
    const QRect fitted = ClampedToArea(wanted, area, margins);
    resize(fitted.size().expandedTo(minimumSizeHint().boundedTo(area.size())));
    if (placed)
        move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}
