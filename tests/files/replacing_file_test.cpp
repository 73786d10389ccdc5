// How a save puts its file in place: a replacement by rename keeps the owner, the group, the mode,
// the access ACL and the extended attributes, and leaves nothing behind when the program is killed
// during the save; a hard link, another owner's file and a folder that takes no new file are
// written in place instead, only once the content is whole and the disk has room for it. The
// permission cases run as nobody, as a user's own saves would. A save locks its file, and stops
// when asked.

#include "files/replacing_file.h"

#include "files/cp1251.h"
#include "files/graph_files.h"
#include "support/small_disk.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

// Readable names in the failures of the parameterised tests.
void PrintTo(ReplacingFile::Temporary temporary, std::ostream *os) {
    *os << (temporary == ReplacingFile::Temporary::Unnamed ? "unnamed" : "named");
}

namespace {

constexpr uid_t Nobody = 65534;
const Bytes OldContent = ToBytes("the old file, which a failed save must leave whole");
const std::string NewContent = "the new content";

struct stat StatusOf(const std::string &name) {
    struct stat status {};
    lstat(name.c_str(), &status);
    return status;
}

void Save(const std::string &name, ReplacingFile::Temporary temporary) {
    ReplacingFile file(name, temporary);
    file.write(NewContent);
    file.commit();
}

// The extended attributes of a file, each as "name=value", sorted.
std::vector<std::string> Attributes(const std::string &name) {
    std::vector<std::string> result;
    char names[4096];
    const ssize_t size = listxattr(name.c_str(), names, sizeof names);
    for (ssize_t start = 0; start < size;
         start += static_cast<ssize_t>(std::strlen(names + start)) + 1) {
        char value[4096];
        const ssize_t length =
            std::max<ssize_t>(getxattr(name.c_str(), names + start, value, sizeof value), 0);
        result.push_back(std::string(names + start) + "=" +
                         std::string(value, static_cast<std::size_t>(length)));
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::size_t EntriesIn(const std::string &folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// An access ACL in the system's form: the owner rw, user nobody rw, the group r, mask rw, others r.
std::string AccessAcl() {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t Undefined = 0xFFFFFFFF;
    // In the order of their tags: owner, named user, group, mask, others.
    const Entry entries[] = {{0x01, 6, Undefined},
                             {0x02, 6, Nobody},
                             {0x04, 4, Undefined},
                             {0x10, 6, Undefined},
                             {0x20, 4, Undefined}};
    std::string acl;
    // Every field little-endian; the version first.
    const auto append = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    append(2, 4);
    for (const Entry &entry : entries) {
        append(entry.tag, 2);
        append(entry.permissions, 2);
        append(entry.id, 4);
    }
    return acl;
}

const ReplacingFile::Temporary BothWays[] = {ReplacingFile::Temporary::Unnamed,
                                             ReplacingFile::Temporary::Named};

std::string NameOf(ReplacingFile::Temporary temporary) {
    return temporary == ReplacingFile::Temporary::Unnamed ? "unnamed" : "named";
}

class Replacing : public FolderTest,
                  public testing::WithParamInterface<ReplacingFile::Temporary> {};

TEST_P(Replacing, NewFileHasItsNameOnlyWhenComplete) {
    {
        ReplacingFile file(path("new.grf"), GetParam());
        file.write(std::string(1 << 20, 'x'));
        // The way of file systems without unnamed files shows a hidden name meanwhile.
        EXPECT_EQ(names().size(), GetParam() == ReplacingFile::Temporary::Unnamed ? 0u : 1u);
        file.commit();
    }
    EXPECT_EQ(names(), std::vector<std::string>{"new.grf"});
    EXPECT_EQ(ReadBytes(path("new.grf")).size(), 1u << 20);
}

TEST_P(Replacing, UnfinishedSaveLeavesNothingBehind) {
    WriteBytes(path("g.grf"), OldContent);
    {
        ReplacingFile file(path("g.grf"), GetParam());
        file.write(NewContent);
    }
    EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
    EXPECT_EQ(names(), std::vector<std::string>{"g.grf"});
}

// Run as root: the file of another user is replaced and given back to that user, with its mode,
// its access ACL and its extended attributes; an ACL that the folder would give a new file is not
// added.
TEST_P(Replacing, ReplacedFileKeepsOwnerModeAclAndAttributes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    WriteBytes(path("g.grf"), OldContent);
    WriteBytes(path("plain.grf"), OldContent);
    ASSERT_EQ(chown(path("g.grf").c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(setxattr(path("g.grf").c_str(), "user.kurvex", "kept", 4, 0), 0)
        << "no extended attributes here";
    const std::string acl = AccessAcl();
    ASSERT_EQ(setxattr(path("g.grf").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
              0);
    ASSERT_EQ(setxattr(m_folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
    const struct stat before = StatusOf(path("g.grf"));
    const std::vector<std::string> attributes = Attributes(path("g.grf"));
    ASSERT_EQ(attributes.size(), 2u);
    const std::vector<std::string> plainAttributes = Attributes(path("plain.grf"));

    Save(path("g.grf"), GetParam());
    Save(path("plain.grf"), GetParam());
    const struct stat after = StatusOf(path("g.grf"));
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced by rename
    EXPECT_EQ(after.st_uid, Nobody);
    EXPECT_EQ(after.st_gid, Nobody);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Attributes(path("g.grf")), attributes);
    EXPECT_EQ(Attributes(path("plain.grf")), plainAttributes);
    EXPECT_EQ(ReadBytes(path("g.grf")), ToBytes(NewContent));
    EXPECT_EQ(names(), (std::vector<std::string>{"g.grf", "plain.grf"}));
}

// Both names of a hard link keep showing the one file, which now holds the new content.
TEST_P(Replacing, HardLinkIsWrittenInPlace) {
    WriteBytes(path("a.grf"), OldContent);
    ASSERT_EQ(link(path("a.grf").c_str(), path("b.grf").c_str()), 0);
    const ino_t inode = StatusOf(path("a.grf")).st_ino;
    Save(path("a.grf"), GetParam());
    EXPECT_EQ(ReadBytes(path("a.grf")), ToBytes(NewContent));
    EXPECT_EQ(ReadBytes(path("b.grf")), ToBytes(NewContent));
    EXPECT_EQ(StatusOf(path("b.grf")).st_ino, inode);
    EXPECT_EQ(StatusOf(path("a.grf")).st_nlink, 2u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.grf", "b.grf"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, Replacing, testing::ValuesIn(BothWays),
                         [](const testing::TestParamInfo<ReplacingFile::Temporary> &param) {
                             return NameOf(param.param);
                         });

// What a save by nobody does with a file set up by root: replaced by rename, or written in place.
struct AccessCase {
    const char *name;
    mode_t folderMode;
    uid_t owner;
    gid_t group;
    mode_t fileMode;
    bool inPlace;
};
void PrintTo(const AccessCase &c, std::ostream *os) { *os << c.name; }

class SavingAsNobody : public FolderTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(SavingAsNobody, KeepsWhatTheFileIs) {
    const AccessCase &c = GetParam();
    if (geteuid() != 0 && (c.owner != geteuid() || c.group != getegid()))
        GTEST_SKIP() << "giving the file to another owner or group needs root";
    openFolderToAll();
    for (const ReplacingFile::Temporary temporary : BothWays) {
        SCOPED_TRACE(NameOf(temporary));
        const std::string folder = path(NameOf(temporary));
        const std::string file = folder + "/g.grf";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        WriteBytes(file, OldContent);
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const struct stat before = StatusOf(file);
        const auto outcome = InChild([&] { return Outcome([&] { Save(file, temporary); }); }, true);
        if (!outcome)
            GTEST_SKIP() << "cannot give up root's rights over files here";
        EXPECT_EQ(*outcome, "ok");
        const struct stat after = StatusOf(file);
        EXPECT_EQ(ReadBytes(file), ToBytes(NewContent));
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.fileMode);
        EXPECT_EQ(EntriesIn(folder), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavingAsNobody,
    testing::Values(
        // "echo > file" works there, and so does a save.
        AccessCase{"writable_file_in_read_only_folder", 0555, 0, 0, 0666, true},
        // Nobody cannot give a new file to root: root's file stays root's.
        AccessCase{"another_owners_file", 0777, 0, 0, 0666, true},
        // Nobody owns the file but is not in its group, which a new file could not be given.
        AccessCase{"own_file_of_another_group", 0777, Nobody, 0, 0664, true},
        // Nobody's own file is replaced; the set-user-ID bit that writing clears is given back.
        AccessCase{"own_set_user_id_file", 0777, Nobody, Nobody, 04755, false},
        AccessCase{"own_file", 0777, Nobody, Nobody, 0640, false}),
    [](const testing::TestParamInfo<AccessCase> &param) { return std::string(param.param.name); });

// A save that never finishes, because the program is killed with SIGKILL while writing or by the
// file-size limit, leaves the old file whole and no other file, new or temporary.
class KilledSave : public FolderTest {
protected:
    // Runs `save` in a child; `ready` is called there when the parent may kill it. Returns the
    // signal that ended the child, 0 when it ended by itself.
    int runChild(const std::function<void(const std::function<void()> &ready)> &save,
                 bool killWhenReady, const std::vector<std::string> &present = {"g.grf"}) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            alarm(60);
            save([&] {
                if (write(pipeEnds[1], "r", 1) != 1)
                    _exit(2);
                pause();
            });
            _exit(0);
        }
        close(pipeEnds[1]);
        char byte;
        if (read(pipeEnds[0], &byte, 1) == 1) {
            EXPECT_EQ(names(), present) << "a name showed during the save";
            if (killWhenReady)
                kill(child, SIGKILL);
        }
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
};

TEST_F(KilledSave, BySigkillLeavesNothingBehind) {
    WriteBytes(path("g.grf"), OldContent);
    const int endedBy = runChild(
        [&](const std::function<void()> &ready) {
            ReplacingFile old(path("g.grf"));
            ReplacingFile fresh(path("new.grf"));
            const std::string chunk(1 << 20, 'x');
            for (int i = 0; i < 64; ++i) {
                old.write(chunk);
                fresh.write(chunk);
            }
            ready();
        },
        true);
    EXPECT_EQ(endedBy, SIGKILL);
    EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
    EXPECT_EQ(names(), std::vector<std::string>{"g.grf"});
}

// Killed while the content for a hard link is written: both names keep the old file whole.
TEST_F(KilledSave, InPlaceBySigkillKeepsTheOldFile) {
    WriteBytes(path("g.grf"), OldContent);
    ASSERT_EQ(link(path("g.grf").c_str(), path("h.grf").c_str()), 0);
    const int endedBy = runChild(
        [&](const std::function<void()> &ready) {
            ReplacingFile file(path("g.grf"));
            if (!file.inPlace())
                _exit(3);
            const std::string chunk(1 << 20, 'x');
            for (int i = 0; i < 64; ++i)
                file.write(chunk);
            ready();
        },
        true, {"g.grf", "h.grf"});
    EXPECT_EQ(endedBy, SIGKILL);
    EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
    EXPECT_EQ(ReadBytes(path("h.grf")), OldContent);
    EXPECT_EQ(names(), (std::vector<std::string>{"g.grf", "h.grf"}));
}

TEST_F(KilledSave, ByTheFileSizeLimitLeavesNothingBehind) {
    WriteBytes(path("g.grf"), OldContent);
    // 100 000 points make a file of 2 MB; the limit stops it at 1 MiB with SIGXFSZ.
    const std::vector<long double> x(100000, 1.5L), y(100000, -2.5L);
    for (const char *name : {"g.grf", "new.grf"}) {
        SCOPED_TRACE(name);
        const int endedBy = runChild(
            [&](const std::function<void()> &) {
                const rlimit limit{1 << 20, 1 << 20};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_DFL);
                try {
                    WriteGraphBinary(path(name), "x", 1, 0, 1, x, y);
                } catch (const InOutError &) {
                }
            },
            false);
        EXPECT_EQ(endedBy, SIGXFSZ);
        EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
        EXPECT_EQ(names(), std::vector<std::string>{"g.grf"});
    }
}

// A file written in place (a hard link) on a nearly full disk: whether the new content does not
// fit beside the old, or fits but the old file cannot grow to hold it, the save fails before the
// old file is touched, and both names keep it.
TEST_F(FolderTest, InPlaceSaveOnAFullDiskKeepsTheOldFile) {
    SmallDisk disk(1 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    const Bytes old(100 * 1024, 'o');
    struct Room {
        const char *what;
        std::size_t free;
    };
    for (const Room room : {Room{"no room for the new content", 64 * 1024},
                            Room{"no room to grow the old file", 500 * 1024}}) {
        SCOPED_TRACE(room.what);
        WriteBytes(disk.path("a.grf"), old);
        ASSERT_EQ(link(disk.path("a.grf").c_str(), disk.path("b.grf").c_str()), 0);
        disk.fillLeaving(room.free);
        const std::string outcome = Outcome([&] {
            ReplacingFile file(disk.path("a.grf"));
            EXPECT_TRUE(file.inPlace());
            file.write(std::string(400 * 1024, 'n'));
            file.commit();
        });
        disk.empty();
        EXPECT_EQ(outcome, "101 Disk full");
        EXPECT_EQ(ReadBytes(disk.path("a.grf")), old);
        EXPECT_EQ(ReadBytes(disk.path("b.grf")), old);
        EXPECT_EQ(EntriesIn(disk.folder()), 2u);
        unlink(disk.path("a.grf").c_str());
        unlink(disk.path("b.grf").c_str());
    }
}

// A second save of a file waits for the first to end, or fails at once with its message when it
// may not wait; either way the file is one save's content.
TEST_F(FolderTest, SecondSaveOfAFileWaitsForTheFirst) {
    WriteBytes(path("g.grf"), OldContent);
    ASSERT_EQ(link(path("g.grf").c_str(), path("h.grf").c_str()), 0);
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "waits" : "does not wait");
        // The child is made before the first save opens the file, so that it holds no copy of the
        // lock.
        int pipeEnds[2], go[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0) {
            alarm(30);
            char byte;
            if (read(go[0], &byte, 1) != 1)
                _exit(2);
            const std::string outcome = Outcome([&] {
                ReplacingFile second(path("g.grf"), ReplacingFile::Temporary::Unnamed,
                                     {{}, std::chrono::milliseconds(waits ? 20000 : 0)});
                second.write("second");
                second.commit();
            });
            if (write(pipeEnds[1], outcome.data(), outcome.size()) < 0)
                _exit(2);
            _exit(0);
        }
        close(pipeEnds[1]);
        close(go[0]);
        {
            ReplacingFile first(path("g.grf"));
            first.write("first");
            ASSERT_EQ(write(go[1], "g", 1), 1);
            close(go[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            first.commit();
        }
        std::string outcome(4096, '\0');
        outcome.resize(
            std::size_t(std::max<ssize_t>(read(pipeEnds[0], outcome.data(), outcome.size()), 0)));
        close(pipeEnds[0]);
        waitpid(child, nullptr, 0);
        if (waits) {
            EXPECT_EQ(outcome, "ok");
            EXPECT_EQ(ReadBytes(path("h.grf")), ToBytes("second"));
        } else {
            EXPECT_EQ(outcome, std::string("refused ") + SaveLockedError().what());
            EXPECT_EQ(ReadBytes(path("h.grf")), ToBytes("first"));
        }
    }
}

// A stop asked for while the content is written ends the save with SaveStopped: the old file is
// whole and nothing is left beside it, whether it was to be replaced or written in place.
TEST_F(FolderTest, StoppedSaveKeepsTheOldFile) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "replaced");
        WriteBytes(path("g.grf"), OldContent);
        if (linked) {
            ASSERT_EQ(link(path("g.grf").c_str(), path("h.grf").c_str()), 0);
        }
        int asked = 0;
        SaveOptions options;
        options.stopRequested = [&] { return ++asked > 3; };
        EXPECT_THROW(
            {
                ReplacingFile file(path("g.grf"), ReplacingFile::Temporary::Unnamed, options);
                for (int i = 0; i < 10; ++i)
                    file.write(std::string(1 << 20, 'n'));
                file.commit();
            },
            SaveStopped);
        EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
        EXPECT_EQ(names().size(), linked ? 2u : 1u);
        unlink(path("h.grf").c_str());
    }
}

// The hook `committing` marks the last stop check: a save stopped at any check before it never
// calls it and keeps the old file; a save that goes on calls it once, while the target still holds
// its old content, and asks for no stop after it.
TEST_F(FolderTest, CommittingComesOnceAfterTheLastStopCheck) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "replaced");
        const auto save = [&](int stopAt, int &asked, int &committed, Bytes &seen) {
            SaveOptions options;
            options.stopRequested = [&] {
                EXPECT_EQ(committed, 0) << "a stop asked for after the last check";
                return ++asked == stopAt;
            };
            options.committing = [&] {
                ++committed;
                seen = ReadBytes(path("g.grf"));
            };
            ReplacingFile file(path("g.grf"), ReplacingFile::Temporary::Unnamed, options);
            for (int i = 0; i < 3; ++i)
                file.write(std::string(1 << 20, 'n'));
            file.commit();
        };
        WriteBytes(path("g.grf"), OldContent);
        if (linked) {
            ASSERT_EQ(link(path("g.grf").c_str(), path("h.grf").c_str()), 0);
        }
        int checks = 0, committed = 0;
        Bytes seen;
        save(0, checks, committed, seen);
        EXPECT_EQ(committed, 1);
        EXPECT_EQ(seen, OldContent);
        EXPECT_TRUE(ReadBytes(path("g.grf")) == ToBytes(std::string(3 << 20, 'n')));
        if (linked) {
            EXPECT_EQ(StatusOf(path("g.grf")).st_ino, StatusOf(path("h.grf")).st_ino);
        }
        for (int stopAt = 1; stopAt <= checks; ++stopAt) {
            SCOPED_TRACE("stopped at check " + std::to_string(stopAt) + " of " +
                         std::to_string(checks));
            WriteBytes(path("g.grf"), OldContent);
            int asked = 0;
            committed = 0;
            EXPECT_THROW(save(stopAt, asked, committed, seen), SaveStopped);
            EXPECT_EQ(committed, 0);
            EXPECT_EQ(ReadBytes(path("g.grf")), OldContent);
            EXPECT_EQ(names().size(), linked ? 2u : 1u);
        }
        unlink(path("h.grf").c_str());
    }
}

}  // namespace

namespace {

// A name as long as the system takes (PATH_MAX - 1 bytes): created, replaced and written in place,
// the temporaries beside it having short names and being made through the folder.
TEST_F(FolderTest, NameOfTheLongestPathSaves) {
    std::string folder = m_folder;
    while (PATH_MAX - 1 - folder.size() - 1 > NAME_MAX) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    const std::string name = folder + "/" + std::string(PATH_MAX - 1 - folder.size() - 1, 'f');
    ASSERT_EQ(name.size(), std::size_t(PATH_MAX - 1));
    const std::string linked = folder + "/l";
    for (const char *way : {"new", "replaced", "in place"}) {
        SCOPED_TRACE(way);
        if (std::string(way) == "in place") {
            ASSERT_EQ(link(name.c_str(), linked.c_str()), 0);
        }
        for (const ReplacingFile::Temporary temporary : BothWays) {
            if (std::string(way) == "new")
                unlink(name.c_str());
            EXPECT_EQ(Outcome([&] { Save(name, temporary); }), "ok");
            EXPECT_EQ(ReadBytes(name), ToBytes(NewContent));
            EXPECT_EQ(EntriesIn(folder), std::string(way) == "in place" ? 2u : 1u);
        }
    }
    EXPECT_EQ(ReadBytes(linked), ToBytes(NewContent));
    std::filesystem::remove_all(m_folder + "/" + std::string(200, 'd'));
}

// The files that the system fills in itself are refused as devices are, before they are opened,
// and so are new names among them.
TEST(SystemFiles, AreRefusedWithTheirOwnMessage) {
    const std::string refused =
        "refused " + Cp1251FromUtf8("Сохранить можно только в обычный файл, а не в файл, который "
                                    "заполняет сама система (в /proc или /sys)");
    for (const char *name : {"/proc/version", "/proc/self/comm", "/proc/kurvex-new.grf",
                             "/sys/kernel/uevent_seqnum", "/sys/kernel/kurvex-new.txt"}) {
        SCOPED_TRACE(name);
        struct stat status {};
        if (std::string(name).find("new") == std::string::npos && stat(name, &status) != 0)
            continue;  // not there on this system
        EXPECT_EQ(Outcome([&] { Save(name, ReplacingFile::Temporary::Unnamed); }), refused);
    }
    EXPECT_NE(ReadBytes("/proc/self/comm"), ToBytes(NewContent));
}

// A file written in place keeps a copy of its old content until the new one is whole; where no
// disk has room for that copy, the save is refused before the file is touched.
TEST_F(FolderTest, InPlaceSaveWithoutRoomForTheOldContentIsRefused) {
    SmallDisk disk(1 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    const Bytes old(300 * 1024, 'o');
    WriteBytes(disk.path("a.grf"), old);
    ASSERT_EQ(link(disk.path("a.grf").c_str(), disk.path("b.grf").c_str()), 0);
    mkdir(disk.path("tmp").c_str(), 0700);
    const char *spare = std::getenv("TMPDIR");
    const std::string oldSpare = spare ? spare : "";
    setenv("TMPDIR", disk.path("tmp").c_str(), 1);
    disk.fillLeaving(200 * 1024);
    const std::string outcome = Outcome([&] {
        ReplacingFile file(disk.path("a.grf"));
        EXPECT_TRUE(file.inPlace());
        file.write(std::string(100 * 1024, 'n'));
        file.commit();
    });
    spare ? setenv("TMPDIR", oldSpare.c_str(), 1) : unsetenv("TMPDIR");
    disk.empty();
    EXPECT_EQ(outcome, std::string("refused ") +
                           GraphFileError(GraphFileError::Reason::NoRoomForOldContent).what());
    EXPECT_EQ(ReadBytes(disk.path("a.grf")), old);
    EXPECT_EQ(EntriesIn(disk.folder()), 3u);
    EXPECT_EQ(EntriesIn(disk.path("tmp")), 0u);
}

}  // namespace
