// kurvex-batch as scripts use it: several jobs in one call, pipes, points on several threads, gaps,
// full digits, a scaled picture, SVG text that another renderer lays out alike, messages that say
// where and what, and the same tables through GNU parallel.

#include "chart/chart.h"
#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "plot/formula.h"

#include "batch_process.h"
#include "batch_run.h"
#include "support/black_pixels.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {

// Runs the built program as a process and checks its exit status, its messages and what it writes,
// mostly byte for byte against the result of a plainer call. The fixture gives each test a
// temporary folder; run puts that folder where an argument has @ and hands the arguments to
// RunBatch. Tests that limit the address space go through BatchRun and RunBatchProcess, and those
// that signal, redirect or pipe the program start a QProcess themselves. The parametrised suites
// SeveralJobs, Gaps and Messages do not use the fixture and make their own folders.
class Scripting : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    Outcome run(QStringList arguments, const QByteArray &input = {}) const {
        // The slash is added here, so @s.png becomes the folder's path, a slash and s.png. The
        // replacement is made wherever @ stands in an argument, not only at its start.
        arguments.replaceInStrings(u"@"_s, dir.path() + u"/"_s);
        return RunBatch(arguments, dir.path(), input);
    }
    QTemporaryDir dir;
};

// The numbers use a decimal comma because --sep asks for one; 0 to 10 by 0,01 gives 1001 points.
const QStringList Range{u"--sep"_s, u","_s,  u"--from"_s, u"0"_s,
                        u"--to"_s,  u"10"_s, u"--step"_s, u"0,01"_s};

struct JobsCase {
    const char *name;
    QStringList call;          // one call with several jobs; "@" is the test's folder
    QList<QStringList> alone;  // each job alone, writing the file its --out names
    int status;
    QStringList messages;  // parts of standard error, each a line's beginning and more
};
// GoogleTest finds this overload by the type of its argument and prints the case's name instead of
// the bytes of the struct.
void PrintTo(const JobsCase &c, std::ostream *os) { *os << c.name; }

class SeveralJobs : public testing::TestWithParam<JobsCase> {};

TEST_P(SeveralJobs, WriteWhatEachJobAloneWrites) {
    // Two folders, so that the files of the one call and those of the separate calls can have the
    // same names and be compared in pairs.
    QTemporaryDir together, apart;
    const JobsCase &c = GetParam();
    QStringList call = c.call;
    call.replaceInStrings(u"@"_s, together.path() + u"/"_s);
    const Outcome all = RunBatch(call, together.path());
    EXPECT_EQ(all.status, c.status) << all.err.toStdString();
    for (const QString &message : c.messages)
        EXPECT_TRUE(QString::fromUtf8(all.err).contains(message)) << all.err.toStdString();

    QByteArray table;
    // The list is copied because replaceInStrings changes it and the parameter is const. What the
    // separate jobs print is joined in their order and must equal what the one call printed.
    for (QStringList job : c.alone) {
        job.replaceInStrings(u"@"_s, apart.path() + u"/"_s);
        table += RunBatch(job, apart.path()).out;
    }
    EXPECT_EQ(all.out, table);
    // The names are compared before the contents; QDir sorts them, so the order of writing does
    // not matter. A file that a failed job left behind, such as bad.grf, would be one name too
    // many here.
    const QStringList written = QDir(together.path()).entryList(QDir::Files);
    EXPECT_EQ(written, QDir(apart.path()).entryList(QDir::Files));
    for (const QString &file : written)
        EXPECT_EQ(ReadAll(together.filePath(file)), ReadAll(apart.filePath(file)))
            << file.toStdString();
}

// The first case shows that options last from job to job and that --out ends a job: c.grf keeps
// cos(x) from the job before and adds a size. In the second, options after the last --out make one
// more job, whose table goes to standard output. In the third, 1/x over -1 to 1 by 0,5 meets x = 0
// at its third point and none.grf does not exist, yet good.grf and good.bmp must be written and
// keep the range; the call as a whole ends with 5.
INSTANTIATE_TEST_SUITE_P(
    Calls, SeveralJobs,
    testing::Values(
        JobsCase{"OptionsCarryOver",
                 Range + QStringList{u"--formula"_s, u"sin(x)"_s, u"--out"_s, u"@s.png"_s,
                                     u"--formula"_s, u"cos(x)"_s, u"--out"_s, u"@c.png"_s,
                                     u"--size"_s, u"300x200"_s, u"--out"_s, u"@c.grf"_s},
                 {Range + QStringList{u"--formula"_s, u"sin(x)"_s, u"--out"_s, u"@s.png"_s},
                  Range + QStringList{u"--formula"_s, u"cos(x)"_s, u"--out"_s, u"@c.png"_s},
                  Range + QStringList{u"--formula"_s, u"cos(x)"_s, u"--size"_s, u"300x200"_s,
                                      u"--out"_s, u"@c.grf"_s}},
                 0,
                 {}},
        JobsCase{"TableAtTheEnd",
                 {u"--sep"_s, u","_s, u"--out"_s, u"@a.txt"_s, u"--formula"_s, u"x^2"_s, u"--out"_s,
                  u"@b.svg"_s, u"--step"_s, u"0,5"_s, u"--digits"_s, u"21"_s},
                 {{u"--sep"_s, u","_s, u"--out"_s, u"@a.txt"_s},
                  {u"--sep"_s, u","_s, u"--formula"_s, u"x^2"_s, u"--out"_s, u"@b.svg"_s},
                  {u"--sep"_s, u","_s, u"--formula"_s, u"x^2"_s, u"--step"_s, u"0,5"_s,
                   u"--digits"_s, u"21"_s}},
                 0,
                 {}},
        JobsCase{"OneFailsTheOthersAreWritten",
                 {u"--sep"_s,     u","_s,        u"--formula"_s, u"1/x"_s,      u"--from"_s,
                  u"-1"_s,        u"--to"_s,     u"1"_s,         u"--step"_s,   u"0,5"_s,
                  u"--out"_s,     u"@bad.grf"_s, u"--formula"_s, u"x"_s,        u"--out"_s,
                  u"@good.grf"_s, u"--open"_s,   u"@none.grf"_s, u"--out"_s,    u"@none.txt"_s,
                  u"--formula"_s, u"x^2"_s,      u"--out"_s,     u"@good.bmp"_s},
                 {{u"--sep"_s, u","_s, u"--formula"_s, u"x"_s, u"--from"_s, u"-1"_s, u"--to"_s,
                   u"1"_s, u"--step"_s, u"0,5"_s, u"--out"_s, u"@good.grf"_s},
                  {u"--sep"_s, u","_s, u"--formula"_s, u"x^2"_s, u"--from"_s, u"-1"_s, u"--to"_s,
                   u"1"_s, u"--step"_s, u"0,5"_s, u"--out"_s, u"@good.bmp"_s}},
                 5,
                 {u"bad.grf: Floating point division by zero. The formula fails at x = 0."_s,
                  u"none.txt: "_s, u"none.grf: File not found."_s}}),
    [](const testing::TestParamInfo<JobsCase> &param) { return std::string(param.param.name); });

// The build on one thread is the reference for 2, 7 and 64 threads. For the failure, the expected
// x is worked out in the test's own process with FormulaValue. The program must name that x for
// each thread count, although a thread working further on may meet its own failure earlier in
// time.
TEST_F(Scripting, PointsOnAnyNumberOfThreadsGiveTheSameBytesAndTheSameFirstFailure) {
    const QStringList build{u"--sep"_s,  u","_s,         u"--step"_s,
                            u"0,0001"_s, u"--formula"_s, u"sin(x)*x^2"_s};
    ASSERT_EQ(run(build + QStringList{u"--jobs"_s, u"1"_s, u"--out"_s, u"@1.grf"_s}).status, 0);
    for (const char *jobs : {"2", "7", "64"}) {
        const QString name = path(QString::fromLatin1(jobs) + u".grf"_s);
        ASSERT_EQ(run(build + QStringList{u"--jobs"_s, QString::fromLatin1(jobs), u"--out"_s, name})
                      .status,
                  0);
        EXPECT_EQ(ReadAll(name), ReadAll(path(u"1.grf"_s))) << jobs;
    }

    // ln(1-x) fails first where 1-x is no longer above 0; the definition finds that point.
    SetDecimalSeparator(',');
    FillConstants();
    long double first = 0;
    // The loop needs no end of its own: x reaches 1 about i = 30000, and ln fails from there on.
    // Each x is index times step plus start, not a running sum, because rounding decides whether
    // the point at 30000 counts as 1 or as just below it.
    for (int i = 0;; ++i) {
        const long double x = static_cast<long double>(i) * 0.0001L + -2.0L;
        try {
            FormulaValue("ln(1-x)", x);
        } catch (const MathError &) {
            first = x;
            break;
        }
    }
    const QString expected =
        u"The formula fails at x = %1."_s.arg(QString::fromLatin1(FloatToGeneralText(first)));
    // The same failing formula is built once for a file and once for a table: the file must not
    // appear, and the table must stay empty rather than break off at the failing point.
    for (const char *jobs : {"1", "3", "15"}) {
        const Outcome failed =
            run({u"--sep"_s, u","_s, u"--step"_s, u"0,0001"_s, u"--formula"_s, u"ln(1-x)"_s,
                 u"--jobs"_s, QString::fromLatin1(jobs), u"--out"_s, u"@f.grf"_s});
        EXPECT_EQ(failed.status, 4);
        EXPECT_TRUE(QString::fromUtf8(failed.err).contains(expected))
            << failed.err.toStdString() << expected.toStdString();
        // The blocks before the failure were computed and encoded, and none of them is printed.
        const Outcome table = run({u"--sep"_s, u","_s, u"--step"_s, u"0,0001"_s, u"--formula"_s,
                                   u"ln(1-x)"_s, u"--jobs"_s, QString::fromLatin1(jobs)});
        EXPECT_EQ(table.status, 4);
        EXPECT_TRUE(table.out.isEmpty()) << table.out.size() << " bytes of the table printed";
    }
    EXPECT_FALSE(QFile::exists(path(u"f.grf"_s)));
}

TEST_F(Scripting, ThreadsThatCannotStartLeaveTheOthersToDoTheWork) {
    if (AddressSpaceLimitUnusable)
        GTEST_SKIP() << AddressSpaceLimitUnusable;
    const std::vector<std::string> build{"--sep",     ",",      "--step", "0,0000065",
                                         "--formula", "sin(x)", "--out"};
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    BatchRun alone(build);
    // The working folder is the test's, so the file names in the arguments can be relative.
    alone.folder = folder;
    alone.arguments.insert(alone.arguments.end(), {"one.grf", "--jobs", "1"});
    ASSERT_EQ(RunBatchProcess(alone).status, 0);
    // 64 stacks of 8 MiB do not fit the address space that one thread needs for this build.
    BatchRun limited(build);
    limited.folder = folder;
    limited.arguments.insert(limited.arguments.end(), {"many.grf", "--jobs", "64"});
    // Shifting by 20 turns MiB into bytes: the limit is 419,430,400, against 536,870,912 for the
    // 64 stacks alone.
    limited.addressSpace = rlim_t(400) << 20;
    const BatchResult result = RunBatchProcess(limited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadAll(path(u"many.grf"_s)), ReadAll(path(u"one.grf"_s)));
}

TEST_F(Scripting, AnAnalysisBeyondTheAddressSpaceIsRefusedAsLackOfMemory) {
    if (AddressSpaceLimitUnusable)
        GTEST_SKIP() << AddressSpaceLimitUnusable;
    // 3e6 points of cos(x) at whole x hold about 1.9e6 roots: under 500 MiB the build fits, and
    // the analysis's threads run out of memory for what they find.
    for (const char *threads : {"2", "8"}) {
        BatchRun limited({"--sep", ",", "--from", "0", "--to", "3000000", "--step", "1",
                          "--formula", "cos(x)", "--roots", "--jobs", threads});
        limited.addressSpace = rlim_t(500) << 20;
        const BatchResult result = RunBatchProcess(limited);
        // Either outcome is accepted, since whether the results fit can differ with the machine
        // and the thread count. A crash still fails the test: an abort, signal 6, comes back from
        // StatusOf as 134.
        EXPECT_TRUE(result.status == 0 || result.status == 5)
            << threads << " threads: status " << result.status << "\n"
            << result.err;
        if (result.status == 5) {
            // RunBatchProcess sets the Russian locale, hence the Russian words for lack of memory.
            EXPECT_NE(result.err.find("Недостаточно памяти"), std::string::npos) << result.err;
            // The analysis reads no file, and its message names none.
            EXPECT_EQ(result.err.find("standard input"), std::string::npos) << result.err;
        }
    }
}

// A Ctrl+C at any moment of an analysis of 3e6 points prints what was found by then, each line
// whole, and says that it is partial: also once every root is found and the results are being
// put together, where a stop used to end the job with nothing.
TEST_F(Scripting, CtrlCDuringAnAnalysisPrintsThePartialResultsAtEveryMoment) {
    const QStringList call{u"--sep"_s,     u","_s,       u"--from"_s, u"0"_s,
                           u"--to"_s,      u"3000000"_s, u"--step"_s, u"1"_s,
                           u"--formula"_s, u"cos(x)"_s,  u"--roots"_s};
    // A whole run is timed first, since a fixed delay would fall into different stages of the work
    // on different machines.
    QElapsedTimer whole;
    whole.start();
    ASSERT_EQ(run(call).status, 0);
    const qint64 length = whole.elapsed();
    int stopped = 0;
    // Shares of the timed length, closer together towards the end, where the results are put
    // together. If the whole run took 2000 ms, the signals would come after 600, 1200, 1600, 1800,
    // 1900 and 1960 ms.
    for (const double share : {0.3, 0.6, 0.8, 0.9, 0.95, 0.98}) {
        SCOPED_TRACE(share);
        QProcess process;
        process.start(QStringLiteral(KURVEX_BATCH), call);
        ASSERT_TRUE(process.waitForStarted());
        QTest::qWait(int(double(length) * share));
        // This run was quicker than the timed one and ended before its signal, so it says nothing
        // about a stop and is not counted.
        if (process.state() != QProcess::Running) {
            process.waitForFinished();
            continue;
        }
        ::kill(pid_t(process.processId()), SIGINT);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (process.exitCode() == 0)
            continue;  // the results were printed whole before the stop came
        ++stopped;
        EXPECT_EQ(process.exitCode(), 130);
        EXPECT_EQ(err, "kurvex-batch: the analysis was stopped; the results above are partial.\n");
        // A stop before anything was found may print nothing. Otherwise the header comes first and
        // the output ends with a newline, which a line cut in the middle would lack.
        EXPECT_TRUE(out.isEmpty() || (out.startsWith("root\t") && out.endsWith('\n')));
    }
    // Without this the test would pass even if each of the six runs had finished before its
    // signal.
    EXPECT_GT(stopped, 0);
}

TEST_F(Scripting, PipesCarryFilesAndPicturesBothWays) {
    const QStringList build{u"--sep"_s,  u","_s,      u"--formula"_s,
                            u"sin(x)"_s, u"--step"_s, u"0,01"_s};
    // With a file name the type follows from the extension; a - has none, so --type has to name
    // it. The files made here stay in the folder and are the input of the steps below.
    for (const char *type : {"png", "grf", "txt", "svg"}) {
        const QString file = path(u"a."_s + QLatin1StringView(type));
        ASSERT_EQ(run(build + QStringList{u"--out"_s, file}).status, 0);
        const Outcome piped =
            run(build + QStringList{u"--type"_s, QString::fromLatin1(type), u"--out"_s, u"-"_s});
        EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
        EXPECT_EQ(piped.out, ReadAll(file)) << type;
    }
    // Standard input read as either kind of graph file.
    for (const char *type : {"grf", "txt"}) {
        const QString file = path(u"a."_s + QLatin1StringView(type));
        const Outcome read =
            run({u"--open"_s, u"-"_s, u"--type"_s, QString::fromLatin1(type)}, ReadAll(file));
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_EQ(read.out, run({u"--open"_s, file}).out) << type;
    }
    // Converting the piped grf to txt must give the same bytes as building the txt from the
    // formula, so nothing is lost on the way through the binary file.
    const Outcome converted =
        run({u"--open"_s, u"-"_s, u"--type"_s, u"grf"_s, u"--out"_s, u"@b.txt"_s},
            ReadAll(path(u"a.grf"_s)));
    EXPECT_EQ(converted.status, 0) << converted.err.toStdString();
    EXPECT_EQ(ReadAll(path(u"b.txt"_s)), ReadAll(path(u"a.txt"_s)));

    // Three bytes are too few for a graph file. The message puts standard input where it would
    // otherwise put the file's name.
    const Outcome damaged = run({u"--open"_s, u"-"_s, u"--type"_s, u"grf"_s}, "KRV");
    EXPECT_EQ(damaged.status, 5);
    EXPECT_TRUE(damaged.err.startsWith("standard input: ")) << damaged.err.toStdString();
    // Usage errors: the first two give no type for the -, and the third gives png, a picture type,
    // for something that is to be opened as a graph.
    for (const QStringList &refused :
         {QStringList{u"--out"_s, u"-"_s}, QStringList{u"--open"_s, u"-"_s},
          QStringList{u"--open"_s, u"-"_s, u"--type"_s, u"png"_s}}) {
        const Outcome outcome = run(refused);
        EXPECT_EQ(outcome.status, 2) << refused.join(u' ').toStdString();
        EXPECT_TRUE(outcome.err.contains("--type")) << outcome.err.toStdString();
    }
}

TEST_F(Scripting, AClosedPipeEndsAtOnceAsABrokenPipeAndATerminalGetsNoPicture) {
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    // $0 is the argument after the script, here the program's path. head ends after 100 bytes, so
    // the program is left writing into a closed pipe; PIPESTATUS[0] is the program's own status,
    // where $? would be that of head.
    shell.start(
        u"bash"_s,
        {u"-c"_s,
         u"\"$0\" --sep , --step 0,0000065 | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"_s,
         QStringLiteral(KURVEX_BATCH)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // 141 is 128 + 13, the number of SIGPIPE, which is how a shell tells of a process ended by
    // that signal.
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "141");
    EXPECT_TRUE(shell.readAllStandardError().isEmpty());

    // script(1) gives the program a terminal as its standard output.
    QProcess terminal;
    terminal.setWorkingDirectory(dir.path());
    // With -e script ends with the program's exit status, -c gives the command, and /dev/null
    // takes the session's record. The terminal is the program's standard error too, so its message
    // arrives in the standard output of script.
    terminal.start(u"script"_s, {u"-qec"_s, QStringLiteral(KURVEX_BATCH) + u" --type png --out -"_s,
                                 u"/dev/null"_s});
    ASSERT_TRUE(terminal.waitForFinished(60000));
    EXPECT_EQ(terminal.exitCode(), 2);
    EXPECT_TRUE(terminal.readAllStandardOutput().contains("terminal"));
}

TEST_F(Scripting, CtrlCStopsEveryJobWritesNothingAndExits130) {
    // The slow formula, the fine step and the single thread keep the program at work well past the
    // 700 ms after which InterruptAndExpect130 sends the signal; that helper asserts that the
    // program is still running then.
    QStringList arguments{u"--sep"_s,  u","_s,         u"--formula"_s, SlowFormula(),
                          u"--step"_s, u"0,0000065"_s, u"--jobs"_s,    u"1"_s};
    // Three outputs make three jobs, so a stop that ended only the job in progress would leave
    // files from the later ones.
    for (const char *name : {"a.grf", "b.png", "c.txt"})
        arguments << u"--out"_s << path(QString::fromLatin1(name));
    QProcess process;
    process.start(QStringLiteral(KURVEX_BATCH), arguments);
    // Sent to the program alone, as a terminal's Ctrl+C to its jobs comes to each of them as well.
    InterruptAndExpect130(process);
    // Hidden files are listed as well, so that a temporary file left under a name with a leading
    // dot would show.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Two jobs of one call that would write one file are refused with a usage error before anything
// runs: under one name, under two (./s.txt, a folder's link, a hard link, a symbolic link, one that
// leads to a file not made yet), and standard output twice under any of its names. The file keeps
// its old content and nothing new appears. The builds are of 100 001 points, the size at which two
// such jobs mixed their files.
TEST_F(Scripting, TwoJobsOfOneCallMayNotWriteOneFile) {
    const QStringList build{u"--sep"_s, u"."_s,      u"--from"_s, u"0"_s,      u"--to"_s,
                            u"100"_s,   u"--step"_s, u"0.001"_s,  u"--type"_s, u"txt"_s};
    QFile old(path(u"s.txt"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    ASSERT_EQ(::link(QFile::encodeName(path(u"s.txt"_s)).constData(),
                     QFile::encodeName(path(u"hard.txt"_s)).constData()),
              0);
    // The links are relative and lead to names beside them: soft.txt to the file, here back to the
    // folder itself, and to-new.txt to n.txt, which does not exist.
    ASSERT_TRUE(QFile::link(u"s.txt"_s, path(u"soft.txt"_s)));
    ASSERT_TRUE(QFile::link(u"."_s, path(u"here"_s)));
    ASSERT_TRUE(QFile::link(u"n.txt"_s, path(u"to-new.txt"_s)));
    // A link that leads nowhere, such as to-new.txt, is listed only with QDir::System. The same
    // filters are used after each case, so the two lists can be compared directly.
    const QStringList before =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    struct Case {
        QString first, second;
        const char *message;
    };
    const char *const SameFile = "kurvex-batch: Two jobs write the same file";
    const char *const Output = "kurvex-batch: Only one job can write to standard output.";
    // The first six pairs lead to a file that exists. The two with n.txt have no file yet that
    // could be compared, so the sameness must come from the names and the link. The last three
    // reach standard output as -, through /dev or through /proc, and get the other message.
    const Case cases[] = {
        {u"s.txt"_s, u"s.txt"_s, SameFile},
        {u"s.txt"_s, u"./s.txt"_s, SameFile},
        {u"s.txt"_s, path(u"s.txt"_s), SameFile},
        {u"s.txt"_s, u"here/s.txt"_s, SameFile},
        {u"s.txt"_s, u"hard.txt"_s, SameFile},
        {u"soft.txt"_s, u"s.txt"_s, SameFile},
        {u"n.txt"_s, u"./n.txt"_s, SameFile},
        {u"n.txt"_s, u"to-new.txt"_s, SameFile},
        {u"-"_s, u"-"_s, Output},
        {u"-"_s, u"/dev/stdout"_s, Output},
        {u"/proc/self/fd/1"_s, u"/dev/fd/1"_s, Output},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString() + " and " + c.second.toStdString());
        const Outcome outcome =
            run(build + QStringList{u"--formula"_s, u"x"_s, u"--out"_s, c.first, u"--formula"_s,
                                    u"x^2"_s, u"--out"_s, c.second});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.startsWith(c.message)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
        // The old content shows that the refusal came before either job replaced the file; the
        // folder's listing below does the same for n.txt and for temporary files.
        EXPECT_EQ(ReadAll(path(u"s.txt"_s)), "old");
        EXPECT_EQ(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            before);
    }
}

// The results of an analysis go to standard output: that may not be the file a job writes, or its
// results would land in the file that the save replaces.
TEST_F(Scripting, AnAnalysisMayNotPrintIntoTheFileAJobWrites) {
    const QStringList build{u"--sep"_s, u"."_s, u"--formula"_s, u"sin(x)"_s, u"--roots"_s};
    // One job whose --out and standard output are one file, and two jobs where either is.
    for (const QStringList &outs :
         {QStringList{u"--out"_s, u"@x.out"_s, u"--type"_s, u"txt"_s},
          QStringList{u"--out"_s, u"@x.txt"_s, u"--out"_s, u"@b.txt"_s},
          QStringList{u"--out"_s, u"@b.txt"_s, u"--out"_s, u"@x.txt"_s}}) {
        SCOPED_TRACE(outs.join(u' ').toStdString());
        // The file that standard output is sent to. It is x.out for the single job; for the
        // two-job calls it is x.txt, which the first job writes in one call and the second job in
        // the other.
        const QString printed = path(outs.contains(u"@x.out"_s) ? u"x.out"_s : u"x.txt"_s);
        // Nothing left from an earlier round may stand here, as the check at the end of the loop
        // takes a b.txt to be the work of this call.
        QFile::remove(path(u"b.txt"_s));
        QStringList arguments = build + outs;
        // The fixture's run cannot send standard output to a file, so the call is made directly
        // and the @ has to be replaced here.
        arguments.replaceInStrings(u"@"_s, dir.path() + u"/"_s);
        QProcess process;
        // QProcess opens this file, creating or emptying it, as it starts the program, so the file
        // is already there when the program looks at its outputs.
        process.setStandardOutputFile(printed);
        process.start(QStringLiteral(KURVEX_BATCH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().startsWith(
            "kurvex-batch: Two jobs write the same file: "));
        EXPECT_FALSE(QFile::exists(path(u"b.txt"_s)));
    }
    // Into a file of its own the results go as before.
    QProcess process;
    process.setStandardOutputFile(path(u"results"_s));
    process.start(QStringLiteral(KURVEX_BATCH),
                  build + QStringList{u"--out"_s, path(u"s.txt"_s), u"--type"_s, u"txt"_s});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadAll(path(u"results"_s)).startsWith("root\t"));
}

struct GapsCase {
    const char *name;
    QStringList build;
    QByteArray table;  // null: not compared
    int status;
    const char *message;
};
void PrintTo(const GapsCase &c, std::ostream *os) { *os << c.name; }

class Gaps : public testing::TestWithParam<GapsCase> {};

TEST_P(Gaps, LeaveOutWhatCannotBeComputed) {
    QTemporaryDir dir;
    const GapsCase &c = GetParam();
    const QStringList build = QStringList{u"--sep"_s, u","_s, u"--gaps"_s} + c.build;
    const Outcome table = RunBatch(build);
    EXPECT_EQ(table.status, c.status);
    // Only a null table skips the comparison, as a case written with {} has; an empty but non-null
    // one would be compared.
    if (!c.table.isNull()) {
        EXPECT_EQ(table.out, c.table);
    }
    EXPECT_TRUE(QString::fromUtf8(table.err).contains(QString::fromUtf8(c.message)))
        << table.err.toStdString();
    // The graph file holds the same points and opens; none is written where no point is defined.
    const QString file = dir.filePath(u"g.grf"_s);
    EXPECT_EQ(RunBatch(build + QStringList{u"--out"_s, file}).status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(RunBatch({u"--open"_s, file}).out, table.out);
    } else {
        EXPECT_FALSE(QFile::exists(file));
    }
}

// Reciprocal has five points and loses x = 0. Logarithm loses -1, -0,5 and 0, three neighbours
// that make one gap, so only its start is named. In Runs, sin(x) is not above 0 at 0, then at 4, 5
// and 6, then at 10, 11 and 12, and so on: 41 points of 81, where the message names the starts of
// the first ten gaps and ends with an ellipsis. NowhereDefined keeps no point of its three, which
// is a failure with status 4 even with --gaps.
INSTANTIATE_TEST_SUITE_P(
    Formulas, Gaps,
    testing::Values(
        GapsCase{
            "Reciprocal",
            {u"--formula"_s, u"1/x"_s, u"--from"_s, u"-1"_s, u"--to"_s, u"1"_s, u"--step"_s,
             u"0,5"_s},
            "-1.00000 -1.00000\n-0.50000 -2.00000\n0.50000 2.00000\n1.00000 1.00000\n",
            0,
            "Пропущено точек, где формула не вычисляется: 1 из 5; пропуски начинаются при x = 0"},
        GapsCase{"Logarithm",
                 {u"--formula"_s, u"ln(x)"_s, u"--from"_s, u"-1"_s, u"--to"_s, u"1"_s, u"--step"_s,
                  u"0,5"_s},
                 "0.50000 -0.69315\n1.00000 0.00000\n",
                 0,
                 "3 из 5; пропуски начинаются при x = -1"},
        GapsCase{"Runs",
                 {u"--formula"_s, u"ln(sin(x))"_s, u"--from"_s, u"0"_s, u"--to"_s, u"80"_s,
                  u"--step"_s, u"1"_s},
                 {},
                 0,
                 "41 из 81; пропуски начинаются при x = 0; 4; 10; 16; 22; 29; 35; 41; 48; 54; …"},
        GapsCase{"NowhereDefined",
                 {u"--formula"_s, u"ln(x)"_s, u"--from"_s, u"-2"_s, u"--to"_s, u"-1"_s, u"--step"_s,
                  u"0,5"_s},
                 {},
                 4,
                 "3 из 3"}),
    [](const testing::TestParamInfo<GapsCase> &param) { return std::string(param.param.name); });

TEST_F(Scripting, APictureWithGapsDrawsNoLineAcrossThem) {
    // x+(x-1)/(x-1) is x+1 but at 1, where 0/0 leaves a gap between the points at 0 and 2.
    const QStringList build{u"--sep"_s,  u","_s,  u"--formula"_s, u"x+(x-1)/(x-1)"_s,
                            u"--from"_s, u"-2"_s, u"--to"_s,      u"4"_s,
                            u"--step"_s, u"1"_s,  u"--gaps"_s,    u"--out"_s};
    ASSERT_EQ(run(build + QStringList{u"@gaps.bmp"_s}).status, 0);
    const QImage picture(path(u"gaps.bmp"_s));
    ASSERT_FALSE(picture.isNull());
    // The same chart laid out here: where the points and the left-out segment fall.
    Chart chart;
    // Font, locale and title are set to match the program's picture, so that map gives the pixels
    // where that picture has its points; with another layout the squares below would be looked for
    // in the wrong places.
    chart.setFont(DesignFont());
    chart.setLocale(QLocale(u"ru_RU"_s));
    chart.setTitle(u"График от f(x)=x+(x-1)/(x-1)"_s);
    // x = 1 is left out, as --gaps does it; the remaining points lie on y = x + 1.
    for (int x : {-2, -1, 0, 2, 3, 4})
        chart.addPoint(x, x + 1);
    chart.fitAutomatic();
    const ChartLayout layout = chart.layout(QRectF(QPointF(0, 0), QSizeF(picture.size())), 1);
    // Looks at a square of 5 by 5 pixels around the mapped point, so a line that rounding puts a
    // pixel or two aside is still found.
    const auto blackAround = [&](double x, double y) {
        const QPointF at = layout.map({x, y});
        return blackIn(picture, QRect(int(at.x()) - 2, int(at.y()) - 2, 5, 5));
    };
    EXPECT_GT(blackAround(-0.5, 0.5), 0);  // on the segment from -1 to 0
    EXPECT_GT(blackAround(2.5, 3.5), 0);
    // (0.5, 1.5), (1, 2) and (1.5, 2.5) all lie on the straight line from (0, 1) to (2, 3), so a
    // chart that joined the neighbours of the gap would have black at each of them.
    EXPECT_EQ(blackAround(0.5, 1.5), 0);  // where 0 and 2 would be joined
    EXPECT_EQ(blackAround(1, 2), 0);
    EXPECT_EQ(blackAround(1.5, 2.5), 0);
}

TEST_F(Scripting, TwentyOneDigitsReadBackBitForBit) {
    // Values that a detour through double or too few digits would spoil: both ends of the long
    // double range, numbers below the smallest normal one, fractions with no finite binary form,
    // -0.0, 1e4000, which no double can hold, and the neighbour of 1, which differs from it in the
    // last bit.
    const std::vector<long double> values{LDBL_MAX,
                                          -LDBL_MAX,
                                          LDBL_MIN,
                                          LDBL_TRUE_MIN,
                                          -LDBL_TRUE_MIN * 12345,
                                          LDBL_MIN / 3,
                                          DBL_MAX,
                                          DBL_TRUE_MIN,
                                          1.0L / 3,
                                          -2.0L / 3 * 1e-300L,
                                          0.1L,
                                          123456789012345678.9L,
                                          -0.0L,
                                          1e4000L,
                                          std::nextafter(1.0L, 2.0L)};
    // The list serves as both columns, so each printed line holds the same value twice and both
    // numbers are compared with values[k].
    WriteGraphBinary(QFile::encodeName(path(u"v.grf"_s)).toStdString(), "x", 1, 0, 1, values,
                     values);
    const Outcome printed =
        run({u"--sep"_s, u","_s, u"--open"_s, u"@v.grf"_s, u"--digits"_s, u"21"_s});
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    const QList<QByteArray> lines = printed.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) {
        const QList<QByteArray> numbers = lines[qsizetype(k)].split(' ');
        ASSERT_EQ(numbers.size(), 2);
        for (QByteArray number : numbers) {
            // A point would mean that the comma asked for with --sep was not used. strtold reads a
            // point in the C locale, hence the swap before parsing.
            EXPECT_FALSE(number.contains('.')) << number.toStdString();
            number.replace(',', '.');
            const long double back = std::strtold(number.constData(), nullptr);
            // In the x87 format the value takes ten bytes, and the rest of the long double is
            // padding with no defined content. Comparing bytes also tells -0.0 from 0.0, which ==
            // does not. 21 significant digits are enough to restore the 64-bit mantissa.
            EXPECT_EQ(std::memcmp(&back, &values[k], 10), 0) << number.toStdString();
        }
    }
    // With three digits 0.000001 prints as 1e-06: small values take the exponent form, and zeros
    // at the end are dropped.
    const Outcome few =
        run({u"--sep"_s, u"."_s, u"--formula"_s, u"x/1000000"_s, u"--from"_s, u"1"_s, u"--to"_s,
             u"2"_s, u"--step"_s, u"1"_s, u"--digits"_s, u"3"_s});
    EXPECT_EQ(few.out, "1 1e-06\n2 2e-06\n");
    // 0 and 22 must be refused, as must a word; 21 was accepted above.
    for (const char *bad : {"0", "22", "x"})
        EXPECT_EQ(run({u"--digits"_s, QString::fromLatin1(bad)}).status, 2) << bad;
}

// The columns and rows of a picture that hold a long line of the chart's frame or grid: its layout.
QList<int> FrameLines(const QImage &image, bool columns) {
    QList<int> lines;
    // across counts the lines to test and along is the length of each: the columns of a picture of
    // 400 by 300 are 400 lines of 300 pixels.
    const int across = columns ? image.width() : image.height();
    const int along = columns ? image.height() : image.width();
    for (int k = 0; k < across; ++k) {
        int dark = 0;
        // The bound of 200 out of 255 takes in grey lines as well as black ones.
        for (int j = 0; j < along; ++j)
            dark += qGray(columns ? image.pixel(k, j) : image.pixel(j, k)) < 200;
        // More than half of the length must be dark, at least 151 pixels of 300, so short marks do
        // not count as lines.
        if (dark > along / 2)
            lines << k;
    }
    return lines;
}

TEST_F(Scripting, ScaleTwoIsTheSameLayoutOnTwiceThePixels) {
    const QStringList build{u"--sep"_s, u","_s, u"--size"_s, u"400x300"_s, u"--out"_s};
    ASSERT_EQ(run(build + QStringList{u"@one.png"_s}).status, 0);
    ASSERT_EQ(run(build + QStringList{u"@two.png"_s, u"--scale"_s, u"2"_s}).status, 0);
    const QImage one(path(u"one.png"_s)), two(path(u"two.png"_s));
    ASSERT_EQ(two.size(), QSize(800, 600));
    // Without a mode scaled takes the nearest pixel, so lines are not blurred into lighter shades:
    // column k of the small picture becomes columns 2k and 2k + 1.
    const QImage scaled = one.scaled(two.size());
    for (bool columns : {true, false}) {
        const QList<int> a = FrameLines(scaled, columns), b = FrameLines(two, columns);
        ASSERT_FALSE(b.isEmpty());
        ASSERT_EQ(a.size() > 0, true);
        // Each line of the larger picture needs a partner within two pixels in the enlarged one.
        // Thinner lines are therefore allowed, since the test does not ask the reverse.
        for (int line : b)
            EXPECT_TRUE(std::any_of(a.begin(), a.end(),
                                    [&](int other) { return std::abs(other - line) <= 2; }))
                << (columns ? "column " : "row ") << line;
    }
    EXPECT_EQ(run(build + QStringList{u"@x.png"_s, u"--scale"_s, u"9"_s}).status, 2);
}

TEST_F(Scripting, AnotherRendererKeepsTheSvgTitleWithinTheChart) {
    const QString renderer = QStandardPaths::findExecutable(u"rsvg-convert"_s);
    if (renderer.isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
    const QString title =
        u"A long title that the chart cuts at its right edge, since it has far more words than fit in it"_s;
    for (const char *type : {"svg", "png"})
        ASSERT_EQ(run({u"--sep"_s, u","_s, u"--title"_s, title, u"--out"_s,
                       u"@t."_s + QLatin1StringView(type)})
                      .status,
                  0);
    QProcess convert;
    convert.start(renderer, {path(u"t.svg"_s), u"-o"_s, path(u"svg.png"_s)});
    ASSERT_TRUE(convert.waitForFinished(60000));
    const QImage other(path(u"svg.png"_s)), own(path(u"t.png"_s));
    // The renderer rounds the document's size up to whole pixels.
    ASSERT_LE((other.size() - own.size()).width(), 1);
    // The title's row: its dark pixels begin and end where the program's own picture has them.
    const auto extent = [](const QImage &image) {
        // Begins with left beyond right, so a row without a dark pixel gives right = -1, which the
        // assertion on ownRight catches.
        int left = image.width(), right = -1;
        // Only the top 14 rows are searched, to keep the rest of the chart out. A transparent
        // pixel can have zero colour and would pass for black, so its opacity is tested along with
        // its grey.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair(left, right);
    };
    const auto [ownLeft, ownRight] = extent(own);
    const auto [left, right] = extent(other);
    ASSERT_GE(ownRight, 0);
    EXPECT_GT(left, 0);
    // Dark pixels in the last column would mean that the title runs on past the edge in the other
    // renderer.
    EXPECT_LT(right, other.width() - 1);
    // Four pixels either way allow for a different drawing of the letters; a title cut at another
    // word or letter would end further off.
    EXPECT_NEAR(left, ownLeft, 4);
    EXPECT_NEAR(right, ownRight, 4);
}

struct MessageCase {
    const char *name;
    QStringList arguments;
    int status;
    QStringList lines;  // parts of standard error
};
void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhereAndWhatToWriteInstead) {
    QTemporaryDir dir;
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings(u"@"_s, dir.path() + u"/"_s);
    const Outcome outcome = RunBatch(arguments, dir.path());
    EXPECT_EQ(outcome.status, GetParam().status);
    // The texts are searched for anywhere in standard error, so a case need not repeat the
    // temporary folder's path that stands before a file name.
    for (const QString &line : GetParam().lines)
        EXPECT_TRUE(QString::fromUtf8(outcome.err).contains(line)) << outcome.err.toStdString();
}

// The first two cases fail at a point that the step meets exactly, 0.25 and 1,5, and the message
// must write x with the separator of the call. The hints follow it too: sqrt becomes a power of
// 0,5 with the comma and 0.5 with the point. Two unknown functions in one formula give two hints
// joined by a semicolon, as in RootAndExponent. Formula errors end with 4, the two file errors
// with 5 and the name of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    testing::Values(
        MessageCase{"AtX",
                    {u"--sep"_s, u"."_s, u"--formula"_s, u"1/(x-0.25)"_s, u"--from"_s, u"0"_s,
                     u"--to"_s, u"1"_s, u"--step"_s, u"0.25"_s},
                    4,
                    {u"Floating point division by zero. The formula fails at x = 0.25."_s}},
        MessageCase{"AtXInTheSeparator",
                    {u"--sep"_s, u","_s, u"--formula"_s, u"1/(x-1,5)"_s, u"--from"_s, u"0"_s,
                     u"--to"_s, u"3"_s, u"--step"_s, u"0,5"_s},
                    4,
                    {u"The formula fails at x = 1,5."_s}},
        MessageCase{"Tangent",
                    {u"--sep"_s, u","_s, u"--formula"_s, u"tg(x)"_s},
                    4,
                    {u"Hint: for tg(…) write tan(…)."_s}},
        MessageCase{
            "RootAndExponent",
            {u"--sep"_s, u","_s, u"--formula"_s, u"sqrt(x)+exp(x)"_s},
            4,
            {u"for sqrt(…) write (…)^0,5; for exp(…) write e^(…), with e = 2,718281828."_s}},
        MessageCase{
            "DecimalLogarithmWithAPoint",
            {u"--sep"_s, u"."_s, u"--formula"_s, u"lg(x)+sqrt(x)"_s},
            4,
            {u"for lg(…) write log(…), the decimal logarithm; for sqrt(…) write (…)^0.5."_s}},
        MessageCase{"Inverse",
                    {u"--sep"_s, u","_s, u"--formula"_s, u"arcsin(x)+atan(x)"_s},
                    4,
                    {u"Hint: Kurvex has no arcsin; Kurvex has no atan."_s}},
        MessageCase{
            "FileNamed", {u"--open"_s, u"@none.grf"_s}, 5, {u"none.grf: File not found."_s}},
        MessageCase{
            "OutputNamed", {u"--sep"_s, u","_s, u"--out"_s, u"@no/a.txt"_s}, 5, {u"no/a.txt: "_s}}),
    [](const testing::TestParamInfo<MessageCase> &param) { return std::string(param.param.name); });

TEST(BatchDocuments, DescribeEveryNewOptionAndStatus) {
    const QString help = QString::fromUtf8(RunBatch({u"--help"_s}).out);
    // KURVEX_MANUAL and KURVEX_HELP_PAGE are paths fixed when the test is built. ReadAll gives
    // empty text for a file it cannot open, so a wrong path fails the checks below instead of
    // passing unseen.
    const QString manual = QString::fromUtf8(ReadAll(QStringLiteral(KURVEX_MANUAL)));
    const QString page = QString::fromUtf8(ReadAll(QStringLiteral(KURVEX_HELP_PAGE)));
    for (const QString &text : {u"--jobs"_s, u"--gaps"_s, u"--digits"_s, u"--scale"_s, u"--out -"_s,
                                u"--open -"_s, u"141"_s}) {
        EXPECT_TRUE(help.contains(text)) << text.toStdString();
        // The manual is searched as roff source, where such hyphens are written with a backslash:
        // --jobs is looked for as \-\-jobs, and --out - as \-\-out \-. The 141 has no hyphen and
        // is searched for as it is.
        EXPECT_TRUE(manual.contains(QString(text).replace(u"-"_s, u"\\-"_s))) << text.toStdString();
        EXPECT_TRUE(page.contains(text)) << text.toStdString();
    }
    // With the opening tag in front, only a name that begins a piece of code counts; the same
    // letters in running text, such as exp in example, do not.
    for (const QString &name : {u"tg"_s, u"lg"_s, u"sqrt"_s, u"exp"_s, u"arcsin"_s})
        EXPECT_TRUE(page.contains(u"<code>"_s + name)) << name.toStdString();
}

TEST_F(Scripting, TwentyJobsThroughParallelWriteWhatASequentialRunWrites) {
    const QString parallel = QStandardPaths::findExecutable(u"parallel"_s);
    if (parallel.isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed";
    // Both folders are made first, since a save into a folder that does not exist fails, as the
    // OutputNamed case shows.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"seq"_s) && QDir(dir.path()).mkpath(u"par"_s));
    QStringList formulas;
    for (int k = 1; k <= 20; ++k) {
        // %1 stands twice and arg fills both: k = 3 gives sin(3*x)/(x^2+3). The denominator is
        // never below k, so there is no division by zero.
        formulas << u"sin(%1*x)/(x^2+%1)"_s.arg(k);
        ASSERT_EQ(run({u"--sep"_s, u","_s, u"--step"_s, u"0,001"_s, u"--formula"_s, formulas.back(),
                       u"--out"_s, u"@seq/%1.txt"_s.arg(k)})
                      .status,
                  0);
    }
    QFile list(path(u"formulas"_s));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // One formula to a line in the order of k, which the numbered output names of the parallel run
    // depend on.
    list.write(formulas.join(u'\n').toUtf8() + '\n');
    list.close();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // parallel puts a line of the list in place of {} and the job's number, counted from 1, in
    // place of {#}. Formula k therefore goes to par/k.txt, in whatever order the four jobs at a
    // time finish. The first failure ends the whole run, and the exit code checked below is then
    // not 0.
    process.start(parallel, {u"--will-cite"_s, u"--jobs"_s, u"4"_s, u"--halt"_s, u"now,fail=1"_s,
                             QStringLiteral(KURVEX_BATCH) +
                                 u" --sep , --step 0,001 --formula {} --out par/{#}.txt"_s,
                             u"::::"_s, u"formulas"_s});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (int k = 1; k <= 20; ++k) {
        const QByteArray sequential = ReadAll(path(u"seq/%1.txt"_s.arg(k)));
        // ReadAll gives nothing for a missing file, so two files that were never written would
        // compare equal without this check.
        EXPECT_FALSE(sequential.isEmpty());
        EXPECT_EQ(ReadAll(path(u"par/%1.txt"_s.arg(k))), sequential) << k;
    }
}

}  // namespace
