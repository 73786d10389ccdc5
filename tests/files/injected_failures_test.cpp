// Every system call of a save fails once, in turn, with a full disk and with a disk error: for
// both graph formats and every kind of target (one link, a hard link, a symbolic link, another
// user's file), a save that reports success has put the new bytes in place, and any other has told
// why in words and left the old bytes and nothing beside them. A file written in place whose copy
// back fails too keeps its old content under a name the message tells. Every read of an open fails
// once, and the open reports it.

#include "files/graph_files.h"
#include "files/replacing_file.h"

#include "support/failing_calls.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t Nobody = 65534;
const Bytes OldContent = ToBytes("the old file, which a failed save must leave whole");

enum class Kind { OneLink, HardLink, SymbolicLink, OtherUser };
const Kind Kinds[] = {Kind::OneLink, Kind::HardLink, Kind::SymbolicLink, Kind::OtherUser};

const char *NameOf(Kind kind) {
    switch (kind) {
    case Kind::OneLink:
        return "one link";
    case Kind::HardLink:
        return "hard link";
    case Kind::SymbolicLink:
        return "symbolic link";
    case Kind::OtherUser:
        return "another user's file";
    }
    return "";
}

struct Format {
    const char *name;
    void (*save)(const std::string &);
};

std::vector<long double> Xs(std::size_t count) {
    std::vector<long double> xs;
    for (std::size_t i = 0; i < count; ++i)
        xs.push_back(static_cast<long double>(i) / 7);
    return xs;
}

// Enough points for the content to take more than one write.
const std::vector<long double> PointX = Xs(14000);

const Format Formats[] = {
    {"grf",
     [](const std::string &name) { WriteGraphBinary(name, "x/7", 1, 0, 0.5L, PointX, PointX); }},
    {"txt",
     [](const std::string &name) { WriteGraphText(name, "x/7", 1, 0, 0.5L, PointX, PointX); }},
};

class InjectedFailures : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        mkdir(path("spare").c_str(), 0700);
        const char *spare = std::getenv("TMPDIR");
        m_oldSpare = spare ? std::optional<std::string>(spare) : std::nullopt;
        setenv("TMPDIR", path("spare").c_str(), 1);
    }
    void TearDown() override {
        m_oldSpare ? setenv("TMPDIR", m_oldSpare->c_str(), 1) : unsetenv("TMPDIR");
        FolderTest::TearDown();
    }

    // The old file as `kind`; the name the save is given. The folder holds `expected` afterwards.
    std::string prepare(Kind kind, std::vector<std::string> &expected) {
        for (const std::string &name : names())
            if (name != "spare")
                unlink(path(name).c_str());
        for (const auto &entry : std::filesystem::directory_iterator(path("spare")))
            std::filesystem::remove(entry.path());
        WriteBytes(path("t"), OldContent);
        expected = {"spare", "t"};
        switch (kind) {
        case Kind::OneLink:
            return path("t");
        case Kind::HardLink:
            link(path("t").c_str(), path("link").c_str());
            expected = {"link", "spare", "t"};
            return path("t");
        case Kind::SymbolicLink:
            symlink("t", path("symlink").c_str());
            expected = {"spare", "symlink", "t"};
            return path("symlink");
        case Kind::OtherUser:
            chown(path("t").c_str(), Nobody, Nobody);
            chmod(path("t").c_str(), 0666);
            return path("t");
        }
        return {};
    }

    std::optional<std::string> m_oldSpare;
};

// A message in words: no bare number of the system's.
void ExpectWords(const std::string &outcome) {
    EXPECT_NE(outcome, "ok");
    EXPECT_EQ(outcome.find("I/O error"), std::string::npos) << outcome;
    EXPECT_GT(outcome.size(), 8u) << outcome;
}

TEST_F(InjectedFailures, EveryCallOfASaveFailsOnceAndTheFileIsOldOrNew) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root";
    for (const Format &format : Formats) {
        format.save(path("reference"));
        const Bytes fresh = ReadBytes(path("reference"));
        unlink(path("reference").c_str());
        for (const Kind kind : Kinds) {
            // Each call fails with a full disk in one kind of target and with a disk error in the
            // next, in one format and the other in the next; on a file system that makes files
            // without a name and on one that does not.
            for (const bool unnamed : {true, false}) {
                std::size_t runs = 0, failures = 0;
                for (std::size_t call = 1;; ++call) {
                    const int error =
                        (call + std::size_t(kind) + std::size_t(&format - Formats)) % 2 ? ENOSPC
                                                                                        : EIO;
                    SCOPED_TRACE(std::string(format.name) + ", " + NameOf(kind) + ", " +
                                 (unnamed ? "" : "no unnamed files, ") + std::strerror(error) +
                                 ", call " + std::to_string(call));
                    std::vector<std::string> expected;
                    const std::string name = prepare(kind, expected);
                    std::string outcome, failed;
                    {
                        FailingCalls failing(call, error);
                        if (!unnamed)
                            failing.refuseUnnamedFiles();
                        outcome = Outcome([&] { format.save(name); });
                        failed = failing.failed();
                    }
                    SCOPED_TRACE("failed: " + failed + ", " + outcome);
                    ++runs;
                    if (outcome == "ok") {
                        EXPECT_EQ(ReadBytes(path("t")), fresh);
                    } else {
                        ++failures;
                        ExpectWords(outcome);
                        EXPECT_EQ(ReadBytes(path("t")), OldContent);
                    }
                    // A name that the system refused to remove stays, but only that one.
                    std::vector<std::string> left = names();
                    std::vector<std::string> spare;
                    for (const auto &entry : std::filesystem::directory_iterator(path("spare")))
                        spare.push_back(entry.path().filename());
                    if (failed == "unlinkat") {
                        const auto temporary = [](const std::string &entry) {
                            return entry.rfind(".kurvex-", 0) == 0;
                        };
                        EXPECT_LE(std::count_if(left.begin(), left.end(), temporary) +
                                      std::count_if(spare.begin(), spare.end(), temporary),
                                  1);
                        left.erase(std::remove_if(left.begin(), left.end(), temporary), left.end());
                        spare.erase(std::remove_if(spare.begin(), spare.end(), temporary),
                                    spare.end());
                    }
                    EXPECT_EQ(left, expected);
                    EXPECT_TRUE(spare.empty());
                    if (kind == Kind::HardLink) {
                        EXPECT_EQ(ReadBytes(path("link")), ReadBytes(path("t")));
                    }
                    if (kind == Kind::OtherUser) {
                        struct stat status {};
                        stat(path("t").c_str(), &status);
                        EXPECT_EQ(status.st_uid, Nobody);
                    }
                    if (failed.empty())
                        break;  // every call has failed once
                }
                // The save makes a dozen calls or more, and some of them cannot fail unnoticed.
                EXPECT_GT(runs, 10u);
                EXPECT_GT(failures, 0u);
            }
        }
    }
}

// Another user's file saved by a user who may write it but not give a new file its owner: the
// save goes in place, and each of its calls fails once in turn, as nobody.
TEST_F(InjectedFailures, AnotherUsersFileSavedInPlaceFailsAtEachCall) {
    openFolderToAll();
    chmod(path("spare").c_str(), 0777);
    Formats[0].save(path("reference"));
    const Bytes fresh = ReadBytes(path("reference"));
    unlink(path("reference").c_str());
    WriteBytes(path("t"), OldContent);
    chmod(path("t").c_str(), 0666);
    const auto problems = InChild(
        [&] {
            std::string found;
            if (!ReplacingFile(path("t")).inPlace())
                return std::string("not written in place");
            for (std::size_t call = 1;; ++call) {
                WriteBytes(path("t"), OldContent);
                std::string outcome, failed;
                {
                    FailingCalls failing(call, call % 2 ? ENOSPC : EIO);
                    outcome = Outcome([&] { Formats[0].save(path("t")); });
                    failed = failing.failed();
                }
                const bool whole = ReadBytes(path("t")) == (outcome == "ok" ? fresh : OldContent);
                const bool worded =
                    outcome == "ok" || outcome.find("I/O error") == std::string::npos;
                if (!whole || !worded || names() != std::vector<std::string>{"spare", "t"} ||
                    !std::filesystem::is_empty(path("spare")))
                    found += "call " + std::to_string(call) + " (" + failed + "): " + outcome + ";";
                if (failed.empty())
                    return found + (call > 10 ? "" : "too few calls");
            }
        },
        true);
    if (!problems)
        GTEST_SKIP() << "cannot give up root's rights over files here";
    EXPECT_EQ(*problems, "");
}

// The copy into a file written in place fails, and so does every copy after it: the old content
// cannot be put back, and the message says where it is kept.
TEST_F(InjectedFailures, OldContentThatCannotBePutBackIsKeptUnderAName) {
    std::vector<std::string> expected;
    const std::string name = prepare(Kind::HardLink, expected);
    std::string outcome;
    {
        // The first copy keeps the old content; the second goes into the target.
        FailingCalls failing(2, EIO, FailingCalls::Counted::All, "copyFileRange", true);
        outcome = Outcome([&] { Formats[0].save(name); });
    }
    const std::string kept = ".t.kurvex-old";
    EXPECT_NE(outcome.find(path(kept)), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find("I/O error"), std::string::npos) << outcome;
    EXPECT_EQ(ReadBytes(path(kept)), OldContent);
    expected.insert(expected.begin(), kept);
    EXPECT_EQ(names(), expected);
}

// An open whose every read fails once in turn: the failure is told in words, and the reader has
// handed over nothing after it.
TEST_F(InjectedFailures, EveryReadOfAnOpenFailsOnce) {
    for (const bool text : {false, true}) {
        const std::string name = path(text ? "g.txt" : "g.grf");
        Formats[text ? 1 : 0].save(name);
        Recording whole;
        text ? ReadGraphText(name, whole) : ReadGraphBinary(name, whole);
        for (std::size_t call = 1;; ++call) {
            SCOPED_TRACE(std::string(text ? "txt" : "grf") + ", read " + std::to_string(call));
            Recording recording;
            std::string outcome, failed;
            {
                FailingCalls failing(call, EIO, FailingCalls::Counted::Reads);
                outcome = Outcome([&] {
                    text ? ReadGraphText(name, recording) : ReadGraphBinary(name, recording);
                });
                failed = failing.failed();
            }
            if (failed.empty()) {
                EXPECT_EQ(outcome, "ok");
                EXPECT_GT(call, 3u);  // the file takes several reads
                break;
            }
            ExpectWords(outcome);
            EXPECT_EQ(outcome.rfind("5 ", 0), 0u) << outcome;
            // The last read finds the end: all points are in before it fails.
            ASSERT_LE(recording.points.size(), whole.points.size());
            EXPECT_TRUE(
                std::equal(recording.points.begin(), recording.points.end(), whole.points.begin()));
            EXPECT_NE(recording.calls.back(), "end");
        }
    }
}

}  // namespace
