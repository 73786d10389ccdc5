// Loaded into kurvex-batch by the tests (LD_PRELOAD): fails one of the system calls that the files'
// writer and readers make on files in one folder, as the in-process tests do through the files'
// table of calls. The environment tells which:
//   KURVEX_FAIL_FOLDER  the folder whose files count (its own path, absolute)
//   KURVEX_FAIL_AT      the call to fail, counting from 1
//   KURVEX_FAIL_ERROR   the error number it fails with
//   KURVEX_FAIL_READS   when set, only the reads count
//   KURVEX_FAIL_REPORT  a file that receives the name of the call that was failed
// A failed close still closes, as the system's does; any other failed call does nothing.

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Puts functions with the C library's names in front of the library's own. A call first learns
// from a descriptor or path whether it concerns the chosen folder, then asks Fails whether its
// turn has come, and otherwise goes on to the real function with the same arguments. All wrappers
// share one counter, so the number to fail runs across the different kinds of call in the order
// they are made. The settings are read once, at the first call that needs them, and stay fixed for
// the life of the process.
struct Settings {
    std::string folder;
    long failAt = 0;
    int error = EIO;
    bool readsOnly = false;
    std::string report;
};

// A static inside the function, not a global object, because other libraries may call a wrapper
// before this library's own constructors have run. The language makes its first use safe from
// several threads.
const Settings &settings() {
    static const Settings current = [] {
        Settings s;
        if (const char *folder = std::getenv("KURVEX_FAIL_FOLDER"))
            s.folder = std::string(folder) + "/";
        // With no number given, failAt stays 0; the count starts at 1, so no call matches and
        // everything goes through.
        if (const char *at = std::getenv("KURVEX_FAIL_AT"))
            s.failAt = std::atol(at);
        if (const char *error = std::getenv("KURVEX_FAIL_ERROR"))
            s.error = std::atoi(error);
        s.readsOnly = std::getenv("KURVEX_FAIL_READS") != nullptr;
        if (const char *report = std::getenv("KURVEX_FAIL_REPORT"))
            s.report = report;
        return s;
    }();
    return current;
}

// Atomic because calls may come from several threads; each counted call gets a number of its own.
// It is initialised at compile time, so it is ready for calls made early in the program's start.
std::atomic<long> Count{0};

template <typename Function>
Function Real(const char *name) {
    // RTLD_NEXT searches the libraries after this one, which finds the function that the wrapper
    // hides. Calling it by its plain name would lead back into the wrapper and recurse without
    // end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The stored folder ends in a slash, so "/tmp/a" takes in "/tmp/a/x" and "/tmp/a/b/x" but not
// "/tmp/ab/x". The comparison is of plain text: links and ".." in the path are not resolved.
bool StartsWithFolder(const char *path) {
    const std::string &folder = settings().folder;
    return !folder.empty() && std::strncmp(path, folder.data(), folder.size()) == 0;
}

// Asks /proc for the file behind the descriptor, so no table of open files has to be kept. The
// link gives the file's present, resolved path, which is why the folder must be given by its own
// path and not through a symbolic link. Pipes and sockets read as names like "pipe:[123]" and do
// not match.
bool InFolder(int fd) {
    if (fd < 0 || settings().folder.empty())
        return false;
    char link[64], target[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator; the limit of PATH_MAX leaves the last byte of the buffer for
    // it.
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return StartsWithFolder(target);
}

bool InFolderAt(int folder, const char *path) {
    if (!path)
        return false;
    // This test must come before the one for a leading slash, which such a path would also pass.
    // "/proc/self/fd/7" stands for the file open as 7, so the 14 characters of the prefix are
    // skipped and descriptor 7 is looked up.
    if (std::strncmp(path, "/proc/self/fd/", 14) == 0)
        return InFolder(std::atoi(path + 14));
    if (path[0] == '/')
        return StartsWithFolder(path);
    // A path relative to the current directory does not count; one relative to an open folder is
    // judged by that folder's own path.
    return folder != AT_FDCWD && InFolder(folder);
}

// Counts a call on a file of the folder; true when it is the one to fail.
bool Fails(const char *name, bool inFolder, bool isRead = false) {
    const Settings &s = settings();
    // Calls left out here do not advance the counter.
    if (!inFolder || (s.readsOnly && !isRead))
        return false;
    // With failAt 3 and the calls write, write, fsync, close, the fsync fails and the close goes
    // through: the count passes 3 once.
    if (++Count != s.failAt)
        return false;
    if (!s.report.empty()) {
        // The real functions, because the wrappers would count the report's own calls if the
        // report lay in the folder.
        static const auto open = Real<int (*)(const char *, int, ...)>("open");
        static const auto write = Real<ssize_t (*)(int, const void *, size_t)>("write");
        static const auto close = Real<int (*)(int)>("close");
        const int fd = open(s.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            write(fd, name, std::strlen(name));
            close(fd);
        }
    }
    // Set last, since writing the report may itself change errno.
    errno = s.error;
    return true;
}

}  // namespace

// Looks the function up at the wrapper's first call and keeps it for later ones.
#define KURVEX_REAL(name, type) static const auto real = Real<type>(name)

extern "C" {

// The variant with 64 in its name is a separate symbol that programs built for large files may
// call. Both share the counter and report the plain name, while each passes on to its own real
// function. A caller gives no mode when nothing can be created; 0 is passed on then.
#define KURVEX_OPENAT(name)                                                                        \
    int name(int folder, const char *path, int flags, ...) {                                       \
        KURVEX_REAL(#name, int (*)(int, const char *, int, ...));                                  \
        mode_t mode = 0;                                                                           \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                       \
            va_list arguments;                                                                     \
            va_start(arguments, flags);                                                            \
            mode = static_cast<mode_t>(va_arg(arguments, int));                                    \
            va_end(arguments);                                                                     \
        }                                                                                          \
        if (Fails("openat", InFolderAt(folder, path)))                                             \
            return -1;                                                                             \
        return real(folder, path, flags, mode);                                                    \
    }
KURVEX_OPENAT(openat)
KURVEX_OPENAT(openat64)

ssize_t read(int fd, void *data, size_t size) {
    KURVEX_REAL("read", ssize_t(*)(int, void *, size_t));
    // The one wrapper that marks its call as a read, so with KURVEX_FAIL_READS set nothing else
    // counts.
    if (Fails("read", InFolder(fd), true))
        return -1;
    return real(fd, data, size);
}

ssize_t write(int fd, const void *data, size_t size) {
    KURVEX_REAL("write", ssize_t(*)(int, const void *, size_t));
    if (Fails("write", InFolder(fd)))
        return -1;
    return real(fd, data, size);
}

#define KURVEX_PWRITE(name)                                                                        \
    ssize_t name(int fd, const void *data, size_t size, off_t offset) {                            \
        KURVEX_REAL(#name, ssize_t (*)(int, const void *, size_t, off_t));                         \
        if (Fails("pwrite", InFolder(fd)))                                                         \
            return -1;                                                                             \
        return real(fd, data, size, offset);                                                       \
    }
KURVEX_PWRITE(pwrite)
KURVEX_PWRITE(pwrite64)

ssize_t copy_file_range(int from, off_t *fromOffset, int to, off_t *toOffset, size_t size,
                        unsigned flags) {
    KURVEX_REAL("copy_file_range", ssize_t(*)(int, off_t *, int, off_t *, size_t, unsigned));
    // One call counts once, even when both files lie in the folder.
    if (Fails("copy_file_range", InFolder(from) || InFolder(to)))
        return -1;
    return real(from, fromOffset, to, toOffset, size, flags);
}

// The target comes first here, the reverse of copy_file_range.
#define KURVEX_SENDFILE(name)                                                                      \
    ssize_t name(int to, int from, off_t *offset, size_t size) {                                   \
        KURVEX_REAL(#name, ssize_t (*)(int, int, off_t *, size_t));                                \
        if (Fails("sendfile", InFolder(from) || InFolder(to)))                                     \
            return -1;                                                                             \
        return real(to, from, offset, size);                                                       \
    }
KURVEX_SENDFILE(sendfile)
KURVEX_SENDFILE(sendfile64)

#define KURVEX_FALLOCATE(name)                                                                     \
    int name(int fd, int mode, off_t offset, off_t size) {                                         \
        KURVEX_REAL(#name, int (*)(int, int, off_t, off_t));                                       \
        if (Fails("fallocate", InFolder(fd)))                                                      \
            return -1;                                                                             \
        return real(fd, mode, offset, size);                                                       \
    }
KURVEX_FALLOCATE(fallocate)
KURVEX_FALLOCATE(fallocate64)

#define KURVEX_FTRUNCATE(name)                                                                     \
    int name(int fd, off_t size) {                                                                 \
        KURVEX_REAL(#name, int (*)(int, off_t));                                                   \
        if (Fails("ftruncate", InFolder(fd)))                                                      \
            return -1;                                                                             \
        return real(fd, size);                                                                     \
    }
KURVEX_FTRUNCATE(ftruncate)
KURVEX_FTRUNCATE(ftruncate64)

int fsync(int fd) {
    KURVEX_REAL("fsync", int (*)(int));
    if (Fails("fsync", InFolder(fd)))
        return -1;
    return real(fd);
}

int fdatasync(int fd) {
    KURVEX_REAL("fdatasync", int (*)(int));
    if (Fails("fdatasync", InFolder(fd)))
        return -1;
    return real(fd);
}

int fchown(int fd, uid_t owner, gid_t group) {
    KURVEX_REAL("fchown", int (*)(int, uid_t, gid_t));
    if (Fails("fchown", InFolder(fd)))
        return -1;
    return real(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    KURVEX_REAL("fchmod", int (*)(int, mode_t));
    if (Fails("fchmod", InFolder(fd)))
        return -1;
    return real(fd, mode);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    KURVEX_REAL("fsetxattr", int (*)(int, const char *, const void *, size_t, int));
    if (Fails("fsetxattr", InFolder(fd)))
        return -1;
    return real(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char *name) {
    KURVEX_REAL("fremovexattr", int (*)(int, const char *));
    if (Fails("fremovexattr", InFolder(fd)))
        return -1;
    return real(fd, name);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
    KURVEX_REAL("linkat", int (*)(int, const char *, int, const char *, int));
    // The new name decides, not the source: a link made into the folder counts wherever the file
    // comes from.
    if (Fails("linkat", InFolderAt(toFolder, to)))
        return -1;
    return real(fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    KURVEX_REAL("renameat", int (*)(int, const char *, int, const char *));
    if (Fails("renameat", InFolderAt(toFolder, to)))
        return -1;
    return real(fromFolder, from, toFolder, to);
}

int rename(const char *from, const char *to) {
    KURVEX_REAL("rename", int (*)(const char *, const char *));
    // No folder descriptor here, so the new path has to be absolute to match.
    if (Fails("rename", StartsWithFolder(to)))
        return -1;
    return real(from, to);
}

int unlinkat(int folder, const char *path, int flags) {
    KURVEX_REAL("unlinkat", int (*)(int, const char *, int));
    if (Fails("unlinkat", InFolderAt(folder, path)))
        return -1;
    return real(folder, path, flags);
}

int close(int fd) {
    KURVEX_REAL("close", int (*)(int));
    // Must be asked before the real close, after which the descriptor's /proc entry is gone or may
    // already belong to another file.
    const bool inFolder = InFolder(fd);
    const int result = real(fd);
    // Fails comes after the real close, unlike in the other wrappers, so the descriptor is
    // released even when the caller is told of an error.
    if (Fails("close", inFolder))
        return -1;
    return result;
}

}  // extern "C"
