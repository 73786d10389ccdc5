// File names as bytes: every byte string comes back from its QString unchanged, UTF-8 reads as
// itself, and a name that a file dialog shows with U+FFFD finds its file.

#include "edge/system_names.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SystemNames, EveryByteComesBackUnchanged) {
    // Each byte alone and after a lead byte, and the sequences UTF-8 forbids: overlong forms,
    // surrogates, beyond U+10FFFF, cut short.
    std::vector<QByteArray> names;
    for (int b = 1; b < 256; ++b) {
        names.push_back(QByteArray("a") + char(b) + "b");
        names.push_back(QByteArray("\xD0") + char(b));
        names.push_back(QByteArray("\xE2\x82") + char(b));
    }
    for (const char *forbidden :
         {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5", "\xE2\x82", "bad\xFF\xFE.grf"})
        names.push_back(forbidden);
    for (const QByteArray &name : names)
        EXPECT_EQ(NameToSystem(NameFromSystem(name)), name) << name.toHex().toStdString();
}

TEST(SystemNames, Utf8ReadsAsItselfAndOtherBytesShowAsReplacement) {
    EXPECT_EQ(NameFromSystem("график ✓.grf"), u"график ✓.grf"_s);
    EXPECT_EQ(NameToSystem(u"график ✓.grf"_s), QByteArray("график ✓.grf"));
    const QString escaped = NameFromSystem("bad\xFF.grf");
    EXPECT_EQ(escaped.size(), 8);
    EXPECT_EQ(ShownName(escaped), u"bad\uFFFD.grf"_s);
    // A pair of surrogates is a character beyond the first plane, not two bytes.
    EXPECT_EQ(NameToSystem(u"😀"_s), QByteArray("\xF0\x9F\x98\x80"));
}

TEST(SystemNames, ListedNameFindsTheFileTheDialogShows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto create = [&](const QByteArray &name) {
        FILE *made = std::fopen((folder + "/" + name).constData(), "w");
        ASSERT_NE(made, nullptr);
        std::fclose(made);
    };
    create("in\xFE.grf");
    const QString shown = dir.path() + u"/in\uFFFD.grf"_s;
    EXPECT_EQ(NameToSystem(ListedName(shown)), folder + "/in\xFE.grf");
    // A new name, and a name that two files read as, stay as they are.
    EXPECT_EQ(ListedName(dir.path() + u"/new\uFFFD.grf"_s), dir.path() + u"/new\uFFFD.grf"_s);
    create("in\xFF.grf");
    EXPECT_EQ(ListedName(shown), shown);
    // A dropped file's URL keeps its bytes.
    EXPECT_EQ(NameToSystem(UrlFileName(QUrl(u"file:///tmp/in%FE.grf"_s))),
              QByteArray("/tmp/in\xFE.grf"));
    EXPECT_TRUE(UrlFileName(QUrl(u"https://example.org/in.grf"_s)).isEmpty());
}

}  // namespace
