#pragma once
// Fails one system call of the files' writer or readers: the tests put counting calls into the
// table through which the writer and the readers reach the system (files/system_calls.h), and make
// the n-th of them fail with an error number. A failed close still closes, as the system's does; a
// failed write writes nothing.

#include "files/system_calls.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>

class FailingCalls {
public:
    // Which calls are counted: every call of the table, or only the reads (an open's reads).
    enum class Counted { All, Reads };

    // Counts the calls from now on and fails the `failAt`-th (from 1; 0 fails none) with `error`.
    // With `only`, counts only the calls of that name (the table's member); `sticky` fails every
    // counted call after that one as well.
    FailingCalls(std::size_t failAt, int error, Counted counted = Counted::All,
                 const char *only = nullptr, bool sticky = false) {
        state() = {failAt, error, counted, only, sticky, 0, {}, false};
        FileCalls &calls = Calls();
#define KURVEX_FAILING(member, isRead)                                                             \
    calls.member = [](auto... arguments) {                                                         \
        if (hit(#member, isRead)) {                                                                \
            errno = state().error;                                                                 \
            return decltype(SystemCalls().member(arguments...))(-1);                               \
        }                                                                                          \
        return SystemCalls().member(arguments...);                                                 \
    }
        KURVEX_FAILING(read, true);
        KURVEX_FAILING(pread, true);
        KURVEX_FAILING(write, false);
        KURVEX_FAILING(pwrite, false);
        KURVEX_FAILING(copyFileRange, false);
        KURVEX_FAILING(sendfile, false);
        KURVEX_FAILING(fallocate, false);
        KURVEX_FAILING(ftruncate, false);
        KURVEX_FAILING(fsync, false);
        KURVEX_FAILING(fchown, false);
        KURVEX_FAILING(fchmod, false);
        KURVEX_FAILING(fsetxattr, false);
        KURVEX_FAILING(fremovexattr, false);
        KURVEX_FAILING(linkat, false);
        KURVEX_FAILING(renameat, false);
        KURVEX_FAILING(unlinkat, false);
#undef KURVEX_FAILING
        // A file system that makes no file without a name refuses O_TMPFILE, uncounted.
        calls.openat = [](int folder, const char *path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE && state().noUnnamedFiles) {
                errno = EOPNOTSUPP;
                return -1;
            }
            if (hit("openat", false)) {
                errno = state().error;
                return -1;
            }
            return SystemCalls().openat(folder, path, flags, mode);
        };
        calls.close = [](int fd) {
            const int result = SystemCalls().close(fd);
            if (hit("close", false)) {
                errno = state().error;
                return -1;
            }
            return result;
        };
    }
    ~FailingCalls() { Calls() = SystemCalls(); }
    FailingCalls(const FailingCalls &) = delete;
    FailingCalls &operator=(const FailingCalls &) = delete;

    // From now on, files without a name cannot be made, as on a file system without them.
    void refuseUnnamedFiles() { state().noUnnamedFiles = true; }

    // The calls counted so far, and the one that was failed ("" when none was).
    std::size_t count() const { return state().count; }
    const std::string &failed() const { return state().failed; }

private:
    struct State {
        std::size_t failAt = 0;
        int error = 0;
        Counted counted = Counted::All;
        const char *only = nullptr;
        bool sticky = false;
        std::size_t count = 0;
        std::string failed;
        bool noUnnamedFiles = false;
    };
    static State &state() {
        static State current;
        return current;
    }
    static bool hit(const char *name, bool isRead) {
        State &current = state();
        if (current.counted == Counted::Reads && !isRead)
            return false;
        if (current.only && std::strcmp(current.only, name) != 0)
            return false;
        ++current.count;
        const bool failing =
            current.failAt != 0 &&
            (current.count == current.failAt || (current.sticky && current.count > current.failAt));
        if (failing && current.failed.empty())
            current.failed = name;
        return failing;
    }
};
