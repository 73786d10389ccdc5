#pragma once
// kurvex-batch run as a process by the tests.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

inline QByteArray ReadAll(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// Runs the program in the Russian locale with the given arguments and `input` on standard input.
inline Outcome RunBatch(const QStringList &arguments, const QString &workingDirectory = {},
                        const QByteArray &input = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"ru_RU.UTF-8"_s);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(KURVEX_BATCH), arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// A formula each point of which takes a while: a million of them would take minutes.
inline QString SlowFormula() {
    QString formula = u"x"_s;
    for (int i = 0; i < 300; ++i)
        formula += u"+sin(x)"_s;
    return formula;
}

// Sends Ctrl+C to the started program once it has run for a while; it then ends with 130.
inline void InterruptAndExpect130(QProcess &process) {
    ASSERT_TRUE(process.waitForStarted());
    QTest::qWait(700);
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
}
