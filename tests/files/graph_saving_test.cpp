// A save replaces the old file only when the new one is complete, and keeps what an ordinary
// save keeps: read-only files refused, permissions, symbolic links. A read-only graph file opens.

#include "files/cp1251.h"
#include "files/graph_files.h"

#include "test_support.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These 50 bytes match neither the 130 bytes of SaveBinary nor the 81 of SaveText, so a size alone
// tells old from new.
const Bytes OldContent = ToBytes("the old file, which a failed save must leave whole");
// 27 is EFBIG on Linux. The expected message is compared as Windows-1251 bytes, hence the
// conversion of the UTF-8 literal.
const std::string FileTooLarge = "27 " + Cp1251FromUtf8("Файл больше, чем позволяют файловая "
                                                        "система или ограничение размера файлов");

// Makes 13 records of 10 bytes, 130 in all: the formula's length, its 3 characters, 3 range
// numbers and 3 points of two numbers.
void SaveBinary(const std::string &name) {
    WriteGraphBinary(name, "x^2", 1, 0, 0.5L, {0, 0.5L, 1}, {0, 0.25L, 1});
}

void SaveText(const std::string &name) {
    WriteGraphText(name, "x^2", 1, 0, 0.5L, {0, 0.5L, 1}, {0, 0.25L, 1});
}

// lstat looks at a link itself, not at its target, which the S_ISLNK checks rely on. If it fails,
// the zeroed status gives mode 0, which matches no expected mode.
mode_t ModeOf(const std::string &name) {
    struct stat status {};
    lstat(name.c_str(), &status);
    return status.st_mode;
}

class Saving : public FolderTest {};

TEST_F(Saving, FailedSaveLeavesOldFileWholeAndNoTemporary) {
    WriteBytes(path("g.grf"), OldContent);
    WriteBytes(path("g.txt"), OldContent);
    // The disk refuses the new file part-way.
    const auto outcome = InChild(
        [&] {
            // By default SIGXFSZ ends the process at the size limit; ignored, it lets the write
            // fail with EFBIG, which the save can report. The limit is set in a child so that it
            // does not stay on the test process.
            signal(SIGXFSZ, SIG_IGN);
            // 60 bytes are fewer than either new file needs, so both saves fail after some bytes
            // could be written.
            const rlimit limit{60, 60};
            setrlimit(RLIMIT_FSIZE, &limit);
            return Outcome([&] { SaveBinary(path("g.grf")); }) + ";" +
                   Outcome([&] { SaveText(path("g.txt")); });
        },
        false);
    EXPECT_EQ(outcome.value_or(""), FileTooLarge + ";" + FileTooLarge);
    EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
    EXPECT_EQ(ReadBytes(path("g.txt")), OldContent);
    // The exact list of names shows that no temporary file stays behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"g.grf", "g.txt"}));
}

TEST_F(Saving, ReplacedFileKeepsItsPermissions) {
    WriteBytes(path("g.grf"), OldContent);
    chmod(path("g.grf").c_str(), 0640);
    SaveBinary(path("g.grf"));
    // The new size proves that the file was really replaced, so the mode checked next is not just
    // that of an untouched file.
    EXPECT_EQ(ReadBytes(path("g.grf")).size(), 130u);
    EXPECT_EQ(ModeOf(path("g.grf")) & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"g.grf"});
}

TEST_F(Saving, NewFileTakesTheUmask) {
    // The umask belongs to the whole process, so it is put back before anything else is created. A
    // new file's 0666 without the bits of 027 is 0640.
    const mode_t old = umask(027);
    SaveText(path("new.txt"));
    umask(old);
    EXPECT_EQ(ModeOf(path("new.txt")) & 07777, 0640u);
}

TEST_F(Saving, SymbolicLinkIsFollowedAndKept) {
    mkdir(path("real").c_str(), 0777);
    WriteBytes(path("real/g.grf"), OldContent);
    // A relative target is resolved from the folder that holds the link, so the chain runs
    // link2.grf, link.grf, real/g.grf whatever the working directory is.
    ASSERT_EQ(symlink("real/g.grf", path("link.grf").c_str()), 0);
    ASSERT_EQ(symlink("link.grf", path("link2.grf").c_str()), 0);
    SaveBinary(path("link2.grf"));
    EXPECT_TRUE(S_ISLNK(ModeOf(path("link.grf"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(path("link2.grf"))));
    EXPECT_EQ(ReadBytes(path("real/g.grf")).size(), 130u);
    // A link to a file not there yet creates that file.
    ASSERT_EQ(symlink("real/new.txt", path("dangling.txt").c_str()), 0);
    SaveText(path("dangling.txt"));
    EXPECT_TRUE(S_ISLNK(ModeOf(path("dangling.txt"))));
    // The formula's 3 characters and nine numbers of 7, such as 0.50000, make 66 bytes; separators
    // and line ends add the other 15.
    EXPECT_EQ(ReadBytes(path("real/new.txt")).size(), 81u);
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling.txt", "link.grf", "link2.grf", "real"}));
}

// Permissions, as nobody when the tests run as root.
class SavingAccess : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        openFolderToAll();
    }
};

TEST_F(SavingAccess, ReadOnlyTargetIsRefusedAndStaysWhole) {
    WriteBytes(path("g.grf"), OldContent);
    WriteBytes(path("g.txt"), OldContent);
    // Replacing a file by renaming needs write permission on the folder only, so mode 0444 on the
    // file would not stop it by itself.
    chmod(path("g.grf").c_str(), 0444);
    chmod(path("g.txt").c_str(), 0444);
    // The folder is writable: only the check keeps the file from being replaced.
    const auto outcome = InChild(
        [&] {
            return Outcome([&] { SaveBinary(path("g.grf")); }) + ";" +
                   Outcome([&] { SaveText(path("g.txt")); });
        },
        true);
    if (!outcome)
        GTEST_SKIP() << "cannot give up root's rights over files here";
    EXPECT_EQ(*outcome, "5 File access denied;5 File access denied");
    EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
    EXPECT_EQ(ReadBytes(path("g.txt")), OldContent);
    EXPECT_EQ(names(), (std::vector<std::string>{"g.grf", "g.txt"}));
}

TEST_F(SavingAccess, ReadOnlyGraphFileOpens) {
    SaveBinary(path("g.grf"));
    SaveText(path("g.txt"));
    // Mode 0444 still lets other users read, so the child can open files that the parent saved.
    chmod(path("g.grf").c_str(), 0444);
    chmod(path("g.txt").c_str(), 0444);
    const auto outcome = InChild(
        [&] {
            Recording binary, text;
            const std::string result = Outcome([&] { ReadGraphBinary(path("g.grf"), binary); }) +
                                       ";" + Outcome([&] { ReadGraphText(path("g.txt"), text); });
            // The child's recordings stay in its own memory, so the point counts travel back
            // within the returned text.
            return result + ";" + std::to_string(binary.points.size()) + ";" +
                   std::to_string(text.points.size());
        },
        true);
    if (!outcome)
        GTEST_SKIP() << "cannot give up root's rights over files here";
    EXPECT_EQ(*outcome, "ok;ok;3;3");
}

}  // namespace
