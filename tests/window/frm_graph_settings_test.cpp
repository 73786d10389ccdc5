// What the main window remembers between runs, offscreen: the size, the position, the maximized
// state and the dialogs' folders go through a settings file and back, nothing else is kept, and a
// damaged or unreadable file starts the window as a first run does. The file is read only when it
// is a regular file of at most 64 KiB, and written only where it is one; its text is the one
// QSettings reads and writes.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/analysis_dock.h"
#include "window/file_dialog.h"
#include "window/settings_file.h"

#include "edge/system_names.h"
#include "files/graph_files.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QSize DesignSize(725, 441);

class Places : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"graphs"_s));
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"pictures"_s));
        ShownWindowTest::SetUp();
    }
    QString file() const { return dir.filePath(u"kurvex.conf"_s); }
    std::string fileBytes() const { return QFile::encodeName(file()).toStdString(); }
    // The window's places written into the file, as the program writes them at its end.
    void save() const { WriteSettingsFile(file(), window->places()); }
    // A window of the next run, started from the file as the program starts it.
    std::unique_ptr<TfrmGraph> nextRun() const {
        auto next = std::make_unique<TfrmGraph>();
        next->restorePlaces(ReadSettingsFile(file()));
        return next;
    }
    // The window of a first run: the design's size within the screen, nothing else remembered.
    static void ExpectFirstRun(const TfrmGraph &next) {
        EXPECT_EQ(next.size(), DesignSize.boundedTo(next.screen()->availableGeometry().size()));
        EXPECT_FALSE(next.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(next.dlgFileOpen->folder().isEmpty());
        EXPECT_TRUE(next.dlgFileSaveAs->folder().isEmpty());
    }
    QTemporaryDir dir;
};

TEST_F(Places, SizePositionAndFoldersComeBackAndNothingElse) {
    window->resize(612, 377);
    window->move(31, 42);
    window->dlgFileOpen->FileName = dir.filePath(u"graphs/a.grf"_s);
    window->dlgFileOpen->FilterIndex = 2;
    window->dlgFileSaveAs->setFolder(dir.filePath(u"pictures"_s));
    window->dlgFileSaveAs->FilterIndex = 4;
    window->edFunc->setText(u"sin(x)"_s);
    window->edStep->setText(u"0,5"_s);
    save();
    // QSettings reads the file as its own.
    const QStringList keys = QSettings(file(), QSettings::IniFormat).allKeys();
    EXPECT_EQ(keys, QStringList({u"dialogs/open"_s, u"dialogs/save"_s, u"window/maximized"_s,
                                 u"window/position"_s, u"window/size"_s}));

    const auto next = nextRun();
    EXPECT_EQ(next->size(), QSize(612, 377));
    EXPECT_EQ(next->pos(), QPoint(31, 42));
    EXPECT_FALSE(next->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(next->dlgFileOpen->folder(), dir.filePath(u"graphs"_s));
    EXPECT_EQ(next->dlgFileSaveAs->folder(), dir.filePath(u"pictures"_s));
    // The dialogs start with no file and type 1, the fields as at any start.
    EXPECT_TRUE(next->dlgFileOpen->FileName.isEmpty());
    EXPECT_EQ(next->dlgFileOpen->FilterIndex, 1);
    EXPECT_EQ(next->dlgFileSaveAs->FilterIndex, 1);
    EXPECT_EQ(next->edFunc->text(), u"x^4-4x^3"_s);
    EXPECT_EQ(next->edStep->text(), u"0,1"_s);
}

TEST_F(Places, TheWidthTheAnalysisDockAddedIsNotKept) {
    window->resize(500, 377);
    window->move(0, 0);
    QTRY_COMPARE(window->width(), 500);
    window->actAnalyse->trigger();
    ASSERT_TRUE(window->dckAnalysis->isVisible());
    // Where the screen has room the window grew by the dock, so that the chart kept its width.
    QTRY_VERIFY(window->width() > 500);
    save();
    EXPECT_EQ(nextRun()->size(), QSize(500, 377));
}

TEST_F(Places, AMaximizedWindowStartsMaximizedAtItsNormalSizeBehind) {
    window->resize(600, 380);
    window->showMaximized();
    QApplication::processEvents();
    save();
    const auto next = nextRun();
    EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(QSettings(file(), QSettings::IniFormat).value(u"window/maximized"_s).toBool());
}

// A window restored where it no longer fits (a smaller screen, another scale) is pulled inside. The
// file is written by QSettings, as the program's earlier versions wrote it.
TEST_F(Places, ARestoredWindowIsFittedIntoTheScreen) {
    const QRect area = window->screen()->availableGeometry();
    {
        QSettings settings(file(), QSettings::IniFormat);
        settings.setValue(u"window/size"_s, QSize(5000, 4000));
        settings.setValue(u"window/position"_s, QPoint(-3000, 9000));
    }
    const auto next = nextRun();
    EXPECT_TRUE(area.contains(next->frameGeometry()))
        << next->frameGeometry().width() << "x" << next->frameGeometry().height();
}

// Settings that would be kept if the file were read: a first run shows that it was not.
const QByteArray GoodSettings = "[window]\nsize=@Size(612 377)\nmaximized=true\n";

struct DamageCase {
    const char *name;
    // Written to the settings file; "<dir>" makes it a folder, "<huge>" a sparse file of 1 GB that
    // begins with good settings, "<fifo>" a pipe, "<link>..." a symbolic link to the rest.
    QByteArray contents;
};
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class DamagedPlaces : public Places, public testing::WithParamInterface<DamageCase> {};

// A pipe that nobody writes would hold a reader that opens it, and a device would be read for
// ever: neither is opened, and the window starts at once, as a first run. Were the read to wait,
// the guard would open the pipe for writing and end it after five seconds, and the test fail.
TEST_P(DamagedPlaces, StartAsAFirstRun) {
    const QByteArray &contents = GetParam().contents;
    if (contents == "<dir>") {
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"kurvex.conf/inner"_s));
    } else if (contents == "<fifo>") {
        ASSERT_EQ(::mkfifo(fileBytes().c_str(), 0644), 0);
    } else if (contents.startsWith("<link>")) {
        ASSERT_EQ(::symlink(contents.mid(6).constData(), fileBytes().c_str()), 0);
    } else {
        QFile damaged(file());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(contents == "<huge>" ? GoodSettings : contents);
        if (contents == "<huge>") {
            ASSERT_TRUE(damaged.resize(qint64(1) << 30));
        }
    }
    std::mutex mutex;
    std::condition_variable done;
    bool read = false, guardOpened = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(5), [&] { return read; }))
            return;
        const int fd = ::open(fileBytes().c_str(), O_WRONLY | O_NONBLOCK);
        guardOpened = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    });
    const auto next = nextRun();
    {
        const std::lock_guard lock(mutex);
        read = true;
    }
    done.notify_one();
    guard.join();
    EXPECT_FALSE(guardOpened) << "the start waited for the pipe";
    next->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(next.get()));
    ExpectFirstRun(*next);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPlaces,
    testing::Values(DamageCase{"Empty", ""},
                    DamageCase{"Binary", QByteArray("\x00\xff\xfe[[window\x01=\x00", 13)},
                    DamageCase{"WrongKinds",
                               "[window]\nsize=wide\nposition=@Point(a b)\nmaximized=perhaps\n"
                               "[dialogs]\nopen=/no/such/folder\nsave=\n"},
                    DamageCase{"NegativeSize", "[window]\nsize=@Size(-5 -7)\n"},
                    DamageCase{"UnendedGroup", "[window\nsize=@Size(612 377)\n"},
                    DamageCase{"Directory", "<dir>"}, DamageCase{"Fifo", "<fifo>"},
                    DamageCase{"Huge", "<huge>"}, DamageCase{"LinkToZero", "<link>/dev/zero"},
                    DamageCase{"LinkToNull", "<link>/dev/null"}),
    [](const testing::TestParamInfo<DamageCase> &param) { return std::string(param.param.name); });

// The size where the reading stops: a file of 64 KiB is read, one byte more is not.
TEST_F(Places, AFileOfUpTo64KiBIsRead) {
    for (const qint64 size : {SettingsFileLimit, SettingsFileLimit + 1}) {
        SCOPED_TRACE(size);
        QByteArray text = GoodSettings;
        while (text.size() < size)
            text += QByteArray(std::min<qint64>(size - text.size(), 80) - 1, ';') + '\n';
        ASSERT_EQ(text.size(), size);
        QFile settings(file());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(text);
        settings.close();
        EXPECT_EQ(ReadSettingsFile(file()).value(u"window/size"_s),
                  size <= SettingsFileLimit ? QVariant(QSize(612, 377)) : QVariant());
    }
}

struct stat StatusOf(const std::string &path, bool followed) {
    struct stat status {};
    if (followed)
        ::stat(path.c_str(), &status);
    else
        ::lstat(path.c_str(), &status);
    return status;
}

// Only a regular file is written, through a symbolic link to it if the name is one: a link to a
// device stays a link and the device a device, a pipe a pipe and a folder a folder; each is
// refused at once.
TEST_F(Places, OnlyARegularFileIsWrittenAndALinkStays) {
    const std::string name = fileBytes();
    struct Case {
        const char *what;
        std::function<void()> make;
        mode_t type;  // of what the name shows, afterwards as before
    };
    const std::string regular = QFile::encodeName(dir.filePath(u"real.conf"_s)).toStdString();
    const Case cases[] = {
        {"a link to /dev/zero", [&] { ::symlink("/dev/zero", name.c_str()); }, S_IFCHR},
        {"a link to /dev/null", [&] { ::symlink("/dev/null", name.c_str()); }, S_IFCHR},
        {"a pipe", [&] { ::mkfifo(name.c_str(), 0644); }, S_IFIFO},
        {"a folder", [&] { ::mkdir(name.c_str(), 0755); }, S_IFDIR},
        {"a link to a regular file",
         [&] {
             QFile real(dir.filePath(u"real.conf"_s));
             ASSERT_TRUE(real.open(QIODevice::WriteOnly));
             ::symlink(regular.c_str(), name.c_str());
         },
         S_IFREG},
    };
    window->resize(612, 377);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(name);
        c.make();
        const struct stat before = StatusOf(name, false);
        bool refused = false;
        try {
            save();
        } catch (const InOutError &) {
            refused = true;
        }
        const struct stat after = StatusOf(name, false);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the name changed its kind";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(StatusOf(name, true).st_mode & S_IFMT, c.type);
        EXPECT_EQ(refused, c.type != S_IFREG);
        if (c.type == S_IFREG) {
            EXPECT_EQ(ReadSettingsFile(file()).value(u"window/size"_s), QVariant(QSize(612, 377)));
        }
    }
    // The devices are as they were.
    EXPECT_TRUE(S_ISCHR(StatusOf("/dev/zero", false).st_mode));
    EXPECT_TRUE(S_ISCHR(StatusOf("/dev/null", false).st_mode));
}

// A file the user may not write is read, and left as it is when the window closes. Root may write
// any file: as root, the save runs as nobody.
TEST_F(Places, AReadOnlyFileIsReadAndKept) {
    QFile settings(file());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(GoodSettings);
    settings.close();
    ASSERT_EQ(::chmod(fileBytes().c_str(), 0444), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::setegid(65534), 0);
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const auto next = nextRun();
    EXPECT_EQ(next->size(), QSize(612, 377));
    next->resize(500, 350);
    int refusal = 0;
    try {
        WriteSettingsFile(file(), next->places());
    } catch (const InOutError &error) {
        refusal = error.number();
    }
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::setegid(0), 0);
    }
    EXPECT_EQ(refusal, 5);
    QFile kept(file());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), GoodSettings);
}

// The text goes both ways with QSettings: what it writes is read here as it reads it, and what is
// written here it reads back as it was given, texts with every character that it escapes among
// them.
TEST(SettingsText, ReadsAndWritesAsQSettingsDoes) {
    QTemporaryDir dir;
    const QString name = dir.filePath(u"both.conf"_s);
    const QString texts[] = {
        u"/home/user/graphs"_s,
        u" leading and trailing "_s,
        u"a;b,c=d"_s,
        u"quoted \"words\" and back\\slashes"_s,
        u"@at"_s,
        u"@@twice"_s,
        u"@Size(1 2)"_s,
        u"tab\tnew\nline\rbell\a"_s,
        u"nul"_s + QChar(0) +
            u"7 and \x01"
            u"f"_s,
        u"\x7f delete"_s,
        u"/графики/Кривые"_s,
        u"emoji \U0001F600"_s,
        u""_s,
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QFile::remove(name);
        {
            QSettings settings(name, QSettings::IniFormat);
            settings.setValue(u"dialogs/open"_s, text);
            settings.setValue(u"window/size"_s, QSize(-3, 40));
            settings.setValue(u"window/position"_s, QPoint(-20, 7));
        }
        QFile written(name);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const auto read = ParseSettingsText(written.readAll());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->value(u"dialogs/open"_s), QVariant(text));
        EXPECT_EQ(read->value(u"window/size"_s), QVariant(QSize(-3, 40)));
        EXPECT_EQ(read->value(u"window/position"_s), QVariant(QPoint(-20, 7)));

        const SettingsValues values{{u"dialogs/open"_s, text},
                                    {u"window/size"_s, QSize(-3, 40)},
                                    {u"window/position"_s, QPoint(-20, 7)}};
        WriteSettingsFile(name, values);
        const QSettings settings(name, QSettings::IniFormat);
        EXPECT_EQ(settings.status(), QSettings::NoError);
        EXPECT_EQ(settings.value(u"dialogs/open"_s), QVariant(text));
        EXPECT_EQ(settings.value(u"window/size"_s), QVariant(QSize(-3, 40)));
        EXPECT_EQ(settings.value(u"window/position"_s), QVariant(QPoint(-20, 7)));
        EXPECT_EQ(ParseSettingsText(SettingsText(values)), values);
    }
}

// A folder whose name holds bytes that are no UTF-8 comes back as it was: QSettings would write
// U+FFFD for each.
TEST(SettingsText, KeepsAFolderNameThatIsNoUtf8) {
    const QString folder = NameFromSystem("/tmp/bad\xff\xfe"
                                          "9a");
    const SettingsValues values{{u"dialogs/save"_s, folder}};
    const QByteArray text = SettingsText(values);
    EXPECT_EQ(ParseSettingsText(text), values) << text.toStdString();
    QTemporaryDir dir;
    const QString name = dir.filePath(u"kurvex.conf"_s);
    WriteSettingsFile(name, values);
    EXPECT_EQ(QSettings(name, QSettings::IniFormat).value(u"dialogs/save"_s), QVariant(folder));
}

struct ClampCase {
    QRect wanted;
    QRect area;
    QMargins frame;
    QRect fitted;
};
void PrintTo(const ClampCase &c, std::ostream *os) {
    *os << c.wanted.x() << "," << c.wanted.y() << " " << c.wanted.width() << "x"
        << c.wanted.height();
}

class Clamp : public testing::TestWithParam<ClampCase> {};

TEST_P(Clamp, KeepsTheWindowAndItsFrameInsideTheArea) {
    EXPECT_EQ(ClampedToArea(GetParam().wanted, GetParam().area, GetParam().frame),
              GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Clamp,
    testing::Values(
        // Fits: unchanged.
        ClampCase{{100, 100, 725, 441}, {0, 0, 1280, 1024}, {}, {100, 100, 725, 441}},
        // The design's size at twice the scale on a 1280×1024 screen: 640×512 pixels of area.
        ClampCase{{0, 0, 725, 441}, {0, 0, 640, 512}, {}, {0, 0, 640, 441}},
        ClampCase{{0, 0, 725, 441}, {0, 0, 640, 512}, {2, 20, 2, 2}, {2, 20, 636, 441}},
        // Off the right and bottom edges, and off the left and top of a second screen's area.
        ClampCase{{1000, 900, 725, 441}, {0, 0, 1280, 1024}, {}, {555, 583, 725, 441}},
        ClampCase{{1200, -50, 300, 200}, {1280, 0, 1024, 768}, {4, 24, 4, 4}, {1284, 24, 300, 200}},
        // Larger than the area both ways.
        ClampCase{{-10, -10, 3000, 3000}, {0, 30, 800, 570}, {1, 1, 1, 1}, {1, 31, 798, 568}}));

}  // namespace
