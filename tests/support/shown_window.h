#pragma once
// The main window as the window tests start it: offscreen, in a Russian locale (a comma for
// decimals, a space between thousands), at the design's size, its boxes replaced by lists that the
// test reads, the module data of an earlier test cleared.

#include "expr/MyMath.h"
#include "plot/graph_build.h"
#include "support/idle.h"
#include "window/frm_graph.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

template <typename Window = TfrmGraph>
class ShownWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Stopped = true;
        PointX.clear();
        PointY.clear();
        XStart = XEnd = XStep = 0;
        window = std::make_unique<Window>();
        window->applyLocale(QLocale(QLocale::Russian, QLocale::Russia));
        window->showError = [this](const QString &text) { errors.append(text); };
        window->showNotice = [this](const QString &text) { notices.append(text); };
        window->resize(725, 441);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        SetDecimalSeparator('.');
    }

    std::unique_ptr<Window> window;
    QStringList errors, notices;
};

// The shown window driven by keyboard alone: the window active and the formula field focused, a
// key going to the focused control as a typed key does.
class KeyboardWindowTest : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ShownWindowTest::SetUp();
        window->activateWindow();
        window->edFunc->setFocus();
        QApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
};
