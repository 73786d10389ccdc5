// The window's pictures go through the graph files' writer: on a nearly full disk the save fails
// with its message and the old file stays whole; a hard link, another user's file with an ACL and
// an attribute, and a file in a read-only folder stay what they are; a picture larger than the
// memory the process can get is refused before it is drawn.

#include "window/frm_graph.h"

#include "support/shown_window.h"
#include "support/small_disk.h"

#include "files/test_support.h"
#include "window/file_dialog.h"

#include <QFile>
#include <QLineEdit>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t Nobody = 65534;

QByteArray ReadAll(const std::string &fileName) {
    QFile file(QString::fromStdString(fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const std::string &fileName, const QByteArray &bytes) {
    QFile file(QString::fromStdString(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct PictureCase {
    const char *type;
    int filterIndex;
};
void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.type; }

using PrintingIntoAFile = ShownWindowTest<>;

class PictureSaving : public ShownWindowTest<>, public testing::WithParamInterface<PictureCase> {
protected:
    void save(const std::string &fileName) {
        window->dlgFileSaveAs->FileName = QString::fromStdString(fileName);
        window->dlgFileSaveAs->FilterIndex = GetParam().filterIndex;
        window->actFileSaveAsAccpt();
    }
    // A build of many points, whose picture is larger than a few blocks.
    void build() {
        window->edStep->setText(u"0,001"_s);
        window->actCreateGraphExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    // Bytes that are no picture of this chart.
    const QByteArray old = QByteArray(3000, 'o');
};

TEST_P(PictureSaving, FullDiskFailsAndKeepsTheOldFile) {
    SmallDisk disk(8 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    build();
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "replaced");
        errors.clear();
        const std::string target = disk.path("t.pic");
        WriteAll(target, old);
        if (linked) {
            ASSERT_EQ(::link(target.c_str(), disk.path("link").c_str()), 0);
        }
        disk.fillLeaving(4096);
        save(target);
        disk.empty();
        EXPECT_EQ(errors, QStringList(u"Stream write error."_s));
        EXPECT_EQ(window->windowTitle(), u"Kurvex - Сохранение файла"_s);
        EXPECT_EQ(ReadAll(target), old);
        if (linked) {
            EXPECT_EQ(ReadAll(disk.path("link")), old);
        }
        std::filesystem::remove(target);
        std::filesystem::remove(disk.path("link"));
        // Nothing else is left on the disk.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.folder()), {}), 0);
    }
}

TEST_P(PictureSaving, StaysWhatTheFileIs) {
    char pattern[] = "/tmp/kurvex-picture-saving-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    build();
    save(folder + "/expected");
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QByteArray expected = ReadAll(folder + "/expected");
    const auto same = [&](const QByteArray &written) {
        // The PDF writer stamps the time.
        return GetParam().filterIndex == 6 ? written.size() == expected.size()
                                           : written == expected;
    };

    const std::string linked = folder + "/linked", other = folder + "/other";
    WriteAll(linked, old);
    ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);
    save(linked);
    EXPECT_TRUE(same(ReadAll(other)));

    if (::geteuid() == 0) {
        const std::string owned = folder + "/owned";
        WriteAll(owned, old);
        ASSERT_EQ(::chown(owned.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::setxattr(owned.c_str(), "user.kurvex", "kept", 4, 0), 0)
            << "no user attributes here";
        ASSERT_EQ(std::system(("setfacl -m u:daemon:rw " + owned).c_str()), 0);
        char before[256];
        const ssize_t listed = ::listxattr(owned.c_str(), before, sizeof before);
        save(owned);
        EXPECT_TRUE(same(ReadAll(owned)));
        struct stat status {};
        ::stat(owned.c_str(), &status);
        EXPECT_EQ(status.st_uid, Nobody);
        char after[256];
        EXPECT_EQ(::listxattr(owned.c_str(), after, sizeof after), listed);
        char value[8] = {};
        EXPECT_EQ(::getxattr(owned.c_str(), "user.kurvex", value, sizeof value), 4);

        // As nobody: the folder takes no new file, the file may be written.
        const std::string locked = folder + "/locked", file = locked + "/p";
        ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
        ::chmod(folder.c_str(), 0755);
        WriteAll(file, old);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(::setegid(Nobody), 0);
        ASSERT_EQ(::seteuid(Nobody), 0);
        save(file);
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::setegid(0), 0);
        EXPECT_TRUE(same(ReadAll(file)));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    std::filesystem::remove_all(folder);
    if (::geteuid() != 0)
        GTEST_SKIP() << "the owner, ACL and read-only folder cases need root";
}

// Under an address-space limit that leaves less room than the picture needs, in a child process:
// the save says so before anything is drawn or written, and the old file stays.
TEST_P(PictureSaving, BeyondTheMemoryIsRefused) {
    char pattern[] = "/tmp/kurvex-picture-memory-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string target = std::string(pattern) + "/p";
    WriteAll(target, old);
    build();
    const auto outcome = InChild(
        [&] {
            // The BMP of the window's chart needs its 7 bytes a pixel, the vector pictures their
            // frame.
            if (!LimitAddressSpace(256 * 1024))
                return std::string("no limit");
            save(target);
            return errors.join(u'\n').toStdString();
        },
        false);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(QString::fromStdString(*outcome).startsWith(
        u"Недостаточно памяти для рисунка такого размера: ему нужно около "_s))
        << *outcome;
    EXPECT_EQ(ReadAll(target), old);
    std::filesystem::remove_all(pattern);
}

// A symbolic link loop cannot be created over and stays a pair of links; the window shows the
// picture's own message alone, as for any file it cannot create.
TEST_P(PictureSaving, SymbolicLinkLoopFailsAndStaysLinks) {
    char pattern[] = "/tmp/kurvex-picture-loop-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string a = std::string(pattern) + "/a", b = std::string(pattern) + "/b";
    ASSERT_EQ(::symlink("b", a.c_str()), 0);
    ASSERT_EQ(::symlink("a", b.c_str()), 0);
    build();
    save(a);
    EXPECT_EQ(errors, QStringList(u"Cannot create file %1."_s.arg(QString::fromStdString(a))));
    struct stat status {};
    EXPECT_EQ(::lstat(a.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    std::filesystem::remove_all(pattern);
}

// Printing into a PDF file goes through the same writer: on a nearly full disk it fails and the old
// file stays; with room, the file is a PDF of one page.
TEST_F(PrintingIntoAFile, FullDiskKeepsTheOldFile) {
    SmallDisk disk(8 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    window->actCreateGraphExecute();
    const std::string target = disk.path("print.pdf");
    WriteAll(target, QByteArray(3000, 'o'));
    window->printer()->setOutputFormat(QPrinter::PdfFormat);
    window->printer()->setOutputFileName(QString::fromStdString(target));
    disk.fillLeaving(4096);
    window->actFilePrintSetupAccept();
    disk.empty();
    EXPECT_EQ(errors, QStringList(u"Stream write error: на диске не хватает места."_s));
    EXPECT_EQ(ReadAll(target), QByteArray(3000, 'o'));
    errors.clear();
    window->actFilePrintSetupAccept();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QByteArray pdf = ReadAll(target);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
}

INSTANTIATE_TEST_SUITE_P(Types, PictureSaving,
                         testing::Values(PictureCase{"bmp", 2}, PictureCase{"png", 4},
                                         PictureCase{"svg", 5}, PictureCase{"pdf", 6}),
                         [](const testing::TestParamInfo<PictureCase> &param) {
                             return std::string(param.param.type);
                         });

}  // namespace
