#include "batch/batch_jobs.h"

#include "batch/batch_analysis.h"
#include "batch/batch_build.h"
#include "batch/batch_outputs.h"
#include "batch/batch_view.h"
#include "edge/system_names.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

QString StreamName(const QString &fileName, bool output) {
    if (fileName.isEmpty() || fileName == u"-"_s)
        return output ? u"standard output"_s : u"standard input"_s;
    return fileName;
}

namespace {

// One job's process: its standard error read line by line and passed on with the job's name.
struct Running {
    qsizetype index = 0;  // the job's place in the call
    pid_t pid = -1;
    int errors = -1;  // the read end of its standard error
    std::string prefix;
    std::string pending;
    // A job that analyses: the read end of its standard output, which holds its results, and
    // which of the jobs it is.
    int results = -1;
    qsizetype slot = -1;  // its place among the results

    void passOn(bool all) {
        for (std::size_t end;
             (end = pending.find('\n')) != std::string::npos || (all && !pending.empty());) {
            const std::size_t length = end == std::string::npos ? pending.size() : end;
            const std::string line = prefix + pending.substr(0, length) + '\n';
            std::fwrite(line.data(), 1, line.size(), stderr);
            pending.erase(0, end == std::string::npos ? length : length + 1);
        }
        std::fflush(stderr);
    }
};

// A job that could not be started: the system's reason.
struct NotStarted {
    int error;
};

// Closes the descriptors that are open among `fds`.
void closeAll(std::initializer_list<int> fds) {
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

// Each job is this program again with the job's own arguments, so that it writes what a call of
// that job alone writes, with its own module data. It ends with this process: the system sends it
// SIGTERM when this process ends, however it ends, and a job whose parent has ended before that
// was arranged does not run. Throws NotStarted.
Running spawnJob(const QStringList &arguments, const BatchOptions &options, const QString &name) {
    // The job's standard error, its results where it analyses, and the reason of a failed start.
    int errorPipe[2] = {-1, -1}, resultPipe[2] = {-1, -1}, startPipe[2] = {-1, -1};
    const bool analyses = AsksForAnalysis(options);
    if (pipe2(errorPipe, O_CLOEXEC) != 0 || (analyses && pipe2(resultPipe, O_CLOEXEC) != 0) ||
        pipe2(startPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        closeAll({errorPipe[0], errorPipe[1], resultPipe[0], resultPipe[1], startPipe[0]});
        throw NotStarted{error};
    }
    // A job keeps the standard streams it reads or writes; the others read and write nothing. Any
    // other descriptor it writes (--out /dev/fd/N) it inherits.
    const std::optional<int> outputFd =
        options.outFile.isEmpty() ? STDOUT_FILENO : OutputDescriptor(options.outFile);
    const bool readsNothing = options.openFile != u"-"_s && outputFd != STDIN_FILENO;
    const bool writesNothing = !analyses && outputFd != STDOUT_FILENO;

    std::vector<std::string> words{"kurvex-batch"};
    for (const QString &argument : arguments)
        words.push_back(SystemFileName(argument));
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The job, until it is the program again: only calls that are safe after fork.
        const auto fail = [&] {
            const int error = errno;
            if (::write(startPipe[1], &error, sizeof error) < 0) {
                // The parent then sees a job that ended at once.
            }
            ::_exit(127);
        };
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
            fail();
        if (::getppid() != parent)
            ::_exit(128 + SIGTERM);
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing < 0 || (readsNothing && ::dup2(nothing, STDIN_FILENO) < 0) ||
            (writesNothing && ::dup2(nothing, STDOUT_FILENO) < 0) ||
            (analyses && ::dup2(resultPipe[1], STDOUT_FILENO) < 0) ||
            ::dup2(errorPipe[1], STDERR_FILENO) < 0)
            fail();
        ::execve(program.c_str(), argv.data(), environ);
        fail();
    }
    const int forkError = errno;
    closeAll({errorPipe[1], resultPipe[1], startPipe[1]});
    if (pid < 0) {
        closeAll({errorPipe[0], resultPipe[0], startPipe[0]});
        throw NotStarted{forkError};
    }
    // The start pipe closes at the exec; before it, a failure sends its reason.
    int error = 0;
    ssize_t got;
    while ((got = ::read(startPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(startPipe[0]);
    if (got == ssize_t(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        closeAll({errorPipe[0], resultPipe[0]});
        throw NotStarted{error};
    }
    return {0, pid, errorPipe[0], QFile::encodeName(name).toStdString() + ": ", {}, resultPipe[0]};
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : 1;
}

// The status of a job that could not be started, as of a file error.
constexpr int CannotStart = 5;

bool IsStopStatus(int status) { return status == 128 + SIGINT || status == 128 + SIGTERM; }

// A line about a job, under its output's name as its own messages are.
void sayOf(const QString &name, const std::string &text) {
    const std::string line = QFile::encodeName(name).toStdString() + ": " + text + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Refuses a call whose jobs would share standard error, output or input, or one file; true when
// the results of the jobs that analyse are printed as JSON.
bool checkJobsApart(const QList<BatchOptions> &options) {
    int writers = 0, readers = 0, analysing = 0, json = 0;
    for (const BatchOptions &job : options) {
        const bool analyses = AsksForAnalysis(job);
        const std::optional<int> outputFd =
            job.outFile.isEmpty() ? STDOUT_FILENO : OutputDescriptor(job.outFile);
        // The jobs' messages reach standard error through this process, line by line.
        if (outputFd == STDERR_FILENO)
            throw UsageError(
                u"Of several jobs, none can write to standard error: it carries their messages."_s);
        // A job that analyses prints its results, not its table.
        writers += outputFd == STDOUT_FILENO && !(analyses && job.outFile.isEmpty());
        readers += job.openFile == u"-"_s;
        analysing += analyses;
        json += analyses && job.json;
    }
    // The results of every job that analyses are printed together, as one output.
    if (writers + (analysing > 0) > 1)
        throw UsageError(u"Only one job can write to standard output."_s);
    if (json != 0 && json != analysing)
        throw UsageError(
            u"The results of the jobs are printed together: give --json to all of them or to none."_s);
    if (readers > 1)
        throw UsageError(u"Only one job can read standard input."_s);
    CheckOutputsApart(options);
    return json != 0;
}

// The jobs of one call from their start to the call's status.
class JobRunner {
public:
    JobRunner(const QList<QStringList> &jobs, const QList<BatchOptions> &options, bool json)
        : m_jobs(jobs), m_options(options), m_json(json), m_cores(AvailableCores()),
          m_atOnce(std::max(1, std::min<int>(m_cores, int(jobs.size())))),
          m_statuses(std::size_t(jobs.size())) {}

    int run() {
        while (!m_running.empty() || (m_starting && m_next < m_jobs.size() && !Interrupted())) {
            startJobs();
            passStopOn();
            watchJobs();
        }
        return report();
    }

private:
    // Starts jobs while there are cores for them.
    void startJobs() {
        while (m_starting && !Interrupted() && m_next < m_jobs.size() &&
               int(m_running.size()) < m_atOnce) {
            QStringList arguments = m_jobs[m_next];
            // The points of each job on its share of the cores; the output is the same for any
            // number. Put first, since an option after the job's --out would begin a job of its
            // own.
            if (m_options[m_next].jobs == 0)
                arguments =
                    QStringList{u"--jobs"_s, QString::number(std::max(1, m_cores / m_atOnce))} +
                    arguments;
            const QString name = StreamName(m_options[m_next].outFile, true);
            try {
                m_running.push_back(spawnJob(arguments, m_options[m_next], name));
            } catch (const NotStarted &failure) {
                // Most often a limit of processes or memory: the jobs that run may still end well.
                sayOf(name,
                      "Cannot start the job: " + std::string(std::strerror(failure.error)) + ".");
                m_statuses[std::size_t(m_next)] = CannotStart;
                ++m_next;
                m_starting = false;
                return;
            }
            m_running.back().index = m_next;
            if (AsksForAnalysis(m_options[m_next])) {
                m_running.back().slot = m_results.size();
                m_results.append({StreamName(m_options[m_next].outFile, true), {}});
            }
            ++m_next;
        }
    }

    // A SIGINT or SIGTERM sent to this process alone reaches the jobs this way; one that reached
    // them by itself as well (a terminal's Ctrl+C) they take once.
    // A second stop is passed on again and again: a stop sent while the same signal waits for the
    // job is lost.
    void passStopOn() {
        if (Interrupted() && !m_stopPassedOn) {
            for (const Running &job : m_running)
                PassStopOn(job.pid);
            m_stopPassedOn = true;
        }
        if (StopForced())
            for (const Running &job : m_running)
                PassForcedStopOn(job.pid);
    }

    // Passes on what the jobs write, and takes the status of each that has ended.
    void watchJobs() {
        std::vector<pollfd> watched;
        for (const Running &job : m_running) {
            watched.push_back({job.errors, POLLIN, 0});
            watched.push_back({job.results, POLLIN, 0});
        }
        // Every job is waited for, whatever poll says.
        if (::poll(watched.data(), watched.size(), 100) < 0 && errno != EINTR)
            ::usleep(10000);
        for (std::size_t k = 0; k < m_running.size(); ++k) {
            Running &job = m_running[k];
            if (job.results >= 0 && watched[2 * k + 1].revents != 0)
                readResults(job);
            if (watched[2 * k].revents != 0)
                readErrors(job);
        }
        std::erase_if(m_running, [](const Running &job) { return job.pid < 0; });
    }

    // The results are read as they come, so that a job never waits on a full pipe.
    void readResults(Running &job) {
        char buffer[4096];
        const ssize_t got = ::read(job.results, buffer, sizeof buffer);
        if (got > 0) {
            m_results[job.slot].second.append(buffer, got);
        } else if (got == 0 || errno != EINTR) {
            ::close(job.results);
            job.results = -1;
        }
    }

    void readErrors(Running &job) {
        char buffer[4096];
        const ssize_t got = ::read(job.errors, buffer, sizeof buffer);
        if (got > 0) {
            job.pending.append(buffer, std::size_t(got));
            job.passOn(false);
            return;
        }
        if (got < 0 && errno == EINTR)
            return;
        // Standard error closed: the job has ended or is ending, and its results end too.
        while (job.results >= 0)
            readResults(job);
        job.passOn(true);
        ::close(job.errors);
        int waitStatus = 0;
        while (::waitpid(job.pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        m_statuses[std::size_t(job.index)] = statusOf(waitStatus);
        m_brokenPipe = m_brokenPipe || (WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGPIPE);
        job.pid = -1;
    }

    // A job whose output is in place has its own status, whenever a stop came; those that a stop
    // ended or kept from starting are named, and their files are as they were. After a job that
    // could not be started, the jobs not started count as it does.
    int report() {
        int status = 0;
        for (qsizetype k = 0; k < m_jobs.size(); ++k) {
            const std::optional<int> &ended = m_statuses[std::size_t(k)];
            const QString name = StreamName(m_options[k].outFile, true);
            if (!ended)
                sayOf(name, "not started");
            else if (IsStopStatus(*ended))
                sayOf(name, "stopped");
            status = std::max(status, ended.value_or(Interrupted() ? StopStatus() : CannotStart));
        }
        if (!m_results.isEmpty()) {
            const QByteArray joined = JoinedResults(m_results, m_json);
            if (std::fwrite(joined.data(), 1, std::size_t(joined.size()), stdout) !=
                    std::size_t(joined.size()) ||
                std::fflush(stdout) != 0)
                status = std::max(status, 5);
        }
        if (m_brokenPipe) {
            std::signal(SIGPIPE, SIG_DFL);
            ::raise(SIGPIPE);
        }
        return status;
    }

    const QList<QStringList> &m_jobs;
    const QList<BatchOptions> &m_options;
    const bool m_json;
    const int m_cores;
    const int m_atOnce;
    std::vector<Running> m_running;
    // Each job's status; none for a job that was not started.
    std::vector<std::optional<int>> m_statuses;
    // Each job's results, in the order of the jobs.
    QList<std::pair<QString, QByteArray>> m_results;
    qsizetype m_next = 0;
    bool m_brokenPipe = false;
    bool m_stopPassedOn = false;
    // After a stop, or a job that could not be started, no job starts, and the call ends with the
    // last job that runs.
    bool m_starting = true;
};

}  // namespace

void CheckOutputsApart(const QList<BatchOptions> &options) {
    // Nor may two jobs write one file under two names (./s.txt, a hard link, a symbolic link): the
    // later save would replace the earlier one's file, or the two would mix. The results of the
    // jobs that analyse are one more output, standard output's.
    std::map<std::string, QString> written;
    const auto add = [&](const QString &name) {
        const auto [first, added] = written.try_emplace(OutputFileKey(name), name);
        if (added)
            return;
        const QString shown = ShownName(StreamName(name, true));
        if (first->second == name)
            throw UsageError(u"Two jobs write the same file '%1'."_s.arg(shown));
        throw UsageError(u"Two jobs write the same file: '%1' and '%2'."_s.arg(
            ShownName(StreamName(first->second, true)), shown));
    };
    bool analysing = false;
    for (const BatchOptions &job : options) {
        const bool analyses = AsksForAnalysis(job);
        analysing = analysing || analyses;
        if (!job.outFile.isEmpty())
            add(job.outFile);
        else if (!analyses)
            add(u"-"_s);
    }
    if (analysing)
        add(u"-"_s);
}

int RunJobs(const QList<QStringList> &jobs, const QList<BatchOptions> &options) {
    const bool json = checkJobsApart(options);
    CatchInterrupt();
    SuperviseJobs();
    return JobRunner(jobs, options, json).run();
}
