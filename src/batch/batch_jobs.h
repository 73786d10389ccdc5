#pragma once
// Several jobs of one call, each run as a call of its own: in parallel on the available cores, each
// output byte for byte what that job alone writes, the messages of each prefixed with the name of
// its output.

#include "batch/batch_options.h"

#include <QList>
#include <QString>
#include <QStringList>

// The name a message about a file begins with: the file's, or standard input's or output's.
QString StreamName(const QString &fileName, bool output);

// Throws UsageError when two outputs of the jobs are one file under one name or two; the results
// of the jobs that analyse count as one output, standard output.
void CheckOutputsApart(const QList<BatchOptions> &options);

// Runs every job (the arguments SplitJobs gave and what ParseBatchOptions read from them) and
// returns the highest status: a job whose file is in place has its own, one that Ctrl+C or
// SIGTERM ended or kept from starting 130 or 143, and is named on standard error. A job that
// cannot be started is named with the reason; no job starts after it, and each not started counts
// as 5. Every job has ended when this returns, and a job ends with this process however it ends.
// A job that ends by a broken pipe ends this process the same way. Throws UsageError when two jobs
// would share standard output or input, or would write one file under one name or two.
int RunJobs(const QList<QStringList> &jobs, const QList<BatchOptions> &options);
