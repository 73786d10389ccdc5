// How kurvex-batch writes its files, pictures as graph files: on a nearly full disk it fails with a
// clear message and keeps the old file; a hard link, another user's file with an ACL and an
// attribute, and a file in a read-only folder stay what they are.

#include "batch_process.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr uid_t Nobody = 65534;

std::string ReadFile(const std::string &path) { return batch_process::Slurp(path); }

void WriteFile(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

struct stat StatusOf(const std::string &path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// The visible names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".filler")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The extended attributes of a file, each as "name=value", sorted.
std::vector<std::string> Attributes(const std::string &path)
{
    std::vector<std::string> result;
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t start = 0; start < size; start += ssize_t(std::strlen(names + start)) + 1) {
        char value[4096];
        const ssize_t length = std::max<ssize_t>(::getxattr(path.c_str(), names + start, value, sizeof value), 0);
        result.push_back(std::string(names + start) + "=" + std::string(value, std::size_t(length)));
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The arguments of a build whose file is large enough to meet a full disk, and of a different
// small one for the old file.
std::vector<std::string> LargeBuild(const std::string &out)
{
    return {"--sep", ",", "--step", "0,001", "--size", "1000x800", "--out", out};
}
std::vector<std::string> SmallBuild(const std::string &out)
{
    return {"--sep", ",", "--formula", "x", "--size", "1000x800", "--out", out};
}

const char *const Types[] = {"grf", "txt", "bmp", "png", "svg", "pdf"};

bool IsPicture(const std::string &type) { return type != "grf" && type != "txt"; }

class BatchWriting : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kurvex-batch-writing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string path(const std::string &name) const { return m_folder + "/" + name; }

    // The bytes the small build gives for a file of `type`.
    std::string oldContent(const std::string &type)
    {
        const std::string name = path("old." + type);
        const BatchResult result = RunBatchProcess({SmallBuild(name)});
        EXPECT_EQ(result.status, 0) << result.err;
        return ReadFile(name);
    }

    std::string m_folder;
};

// Every type, replaced by rename or written in place (a hard link): the disk is full before the
// new file is whole, the save fails with status 5 and says why, and the old file is as it was.
TEST_F(BatchWriting, FullDiskFailsAndKeepsTheOldFile)
{
    SmallDisk disk(8 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    for (const std::string type : Types) {
        const std::string old = oldContent(type);
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(type + (linked ? " in place" : " replaced"));
            const std::string target = disk.path("t." + type);
            WriteFile(target, old);
            if (linked)
                ASSERT_EQ(::link(target.c_str(), disk.path("link").c_str()), 0);
            disk.fillLeaving(4096);
            const BatchResult result = RunBatchProcess({LargeBuild(target)});
            disk.empty();
            EXPECT_EQ(result.status, 5) << result.err;
            // The file's name, then the message.
            const std::regex expected(IsPicture(type) ? ".*: Stream write error: на диске не хватает места\\.\n"
                                                      : ".*: (Disk full|I/O error 28)\\.\n");
            EXPECT_TRUE(std::regex_match(result.err, expected)) << result.err;
            EXPECT_EQ(ReadFile(target), old);
            const std::vector<std::string> names =
                linked ? std::vector<std::string>{"link", "t." + type} : std::vector<std::string>{"t." + type};
            EXPECT_EQ(NamesIn(disk.folder()), names);
            if (linked)
                EXPECT_EQ(ReadFile(disk.path("link")), old);
            std::filesystem::remove(target);
            std::filesystem::remove(disk.path("link"));
        }
    }
}

// Both names of a hard link show the new picture; a file of another user keeps its owner, its
// ACL and its attribute; a file that nobody may write in a folder that nobody may not is written.
TEST_F(BatchWriting, PictureStaysWhatTheFileIs)
{
    for (const std::string type : Types) {
        SCOPED_TRACE(type);
        const std::string expected = [&] {
            const std::string name = path("expected." + type);
            EXPECT_EQ(RunBatchProcess({LargeBuild(name)}).status, 0);
            return ReadFile(name);
        }();
        // The PDF writer stamps the time: the pages are compared without it.
        const auto same = [&](const std::string &written) {
            return type == "pdf" ? written.size() == expected.size() && written.rfind("%PDF", 0) == 0
                                 : written == expected;
        };
        const std::string old = oldContent(type);

        const std::string linked = path("linked." + type), other = path("other." + type);
        WriteFile(linked, old);
        ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);
        EXPECT_EQ(RunBatchProcess({LargeBuild(linked)}).status, 0);
        EXPECT_TRUE(same(ReadFile(other)));
        EXPECT_EQ(StatusOf(other).st_ino, StatusOf(linked).st_ino);

        if (::geteuid() != 0)
            continue;  // told once below
        const std::string owned = path("owned." + type);
        WriteFile(owned, old);
        ASSERT_EQ(::chown(owned.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::setxattr(owned.c_str(), "user.kurvex", "kept", 4, 0), 0) << "no user attributes here";
        ASSERT_EQ(std::system(("setfacl -m u:daemon:rw " + owned).c_str()), 0);
        const std::vector<std::string> attributes = Attributes(owned);
        ASSERT_EQ(attributes.size(), 2u);
        const BatchResult result = RunBatchProcess({LargeBuild(owned)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(same(ReadFile(owned)));
        EXPECT_EQ(StatusOf(owned).st_uid, Nobody);
        EXPECT_EQ(StatusOf(owned).st_gid, Nobody);
        EXPECT_EQ(Attributes(owned), attributes);

        const std::string locked = path("locked-" + type), file = locked + "/p." + type;
        ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
        WriteFile(file, old);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ::chmod(m_folder.c_str(), 0755);
        BatchRun asNobody{LargeBuild(file)};
        asNobody.user = Nobody;
        asNobody.folder = "/";
        const BatchResult nobody = RunBatchProcess(asNobody);
        EXPECT_EQ(nobody.status, 0) << nobody.err;
        EXPECT_TRUE(same(ReadFile(file)));
        EXPECT_EQ(NamesIn(locked), std::vector<std::string>{"p." + type});
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the owner, ACL and read-only folder cases need root";
}

}  // namespace
