// Where the program finds its installed data: beside an installed program only in its own tree,
// and in the source tree only for the program of the build tree.

#include "app/installed_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString IconUnderShare = QStringLiteral("icons/hicolor/scalable/apps/" APP_ID ".svg");
const QString HelpUnderShare = QStringLiteral("kurvex/help/index.html");

enum class Tree { Installed, InstalledWithoutData, BuildProgram };

struct Case {
    const char *name;
    Tree tree;
    DataFile file;
    const char
        *expected;  // under the prefix of the temporary tree, or under the source data folder
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class FindDataFileIn : public testing::TestWithParam<Case> {};

TEST_P(FindDataFileIn, FindsTheTreesOwnCopy) {
    const Case &c = GetParam();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    if (c.tree == Tree::Installed) {
        for (const QString &file : {IconUnderShare, HelpUnderShare}) {
            const QString path = prefix.filePath(QStringLiteral("share/") + file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
    }
    const QString programDir = c.tree == Tree::BuildProgram
                                   ? QStringLiteral(BUILD_PROGRAM_DIR)
                                   : prefix.filePath(QStringLiteral("bin"));
    const QString root =
        c.tree == Tree::BuildProgram ? QStringLiteral(SOURCE_DATA_DIR) : prefix.path();
    const QString expected =
        *c.expected ? QFileInfo(root + u'/' + QString::fromUtf8(c.expected)).canonicalFilePath()
                    : QString();
    EXPECT_EQ(FindDataFile(c.file, programDir).toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FindDataFileIn,
    testing::Values(
        Case{"InstalledIcon", Tree::Installed, DataFile::Icon,
             "share/icons/hicolor/scalable/apps/" APP_ID ".svg"},
        Case{"InstalledHelp", Tree::Installed, DataFile::HelpPage, "share/kurvex/help/index.html"},
        // An installed program missing its files has none, even where the source tree exists.
        Case{"MissingIcon", Tree::InstalledWithoutData, DataFile::Icon, ""},
        Case{"MissingHelp", Tree::InstalledWithoutData, DataFile::HelpPage, ""},
        Case{"BuildTreeIcon", Tree::BuildProgram, DataFile::Icon, "icons/" APP_ID ".svg"},
        Case{"BuildTreeHelp", Tree::BuildProgram, DataFile::HelpPage, "help/index.html"}),
    [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

}  // namespace
