/*
 * Runs a small modal dialog that fades in, types out a block of comment lines again and again, and
 * opens a site or mail link on a click. Two timers drive it once FormShow has started them: one
 * steps the window opacity, the other lengthens the visible text. Closing is a loop through the
 * same fade: closeEvent asks FormClose, which may refuse and turn the fade downwards, and the fade
 * calls close() again at opacity 0. The fade direction, the typed length and the version numbers
 * are globals shared by all instances, so the code suits one dialog at a time. Texts and speeds
 * must be set before showing, because FormShow reads them.
 */
#include "about/AboutUnit.h"

#include "about/version_note.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

using namespace Qt::StringLiterals;

// The dialog constructed last, or null once that one is destroyed. ReadFileVersion writes its
// failure text through this pointer.
TfrmAbout *frmAbout = nullptr;
// Refreshed by each FormCreate and not while the dialog lives, so a compositor started or stopped
// later goes unnoticed until the next construction.
bool AlphaSupported = false;
// Direction of the opacity timer: true counts up to 255, false counts down to 0 and then closes.
bool FadingIn = false;
// Length of the comment text now shown, in QString units; the two line-end characters of each line
// count too.
std::int32_t TypedChars = 0;
// The four version numbers keep their values when reading fails, and all four at zero means that
// there is no number to show.
std::int32_t VerMajor = 0;
std::int32_t VerMinor = 0;
std::int32_t VerRelease = 0;
std::int32_t VerBuild = 0;

namespace {

const QColor LinkColour(0, 0, 128);
const QColor HotLinkColour(0, 0, 255);
constexpr int ClientWidth = 417;
constexpr int ClientHeight = 183;
// The design font is 11 pixels high; the application's own family is used at that size.
constexpr int FontPixelSize = 11;
// The least room between a caption and the text that follows it on the same line.
constexpr int CaptionGap = 4;

// Switching a timer on that is already on must not restart its period, nor a new interval that
// equals the old one: QTimer restarts in both cases.
void setTimerEnabled(QTimer *timer, bool enabled) {
    if (timer->isActive() == enabled)
        return;
    if (enabled)
        timer->start();
    else
        timer->stop();
}

// The interval is an int, so larger values are capped first: 4294967295 becomes 2147483647 instead
// of turning negative in the cast.
void setTimerInterval(QTimer *timer, std::uint32_t milliseconds) {
    const int interval = static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX));
    if (timer->interval() != interval)
        timer->setInterval(interval);
}

#if QT_CONFIG(xcb)
// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

// A compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it serves.
bool compositorRuns(xcb_connection_t *connection) {
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY: ":0.1" gives screen 1 and so the selection
    // "_NET_WM_CM_S1". A result of 0 means the name could not be parsed, and screen 0 is assumed.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The argument 1 asks only for an existing atom, so the query does not create the name on the
    // server.
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr));
    // The atom exists once any client has asked for it; no atom, no owner.
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr));
    // A missing reply counts as no compositor, which makes the dialog appear at once without a
    // fade.
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#endif

}  // namespace

// The order matters: FormCreate changes lbVersion, so the labels must exist, and ReadFileVersion
// reaches that label through frmAbout, so the pointer must be set before it runs.
TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
    createControls();
    frmAbout = this;
    FormCreate();
}

TfrmAbout::~TfrmAbout() {
    FormDestroy();
    // A newer dialog may have taken the pointer over; only the current holder clears it.
    if (frmAbout == this)
        frmAbout = nullptr;
}

// Valid from FormCreate until FormDestroy, which releases the list.
QStringList &TfrmAbout::VersionComments() { return *m_versionComments; }

void TfrmAbout::setAlphaBlend(bool on) {
    if (m_alphaBlend == on)
        return;
    m_alphaBlend = on;
    setWindowOpacity(m_alphaBlend ? m_alphaBlendValue / 255.0 : 1.0);
}

// Stores the value even while blending is off, and touches the window only when it is on. The
// range 0 to 255 maps to an opacity of 0 to 1, so 51 gives 0.2.
void TfrmAbout::setAlphaBlendValue(int value) {
    value = std::clamp(value, 0, 255);
    if (m_alphaBlendValue == value)
        return;
    m_alphaBlendValue = value;
    if (m_alphaBlend)
        setWindowOpacity(m_alphaBlendValue / 255.0);
}

void TfrmAbout::createControls() {
    setWindowTitle(u"О программе"_s);
    setFixedSize(ClientWidth, ClientHeight);
    // The background is the button face; the window keeps its own roles so that texts stay in
    // the window-text colour (a button background would draw them in the button-text colour).
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // The font is set before the labels are made, because each label inherits it and adjustSize
    // measures the text with it.
    QFont designFont = QGuiApplication::font();
    designFont.setPixelSize(FontPixelSize);
    setFont(designFont);
    // Opacity is on from the start at 0, so where it works the window starts invisible.
    setWindowOpacity(0.0);

    lbName = createLabel(u"Имя"_s, 2, 2);
    lbVersion = createLabel(u"Версия"_s, 2, 18);
    lbCopyRight = createLabel(u"CopyRight"_s, 2, 34);
    lbComments = createLabel(u"Комментарии:"_s, 2, 50);
    lbContOfCmts = createLabel(QString(), 78, 50);
    lbSite = createLinkLabel(u"Сайт автора:"_s, 8, 138);
    lbURL = createLinkLabel(u"lbURL"_s, 75, 138);
    lbMail = createLinkLabel(u"e-Mail автора:"_s, 8, 156);
    lbeMail = createLinkLabel(u"lbeMail"_s, 80, 156);
    // The design places the texts after their captions for a narrow font; a wider one moves them.
    placeAfter(lbContOfCmts, lbComments, 78);
    placeAfter(lbURL, lbSite, 75);
    placeAfter(lbeMail, lbMail, 80);

    TextTimer = new QTimer(this);
    TextTimer->setTimerType(Qt::PreciseTimer);
    TextTimer->setInterval(100);
    connect(TextTimer, &QTimer::timeout, this, &TfrmAbout::TextTimerTimer);
    AlphaTimer = new QTimer(this);
    AlphaTimer->setTimerType(Qt::PreciseTimer);
    AlphaTimer->setInterval(1);
    connect(AlphaTimer, &QTimer::timeout, this, &TfrmAbout::AlphaTimerTimer);
}

QLabel *TfrmAbout::createLabel(const QString &text, int left, int top) {
    auto *label = new QLabel(text, this);
    // Plain text keeps Qt from interpreting markup characters in names or addresses.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel *TfrmAbout::createLinkLabel(const QString &text, int left, int top) {
    QLabel *label = createLabel(text, left, top);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LinkColour);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    // Without tracking, move events arrive only while a button is held, and the link would not
    // light up on hovering.
    label->setMouseTracking(true);
    // The dialog's eventFilter casts what it watches to QLabel and treats a label outside the site
    // pair as mail, so the filter belongs on these link labels alone.
    label->installEventFilter(this);
    return label;
}

// With designLeft 75 and a caption at x 8, a width of 60 ends at 72 with the gap, so 75 stands; a
// width of 70 gives 82 and the label moves there.
void TfrmAbout::placeAfter(QLabel *label, const QLabel *before, int designLeft) {
    label->move(std::max(designLeft, before->x() + before->width() + CaptionGap), label->y());
}

void TfrmAbout::FormCreate() {
    AlphaSupported = PlatformSupportsOpacity();
    m_versionComments = std::make_unique<QStringList>();
    // A version text that is already given replaces the caption and spares reading the executable.
    if (!VersionVersion.isEmpty()) {
        lbVersion->setText(VersionVersion);
        lbVersion->adjustSize();
        return;
    }
    ReadFileVersion(QCoreApplication::applicationFilePath(), VerMajor, VerMinor, VerRelease,
                    VerBuild);
    if (VerMajor != 0 || VerMinor != 0 || VerRelease != 0 || VerBuild != 0) {
        lbVersion->setText(u"%1 %2.%3.%4.%5"_s.arg(lbVersion->text())
                               .arg(VerMajor)
                               .arg(VerMinor)
                               .arg(VerRelease)
                               .arg(VerBuild));
        lbVersion->adjustSize();
    }
}

void TfrmAbout::FormShow() {
    // A speed of 0 stands for the default period: 100 ms for the text here, 1 ms for the fade
    // below.
    setTimerInterval(TextTimer, TextSpeed == 0 ? 100 : TextSpeed);
    setTimerEnabled(TextTimer, true);
    if (AlphaSupported) {
        setTimerInterval(AlphaTimer, AlphaSpeed == 0 ? 1 : AlphaSpeed);
        setAlphaBlendValue(0);
        setTimerEnabled(AlphaTimer, true);
    } else {
        setTimerEnabled(AlphaTimer, false);
        // Switching blending off restores full opacity, undoing the invisible start; the 255 after
        // it is only stored.
        setAlphaBlend(false);
        setAlphaBlendValue(255);
    }

    lbName->setText(u"Имя: "_s + VersionName);
    lbURL->setText(Site);
    lbeMail->setText(Mail);
    lbCopyRight->setText(u"CopyRight: "_s + VersionCopyRight);
    for (QLabel *label : {lbName, lbURL, lbeMail, lbCopyRight})
        label->adjustSize();

    lbName->setVisible(!VersionName.isEmpty());
    lbURL->setVisible(!Site.isEmpty());
    lbSite->setVisible(!Site.isEmpty());
    lbMail->setVisible(!Mail.isEmpty());
    lbeMail->setVisible(!Mail.isEmpty());
    lbCopyRight->setVisible(!VersionCopyRight.isEmpty());

    // Both timers fire from the event loop, so neither can tick before this state is set. The
    // comment label keeps its old text until the first tick.
    FadingIn = true;
    TypedChars = 0;
}

void TfrmAbout::FormClose([[maybe_unused]] QObject *Sender, TCloseAction &Action) {
    FadingIn = false;
    // Closes at once when no fade is possible or when the fade stands at 0. The second case is how
    // the close() from AlphaTimerTimer gets through; it needs the timer still running at that
    // moment.
    if (!AlphaSupported || (AlphaTimer->isActive() && AlphaBlendValue() == 0)) {
        setTimerEnabled(TextTimer, false);
        setTimerEnabled(AlphaTimer, false);
        return;
    }
    // Fade out from where the opacity stands; the fade asks again when it reaches 0.
    Action = TCloseAction::None;
    // A close during the fade-in finds the timer already on: at value 100 it simply starts
    // counting down from 100.
    setTimerEnabled(AlphaTimer, true);
}

void TfrmAbout::FormDestroy() { m_versionComments.reset(); }

QString TfrmAbout::commentsText() const {
    QString text;
    for (const QString &line : *m_versionComments)
        text += line + u"\r\n"_s;
    return text;
}

void TfrmAbout::TextTimerTimer() {
    // Rebuilt on each tick, so changes to the comment list show up while the dialog is open.
    const QString text = commentsText();
    if (TypedChars < text.size()) {
        ++TypedChars;
        lbContOfCmts->setText(text.left(TypedChars));
        lbContOfCmts->adjustSize();
    } else {
        // The label is left alone here, so the full text stays for one more period before typing
        // restarts at one character. An empty list just keeps the count at 0.
        TypedChars = 0;
    }
}

void TfrmAbout::AlphaTimerTimer() {
    if (FadingIn) {
        if (AlphaBlendValue() < 255) {
            setAlphaBlendValue(AlphaBlendValue() + 1);
        } else {
            // Reached one tick after the value hits 255. The timer stops here, so a later close
            // has to start it again.
            setTimerEnabled(AlphaTimer, false);
            setTimerEnabled(TextTimer, true);
        }
    } else {
        if (AlphaBlendValue() > 0)
            setAlphaBlendValue(AlphaBlendValue() - 1);
        else
            close();
    }
}

void TfrmAbout::setPairColour(QObject *Sender, const QColor &colour) {
    const bool sitePair = Sender == lbSite || Sender == lbURL;
    const std::array<QLabel *, 2> pair =
        sitePair ? std::array{lbSite, lbURL} : std::array{lbMail, lbeMail};
    for (QLabel *label : pair) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

void TfrmAbout::lbSiteMouseMove(QObject *Sender) { setPairColour(Sender, HotLinkColour); }

void TfrmAbout::lbSiteMouseLeave(QObject *Sender) { setPairColour(Sender, LinkColour); }

void TfrmAbout::lbSiteClick([[maybe_unused]] QObject *Sender) { m_openUrl(QUrl(Site)); }

void TfrmAbout::lbMailClick([[maybe_unused]] QObject *Sender) {
    m_openUrl(QUrl(u"mailto:"_s + Mail));
}

// QDialog calls this for the Escape key; passing it to close() gives that key the same fade as the
// close button.
void TfrmAbout::reject() { close(); }

void TfrmAbout::showEvent(QShowEvent *event) {
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window; they must not move the dialog or restart the fade.
    if (!event->spontaneous()) {
        // On an available area of 1920 x 1040 at the origin the centre is (959, 519); less the
        // dialog's own (208, 91) it moves to (751, 428).
        if (const QScreen *where = screen())
            move(where->availableGeometry().center() - rect().center());
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmAbout::closeEvent(QCloseEvent *event) {
    TCloseAction action = TCloseAction::Hide;
    FormClose(this, action);
    if (action == TCloseAction::None) {
        event->ignore();
        return;
    }
    event->accept();
    // Hides the window and ends a modal showing; inside a close it does not ask FormClose again.
    QDialog::reject();
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        lbSiteMouseMove(watched);
        break;
    case QEvent::Leave:
        lbSiteMouseLeave(watched);
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *label = static_cast<QLabel *>(watched);
        // Qt sends the release to the label that was pressed even when the pointer has left it, so
        // the position test lets the user cancel by dragging away.
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == lbSite || watched == lbURL)
                lbSiteClick(watched);
            else
                lbMailClick(watched);
        }
        break;
    }
    default:
        break;
    }
    // The base filter does not consume the event, so the label still handles it.
    return QDialog::eventFilter(watched, event);
}

// On failure the four outputs stay untouched, and the current dialog, if there is one, says that
// the version is unknown.
void ReadFileVersion(const QString &FileName, std::int32_t &Major, std::int32_t &Minor,
                     std::int32_t &Release, std::int32_t &Build) {
    const std::optional<FileVersion> version =
        ReadVersionNote(QFile::encodeName(FileName).toStdString());
    if (!version) {
        if (frmAbout) {
            frmAbout->lbVersion->setText(u"Версия неизвестна"_s);
            frmAbout->lbVersion->adjustSize();
        }
        return;
    }
    Major = (*version)[0];
    Minor = (*version)[1];
    Release = (*version)[2];
    Build = (*version)[3];
}

bool PlatformSupportsOpacity() {
    const QString platform = QGuiApplication::platformName();
    // A prefix test, so that variants such as "wayland-egl" match as well.
    if (platform.startsWith(u"wayland"_s))
        return true;
#if QT_CONFIG(xcb)
    if (platform == u"xcb"_s) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            x11 && x11->connection())
            return compositorRuns(x11->connection());
    }
#endif
    return false;
}

void RunAboutCommand(TfrmAbout &about) {
    about.VersionName = u"Кривулин"_s;
    about.Site = QString::fromUtf8(KURVEX_SITE);
    about.Mail = QString::fromUtf8(KURVEX_MAIL);
    // Clearing first keeps a second run on the same dialog from adding the lines twice.
    about.VersionComments().clear();
    about.VersionComments().append(u"Измененная версия программы"_s);
    about.VersionComments().append(u"Добавлены возможности перемещения по графику,"_s);
    about.VersionComments().append(u"масштабирования, сохранения рисунка"_s);
    // At 10 ms a step, the 255 steps of a full fade take about 2.6 seconds; the text grows by ten
    // characters a second.
    about.AlphaSpeed = 10;
    about.TextSpeed = 100;
    about.exec();
}
