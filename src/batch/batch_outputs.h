#pragma once
// Where a job's output goes: into a descriptor the caller opened, or into a named file; and which
// file that is, whatever name it was given, so that two jobs of one call never write the same one.

#include <QString>

#include <optional>
#include <string>

// The descriptor `--out name` stands for: 1 for "-" and /dev/stdout, 0 and 2 for /dev/stdin and
// /dev/stderr, N for /dev/fd/N and for /proc/self/fd/N (or this process's number, or a thread's,
// in place of self), also when a symbolic link leads to such a name. Nothing for the name of a
// file. Writing into the descriptor writes where it was opened to write, appending if it appends;
// following the name instead would replace the file behind it.
std::optional<int> OutputDescriptor(const QString &name);

// The same text for every name of one file: the device and number of an existing file or of the
// descriptor's file, otherwise the name with its folder and its symbolic links resolved.
std::string OutputFileKey(const QString &name);
