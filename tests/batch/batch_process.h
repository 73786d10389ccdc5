#pragma once
// kurvex-batch started with arguments as bytes (names that are no UTF-8 reach it unchanged), as
// another user, under an address-space limit or with a closed standard output; its status is
// the exit code, or 128 + the signal that ended it, as a shell tells it.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A program built with AddressSanitizer maps terabytes of shadow memory as it starts, so it cannot
// start at all under an address-space limit of a few hundred megabytes.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr const char *AddressSpaceLimitUnusable =
    "AddressSanitizer's shadow memory does not fit under an address-space limit";
#else
inline constexpr const char *AddressSpaceLimitUnusable = nullptr;
#endif

struct BatchRun {
    BatchRun(std::vector<std::string> given = {}) : arguments(std::move(given)) {}
    std::vector<std::string> arguments;
    std::string folder = ".";            // the working folder
    std::optional<uid_t> user;           // run as this user (and group), from root
    std::optional<rlim_t> addressSpace;  // RLIMIT_AS in bytes
    std::optional<rlim_t> processes;     // RLIMIT_NPROC: the user's processes and threads
    std::string cgroupProcs;             // the cgroup.procs file of a cgroup to run in
    bool closeOutput = false;            // standard output closed
    int outputFd = -1;                   // standard output into this descriptor (a pipe's end)
};

struct BatchResult {
    int status = -1;
    std::string out, err;
};

namespace batch_process {

inline std::string Slurp(const std::string &path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(fd);
    return text;
}

inline int StatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// The program where any user may start it. The build folder may lie where only its owner may go (a
// clone in a home folder of mode 0700, or in a folder from mktemp -d), so a run as another user
// starts a copy in a folder of its own under /tmp, made once and removed at the end. The program
// needs nothing of the build folder: its libraries are the system's.
class ProgramCopy {
public:
    ProgramCopy() {
        char pattern[] = "/tmp/kurvex-batch-program-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        m_folder = pattern;
        const std::string copy = m_folder + "/kurvex-batch";
        std::error_code error;
        if (::chmod(pattern, 0755) == 0 && std::filesystem::copy_file(KURVEX_BATCH, copy, error) &&
            ::chmod(copy.c_str(), 0755) == 0)
            m_program = copy;
    }
    ~ProgramCopy() {
        if (!m_folder.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
        }
    }
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;

    // Empty when the copy could not be made.
    const std::string &program() const { return m_program; }

private:
    std::string m_folder, m_program;
};

inline const std::string &ProgramForAnyUser() {
    static const ProgramCopy copy;
    return copy.program();
}

}  // namespace batch_process

// Why `user` cannot start the program, or nullptr when it can: a run as another user needs the
// copy, and a folder it may execute from (/tmp may be mounted noexec).
inline const char *UserCannotRunBatch(uid_t user) {
    const std::string &program = batch_process::ProgramForAnyUser();
    if (program.empty())
        return "the program could not be copied to a folder that every user may reach";
    const pid_t child = ::fork();
    if (child == 0) {
        const bool runnable = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 &&
                              ::setuid(user) == 0 && ::access(program.c_str(), X_OK) == 0;
        ::_exit(runnable ? 0 : 1);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
               ? nullptr
               : "the copy of the program in /tmp cannot be started by that user";
}

// A started kurvex-batch; wait() collects what it printed.
class StartedBatch {
public:
    explicit StartedBatch(const BatchRun &run) {
        char pattern[] = "/tmp/kurvex-batch-run-XXXXXX";
        m_folder = ::mkdtemp(pattern) ? pattern : "/tmp";
        const std::string out = m_folder + "/out", err = m_folder + "/err";
        // Another user cannot be counted on to reach the build folder.
        std::vector<std::string> words{run.user ? batch_process::ProgramForAnyUser()
                                                : std::string(KURVEX_BATCH)};
        words.insert(words.end(), run.arguments.begin(), run.arguments.end());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The environment of the test in the Russian locale, without a display.
        std::vector<std::string> environment{"LC_ALL=ru_RU.UTF-8"};
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("LC_ALL=", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 &&
                text.rfind("QT_QPA_PLATFORM=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        // The child: only calls that are safe after fork, then exec.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(run.outputFd >= 0 ? run.outputFd : outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        if (run.closeOutput)
            ::close(STDOUT_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (!run.cgroupProcs.empty()) {
            // The process's number in decimal, written without the library's formatting.
            char digits[16];
            int length = 0;
            for (pid_t pid = ::getpid(); pid > 0; pid /= 10)
                digits[length++] = char('0' + pid % 10);
            char text[16];
            for (int k = 0; k < length; ++k)
                text[k] = digits[length - 1 - k];
            const int procs = ::open(run.cgroupProcs.c_str(), O_WRONLY);
            if (procs < 0 || ::write(procs, text, std::size_t(length)) != length)
                ::_exit(125);
            ::close(procs);
        }
        if (run.processes) {
            const rlimit limit{*run.processes, *run.processes};
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
        if (run.addressSpace) {
            const rlimit limit{*run.addressSpace, *run.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (run.user &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*run.user) != 0 || ::setuid(*run.user) != 0))
            ::_exit(126);
        if (::chdir(run.folder.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ~StartedBatch() {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        ::unlink((m_folder + "/out").c_str());
        ::unlink((m_folder + "/err").c_str());
        ::rmdir(m_folder.c_str());
    }
    StartedBatch(const StartedBatch &) = delete;
    StartedBatch &operator=(const StartedBatch &) = delete;

    pid_t pid() const { return m_pid; }
    // What has reached standard output so far.
    std::string outputSoFar() const { return batch_process::Slurp(m_folder + "/out"); }
    BatchResult wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_waited = true;
        return {batch_process::StatusOf(status), batch_process::Slurp(m_folder + "/out"),
                batch_process::Slurp(m_folder + "/err")};
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    bool m_waited = false;
};

inline BatchResult RunBatchProcess(const BatchRun &run) {
    StartedBatch batch(run);
    return batch.wait();
}
