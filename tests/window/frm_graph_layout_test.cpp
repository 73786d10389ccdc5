// The main window's layout on a real screen, as the program first shows it: run by CTest at 1× and
// 2× on 1280×1024 and 1024×768 screens, on X (Xvfb) and on Wayland (weston). Whatever the scale
// and the screen, the window lies inside the screen, the fields and labels inside the group box
// without overlapping, each field shows its initial text and the typical values whole in the font
// in use, and each label is centred on its field; at 1× on the larger screen the row is the
// design's, its fields only widened where their texts need it.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/chart_widget.h"
#include "window/settings_file.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::string Text(const QRect &r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

class Layout : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TfrmGraph>();
        window->showError = [](const QString &) {};
        window->restorePlaces(ReadSettingsFile(dir.filePath(u"none.conf"_s)));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The frame arrives from the window system after the first show.
        QTest::qWait(300);
    }
    struct Pair {
        QLabel *label;
        QLineEdit *field;
        QStringList texts;
    };
    std::vector<Pair> pairs() const {
        return {{window->lbFunc, window->edFunc, {u"x^4-4x^3"_s}},
                {window->lbXFrom, window->edXStart, {u"-2"_s, u"-123,456"_s}},
                {window->lbXTo, window->edXEnd, {u"4,5"_s, u"-123,456"_s}},
                {window->lbStep, window->edStep, {u"0,1"_s, u"0,0000001"_s}},
                {window->lbPosCur, window->edPosCur, {u"0; 0"_s, u"-123,456; -123,456"_s}}};
    }
    QTemporaryDir dir;
    std::unique_ptr<TfrmGraph> window;
};

TEST_F(Layout, WindowAndFieldsFitTheScreen) {
    const QRect area = window->screen()->availableGeometry();
    std::cout << "screen " << Text(window->screen()->geometry()) << " at "
              << window->devicePixelRatio() << "x, window " << Text(window->frameGeometry())
              << "\n";
    // Wayland tells no window its place, nor the room of the desktop's panels: there the size is
    // what must fit, beside a panel such as weston's, 32 pixels of the screen high.
    if (QGuiApplication::platformName() == u"wayland"_s)
        EXPECT_LE(window->frameGeometry().height() + 32 / window->devicePixelRatio(),
                  area.height());
    else
        EXPECT_TRUE(area.contains(window->frameGeometry())) << Text(window->frameGeometry());
    EXPECT_LE(window->frameGeometry().width(), area.width());

    const QRect box = window->gbxGraphic->rect();
    std::vector<QRect> taken;
    for (const Pair &p : pairs()) {
        for (QWidget *widget : {static_cast<QWidget *>(p.label), static_cast<QWidget *>(p.field)}) {
            const QRect place = widget->geometry();
            EXPECT_TRUE(box.contains(place))
                << widget->objectName().toStdString() << " " << Text(place) << " in " << Text(box);
            for (const QRect &other : taken)
                EXPECT_FALSE(place.intersects(other))
                    << widget->objectName().toStdString() << " " << Text(place);
            taken.push_back(place);
        }
        // Centred as «Функция y=» is on its field.
        EXPECT_LE(std::abs(p.label->geometry().center().y() - p.field->geometry().center().y()), 1)
            << p.label->objectName().toStdString();
        EXPECT_LT(p.label->geometry().right(), p.field->geometry().left());
    }
    // The chart keeps room to be read.
    EXPECT_GE(window->cGraphic->height(), 100);
    EXPECT_EQ(window->gbxGraphic->geometry().bottom() + 1, window->cGraphic->geometry().top());
}

// Each text typed into its field is shown whole: with the cursor at its end, its first character
// is still inside the field.
TEST_F(Layout, FieldsShowTheirTextsWhole) {
    for (const Pair &p : pairs()) {
        for (const QString &text : p.texts) {
            p.field->setText(text);
            p.field->setCursorPosition(int(text.size()));
            const int end = p.field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            const int start = end - QFontMetrics(p.field->font()).horizontalAdvance(text);
            EXPECT_GE(start, p.field->contentsRect().left())
                << p.field->objectName().toStdString() << " cuts «" << text.toStdString() << "»";
            EXPECT_LE(end, p.field->contentsRect().right());
            EXPECT_GE(p.field->width(), FieldTextWidth(*p.field, text));
        }
    }
}

// At 1× on a screen with room for the design the fields keep its order, heights and widths (only
// widened where their texts need it) and its places, moved on only as far as the font's wider
// labels and the widening before them need.
TEST_F(Layout, AtOnceTheScaleIsTheDesignsRow) {
    if (window->devicePixelRatio() != 1 || window->screen()->geometry().width() < 1280)
        GTEST_SKIP() << "the design's row needs 1× and room for 725 pixels";
    EXPECT_EQ(window->size(), QSize(725, 441));
    EXPECT_EQ(window->gbxGraphic->height(), 50);
    struct Designed {
        QLabel *label;
        QLineEdit *field;
        int labelX, x, y, width;
    };
    const Designed designed[] = {{window->lbFunc, window->edFunc, 10, 72, 19, 159},
                                 {window->lbXFrom, window->edXStart, 238, 262, 19, 47},
                                 {window->lbXTo, window->edXEnd, 312, 338, 17, 47},
                                 {window->lbStep, window->edStep, 390, 413, 17, 47},
                                 {window->lbPosCur, window->edPosCur, 464, 556, 17, 129}};
    const std::vector<Pair> all = pairs();
    int moved = 0;
    for (std::size_t k = 0; k < std::size(designed); ++k) {
        const Designed &d = designed[k];
        int need = 0;
        for (const QString &text : all[k].texts)
            need = std::max(need, FieldTextWidth(*d.field, text));
        EXPECT_EQ(d.label->x(), d.labelX + moved) << d.label->objectName().toStdString();
        moved += std::max(d.labelX + d.label->width() + 2 - d.x, 0);
        const int width = std::max(d.width, need);
        EXPECT_EQ(d.field->geometry(), QRect(d.x + moved, d.y, width, 21))
            << d.field->objectName().toStdString() << " " << Text(d.field->geometry());
        moved += width - d.width;
    }
    // Moved on by less than the design's room on the right.
    EXPECT_LE(window->edPosCur->geometry().right(), 725 - 8);
}

}  // namespace
