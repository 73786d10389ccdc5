// File names that are no UTF-8 (bytes 0xFF and 0xFE) through the window: saved under the name
// given, opened by the name a dialog shows for them, by a dropped file's URL and as the command
// line hands them over, and shown with U+FFFD in a message.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "edge/system_names.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class FileNames : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ShownWindowTest::SetUp();
    }
    // QTemporaryDir cannot remove names that are no UTF-8.
    void TearDown() override {
        ShownWindowTest::TearDown();
        std::filesystem::remove_all(
            std::filesystem::path(QFile::encodeName(dir.path()).toStdString()));
    }
    // The bytes of a name in the test's folder.
    QByteArray raw(const QByteArray &name) const {
        return QFile::encodeName(dir.path()) + "/" + name;
    }
    bool exists(const QByteArray &bytes) const {
        struct stat status {};
        return ::stat(bytes.constData(), &status) == 0;
    }
    void saveAs(const QString &fileName, int filterIndex) {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
    }
    // Clears the chart and the formula, then checks that an open brings both back.
    void expectOpened(const char *how, const std::function<void()> &open) {
        SCOPED_TRACE(how);
        window->actClearExecute();
        window->edFunc->setText(u"x"_s);
        open();
        QApplication::processEvents();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(window->edFunc->text(), u"2x"_s);
        EXPECT_EQ(window->cGraphic->pointCount(), 3);
        errors.clear();
    }

    QTemporaryDir dir;
};

TEST_F(FileNames, SaveAndOpenKeepTheBytes) {
    window->edFunc->setText(u"2x"_s);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"1"_s);
    window->edStep->setText(u"0,5"_s);
    window->actCreateGraphExecute();
    saveAs(NameFromSystem(raw("bad\xFF.grf")), 1);
    saveAs(NameFromSystem(raw("bad\xFF.png")), 4);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(exists(raw("bad\xFF.grf")));
    EXPECT_TRUE(exists(raw("bad\xFF.png")));
    EXPECT_FALSE(exists(raw("bad\xEF\xBF\xBD.grf")));
    ASSERT_EQ(::rename(raw("bad\xFF.grf").constData(), raw("in\xFE.grf").constData()), 0);

    // As the open dialog lists it.
    expectOpened("by the dialog's name", [&] {
        window->dlgFileOpen->FileName = QFile::decodeName(raw("in\xFE.grf"));
        window->dlgFileOpen->FilterIndex = 1;
        window->actFileOpenAccept();
    });
    // As the command line hands it over.
    expectOpened("from the command line",
                 [&] { window->openFile(NameFromSystem(raw("in\xFE.grf"))); });
    // Dropped from a file manager.
    expectOpened("dropped", [&] {
        window->alMainUpdate();  // the idle update, which enables the open command
        QMimeData data;
        data.setUrls(
            {QUrl(u"file://"_s + QString::fromLatin1(raw("in\xFE.grf").toPercentEncoding("/")))});
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    });
    // A picture in a folder that does not exist names the file as the user reads it.
    saveAs(NameFromSystem(raw("none\xFF/p.png")), 4);
    EXPECT_EQ(errors, QStringList(u"Cannot create file %1/none\uFFFD/p.png."_s.arg(dir.path())));
}

}  // namespace
