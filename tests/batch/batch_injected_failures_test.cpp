// kurvex-batch with each system call of its save failing once, in turn, through a library of the
// tests' own loaded into it: every output type over a file of one link, a hard link, a symbolic
// link and another user's file, with a full disk and a disk error. Status 0 means the new bytes are
// in place; any other status that the old bytes are, with a message in words, and nothing beside
// them. Its open fails at each read once and says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Finds how many calls a save or an open makes by trial: the program runs with call 1 failing,
// then call 2 and so on, until a run leaves an empty report, and the outcome of each run is
// checked. A BatchCall carries one run through its steps, which must come in this order: prepare
// lays out the folder, start spawns the program, and finish waits for it and reads its status,
// report and messages. Report and messages lie beside the run's folder, not in it, so that the
// folder's listing shows just what the save left there.
extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
const std::string OldContent = "the old file, which a failed save must leave whole";
const char *const Types[] = {"grf", "txt", "bmp", "png", "svg", "pdf"};

enum class Kind { OneLink, HardLink, SymbolicLink, OtherUser };
const Kind Kinds[] = {Kind::OneLink, Kind::HardLink, Kind::SymbolicLink, Kind::OtherUser};
// Indexed by int(kind), so the names must keep the order of the enumerators.
const char *const KindNames[] = {"one-link", "hard-link", "symbolic-link", "other-user"};

// A file that cannot be opened reads as an empty string. The tests rely on this: a missing failure
// report counts as an empty one, which is how they see that no call failed.
std::string ReadFile(const std::string &name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Sorted because a directory iterator gives the names in no set order, while the result is
// compared element by element with BatchCall::expected.
std::vector<std::string> NamesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One run of the program with the call `call` failing.
struct BatchCall {
    std::string folder;  // the target's folder, of this run alone
    std::string target;  // the name given to --out or --open
    // The names the folder must hold after the run, written in sorted order to match NamesIn.
    std::vector<std::string> expected;
    pid_t pid = -1;
    int status = -1;
    std::string failed, err;
};

class BatchInjectedFailures : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kurvex-injected-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        // Qt wants its runtime folder private to the user and warns otherwise; a warning would
        // land in standard error, which a successful save must leave empty.
        ASSERT_EQ(mkdir((m_base + "/runtime").c_str(), 0700), 0);
    }
    void TearDown() override { fs::remove_all(m_base); }

    // The old file in a fresh folder as `kind`.
    BatchCall prepare(const std::string &name, Kind kind) {
        BatchCall run;
        run.folder = m_base + "/" + name;
        // Makes the run's folder as well. The spare folder becomes the program's TMPDIR, so a
        // temporary file left there is noticed.
        fs::create_directories(run.folder + "/spare");
        const std::string target = run.folder + "/t";
        WriteFile(target, OldContent);
        run.target = target;
        run.expected = {"spare", "t"};
        switch (kind) {
        case Kind::OneLink:
            break;
        case Kind::HardLink:
            ::link(target.c_str(), (run.folder + "/link").c_str());
            run.expected = {"link", "spare", "t"};
            break;
        case Kind::SymbolicLink:
            ::symlink("t", (run.folder + "/symlink").c_str());
            // The save is given the link, while the test reads t itself: a save that put a new
            // file in the link's place would keep the names right but leave the old bytes in t.
            run.target = run.folder + "/symlink";
            run.expected = {"spare", "symlink", "t"};
            break;
        case Kind::OtherUser:
            ::chown(target.c_str(), Nobody, Nobody);
            ::chmod(target.c_str(), 0666);
            break;
        }
        return run;
    }

    // Starts the program with `arguments`, failing call `call` with `error` (none for 0).
    void start(BatchCall &run, const std::vector<std::string> &arguments, long call, int error,
               bool readsOnly) {
        std::vector<std::string> environment;
        // An inherited ASAN_OPTIONS is kept and extended after a colon:
        // ASAN_OPTIONS=detect_leaks=0 becomes
        // ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0.
        std::string sanitizer = "ASAN_OPTIONS=";
        for (char **variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0)
                sanitizer = std::string(*variable) + ":";
            else if (std::strncmp(*variable, "TMPDIR=", 7) != 0 &&
                     std::strncmp(*variable, "LD_PRELOAD=", 11) != 0 &&
                     std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0)
                environment.push_back(*variable);
        // A program built with AddressSanitizer wants its runtime loaded before the library.
        environment.push_back(sanitizer + "verify_asan_link_order=0");
        environment.push_back("LC_ALL=C.UTF-8");
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        // Qt makes its runtime folder in the temporary folder when it is given none.
        environment.push_back("XDG_RUNTIME_DIR=" + m_base + "/runtime");
        environment.push_back("TMPDIR=" + run.folder + "/spare");
        environment.push_back(std::string("LD_PRELOAD=") + KURVEX_FAILING_CALLS);
        environment.push_back("KURVEX_FAIL_FOLDER=" + run.folder);
        environment.push_back("KURVEX_FAIL_AT=" + std::to_string(call));
        environment.push_back("KURVEX_FAIL_ERROR=" + std::to_string(error));
        environment.push_back("KURVEX_FAIL_REPORT=" + run.folder + ".failed");
        if (readsOnly)
            environment.push_back("KURVEX_FAIL_READS=1");
        std::vector<std::string> argumentsWithProgram{KURVEX_BATCH};
        argumentsWithProgram.insert(argumentsWithProgram.end(), arguments.begin(), arguments.end());
        // The pointers are taken once both string lists are complete: a later push_back could move
        // the strings and leave the pointers behind.
        std::vector<char *> argv, envp;
        for (std::string &argument : argumentsWithProgram)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (run.folder + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&run.pid, KURVEX_BATCH, &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }

    void finish(BatchCall &run) {
        int status = 0;
        ASSERT_EQ(waitpid(run.pid, &status, 0), run.pid);
        // A crash cannot pass for a refusal: an abort, signal 6, gives 134, while the tests accept
        // 0 or 5.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.failed = ReadFile(run.folder + ".failed");
        run.err = ReadFile(run.folder + ".err");
    }

    std::string m_base;
};

std::vector<std::string> SaveArguments(const std::string &type, const std::string &target) {
    return {"--sep",     ".",      "--from", "0",  "--to",   "10",      "--step", "0.01",
            "--formula", "sin(x)", "--type", type, "--size", "200x150", "--out",  target};
}

TEST_F(BatchInjectedFailures, EveryCallOfEachTypesSaveFailsOnce) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root";
    constexpr long Wave = 8;
    for (const std::string type : Types) {
        // The bytes of a save without a failure; a PDF holds the moment it was made.
        BatchCall reference = prepare(type + "-reference", Kind::OneLink);
        start(reference, SaveArguments(type, reference.target), 0, 0, false);
        finish(reference);
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::string fresh = ReadFile(reference.target);
        for (const Kind kind : Kinds) {
            bool done = false;
            for (long first = 1; !done; first += Wave) {
                std::vector<BatchCall> runs;
                for (long call = first; call < first + Wave; ++call) {
                    // Alternates the error by call and by kind: call 1 gets ENOSPC for one-link
                    // and EIO for hard-link, so a call number tried for two neighbouring kinds
                    // meets both errors.
                    const int error = (call + long(kind)) % 2 ? ENOSPC : EIO;
                    runs.push_back(prepare(
                        type + "-" + KindNames[int(kind)] + "-" + std::to_string(call), kind));
                    start(runs.back(), SaveArguments(type, runs.back().target), call, error, false);
                }
                // The whole wave is waited for before the checks, so runs numbered past the save's
                // last call are ended too, though the loop below stops before checking them.
                for (BatchCall &run : runs)
                    finish(run);
                for (std::size_t i = 0; i < runs.size() && !done; ++i) {
                    const BatchCall &run = runs[i];
                    SCOPED_TRACE(type + ", " + KindNames[int(kind)] + ", call " +
                                 std::to_string(first + long(i)) + " (" + run.failed +
                                 "): status " + std::to_string(run.status) + ", " + run.err);
                    const std::string now = ReadFile(run.folder + "/t");
                    if (run.status == 0) {
                        if (type == "pdf")
                            EXPECT_EQ(now.substr(0, 5), "%PDF-");
                        else
                            EXPECT_EQ(now, fresh);
                        EXPECT_TRUE(run.err.empty());
                    } else {
                        EXPECT_EQ(run.status, 5);
                        EXPECT_EQ(now, OldContent);
                        EXPECT_GT(run.err.size(), 10u);
                        EXPECT_EQ(run.err.find("I/O error"), std::string::npos);
                    }
                    EXPECT_EQ(NamesIn(run.folder), run.expected);
                    EXPECT_TRUE(fs::is_empty(run.folder + "/spare"));
                    // The other name must show the same bytes as t, which holds only if the save
                    // keeps the file's inode; a new file renamed over t would leave the old bytes
                    // under link.
                    if (kind == Kind::HardLink) {
                        EXPECT_EQ(ReadFile(run.folder + "/link"), now);
                    }
                    // An empty report means that the save made fewer calls than this number, so
                    // this run had no failure and is the last to check.
                    done = run.failed.empty();
                }
                // Bounds the search: the wave that begins at 193 may still pass, the one at 201
                // fails.
                ASSERT_LT(first, 200) << "the save never ends its calls";
            }
        }
    }
}

// Each read of an open fails once: the status is 5, and the message says why in words.
TEST_F(BatchInjectedFailures, EveryReadOfAnOpenFailsOnce) {
    for (const std::string type : {"grf", "txt"}) {
        BatchCall source = prepare(type + "-source", Kind::OneLink);
        const std::string graph = source.folder + "/g." + type;
        start(source, SaveArguments(type, graph), 0, 0, false);
        finish(source);
        ASSERT_EQ(source.status, 0) << source.err;
        bool done = false;
        for (long call = 1; !done; ++call) {
            // A copy of the source run, so the folder that holds the graph is used again; finish
            // fills in status, report and messages anew.
            BatchCall run = source;
            // The report of the run before would otherwise be read again when no call fails, and
            // the loop would not see the end.
            fs::remove(run.folder + ".failed");
            start(run,
                  {"--sep", ".", "--open", graph, "--type", "txt", "--out",
                   m_base + "/" + type + "-out.txt"},
                  call, EIO, true);
            finish(run);
            SCOPED_TRACE(type + ", read " + std::to_string(call) + ": " + run.err);
            done = run.failed.empty();
            if (done) {
                EXPECT_EQ(run.status, 0);
                // At least two reads must have failed before the first run without a failure;
                // otherwise a library that injects nothing would end the loop at call 1 and pass.
                EXPECT_GT(call, 2);
            } else {
                EXPECT_EQ(run.status, 5);
                EXPECT_EQ(run.err.find("I/O error"), std::string::npos);
                EXPECT_NE(run.err.find("Ошибка ввода-вывода"), std::string::npos);
            }
            ASSERT_LT(call, 100);
        }
    }
}

}  // namespace
