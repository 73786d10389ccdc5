#include "files/file_copy.h"

#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Where fallocate is not supported, the free blocks must hold what the file does not have yet.
int CheckFreeRoom(int fd, off_t size) {
    struct stat status {};
    struct statvfs disk {};
    if (::fstat(fd, &status) != 0 || ::fstatvfs(fd, &disk) != 0)
        return 0;  // nothing tells: the writes themselves will
    const auto held = static_cast<unsigned long long>(status.st_blocks) * 512;
    const auto wanted = static_cast<unsigned long long>(size);
    const auto free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    return wanted <= held || wanted - held <= free ? 0 : ENOSPC;
}

// copy_file_range and sendfile move at most this much in one call.
constexpr std::size_t MostPerCall = 0x7ffff000;

// What MoveInKernel gives when the system cannot move these files' bytes that way.
constexpr int Unsupported = -1;

bool IsUnsupported(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF;
}

// Moves the bytes from `done` to `size` with `move` (the bytes one call moved, or -1 with errno):
// 0 when all are moved, Unsupported when the first call found the way unsupported, the errno of a
// failure otherwise.
template <typename Move>
int MoveInKernel(off_t &done, off_t size, const Move &move) {
    while (done < size) {
        const ssize_t moved =
            move(std::min<std::size_t>(MostPerCall, static_cast<std::size_t>(size - done)));
        if (moved > 0) {
            done += moved;
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && done == 0 && IsUnsupported(errno))
            return Unsupported;
        return moved == 0 ? EIO : errno;
    }
    return 0;
}

}  // namespace

int ReserveRoom(int fd, off_t size) {
    if (size == 0)
        return 0;
    int result;
    do
        result = Calls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    if (errno == EOPNOTSUPP || errno == ENOSYS)
        return CheckFreeRoom(fd, size);
    return errno;
}

int CopyContent(int from, int to, off_t size) {
    off_t done = 0;
    // The kernel's copy, which a file system may make by sharing blocks; then sendfile, which
    // writes at the target's own position.
    const int copied = MoveInKernel(done, size, [&](std::size_t chunk) {
        off_t in = done, out = done;
        return Calls().copyFileRange(from, &in, to, &out, chunk, 0);
    });
    if (copied != Unsupported)
        return copied;
    if (::lseek(to, 0, SEEK_SET) != 0)
        return errno;
    const int sent = MoveInKernel(done, size, [&](std::size_t chunk) {
        off_t in = done;
        return Calls().sendfile(to, from, &in, chunk);
    });
    if (sent != Unsupported)
        return sent;
    std::vector<char> buffer(1 << 20);
    while (done < size) {
        const std::size_t chunk =
            std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done));
        const ssize_t got = Calls().pread(from, buffer.data(), chunk, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? EIO : errno;
        for (ssize_t put = 0; put < got;) {
            const ssize_t written = Calls().pwrite(to, buffer.data() + put,
                                                   static_cast<std::size_t>(got - put), done + put);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written == 0 ? ENOSPC : errno;
            put += written;
        }
        done += got;
    }
    return 0;
}
