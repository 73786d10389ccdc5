// The window's save-as command, for each of its file types, with each system call of the save
// failing once in turn (with a full disk or a disk error), over a file of one link, a hard link, a
// symbolic link and another user's file: the window reports success only with the new bytes in
// place, and otherwise shows why in words and leaves the old bytes and nothing beside them. Its
// open, with each read failing once, shows the failure and takes nothing of the file.

#include "window/frm_graph.h"

#include "support/failing_calls.h"
#include "support/read_all.h"
#include "support/shown_window.h"

#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t Nobody = 65534;
const QByteArray OldContent = "the old file, which a failed save must leave whole";

void WriteAll(const QString &fileName, const QByteArray &bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct SavedType {
    const char *name;
    int filterIndex;
    bool sameBytesEachTime;  // a PDF holds the moment it was made
};
const SavedType Types[] = {{"grf", 1, true}, {"bmp", 2, true}, {"txt", 3, true},
                           {"png", 4, true}, {"svg", 5, true}, {"pdf", 6, false}};

enum class Kind { OneLink, HardLink, SymbolicLink, OtherUser };
const Kind Kinds[] = {Kind::OneLink, Kind::HardLink, Kind::SymbolicLink, Kind::OtherUser};
const char *const KindNames[] = {"one link", "hard link", "symbolic link", "another user's file"};

class WindowInjectedFailures : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(u"spare"_s));
        const char *spare = std::getenv("TMPDIR");
        oldSpare = spare ? std::optional<std::string>(spare) : std::nullopt;
        setenv("TMPDIR", QFile::encodeName(path(u"spare"_s)).constData(), 1);
        ShownWindowTest::SetUp();
    }
    void TearDown() override {
        ShownWindowTest::TearDown();
        oldSpare ? setenv("TMPDIR", oldSpare->c_str(), 1) : unsetenv("TMPDIR");
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList names() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                       QDir::Name);
    }
    void save(const QString &fileName, int filterIndex) {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
    }
    // The old file as `kind`; the name the save is given. The folder holds `expected` afterwards.
    QString prepare(Kind kind, QStringList &expected) {
        for (const QString &name : names())
            if (name != u"spare"_s)
                QFile::remove(path(name));
        WriteAll(path(u"t"_s), OldContent);
        const QByteArray target = QFile::encodeName(path(u"t"_s));
        expected = {u"spare"_s, u"t"_s};
        switch (kind) {
        case Kind::OneLink:
            break;
        case Kind::HardLink:
            ::link(target.constData(), QFile::encodeName(path(u"link"_s)).constData());
            expected = {u"link"_s, u"spare"_s, u"t"_s};
            break;
        case Kind::SymbolicLink:
            ::symlink("t", QFile::encodeName(path(u"symlink"_s)).constData());
            expected = {u"spare"_s, u"symlink"_s, u"t"_s};
            return path(u"symlink"_s);
        case Kind::OtherUser:
            ::chown(target.constData(), Nobody, Nobody);
            ::chmod(target.constData(), 0666);
            break;
        }
        return path(u"t"_s);
    }

    QTemporaryDir dir;
    std::optional<std::string> oldSpare;
};

TEST_F(WindowInjectedFailures, EveryCallOfEachTypesSaveFailsOnce) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root";
    window->edStep->setText(u"0,01"_s);
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty());
    for (const SavedType &type : Types) {
        save(path(u"reference"_s), type.filterIndex);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        const QByteArray fresh = ReadAll(path(u"reference"_s));
        QFile::remove(path(u"reference"_s));
        for (const Kind kind : Kinds) {
            // Each call fails with a full disk in one kind of target and with a disk error in the
            // next.
            for (std::size_t call = 1;; ++call) {
                const int error = (call + std::size_t(kind)) % 2 ? ENOSPC : EIO;
                SCOPED_TRACE(std::string(type.name) + ", " + KindNames[int(kind)] + ", " +
                             std::strerror(error) + ", call " + std::to_string(call));
                QStringList expected;
                const QString name = prepare(kind, expected);
                errors.clear();
                std::string failed;
                {
                    FailingCalls failing(call, error);
                    save(name, type.filterIndex);
                    failed = failing.failed();
                }
                SCOPED_TRACE("failed: " + failed + ", " + errors.join(u'\n').toStdString());
                const QByteArray now = ReadAll(path(u"t"_s));
                if (errors.isEmpty()) {
                    if (type.sameBytesEachTime) {
                        EXPECT_EQ(now, fresh);
                    } else {
                        EXPECT_TRUE(now.size() > 100 && now.startsWith(fresh.left(5)));
                    }
                } else {
                    ASSERT_EQ(errors.size(), 1);
                    EXPECT_FALSE(errors[0].contains(u"I/O error"_s));
                    EXPECT_GT(errors[0].size(), 8);
                    EXPECT_EQ(now, OldContent);
                }
                EXPECT_EQ(names(), expected);
                EXPECT_TRUE(QDir(path(u"spare"_s)).isEmpty());
                if (kind == Kind::HardLink) {
                    EXPECT_EQ(ReadAll(path(u"link"_s)), now);
                }
                if (failed.empty())
                    break;
            }
        }
    }
}

// A picture written in place whose old content cannot be put back: the window's message, which
// is otherwise the picture's own, says so and names the file that keeps the old content.
TEST_F(WindowInjectedFailures, PictureWhoseOldContentCannotBePutBackSaysWhereItIs) {
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty());
    // A folder with a Russian name, which the message shows as it is.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"папка"_s));
    const QString folder = path(u"папка"_s);
    WriteAll(folder + u"/t"_s, OldContent);
    ASSERT_EQ(::link(QFile::encodeName(folder + u"/t"_s).constData(),
                     QFile::encodeName(folder + u"/link"_s).constData()),
              0);
    const QString name = folder + u"/t"_s;
    {
        // The first copy keeps the old content; the second goes into the file, as every later one.
        FailingCalls failing(2, EIO, FailingCalls::Counted::All, "copyFileRange", true);
        save(name, 2);
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"Stream write error. "_s)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(folder + u"/.t.kurvex-old"_s)) << errors[0].toStdString();
    EXPECT_EQ(ReadAll(folder + u"/.t.kurvex-old"_s), OldContent);
}

// Each read of the window's open fails once: the window shows the failure in words, and neither
// the chart nor the point table takes anything of the file.
TEST_F(WindowInjectedFailures, EveryReadOfAnOpenFailsOnce) {
    window->edStep->setText(u"0,0001"_s);
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty());
    const std::size_t points = PointX.size();
    for (const int filterIndex : {1, 3}) {
        const QString name = path(filterIndex == 1 ? u"g.grf"_s : u"g.txt"_s);
        save(name, filterIndex);
        ASSERT_TRUE(errors.isEmpty());
        for (std::size_t call = 1;; ++call) {
            SCOPED_TRACE("type " + std::to_string(filterIndex) + ", read " + std::to_string(call));
            window->cGraphic->clearSeries();
            PointX.clear();
            PointY.clear();
            errors.clear();
            window->edFunc->setText(u"before"_s);
            std::string failed;
            {
                FailingCalls failing(call, EIO, FailingCalls::Counted::Reads);
                window->dlgFileOpen->FileName = name;
                window->dlgFileOpen->FilterIndex = filterIndex == 1 ? 1 : 2;
                window->actFileOpenAccept();
                failed = failing.failed();
            }
            if (failed.empty()) {
                EXPECT_TRUE(errors.isEmpty());
                EXPECT_EQ(PointX.size(), points);
                EXPECT_GT(call, 3u);  // the file takes several reads
                break;
            }
            ASSERT_EQ(errors.size(), 1);
            EXPECT_FALSE(errors[0].contains(u"I/O error"_s)) << errors[0].toStdString();
            // Nothing of a file that fails part way is taken.
            EXPECT_TRUE(PointX.empty());
            EXPECT_TRUE(PointY.empty());
            EXPECT_EQ(window->cGraphic->pointCount(), 0);
            EXPECT_EQ(window->edFunc->text(), u"before"_s);
        }
    }
}

}  // namespace
