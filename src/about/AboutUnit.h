#pragma once
// The About window: the program's name, version and copyright, comment lines typed out one
// character per TextTimer tick, and two links. Start-up creates the one window; it stores itself
// in frmAbout and runs FormCreate, which builds the version line once from the version stamped
// into the program file (version_note.h). The main window's About command calls RunAboutCommand,
// which fills the properties and shows the window modally. Where the window system can make a
// window translucent the window fades: AlphaTimer steps its opacity by one 255th per tick, up
// after showing and down after a close request, which is refused until the opacity is 0.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

// What FormClose does with a close request: let it hide the window, or refuse it.
enum class TCloseAction { None, Hide };

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    ~TfrmAbout() override;

    // Set by the caller before showing; all empty and 0 until then.
    QString Site;
    QString Mail;
    QString VersionName;
    QString VersionVersion;  // when set before FormCreate, shown instead of the file's version
    QString VersionCopyRight;
    // The window's own list of comment lines: change its lines, never replace it.
    QStringList &VersionComments();
    std::uint32_t TextSpeed = 0;   // ms per typed character; 0 stands for 100
    std::uint32_t AlphaSpeed = 0;  // ms per opacity step; 0 stands for 1

    // Opacity switched on or off, and its value from 0 (invisible) to 255 (opaque).
    bool AlphaBlend() const { return m_alphaBlend; }
    void setAlphaBlend(bool on);
    int AlphaBlendValue() const { return m_alphaBlendValue; }
    void setAlphaBlendValue(int value);

    // Opens the links; the desktop's handler unless replaced. Its result is not used.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    QLabel *lbName;
    QLabel *lbVersion;
    QLabel *lbCopyRight;
    QLabel *lbComments;
    QLabel *lbContOfCmts;
    QLabel *lbSite;
    QLabel *lbURL;
    QLabel *lbMail;
    QLabel *lbeMail;
    QTimer *TextTimer;
    QTimer *AlphaTimer;

    void FormCreate();
    void FormShow();
    // Action arrives as Hide; None refuses the close and keeps the window open and visible.
    void FormClose(QObject *Sender, TCloseAction &Action);
    void FormDestroy();
    void TextTimerTimer();
    void AlphaTimerTimer();
    void lbSiteMouseMove(QObject *Sender);
    void lbSiteMouseLeave(QObject *Sender);
    void lbSiteClick(QObject *Sender);
    void lbMailClick(QObject *Sender);

public slots:
    // Esc asks to close like the close button does, so it fades out too.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QLabel *createLabel(const QString &text, int left, int top);
    QLabel *createLinkLabel(const QString &text, int left, int top);
    void placeAfter(QLabel *label, const QLabel *before, int designLeft);
    void setPairColour(QObject *Sender, const QColor &colour);
    QString commentsText() const;

    std::unique_ptr<QStringList> m_versionComments;
    bool m_alphaBlend = true;
    int m_alphaBlendValue = 0;
    UrlOpener m_openUrl;
};

// The one About window, created at start-up; each new TfrmAbout stores itself here before its
// FormCreate runs, and clears it again when destroyed.
extern TfrmAbout *frmAbout;
// Whether the window fades; set by FormCreate from PlatformSupportsOpacity.
extern bool AlphaSupported;
// True from the end of a show until the next close request: which way the fade goes.
extern bool FadingIn;
// Characters of the comments text shown so far.
extern std::int32_t TypedChars;
// The program file's version, 0 until read.
extern std::int32_t VerMajor;
extern std::int32_t VerMinor;
extern std::int32_t VerRelease;
extern std::int32_t VerBuild;

// Reads the version stamped into the program file FileName. Without a stamp (or when the file
// cannot be read) it leaves the four numbers alone and sets frmAbout's version line to
// "Версия неизвестна".
void ReadFileVersion(const QString &FileName, std::int32_t &Major, std::int32_t &Minor,
                     std::int32_t &Release, std::int32_t &Build);

// Whether the window system shows translucent windows: a compositing manager on X11, always on
// Wayland, never elsewhere.
bool PlatformSupportsOpacity();

// The About command of the main window: fills the window's properties and shows it modally;
// returns when it has closed.
void RunAboutCommand(TfrmAbout &about);
