// Every error number the file operations report, from real files.

#include "files/cp1251.h"
#include "files/graph_files.h"
#include "files/errors.h"

#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string FileTooLarge = "27 " + Cp1251FromUtf8("Файл больше, чем позволяют файловая "
                                                        "система или ограничение размера файлов");

const Operation AllOperations[] = {Operation::WriteBinary, Operation::WriteText,
                                   Operation::ReadBinary, Operation::ReadText};
const Operation Readers[] = {Operation::ReadBinary, Operation::ReadText};
const Operation Writers[] = {Operation::WriteBinary, Operation::WriteText};

struct PathCase {
    const char *name;
    std::string fileName;  // in the test's folder
    const Operation *operations;
    std::size_t operationCount;
    std::string outcome;
};
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class FileErrors : public FolderTest, public testing::WithParamInterface<PathCase> {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        mkdir(path("folder").c_str(), 0777);
        WriteBytes(path("plain.grf"), Bytes(130, 0));
        WriteBytes(path("empty.grf"), {});
        WriteBytes(path("comma.txt"), ToBytes("f\r\n4,5 1 1\r\n"));
    }
};

TEST_P(FileErrors, CarryTheirNumberAndMessage) {
    const PathCase &c = GetParam();
    for (std::size_t i = 0; i < c.operationCount; ++i)
        EXPECT_EQ(Outcome([&] { Perform(c.operations[i], path(c.fileName)); }), c.outcome)
            << "operation " << static_cast<int>(c.operations[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileErrors,
    testing::Values(
        PathCase{"missing_file", "missing.grf", Readers, 2, "2 File not found"},
        PathCase{"missing_folder", "nowhere/g.grf", AllOperations, 4, "3 Invalid filename"},
        PathCase{"file_as_folder", "plain.grf/g.grf", AllOperations, 4, "3 Invalid filename"},
        // A folder given as the file is refused as access denied, for root as well.
        PathCase{"folder_as_file", "folder", AllOperations, 4, "5 File access denied"},
        PathCase{"name_ending_in_slash", "folder/", AllOperations, 4, "5 File access denied"},
        PathCase{"new_name_ending_in_slash", "new/", Writers, 2, "5 File access denied"},
        PathCase{"empty_graph_file", "empty.grf", Readers, 1, "100 Read beyond end of file"},
        PathCase{"comma_in_text_file", "comma.txt", Readers + 1, 1, "106 Invalid numeric input"}),
    [](const testing::TestParamInfo<PathCase> &param) { return std::string(param.param.name); });

TEST(InOutErrorMessages, SystemNumbersKeepTheirOwnMessage) {
    // EIO is 5 on this system, but it is no refused access.
    EXPECT_STREQ(InOutError::systemError(5).what(), "I/O error 5");
    EXPECT_STREQ(InOutError(32).what(), "I/O error 32");
    EXPECT_STREQ(InOutError(5).what(), "File access denied");
}

// Every failure a save or an open can meet is told in words, under the system's own number; the
// table's numbers keep their texts, and a full disk is "Disk full" wherever it is met.
TEST(InOutErrorMessages, EveryFailureOfTheWriterIsToldInWords) {
    for (const int error : {EIO, EDQUOT, EROFS, EFBIG, ENOLCK, EXDEV, ETXTBSY, EBUSY, ENOMEM, ELOOP,
                            ENAMETOOLONG, EPIPE}) {
        SCOPED_TRACE(error);
        const InOutError failure = ErrorFromSystem(error, "g.grf");
        EXPECT_EQ(failure.number(), error);
        EXPECT_EQ(std::string(failure.what()).find("I/O error"), std::string::npos);
        EXPECT_GT(std::string(failure.what()).size(), 10u) << failure.what();
    }
    EXPECT_EQ(Outcome([] { throw ErrorFromSystem(ENOSPC, "g.grf"); }), "101 Disk full");
    for (const int error : {EACCES, EPERM, EISDIR})
        EXPECT_EQ(Outcome([&] { throw ErrorFromSystem(error, "g.grf"); }), "5 File access denied");
    EXPECT_EQ(Outcome([] { throw ErrorFromSystem(EMFILE, "g.grf"); }), "4 Too many open files");
    EXPECT_EQ(Outcome([] { throw ErrorFromSystem(ENOTDIR, "g.grf"); }), "3 Invalid filename");
    // Nothing the writer meets: the system's number as the table gives it.
    EXPECT_EQ(Outcome([] { throw ErrorFromSystem(ENOTSOCK, "g.grf"); }), "88 I/O error 88");
}

// Whoever reports input/output errors reports the program's own refusals as well, with their
// message and without a number of the system.
TEST(InOutErrorMessages, RefusalsAreInputOutputErrors) {
    using Reason = GraphFileError::Reason;
    for (const auto reason : {Reason::FormulaTooLong, Reason::OpenNotRegular,
                              Reason::SaveNotRegular, Reason::PointsBeyondMemory}) {
        try {
            throw GraphFileError(reason);
        } catch (const InOutError &error) {
            EXPECT_EQ(error.number(), 0);
            EXPECT_STRNE(error.what(), "");
        }
    }
}

class LimitedErrors : public FolderTest {
protected:
    // The outcome of every operation in a child that runs under the limit.
    std::string underLimit(int resource, rlim_t limit) {
        WriteBytes(path("g.grf"), Bytes(40, 0));
        WriteBytes(path("g.txt"), ToBytes("x\r\n1 2 3\r\n"));
        const auto result = InChild(
            [&] {
                signal(SIGXFSZ, SIG_IGN);
                // A sanitizer checks an object's type through a pipe the first time it meets it:
                // let it meet the receiver and the error while descriptors are still free.
                for (const Operation operation : AllOperations)
                    Outcome([&] { Perform(operation, path("nowhere/g")); });
                const rlimit value{limit, limit};
                if (setrlimit(resource, &value) != 0)
                    return std::string("setrlimit failed");
                std::string outcomes;
                for (const Operation operation : AllOperations)
                    outcomes +=
                        Outcome([&] {
                            Perform(operation, path(operation == Operation::ReadText ||
                                                            operation == Operation::WriteText
                                                        ? "g.txt"
                                                        : "g.grf"));
                        }) +
                        ";";
                return outcomes;
            },
            false);
        return result.value_or("no child");
    }
};

TEST_F(LimitedErrors, NoFreeDescriptorIsTooManyOpenFiles) {
    EXPECT_EQ(
        underLimit(RLIMIT_NOFILE, 0),
        "4 Too many open files;4 Too many open files;4 Too many open files;4 Too many open files;");
}

// The file size limit is told as what it is, whether it cuts a record short or refuses the first
// byte; a full disk is "Disk full" either way (the small disks of the writer's tests).
TEST_F(LimitedErrors, RecordCutShortBySizeLimitTellsTheLimit) {
    // 15 bytes fit: the first write is cut short, the next refused.
    EXPECT_EQ(underLimit(RLIMIT_FSIZE, 15), FileTooLarge + ";" + FileTooLarge + ";ok;ok;");
}

TEST_F(LimitedErrors, WriteRefusedFromTheStartTellsTheLimit) {
    EXPECT_EQ(underLimit(RLIMIT_FSIZE, 0), FileTooLarge + ";" + FileTooLarge + ";ok;ok;");
}

// Permissions: run as nobody when the tests run as root, so that the checks apply.
class AccessErrors : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        openFolderToAll();
    }
    void expectInChild(const std::function<std::string()> &body, const std::string &expected) {
        const auto result = InChild(body, true);
        if (!result)
            GTEST_SKIP() << "cannot give up root's rights over files here";
        EXPECT_EQ(*result, expected);
    }
};

TEST_F(AccessErrors, UnreadableFileIsAccessDenied) {
    WriteBytes(path("g.grf"), Bytes(40, 0));
    chmod(path("g.grf").c_str(), 0200);
    expectInChild(
        [&] {
            return Outcome([&] { Perform(Operation::ReadBinary, path("g.grf")); }) + ";" +
                   Outcome([&] { Perform(Operation::ReadText, path("g.grf")); });
        },
        "5 File access denied;5 File access denied");
}

TEST_F(AccessErrors, ProtectedFolderIsAccessDenied) {
    mkdir(path("locked").c_str(), 0555);
    expectInChild(
        [&] {
            return Outcome([&] { Perform(Operation::WriteBinary, path("locked/g.grf")); }) + ";" +
                   Outcome([&] { Perform(Operation::WriteText, path("locked/g.txt")); });
        },
        "5 File access denied;5 File access denied");
    EXPECT_TRUE(names().size() == 1);
}

}  // namespace
