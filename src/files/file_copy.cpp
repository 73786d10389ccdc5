#include "files/file_copy.h"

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
int CheckFreeRoom(int fd, off_t size)
{
    struct stat status {};
    struct statvfs disk {};
    if (::fstat(fd, &status) != 0 || ::fstatvfs(fd, &disk) != 0)
        return 0; // nothing tells: the writes themselves will
    const auto held = static_cast<unsigned long long>(status.st_blocks) * 512;
    const auto wanted = static_cast<unsigned long long>(size);
    const auto free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    return wanted <= held || wanted - held <= free ? 0 : ENOSPC;
}

// copy_file_range and sendfile move at most this much in one call.
constexpr std::size_t MostPerCall = 0x7ffff000;

bool Unsupported(int error)
{
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

} // namespace

int ReserveRoom(int fd, off_t size)
{
    if (size == 0)
        return 0;
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    if (errno == EOPNOTSUPP || errno == ENOSYS)
        return CheckFreeRoom(fd, size);
    return errno;
}

int CopyContent(int from, int to, off_t size)
{
    off_t done = 0;
    // The kernel's copy, which a file system may make by sharing blocks.
    while (done < size) {
        loff_t in = done, out = done;
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - done), 0);
        if (copied > 0) {
            done += copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0 || !Unsupported(errno) || done > 0)
            return copied == 0 ? EIO : errno;
        break;
    }
    if (done == size)
        return 0;
    // sendfile writes at the target's own position.
    if (::lseek(to, done, SEEK_SET) != done)
        return errno;
    while (done < size) {
        off_t in = done;
        const std::size_t chunk = std::min<std::size_t>(MostPerCall, static_cast<std::size_t>(size - done));
        const ssize_t sent = ::sendfile(to, from, &in, chunk);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || !Unsupported(errno) || done > 0)
            return sent == 0 ? EIO : errno;
        break;
    }
    std::vector<char> buffer(1 << 20);
    while (done < size) {
        const std::size_t chunk = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done));
        const ssize_t got = ::pread(from, buffer.data(), chunk, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? EIO : errno;
        for (ssize_t put = 0; put < got;) {
            const ssize_t written = ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(got - put), done + put);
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
