/*
 * Keeps the system's calls in a constant table and a changeable copy of it.
 */
#include "files/system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const FileCalls System{
    [](int folder, const char *path, int flags, mode_t mode) {
        // openat is variadic, so its own address would not fit the field's type.
        return ::openat(folder, path, flags, mode);
    },
    ::read,
    ::pread,
    ::write,
    ::pwrite,
    ::copy_file_range,
    ::sendfile,
    ::fallocate,
    ::ftruncate,
    ::fsync,
    ::fchown,
    ::fchmod,
    ::fsetxattr,
    ::fremovexattr,
    ::linkat,
    ::renameat,
    ::unlinkat,
    ::close,
};

FileCalls InUse = System;

}  // namespace

// Changes made through this reference last until SystemCalls() is assigned back.
FileCalls &Calls() { return InUse; }

const FileCalls &SystemCalls() { return System; }
