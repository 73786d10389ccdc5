#pragma once
// The system calls through which the files' writer and readers change and read files, as a table.
// Everything goes to the system's own calls; the tests put calls of their own in the table to fail
// each of them in turn, and check that every failure leaves the files as the writer promises.

#include <cstddef>
#include <sys/types.h>

struct FileCalls {
    int (*openat)(int folder, const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *data, std::size_t size);
    ssize_t (*pread)(int fd, void *data, std::size_t size, off_t offset);
    ssize_t (*write)(int fd, const void *data, std::size_t size);
    ssize_t (*pwrite)(int fd, const void *data, std::size_t size, off_t offset);
    ssize_t (*copyFileRange)(int from, off_t *fromOffset, int to, off_t *toOffset, std::size_t size,
                             unsigned flags);
    ssize_t (*sendfile)(int to, int from, off_t *fromOffset, std::size_t size);
    int (*fallocate)(int fd, int mode, off_t offset, off_t size);
    int (*ftruncate)(int fd, off_t size);
    int (*fsync)(int fd);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsetxattr)(int fd, const char *name, const void *value, std::size_t size, int flags);
    int (*fremovexattr)(int fd, const char *name);
    int (*linkat)(int fromFolder, const char *from, int toFolder, const char *to, int flags);
    int (*renameat)(int fromFolder, const char *from, int toFolder, const char *to);
    int (*unlinkat)(int folder, const char *path, int flags);
    int (*close)(int fd);
};

// The table in use: the system's calls unless a test has put others in it.
FileCalls &Calls();
// The system's own calls.
const FileCalls &SystemCalls();
