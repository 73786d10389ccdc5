// What the main window remembers between runs, offscreen: the size, the position, the maximized
// state and the dialogs' folders go through a settings file and back, nothing else is kept, and a
// damaged or unreadable file starts the window as a first run does.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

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
    // A window of the next run, started from the file as the program starts it.
    std::unique_ptr<TfrmGraph> nextRun() const {
        auto next = std::make_unique<TfrmGraph>();
        next->restorePlaces(QSettings(file(), QSettings::IniFormat));
        return next;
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
    {
        QSettings settings(file(), QSettings::IniFormat);
        window->savePlaces(settings);
    }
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

TEST_F(Places, AMaximizedWindowStartsMaximizedAtItsNormalSizeBehind) {
    window->resize(600, 380);
    window->showMaximized();
    QApplication::processEvents();
    {
        QSettings settings(file(), QSettings::IniFormat);
        window->savePlaces(settings);
    }
    const auto next = nextRun();
    EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(QSettings(file(), QSettings::IniFormat).value(u"window/maximized"_s).toBool());
}

// A window restored where it no longer fits (a smaller screen, another scale) is pulled inside.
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

struct DamageCase {
    const char *name;
    QByteArray contents;  // written to the settings file; "<dir>" makes it a directory
};
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class DamagedPlaces : public Places, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPlaces, StartAsAFirstRun) {
    if (GetParam().contents == "<dir>") {
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"kurvex.conf/inner"_s));
    } else {
        QFile damaged(file());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(GetParam().contents);
    }
    const auto next = nextRun();
    EXPECT_EQ(next->size(), DesignSize.boundedTo(next->screen()->availableGeometry().size()));
    EXPECT_FALSE(next->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(next->dlgFileOpen->folder().isEmpty());
    EXPECT_TRUE(next->dlgFileSaveAs->folder().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPlaces,
    testing::Values(DamageCase{"Empty", ""},
                    DamageCase{"Binary", QByteArray("\x00\xff\xfe[[window\x01=\x00", 13)},
                    DamageCase{"WrongKinds",
                               "[window]\nsize=wide\nposition=@Point(a b)\nmaximized=perhaps\n"
                               "[dialogs]\nopen=/no/such/folder\nsave=\n"},
                    DamageCase{"NegativeSize", "[window]\nsize=@Size(-5 -7)\n"},
                    DamageCase{"Directory", "<dir>"}),
    [](const testing::TestParamInfo<DamageCase> &param) { return std::string(param.param.name); });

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
