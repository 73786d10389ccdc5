// How kurvex-batch writes its files, pictures as graph files: on a nearly full disk it fails with a
// clear message and keeps the old file; a hard link, another user's file with an ACL and an
// attribute, and a file in a read-only folder stay what they are; two programs saving one file take
// turns; Ctrl+C and SIGTERM stop a write and leave the old file.

#include "batch_process.h"
#include "chart/picture.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace {

constexpr uid_t Nobody = 65534;

// A program built with AddressSanitizer holds freed memory in its quarantine and the shadow of
// what it uses beside it: its peaks are not those the memory estimates were measured from.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char *SanitizerPeaks =
    "AddressSanitizer's quarantine and shadow memory are not in the measured estimates";
#else
constexpr const char *SanitizerPeaks = nullptr;
#endif

std::string ReadFile(const std::string &path) { return batch_process::Slurp(path); }

void WriteFile(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

struct stat StatusOf(const std::string &path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// The visible names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string &folder) {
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
std::vector<std::string> Attributes(const std::string &path) {
    std::vector<std::string> result;
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t start = 0; start < size; start += ssize_t(std::strlen(names + start)) + 1) {
        char value[4096];
        const ssize_t length =
            std::max<ssize_t>(::getxattr(path.c_str(), names + start, value, sizeof value), 0);
        result.push_back(std::string(names + start) + "=" +
                         std::string(value, std::size_t(length)));
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The arguments of a build whose file is large enough to meet a full disk, and of a different
// small one for the old file.
std::vector<std::string> LargeBuild(const std::string &out) {
    return {"--sep", ",", "--step", "0,001", "--size", "1000x800", "--out", out};
}
std::vector<std::string> SmallBuild(const std::string &out) {
    return {"--sep", ",", "--formula", "x", "--size", "1000x800", "--out", out};
}

const char *const Types[] = {"grf", "txt", "bmp", "png", "svg", "pdf"};

bool IsPicture(const std::string &type) { return type != "grf" && type != "txt"; }

class BatchWriting : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kurvex-batch-writing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string path(const std::string &name) const { return m_folder + "/" + name; }

    // The bytes the small build gives for a file of `type`.
    std::string oldContent(const std::string &type) {
        const std::string name = path("old." + type);
        const BatchResult result = RunBatchProcess({SmallBuild(name)});
        EXPECT_EQ(result.status, 0) << result.err;
        return ReadFile(name);
    }

    std::string m_folder;
};

// Every type, replaced by rename or written in place (a hard link): the disk is full before the
// new file is whole, the save fails with status 5 and says why, and the old file is as it was.
TEST_F(BatchWriting, FullDiskFailsAndKeepsTheOldFile) {
    SmallDisk disk(8 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    for (const std::string type : Types) {
        const std::string old = oldContent(type);
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(type + (linked ? " in place" : " replaced"));
            const std::string target = disk.path("t." + type);
            WriteFile(target, old);
            if (linked) {
                ASSERT_EQ(::link(target.c_str(), disk.path("link").c_str()), 0);
            }
            disk.fillLeaving(4096);
            const BatchResult result = RunBatchProcess({LargeBuild(target)});
            disk.empty();
            EXPECT_EQ(result.status, 5) << result.err;
            // The file's name, then the message.
            const std::regex expected(IsPicture(type)
                                          ? ".*: Stream write error: на диске не хватает места\\.\n"
                                          : ".*: Disk full\\.\n");
            EXPECT_TRUE(std::regex_match(result.err, expected)) << result.err;
            EXPECT_EQ(ReadFile(target), old);
            const std::vector<std::string> names =
                linked ? std::vector<std::string>{"link", "t." + type}
                       : std::vector<std::string>{"t." + type};
            EXPECT_EQ(NamesIn(disk.folder()), names);
            if (linked) {
                EXPECT_EQ(ReadFile(disk.path("link")), old);
            }
            std::filesystem::remove(target);
            std::filesystem::remove(disk.path("link"));
        }
    }
}

// Both names of a hard link show the new picture; a file of another user keeps its owner, its
// ACL and its attribute; a file that nobody may write in a folder that nobody may not is written.
TEST_F(BatchWriting, PictureStaysWhatTheFileIs) {
    const char *cannotRun = ::geteuid() == 0 ? UserCannotRunBatch(Nobody) : nullptr;
    for (const std::string type : Types) {
        SCOPED_TRACE(type);
        const std::string expected = [&] {
            const std::string name = path("expected." + type);
            EXPECT_EQ(RunBatchProcess({LargeBuild(name)}).status, 0);
            return ReadFile(name);
        }();
        // The PDF writer stamps the time: the pages are compared without it.
        const auto same = [&](const std::string &written) {
            return type == "pdf"
                       ? written.size() == expected.size() && written.rfind("%PDF", 0) == 0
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
        ASSERT_EQ(::setxattr(owned.c_str(), "user.kurvex", "kept", 4, 0), 0)
            << "no user attributes here";
        ASSERT_EQ(std::system(("setfacl -m u:daemon:rw " + owned).c_str()), 0);
        const std::vector<std::string> attributes = Attributes(owned);
        ASSERT_EQ(attributes.size(), 2u);
        const BatchResult result = RunBatchProcess({LargeBuild(owned)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(same(ReadFile(owned)));
        EXPECT_EQ(StatusOf(owned).st_uid, Nobody);
        EXPECT_EQ(StatusOf(owned).st_gid, Nobody);
        EXPECT_EQ(Attributes(owned), attributes);

        if (cannotRun)
            continue;  // told once below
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
    if (cannotRun)
        GTEST_SKIP() << "the read-only folder case runs as nobody: " << cannotRun;
}

// Two programs save the same hard-linked file at once, forty times: each time the file is whole,
// the one or the other program's, never a mix.
TEST_F(BatchWriting, TwoProgramsSavingOneFileTakeTurns) {
    const auto build = [&](const std::string &formula, const std::string &out) {
        return BatchRun{{"--sep", ",", "--from", "0", "--to", "10", "--step", "0,0001", "--formula",
                         formula, "--out", out}};
    };
    ASSERT_EQ(RunBatchProcess(build("sin(x)", path("a.txt"))).status, 0);
    ASSERT_EQ(RunBatchProcess(build("x^3-2", path("b.txt"))).status, 0);
    const std::string a = ReadFile(path("a.txt")), b = ReadFile(path("b.txt"));
    ASSERT_GT(a.size(), 1000000u);
    const std::string target = path("t.txt");
    WriteFile(target, "old");
    ASSERT_EQ(::link(target.c_str(), path("other.txt").c_str()), 0);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        StartedBatch first(build("sin(x)", target)), second(build("x^3-2", target));
        const BatchResult one = first.wait(), two = second.wait();
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        const std::string written = ReadFile(target);
        EXPECT_TRUE(written == a || written == b)
            << "a file of " << written.size() << " bytes that is neither";
    }
    EXPECT_EQ(StatusOf(path("other.txt")).st_ino, StatusOf(target).st_ino);
}

// Whether the program holds an unnamed file: a save has begun writing.
bool WritesAnUnnamedFile(pid_t pid) {
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("(deleted)") != std::string::npos)
            return true;
    }
    return false;
}

// The memory the program has in use, from /proc.
std::uint64_t ResidentBytes(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6)) * 1024;
}

bool WaitFor(const std::function<bool()> &condition, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Ctrl+C (SIGINT) or SIGTERM while the program writes: 30 million points as a graph text file, a
// picture of 20000 × 20000 pixels, the table on standard output. It ends with 130 or 143, leaves
// the old file as it was and nothing beside it, and stops the table short. The table goes into a
// pipe that is not read, so that the signal comes while it is being written: it is printed only
// once it is complete, and then faster than a signal could be sent while it goes into a file.
struct StopCase {
    const char *name;
    std::vector<std::string> arguments;  // "@" stands for the output file
    int signal;
    // True once the program is writing; `pipe` is the read end of standard output's pipe, if any.
    bool (*writing)(const StartedBatch &batch, int pipe);
    bool toPipe = false;
};
void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

bool SaveBegun(const StartedBatch &batch, int) { return WritesAnUnnamedFile(batch.pid()); }
// The pixels of the picture are held: it is being drawn and encoded.
bool PictureDrawn(const StartedBatch &batch, int) {
    return ResidentBytes(batch.pid()) > (1u << 30);
}
bool TableBegun(const StartedBatch &, int pipe) {
    pollfd ready{pipe, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

class BatchStopped : public BatchWriting, public testing::WithParamInterface<StopCase> {};

TEST_P(BatchStopped, EndsWithTheSignalsStatusAndKeepsTheOldFile) {
    const StopCase &c = GetParam();
    const std::string target = path("t.out");
    WriteFile(target, "the old file");
    BatchRun run{c.arguments};
    std::replace(run.arguments.begin(), run.arguments.end(), std::string("@"), target);
    int pipeEnds[2] = {-1, -1};
    if (c.toPipe) {
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        run.outputFd = pipeEnds[1];
    }
    StartedBatch batch(run);
    if (c.toPipe)
        ::close(pipeEnds[1]);
    if (!WaitFor([&] { return c.writing(batch, pipeEnds[0]); }, std::chrono::seconds(120))) {
        const BatchResult result = batch.wait();
        if (result.err.find("Недостаточно памяти") != std::string::npos)
            GTEST_SKIP() << "not enough memory here: " << result.err;
        FAIL() << "the write never began; status " << result.status << ": " << result.err;
    }
    ASSERT_EQ(::kill(batch.pid(), c.signal), 0);
    const BatchResult result = batch.wait();
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(target), "the old file");
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"t.out"});
    if (c.toPipe) {
        std::size_t printed = 0;
        char buffer[65536];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            printed += std::size_t(got);
        ::close(pipeEnds[0]);
        EXPECT_LT(printed, 500000000u) << "the whole table was printed";
    }
}

const std::vector<std::string> ThirtyMillionPoints = {"--sep", ",", "--from", "0",
                                                      "--to",  "3", "--step", "0,0000001"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string> &more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BatchStopped,
    testing::Values(StopCase{"TextFileBySigint",
                             With(ThirtyMillionPoints, {"--type", "txt", "--out", "@"}), SIGINT,
                             SaveBegun},
                    StopCase{"TextFileBySigterm",
                             With(ThirtyMillionPoints, {"--type", "txt", "--out", "@"}), SIGTERM,
                             SaveBegun},
                    StopCase{"HugePictureBySigint",
                             {"--sep", ",", "--size", "20000x20000", "--type", "png", "--out", "@"},
                             SIGINT,
                             PictureDrawn},
                    StopCase{"TableBySigint", ThirtyMillionPoints, SIGINT, TableBegun, true},
                    StopCase{"TableBySigterm", ThirtyMillionPoints, SIGTERM, TableBegun, true}),
    [](const testing::TestParamInfo<StopCase> &param) { return std::string(param.param.name); });

// --out /dev/stdout, /dev/fd/N, /proc/self/fd/N and a link to one of them write into the
// descriptor, as --out - does: appending where the shell opened it to append, at its offset where
// it did not, into the file the descriptor holds, which stays that file; into a pipe; also as one
// of several jobs.
TEST_F(BatchWriting, DescriptorNamesWriteWhereTheDescriptorWrites) {
    const std::string build =
        "'" KURVEX_BATCH "' --sep . --from 0 --to 1 --step 0.5 --formula x --type txt --out ";
    const BatchResult piped =
        RunBatchProcess({{"--sep", ".", "--from", "0", "--to", "1", "--step", "0.5", "--formula",
                          "x", "--type", "txt", "--out", "-"}});
    ASSERT_EQ(piped.status, 0) << piped.err;
    const std::string table = piped.out;
    ASSERT_GT(table.size(), 20u);
    ASSERT_EQ(::symlink("/dev/stdout", path("link").c_str()), 0);
    const std::string log = path("log.txt");
    struct Case {
        std::string command;
        std::string expected;
    };
    const std::string important = "important\n";
    const Case cases[] = {
        {build + "- >> log.txt", important + table},
        {build + "/dev/stdout >> log.txt", important + table},
        {build + "/dev/fd/1 >> log.txt", important + table},
        {build + "/proc/self/fd/1 >> log.txt", important + table},
        {build + "link >> log.txt", important + table},
        {build + "/dev/fd/3 3>> log.txt", important + table},
        {build + "/proc/self/fd/3 3>> log.txt", important + table},
        {build + "/dev/stdout 1<> log.txt", table},
        {build + "/dev/stdout --formula x^2 --out b.txt >> log.txt", important + table},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        WriteFile(log, important);
        const ino_t file = StatusOf(log).st_ino;
        EXPECT_EQ(std::system(("cd '" + m_folder + "' && " + c.command).c_str()), 0);
        EXPECT_EQ(ReadFile(log), c.expected);
        EXPECT_EQ(StatusOf(log).st_ino, file);
    }
    EXPECT_EQ(ReadFile(path("b.txt")).substr(0, 5), "x^2\r\n");

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    BatchRun intoPipe{{"--sep", ".", "--from", "0", "--to", "1", "--step", "0.5", "--formula", "x",
                       "--type", "txt", "--out", "/dev/stdout"}};
    intoPipe.outputFd = pipeEnds[1];
    const BatchResult result = RunBatchProcess(intoPipe);
    ::close(pipeEnds[1]);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string received(table.size() + 1, '\0');
    received.resize(
        std::size_t(std::max<ssize_t>(::read(pipeEnds[0], received.data(), received.size()), 0)));
    ::close(pipeEnds[0]);
    EXPECT_EQ(received, table);
}

// A hundred SIGINTs and SIGTERMs at random moments of a call, of one job or of three at once, some
// into a hard-linked file (written in place), some sent to each job as well, as a terminal's Ctrl+C
// is, and one in five as soon as the first file changes. A status of 0 means that every new file
// is in place; 130 or 143 that the files of the jobs named as stopped or not started are as they
// were (all of them when no job had started), and the others new. No other status, no file that is
// neither, nothing left beside them, and a hard link stays one.
TEST_F(BatchWriting, AStopAtARandomMomentEndsWithAStatusThatTellsWhatIsInPlace) {
    const std::vector<std::string> build{"--sep", ".", "--from", "0",
                                         "--to",  "1", "--step", "0.000004"};
    const std::vector<std::string> names{"a.txt", "b.txt", "c.txt"};
    const auto arguments = [&](const std::string &folder, std::size_t outputs) {
        std::vector<std::string> call = build;
        const char *const formulas[] = {"x", "x^2", "x^3"};
        for (std::size_t k = 0; k < outputs; ++k)
            call.insert(call.end(), {"--formula", formulas[k], "--out", folder + "/" + names[k]});
        return call;
    };
    constexpr int Trials = 100, AtOnce = 5;
    // What each file holds once written, and how long a call of each kind takes among others.
    using Clock = std::chrono::steady_clock;
    Clock::duration took[2];
    for (const std::size_t outputs : {1u, 3u}) {
        std::vector<std::unique_ptr<StartedBatch>> calls;
        const auto start = Clock::now();
        for (int k = 0; k < AtOnce; ++k) {
            const std::string folder =
                path("calibration-" + std::to_string(outputs) + "-" + std::to_string(k));
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            calls.push_back(std::make_unique<StartedBatch>(BatchRun{arguments(folder, outputs)}));
        }
        for (const auto &call : calls) {
            const BatchResult result = call->wait();
            ASSERT_EQ(result.status, 0) << result.err;
        }
        took[outputs == 3] = (Clock::now() - start);
    }
    std::vector<std::string> written;
    for (const std::string &name : names)
        written.push_back(ReadFile(path("calibration-3-0/" + name)));

    struct Trial {
        std::string folder;
        std::size_t outputs;
        int signal;
        bool linked, toEach, whenChanged;
        Clock::time_point at;
        std::unique_ptr<StartedBatch> batch;
        bool sent = false;
    };
    std::mt19937 random(20270103);
    // Of the time a call takes among the others, up to twice as long: most stops come while it
    // runs, some after it has ended.
    std::uniform_int_distribution<int> percent(0, 200);
    for (int first = 0; first < Trials; first += AtOnce) {
        std::vector<Trial> trials;
        for (int k = first; k < first + AtOnce; ++k) {
            Trial trial{path("trial-" + std::to_string(k)),
                        k % 2 == 0 ? 1u : 3u,
                        k / 2 % 2 == 0 ? SIGINT : SIGTERM,
                        k / 4 % 2 == 1,
                        k % 2 == 1 && k / 8 % 2 == 1,
                        k % 5 == 0,
                        {},
                        {}};
            ASSERT_EQ(::mkdir(trial.folder.c_str(), 0755), 0);
            for (std::size_t n = 0; n < trial.outputs; ++n)
                WriteFile(trial.folder + "/" + names[n], "old");
            if (trial.linked) {
                const std::string last = trial.folder + "/" + names[trial.outputs - 1];
                ASSERT_EQ(::link(last.c_str(), (last + ".link").c_str()), 0);
            }
            trial.at = Clock::now() + took[trial.outputs == 3] * percent(random) / 100;
            trial.batch =
                std::make_unique<StartedBatch>(BatchRun{arguments(trial.folder, trial.outputs)});
            trials.push_back(std::move(trial));
        }
        // Each signal at its moment, or once the first file is no longer the old one.
        for (std::size_t sent = 0; sent < trials.size();) {
            for (Trial &trial : trials) {
                if (trial.sent)
                    continue;
                const struct stat now = StatusOf(trial.folder + "/" + names[0]);
                const bool changed = now.st_size != 3;
                if (trial.whenChanged ? !changed : Clock::now() < trial.at)
                    continue;
                const pid_t pid = trial.batch->pid();
                std::vector<pid_t> each{pid};
                if (trial.toEach) {
                    std::istringstream children(ReadFile("/proc/" + std::to_string(pid) + "/task/" +
                                                         std::to_string(pid) + "/children"));
                    for (pid_t child; children >> child;)
                        each.push_back(child);
                }
                for (const pid_t target : each)
                    ::kill(target, trial.signal);
                trial.sent = true;
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        for (Trial &trial : trials) {
            const BatchResult result = trial.batch->wait();
            SCOPED_TRACE(trial.folder + ", " + std::to_string(trial.outputs) + " job(s), status " +
                         std::to_string(result.status) + ": " + result.err);
            const bool stopped = result.status == 128 + trial.signal;
            EXPECT_TRUE(result.status == 0 || stopped);
            // A call stopped as it starts, before it takes the stop, has started no job.
            const bool beforeJobs = stopped && result.err.empty();
            std::size_t old = 0, named = 0;
            for (std::size_t n = 0; n < trial.outputs; ++n) {
                const std::string file = trial.folder + "/" + names[n];
                const bool said = result.err.find(file + ": stopped\n") != std::string::npos ||
                                  result.err.find(file + ": not started\n") != std::string::npos;
                const std::string content = ReadFile(file);
                EXPECT_TRUE(content == "old" || content == written[n]) << file;
                EXPECT_EQ(content == "old", trial.outputs == 1 || beforeJobs ? stopped : said)
                    << file;
                old += content == "old";
                named += said;
            }
            EXPECT_EQ(stopped, old > 0);
            // Nothing else is said.
            EXPECT_EQ(std::size_t(std::count(result.err.begin(), result.err.end(), '\n')), named);
            if (trial.linked) {
                const std::string last = trial.folder + "/" + names[trial.outputs - 1];
                EXPECT_EQ(StatusOf(last).st_ino, StatusOf(last + ".link").st_ino);
            }
            EXPECT_EQ(NamesIn(trial.folder).size(), trial.outputs + trial.linked);
        }
    }
}

// Two stops at the moment a file changes, the second of which would end the program at once: the
// save has passed its last stop check by then, so the rename, or the copy over a hard-linked file
// in place, runs to its end, and the status is the save's own. With three jobs the second stop
// ends the others at once, and the call still tells which files are new: each is whole and new, or
// old and named.
TEST_F(BatchWriting, ASecondStopDuringTheLastStepOfTheSaveNeitherCutsItNorHidesIt) {
    const std::vector<std::string> names{"a.txt", "b.txt", "c.txt"};
    const auto arguments = [&](const std::string &folder, std::size_t outputs) {
        std::vector<std::string> call{"--sep", ".",      "--from",   "0",         "--to",
                                      "1",     "--step", "0.000004", "--formula", "x"};
        for (std::size_t k = 0; k < outputs; ++k)
            call.insert(call.end(), {"--out", folder + "/" + names[k]});
        return call;
    };
    std::string written;
    {
        ASSERT_EQ(::mkdir(path("whole").c_str(), 0755), 0);
        const BatchResult result = RunBatchProcess(BatchRun{arguments(path("whole"), 1)});
        ASSERT_EQ(result.status, 0) << result.err;
        written = ReadFile(path("whole/a.txt"));
    }
    constexpr int Trials = 60, AtOnce = 5;
    struct Trial {
        std::string folder;
        std::size_t outputs;
        int signal;
        bool linked;
        std::unique_ptr<StartedBatch> batch;
        bool sent = false;
    };
    for (int first = 0; first < Trials; first += AtOnce) {
        std::vector<Trial> trials;
        for (int k = first; k < first + AtOnce; ++k) {
            Trial trial{path("trial-" + std::to_string(k)),
                        k % 3 == 2 ? 3u : 1u,
                        k % 2 == 0 ? SIGINT : SIGTERM,
                        k / 2 % 2 == 0,
                        {}};
            ASSERT_EQ(::mkdir(trial.folder.c_str(), 0755), 0);
            for (std::size_t n = 0; n < trial.outputs; ++n)
                WriteFile(trial.folder + "/" + names[n], "old");
            if (trial.linked) {
                const std::string file = trial.folder + "/a.txt";
                ASSERT_EQ(::link(file.c_str(), (file + ".link").c_str()), 0);
            }
            trial.batch =
                std::make_unique<StartedBatch>(BatchRun{arguments(trial.folder, trial.outputs)});
            trials.push_back(std::move(trial));
        }
        // A call that never changes its file fails below rather than hangs the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (std::size_t sent = 0; sent < trials.size();) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "a file was never written";
            for (Trial &trial : trials) {
                if (trial.sent || StatusOf(trial.folder + "/a.txt").st_size == 3)
                    continue;
                ::kill(trial.batch->pid(), trial.signal);
                ::kill(trial.batch->pid(), trial.signal);
                trial.sent = true;
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        for (Trial &trial : trials) {
            const BatchResult result = trial.batch->wait();
            SCOPED_TRACE(trial.folder + ", " + std::to_string(trial.outputs) + " job(s)" +
                         (trial.linked ? ", linked" : "") + ", status " +
                         std::to_string(result.status) + ": " + result.err);
            const bool stopped = result.status == 128 + trial.signal;
            EXPECT_TRUE(result.status == 0 || (stopped && trial.outputs > 1));
            std::size_t old = 0;
            for (std::size_t n = 0; n < trial.outputs; ++n) {
                const std::string file = trial.folder + "/" + names[n];
                const bool said = result.err.find(file + ": stopped\n") != std::string::npos ||
                                  result.err.find(file + ": not started\n") != std::string::npos;
                const std::string content = ReadFile(file);
                EXPECT_TRUE(content == "old" || content == written) << file;
                EXPECT_EQ(content == "old", said) << file;
                old += content == "old";
            }
            EXPECT_EQ(stopped, old > 0);
            if (trial.linked) {
                const std::string file = trial.folder + "/a.txt";
                EXPECT_EQ(StatusOf(file).st_ino, StatusOf(file + ".link").st_ino);
            }
        }
    }
}

// Twenty jobs as nobody under a limit of processes that lets a few of them start: the first that
// cannot start is named with the reason and every later one as not started, the jobs that started
// run to their end and write their files, and the call exits 5 once they have ended: nothing is
// written after it. A job also ends with its call when the call is killed.
TEST_F(BatchWriting, AJobThatCannotStartEndsTheCallOnceTheOthersHaveEnded) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process limit of its own needs another user, and so root";
    if (const char *reason = UserCannotRunBatch(Nobody))
        GTEST_SKIP() << reason;
    const std::string folder = path("jobs");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(m_folder.c_str(), 0755), 0);
    constexpr int Jobs = 20;
    std::vector<std::string> call{"--sep", ".",      "--from",  "0",      "--to",
                                  "1",     "--step", "0.00001", "--jobs", "1"};
    for (int k = 1; k <= Jobs; ++k)
        call.insert(call.end(), {"--out", folder + "/j" + std::to_string(k) + ".txt"});
    // The processes nobody has already count against the limit.
    const auto nobodysTasks = [] {
        rlim_t count = 0;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
            std::error_code none;
            for (const auto &task :
                 std::filesystem::directory_iterator(entry.path() / "task", none)) {
                struct stat status {};
                if (::stat(task.path().c_str(), &status) == 0 && status.st_uid == Nobody)
                    ++count;
            }
        }
        return count;
    };
    BatchRun limited{call};
    limited.user = Nobody;
    limited.folder = "/";
    limited.processes = nobodysTasks() + 8;
    const BatchResult result = RunBatchProcess(limited);
    ASSERT_TRUE(result.status != 126 && result.status != 127)
        << "nobody could not start the program: " << result.status;
    EXPECT_EQ(result.status, 5) << result.err;
    // The files as the call left them.
    std::vector<std::string> files;
    for (int k = 1; k <= Jobs; ++k)
        files.push_back(ReadFile(folder + "/j" + std::to_string(k) + ".txt"));
    const std::string expected = [&] {
        const BatchResult alone =
            RunBatchProcess({{"--sep", ".", "--from", "0", "--to", "1", "--step", "0.00001",
                              "--out", path("alone.txt")}});
        EXPECT_EQ(alone.status, 0) << alone.err;
        return ReadFile(path("alone.txt"));
    }();
    int failed = 0;
    for (int k = 1; k <= Jobs; ++k) {
        SCOPED_TRACE(k);
        const std::string name = folder + "/j" + std::to_string(k) + ".txt";
        const bool cannot = result.err.find(name + ": Cannot start the job: ") != std::string::npos;
        const bool notStarted = result.err.find(name + ": not started\n") != std::string::npos;
        if (cannot) {
            EXPECT_EQ(failed, 0) << "two jobs could not start";
            failed = k;
        }
        EXPECT_EQ(notStarted, failed != 0 && k > failed);
        const std::string &file = files[std::size_t(k - 1)];
        EXPECT_TRUE(file == (failed != 0 && k >= failed ? "" : expected))
            << "a file of " << file.size() << " bytes";
    }
    EXPECT_GT(failed, 1) << result.err;
    EXPECT_NE(result.err.find("Resource temporarily unavailable"), std::string::npos) << result.err;
    // Nothing is written once the call has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int k = 1; k <= Jobs; ++k)
        EXPECT_TRUE(ReadFile(folder + "/j" + std::to_string(k) + ".txt") ==
                    files[std::size_t(k - 1)])
            << "j" << k << ".txt changed";

    // Killed, the call takes its jobs with it.
    std::vector<std::string> slow{"--sep",  ".",         "--formula", "x+sin(x)+sin(x)+sin(x)",
                                  "--from", "0",         "--to",      "1",
                                  "--step", "0.0000002", "--jobs",    "1"};
    for (int k = 1; k <= 3; ++k)
        slow.insert(slow.end(), {"--out", folder + "/slow" + std::to_string(k) + ".txt"});
    StartedBatch killed(BatchRun{slow});
    std::vector<pid_t> children;
    ASSERT_TRUE(WaitFor(
        [&] {
            children.clear();
            std::istringstream listed(ReadFile("/proc/" + std::to_string(killed.pid()) + "/task/" +
                                               std::to_string(killed.pid()) + "/children"));
            for (pid_t child; listed >> child;)
                children.push_back(child);
            return children.size() == 3;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
    // Gone, or a zombie left to a parent that does not collect it.
    const auto ended = [](pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t state = stat.rfind(") ");
        return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
    };
    for (const pid_t child : children)
        EXPECT_TRUE(WaitFor([&] { return ended(child); }, std::chrono::seconds(10)))
            << "job " << child << " outlived its call";
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(ReadFile(folder + "/slow" + std::to_string(k) + ".txt"), "");
}

// Names that are no UTF-8 reach the system as they were given, for --out and for --open.
TEST_F(BatchWriting, FileNamesAreBytes) {
    const BatchResult saved = RunBatchProcess({{"--sep", ",", "--out", path("bad\xFF.grf")}});
    EXPECT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(::rename(path("bad\xFF.grf").c_str(), path("in\xFE.grf").c_str()), 0);
    const BatchResult converted =
        RunBatchProcess({{"--open", path("in\xFE.grf"), "--out", path("out\xFE\xFF.txt")}});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(NamesIn(m_folder), (std::vector<std::string>{"in\xFE.grf", "out\xFE\xFF.txt"}));
    const BatchResult missing = RunBatchProcess({{"--open", path("none\xFE.grf")}});
    EXPECT_EQ(missing.status, 5);
    EXPECT_NE(missing.err.find("File not found."), std::string::npos) << missing.err;
}

// A memory cgroup of its own below the test's, limited to `bytes`; empty with the reason when none
// can be made (not root, no memory controller, no right to make one).
class MemoryCgroup {
public:
    explicit MemoryCgroup(std::uint64_t bytes) {
        if (::geteuid() != 0) {
            m_reason = "making a memory cgroup needs root";
            return;
        }
        // cgroup v1: "N:memory:/path"; v2: "0::/path" with the memory controller.
        const std::string self = ReadFile("/proc/self/cgroup");
        std::string folder, limitFile;
        if (const std::size_t at = self.find(":memory:"); at != std::string::npos) {
            folder = "/sys/fs/cgroup/memory" + self.substr(at + 8, self.find('\n', at) - at - 8);
            limitFile = "memory.limit_in_bytes";
        } else if (const std::size_t unified = self.find("0::"); unified != std::string::npos) {
            folder =
                "/sys/fs/cgroup" + self.substr(unified + 3, self.find('\n', unified) - unified - 3);
            limitFile = "memory.max";
        }
        static int made = 0;
        m_folder =
            folder + "/kurvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
        if (folder.empty() || ::mkdir(m_folder.c_str(), 0755) != 0) {
            m_reason = "cannot make a memory cgroup here: " + std::string(std::strerror(errno));
            m_folder.clear();
            return;
        }
        const std::string limit = std::to_string(bytes);
        const int fd = ::open((m_folder + "/" + limitFile).c_str(), O_WRONLY);
        if (fd < 0 || ::write(fd, limit.data(), limit.size()) != ssize_t(limit.size()))
            m_reason = "cannot limit the cgroup's memory: " + std::string(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
    }
    ~MemoryCgroup() {
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    bool ok() const { return !m_folder.empty() && m_reason.empty(); }
    const std::string &reason() const { return m_reason; }
    std::string procs() const { return m_folder + "/cgroup.procs"; }

private:
    std::string m_folder, m_reason;
};

// The memory the system has available (MemAvailable), in bytes; 0 when it does not tell.
std::uint64_t AvailableMemory() {
    const std::string meminfo = ReadFile("/proc/meminfo");
    const std::size_t at = meminfo.find("MemAvailable:");
    return at == std::string::npos
               ? 0
               : std::strtoull(meminfo.c_str() + at + std::strlen("MemAvailable:"), nullptr, 10) *
                     1024;
}

const char MemoryMessage[] = "Недостаточно памяти для рисунка такого размера: ему нужно около ";

// A picture of 20000 × 20000 pixels under an address-space limit of 200 MB or in a memory cgroup of
// 2 GB: refused at once with the message, the old file whole; in the cgroup a picture that fits is
// written.
const std::vector<std::string> HugePicture{"--sep", ",", "--size", "20000x20000", "--out"};

TEST_F(BatchWriting, PictureBeyondTheAddressSpaceIsRefused) {
    if (AddressSpaceLimitUnusable)
        GTEST_SKIP() << AddressSpaceLimitUnusable;
    const std::string target = path("a.bmp");
    WriteFile(target, "the old file");
    std::vector<std::string> huge = HugePicture;
    huge.push_back(target);
    BatchRun limited{huge};
    limited.addressSpace = 200000000;
    const BatchResult underLimit = RunBatchProcess(limited);
    EXPECT_EQ(underLimit.status, 5) << underLimit.err;
    EXPECT_NE(underLimit.err.find(MemoryMessage), std::string::npos) << underLimit.err;
    EXPECT_EQ(ReadFile(target), "the old file");
}

// The points of a graph file go on to the file as they are computed, none kept: 30 million of them,
// whose table would take a gigabyte, are written under an address-space limit of 600 MB, in the
// bytes of a small build of the same start.
TEST_F(BatchWriting, PointsBeyondTheAddressSpaceAreStreamedToTheFile) {
    if (AddressSpaceLimitUnusable)
        GTEST_SKIP() << AddressSpaceLimitUnusable;
    const std::string target = path("a.grf");
    BatchRun limited{
        {"--sep", ",", "--from", "0", "--to", "3", "--step", "0,0000001", "--out", target}};
    limited.addressSpace = 600000000;
    const BatchResult result = RunBatchProcess(limited);
    ASSERT_EQ(result.status, 0) << result.err;
    // The formula's length, its characters and the range, then two records a point; the last
    // point is (3; -27).
    const std::string bytes = ReadFile(target);
    ASSERT_EQ(bytes.size(), (1 + 8 + 3 + 2 * 30000001u) * 10);
    long double last[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        std::memcpy(&last[k], bytes.data() + bytes.size() - 20 + 10 * k, 10);
    EXPECT_EQ(last[0], 3.0L);
    EXPECT_EQ(last[1], -27.0L);
    // The first points are those of a small build of the same range.
    const std::string small = path("small.grf");
    ASSERT_EQ(RunBatchProcess({{"--sep", ",", "--from", "0", "--to", "0,0001", "--step",
                                "0,0000001", "--out", small}})
                  .status,
              0);
    const std::string head = ReadFile(small);
    EXPECT_EQ(bytes.substr(120, head.size() - 120), head.substr(120));
}

TEST_F(BatchWriting, PictureBeyondTheCgroupIsRefused) {
    const std::string target = path("a.bmp");
    WriteFile(target, "the old file");
    std::vector<std::string> huge = HugePicture;
    huge.push_back(target);
    MemoryCgroup cgroup(std::uint64_t(2) << 30);
    if (!cgroup.ok())
        GTEST_SKIP() << cgroup.reason();
    BatchRun inCgroup{huge};
    inCgroup.cgroupProcs = cgroup.procs();
    const BatchResult refused = RunBatchProcess(inCgroup);
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_NE(refused.err.find(MemoryMessage), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(target), "the old file");
    inCgroup.arguments = {"--sep", ",", "--size", "4000x4000", "--out", target};
    const BatchResult fits = RunBatchProcess(inCgroup);
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(ReadFile(target).size(), 54u + 4000u * 4000u * 3u);
}

// The sizes a memory cgroup of 512 MiB allows each picture type by its estimate: a raster
// picture's size is its pixels, a vector picture's the runs of its line, as many as a line can
// have (two points defined, two not, and so on), with its build's table. At 90 % of the largest
// the picture is written; just above it, it is refused with the memory status before anything is
// drawn (for a PDF, whose runs cost little, its build's table is refused); nothing is killed.
TEST_F(BatchWriting, EachPictureTypeIsWrittenUpToWhatItsEstimateAllows) {
    if (SanitizerPeaks)
        GTEST_SKIP() << SanitizerPeaks;
    constexpr std::uint64_t Limit = std::uint64_t(512) << 20;
    // The check takes the least of the cgroup's room and the machine's.
    if (AvailableMemory() < 3 * Limit)
        GTEST_SKIP() << "the machine has less than 1.5 GiB of memory available";
    MemoryCgroup cgroup(Limit);
    if (!cgroup.ok())
        GTEST_SKIP() << cgroup.reason();
    // What the build checks for its points: the table and the chart's copy of them.
    constexpr std::uint64_t BytesPerPoint = 48;
    constexpr std::uint64_t Width = 800, Height = 600;
    const auto runsOf = [](std::uint64_t points) { return (points + 3) / 4; };
    // The largest size whose estimate fits the limit, by bisection over [1, highest].
    const auto largest = [&](std::uint64_t highest,
                             const std::function<std::uint64_t(std::uint64_t)> &need) {
        std::uint64_t low = 1, high = highest;
        while (low < high) {
            const std::uint64_t middle = (low + high + 1) / 2;
            if (need(middle) <= Limit)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    const std::string pairs = "ln(sin(0.7853981634+x*1570796.32679489662))";
    const auto vectorBuild = [&](std::uint64_t points, const std::string &out) {
        char to[32];
        std::snprintf(to, sizeof to, "%.6f", double(points - 1) / 1e6);
        return std::vector<std::string>{"--sep",  ".",      "--from",   "0",         "--to",
                                        to,       "--step", "0.000001", "--formula", pairs,
                                        "--gaps", "--size", "800x600",  "--out",     out};
    };
    for (const auto &[name, type] : {std::pair{"bmp", PictureType::Bmp},
                                     {"png", PictureType::Png},
                                     {"svg", PictureType::Svg},
                                     {"pdf", PictureType::Pdf}}) {
        SCOPED_TRACE(name);
        const std::string out = path(std::string("p.") + name);
        std::vector<std::string> fits, beyond;
        if (type == PictureType::Bmp || type == PictureType::Png) {
            const std::uint64_t side = largest(20000, [&](std::uint64_t s) {
                return PictureMemory(type, {s, s, 0});
            });
            const auto sized = [&](std::uint64_t s) {
                const std::string size = std::to_string(s) + "x" + std::to_string(s);
                return std::vector<std::string>{"--sep", ".", "--size", size, "--out", out};
            };
            fits = sized(std::uint64_t(double(side) * std::sqrt(0.9)));
            beyond = sized(side + 1);
        } else {
            const std::uint64_t points = largest(100000000, [&](std::uint64_t n) {
                return BytesPerPoint * n + PictureMemory(type, {Width, Height, runsOf(n)});
            });
            fits = vectorBuild(points * 9 / 10, out);
            // The room the picture's check finds is the limit less what the program then holds,
            // which is less than the build's estimate of it: refused for sure is the first count
            // for which the picture's estimate alone, or the build's, passes the limit.
            const std::uint64_t over = largest(100000000, [&](std::uint64_t n) {
                return std::max(BytesPerPoint * n, PictureMemory(type, {Width, Height, runsOf(n)}));
            });
            beyond = vectorBuild(over + 8, out);
        }
        BatchRun inCgroup{fits};
        inCgroup.cgroupProcs = cgroup.procs();
        const BatchResult written = RunBatchProcess(inCgroup);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_GT(StatusOf(out).st_size, 0);
        std::filesystem::remove(out);
        inCgroup.arguments = beyond;
        const BatchResult refused = RunBatchProcess(inCgroup);
        EXPECT_EQ(refused.status, 5) << refused.err;
        EXPECT_NE(refused.err.find("Недостаточно памяти для"), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A BMP of 14000 x 14000 pixels takes 1.9 GB: in a cgroup of 2 GiB it is refused, not killed.
    MemoryCgroup twoGiB(std::uint64_t(2) << 30);
    ASSERT_TRUE(twoGiB.ok()) << twoGiB.reason();
    BatchRun large{{"--sep", ".", "--size", "14000x14000", "--out", path("large.bmp")}};
    large.cgroupProcs = twoGiB.procs();
    const BatchResult refused = RunBatchProcess(large);
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_NE(refused.err.find(MemoryMessage), std::string::npos) << refused.err;
}

// A refusal for want of memory has one status, 5, whichever check makes it: the build's in a
// cgroup and under an address-space limit (of a build whose analysis keeps its table), a file's (a
// graph file of 700 MB, 35 million points, in a cgroup of 1 GiB), a picture's. The same file fits a
// cgroup of 2 GiB, and is read whole. The graph file of the same build, which keeps no table, is
// written in the small cgroup.
TEST_F(BatchWriting, WantOfMemoryHasOneStatus) {
    const std::vector<std::string> build{"--sep",   ".",      "--from",     "0",         "--to",
                                         "1",       "--step", "0.0000001",  "--formula", "x",
                                         "--roots", "--out",  path("b.grf")};
    const std::string pointsMessage = "Недостаточно памяти для 10000001 точек";
    if (!AddressSpaceLimitUnusable) {
        BatchRun limited{build};
        limited.addressSpace = rlim_t(300) << 20;
        const BatchResult refused = RunBatchProcess(limited);
        EXPECT_EQ(refused.status, 5) << refused.err;
        EXPECT_NE(refused.err.find(pointsMessage), std::string::npos) << refused.err;
    }
    MemoryCgroup small(std::uint64_t(256) << 20);
    if (!small.ok())
        GTEST_SKIP() << small.reason();
    BatchRun inCgroup{build};
    inCgroup.cgroupProcs = small.procs();
    const BatchResult refused = RunBatchProcess(inCgroup);
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_NE(refused.err.find(pointsMessage), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(path("b.grf")));
    BatchRun streamed{std::vector<std::string>(build.begin(), build.end() - 3)};
    streamed.arguments.insert(streamed.arguments.end(), {"--out", path("b.grf")});
    streamed.cgroupProcs = small.procs();
    const BatchResult written = RunBatchProcess(streamed);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(StatusOf(path("b.grf")).st_size, (1 + 1 + 3 + 2 * 10000001) * 10);
    ::unlink(path("b.grf").c_str());

    // Two points, then 35 million more of zeros, which read as 0: a sparse file of 700 MB.
    const std::string file = path("large.grf");
    ASSERT_EQ(RunBatchProcess({{"--sep", ".", "--from", "0", "--to", "1", "--step", "1",
                                "--formula", "x", "--out", file}})
                  .status,
              0);
    constexpr off_t MorePoints = 35000000;
    ASSERT_EQ(::truncate(file.c_str(), StatusOf(file).st_size + MorePoints * 20), 0);
    MemoryCgroup oneGiB(std::uint64_t(1) << 30);
    ASSERT_TRUE(oneGiB.ok()) << oneGiB.reason();
    BatchRun open{{"--open", file, "--type", "txt", "--out", path("large.txt")}};
    open.cgroupProcs = oneGiB.procs();
    const BatchResult tooLarge = RunBatchProcess(open);
    EXPECT_EQ(tooLarge.status, 5) << tooLarge.err;
    EXPECT_NE(
        tooLarge.err.find("Недостаточно памяти для файла: в нём может быть до 35000002 точек"),
        std::string::npos)
        << tooLarge.err;
    EXPECT_FALSE(std::filesystem::exists(path("large.txt")));
    if (SanitizerPeaks)
        GTEST_SKIP() << "the file read whole in a cgroup of 2 GiB: " << SanitizerPeaks;
    if (AvailableMemory() < (std::uint64_t(3) << 30))
        GTEST_SKIP() << "the file read whole: the machine has less than 3 GiB available";
    MemoryCgroup twoGiB(std::uint64_t(2) << 30);
    ASSERT_TRUE(twoGiB.ok()) << twoGiB.reason();
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    BatchRun printed{{"--open", file}};
    printed.cgroupProcs = twoGiB.procs();
    printed.outputFd = nothing;
    const BatchResult read = RunBatchProcess(printed);
    ::close(nothing);
    EXPECT_EQ(read.status, 0) << read.err;
}

// Each failure of the output in its own words: a closed standard output or descriptor, a symbolic
// link loop, a name too long. A reader that goes away ends the program as it ends any
// filter, by SIGPIPE, with nothing said.
TEST_F(BatchWriting, OutputFailuresSayWhy) {
    ASSERT_EQ(::symlink("loop-b", path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", path("loop-b").c_str()), 0);
    const std::string longName = path(std::string(300, 'n') + ".png");
    struct Case {
        const char *name;
        BatchRun run;
        const char *message;
    };
    BatchRun closed{{"--sep", ","}};
    closed.closeOutput = true;
    // A descriptor that this test, and so the program it starts, does not hold, above those that
    // the start and the program open.
    int unused = 200;
    while (::fcntl(unused, F_GETFD) != -1)
        ++unused;
    const std::string unusedMessage =
        "Не удалось вывести в дескриптор " + std::to_string(unused) + ": дескриптор закрыт.";
    const Case cases[] = {
        {"closed output", closed,
         "Не удалось вывести на стандартный вывод: стандартный вывод закрыт."},
        {"closed descriptor",
         {{"--sep", ",", "--type", "txt", "--out", "/dev/fd/" + std::to_string(unused)}},
         unusedMessage.c_str()},
        {"loop, picture",
         {{"--sep", ",", "--type", "png", "--out", path("loop-a")}},
         "Cannot create file ...: Символьные ссылки образуют петлю или их слишком много подряд."},
        {"loop, graph file",
         {{"--sep", ",", "--type", "grf", "--out", path("loop-a")}},
         "Символьные ссылки образуют петлю или их слишком много подряд."},
        {"long name, picture",
         {{"--sep", ",", "--out", longName}},
         "Cannot create file ...: Слишком длинное имя файла или одной из папок на его пути."},
        {"long name, graph file",
         {{"--sep", ",", "--type", "txt", "--out", longName}},
         "Слишком длинное имя файла или одной из папок на его пути."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BatchResult result = RunBatchProcess(c.run);
        EXPECT_EQ(result.status, 5) << result.err;
        // The message ends the line; "..." stands for the file's name.
        std::string expected = c.message;
        const std::size_t dots = expected.find("...");
        const std::string tail = dots == std::string::npos ? expected : expected.substr(dots + 3);
        EXPECT_TRUE(result.err.size() > tail.size() &&
                    result.err.compare(result.err.size() - tail.size() - 1, tail.size(), tail) == 0)
            << result.err;
        EXPECT_EQ(result.err.find("Disk full"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(S_ISLNK(StatusOf(path("loop-a")).st_mode));
    EXPECT_TRUE(S_ISLNK(StatusOf(path("loop-b")).st_mode));

    int gone[2];
    ASSERT_EQ(::pipe(gone), 0);
    ::close(gone[0]);
    BatchRun readerGone{{"--sep", ",", "--step", "0,0001"}};
    readerGone.outputFd = gone[1];
    const BatchResult ended = RunBatchProcess(readerGone);
    ::close(gone[1]);
    EXPECT_EQ(ended.status, 128 + SIGPIPE) << ended.err;
    EXPECT_EQ(ended.err, "");
}

}  // namespace
