#include "files/replacing_file.h"

#include "files/system_errors.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxLinkHops = 40;

int OpenRetrying(const std::string &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

struct Target {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Follows symbolic links in the last part of the name, as opening the name for writing would, so
// that a link keeps pointing at the file that is replaced.
Target ResolveTarget(const std::string &fileName)
{
    Target target{fileName};
    for (int hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            if (errno == ENOENT)
                return target; // a new file; a missing folder shows when the temporary is created
            throw ErrorFromSystem(errno, target.path);
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        if (hops == MaxLinkHops)
            throw ErrorFromSystem(ELOOP, target.path);
        std::string link(static_cast<std::size_t>(target.status.st_size) + 1, '\0');
        ssize_t length;
        for (;;) {
            length = ::readlink(target.path.c_str(), link.data(), link.size());
            if (length < 0)
                throw ErrorFromSystem(errno, target.path);
            if (static_cast<std::size_t>(length) < link.size())
                break;
            link.resize(link.size() * 2);
        }
        link.resize(static_cast<std::size_t>(length));
        if (!link.empty() && link[0] != '/')
            link = DirectoryOf(target.path) + "/" + link;
        target.path = std::move(link);
    }
}

// Only a regular file is saved: a device or a pipe would take the graph without keeping it (or,
// a pipe without a reader, never take it), and a folder is refused as the original platform does.
void RefuseUnlessRegular(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        throw ErrorFromSystem(EISDIR, {});
    if (!S_ISREG(status.st_mode))
        throw GraphFileError(GraphFileError::Reason::SaveNotRegular);
}

std::string TemporaryName(const std::string &target)
{
    static std::atomic<unsigned> counter{0};
    static std::mt19937_64 random(std::random_device{}() ^
                                  static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
    // A long name is cut so that the temporary's name stays within the system's limit.
    const std::string base = BaseNameOf(target).substr(0, 100);
    return DirectoryOf(target) + "/." + base + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000000) + ".tmp";
}

} // namespace

ReplacingFile::ReplacingFile(const std::string &fileName)
{
    // No file can be put in place under these names: fail as opening them would.
    if (fileName.empty())
        throw ErrorFromSystem(ENOENT, fileName);
    if (fileName.back() == '/')
        throw ErrorFromSystem(EISDIR, fileName);
    const Target target = ResolveTarget(fileName);
    m_target = target.path;
    if (target.exists) {
        RefuseUnlessRegular(target.status);
        // The same check an ordinary save makes: a read-only file or a busy program file fails
        // here, before anything is written. O_NONBLOCK keeps a pipe put there meanwhile from
        // waiting for a reader; the pipe is then refused as any other.
        const int fd = OpenRetrying(m_target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            throw ErrorFromSystem(errno, m_target);
        struct stat opened {};
        const bool statted = ::fstat(fd, &opened) == 0;
        const int error = errno;
        ::close(fd);
        if (!statted)
            throw ErrorFromSystem(error, m_target);
        RefuseUnlessRegular(opened);
    }

    for (int attempt = 0;; ++attempt) {
        m_temporary = TemporaryName(m_target);
        // 0666 leaves the rest to the umask, as for any new file.
        m_fd = OpenRetrying(m_temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_fd >= 0)
            break;
        const int error = errno;
        if (error != EEXIST || attempt == 100) {
            m_temporary.clear();
            throw ErrorFromSystem(error, m_target);
        }
    }
    if (target.exists) {
        // The replaced file keeps its owner where we may give it, and its permissions.
        if ((target.status.st_uid != ::geteuid() || target.status.st_gid != ::getegid()) &&
            ::fchown(m_fd, target.status.st_uid, target.status.st_gid) != 0) {
            // Not ours to give: the new file stays ours, as the folder allows.
        }
        if (::fchmod(m_fd, target.status.st_mode & 07777) != 0) {
            const InOutError error = ErrorFromSystem(errno, m_target);
            discard(); // no destructor runs for an object that was never made
            throw error;
        }
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

void ReplacingFile::flush()
{
    const char *data = m_buffer.data();
    std::size_t left = m_buffer.size();
    bool cutShort = false;
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // A write that the disk cut short and then refused has left a record written in part;
            // a write refused from its first byte is reported under the system's own number.
            if (cutShort && (error == ENOSPC || error == EDQUOT || error == EFBIG))
                throw InOutError(101);
            throw ErrorFromSystem(error, m_target);
        }
        if (written == 0)
            throw InOutError(101);
        if (static_cast<std::size_t>(written) < left)
            cutShort = true;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_buffer.clear();
}

void ReplacingFile::commit()
{
    flush();
    if (m_temporary.empty()) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw ErrorFromSystem(errno, m_target);
        return;
    }
    if (::fsync(m_fd) != 0)
        throw ErrorFromSystem(errno, m_target);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw ErrorFromSystem(errno, m_target);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw ErrorFromSystem(errno, m_target);
    m_temporary.clear();
    // The rename itself reaches the disk with the folder; the save has succeeded either way.
    const int folder = OpenRetrying(DirectoryOf(m_target), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::fsync(folder) != 0) {
            // Nothing left to undo: the new file is in place.
        }
        ::close(folder);
    }
}
