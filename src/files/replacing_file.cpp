#include "files/replacing_file.h"

#include "files/file_attributes.h"
#include "files/file_copy.h"
#include "files/graph_files.h"
#include "files/system_errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxLinkHops = 40;

int OpenRetrying(const std::string &path, int flags, mode_t mode = 0) {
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
// that a link keeps pointing at the file that is replaced. A link of the system's own that names no
// path (/dev/stdout on a pipe shows as "pipe:[...]") stands for what it opens.
Target ResolveTarget(const std::string &fileName) {
    Target target{fileName};
    std::string link;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            const int error = errno;
            if (error == ENOENT && hops > 0 && ::stat(link.c_str(), &target.status) == 0) {
                target.path = link;
                target.exists = true;
                return target;
            }
            if (error == ENOENT)
                return target;  // a new file; a missing folder shows when the temporary is created
            throw ErrorFromSystem(error, target.path);
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        if (hops == MaxLinkHops)
            throw ErrorFromSystem(ELOOP, target.path);
        std::string linked(static_cast<std::size_t>(target.status.st_size) + 1, '\0');
        ssize_t length;
        for (;;) {
            length = ::readlink(target.path.c_str(), linked.data(), linked.size());
            if (length < 0)
                throw ErrorFromSystem(errno, target.path);
            if (static_cast<std::size_t>(length) < linked.size())
                break;
            linked.resize(linked.size() * 2);
        }
        linked.resize(static_cast<std::size_t>(length));
        if (!linked.empty() && linked[0] != '/')
            linked = DirectoryOf(target.path) + "/" + linked;
        link = std::move(target.path);
        target.path = std::move(linked);
    }
}

// Only a regular file is saved: a device or a pipe would take the graph without keeping it (or,
// a pipe without a reader, never take it). A folder given as the file is access denied (5).
void RefuseUnlessRegular(const struct stat &status) {
    if (S_ISDIR(status.st_mode))
        throw ErrorFromSystem(EISDIR, {});
    if (!S_ISREG(status.st_mode))
        throw GraphFileError(GraphFileError::Reason::SaveNotRegular);
}

std::string TemporaryName(const std::string &target) {
    static std::atomic<unsigned> counter{0};
    static std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // A long name is cut so that the temporary's name stays within the system's limit.
    const std::string base = BaseNameOf(target).substr(0, 100);
    return DirectoryOf(target) + "/." + base + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000000) + ".tmp";
}

// The path under which the system shows an open descriptor, for giving an unnamed file a name.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in `folder`, or -1.
int UnnamedFileIn(const std::string &folder) {
    return OpenRetrying(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The folder for content on its way into a target that is written in place, when the target's own
// folder takes no new file.
std::string SpareFolder() {
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// Takes the lock on an open target, waiting up to the options' time for another save to end.
void Lock(int fd, const std::string &path, const SaveOptions &options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + options.lockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
            return;  // a file system without locks: saved as before, unlocked
        if (errno != EWOULDBLOCK)
            throw ErrorFromSystem(errno, path);
        if (options.stopRequested && options.stopRequested())
            throw SaveStopped();
        if (Clock::now() >= until)
            throw GraphFileError(GraphFileError::Reason::SaveLocked);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string &fileName, Temporary temporary, SaveOptions options)
    : m_options(std::move(options)) {
    // No file can be put in place under these names: fail as opening them would.
    if (fileName.empty())
        throw ErrorFromSystem(ENOENT, fileName);
    if (fileName.back() == '/')
        throw ErrorFromSystem(EISDIR, fileName);
    // Another save may replace the file while this one waits for its lock: the name is then looked
    // up again, so that the lock is on the file the name shows.
    for (int attempt = 0;; ++attempt) {
        const Target target = ResolveTarget(fileName);
        m_target = target.path;
        if (!target.exists) {
            if (const int error = createTemporary(temporary); error != 0)
                throw ErrorFromSystem(error, m_target);
            return;
        }
        RefuseUnlessRegular(target.status);
        if (openTarget() || attempt == 100)
            break;
    }
    // Replacing by rename would split a hard link, and would give the file a new owner, mode or
    // attributes where those cannot be kept. The new file must then be written over the old one, as
    // the plain save does; so it is where the folder cannot take a new file.
    if (m_targetStatus.st_nlink == 1 && createTemporary(temporary) == 0 && keepTargetAttributes())
        return;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_unnamed = false;
    removeTemporaryName();
    try {
        createInPlaceBuffer();
    } catch (...) {
        discard();  // no destructor runs for an object that was never made
        throw;
    }
    m_inPlace = true;
}

bool ReplacingFile::openTarget() {
    // The same check an ordinary save makes: a read-only file or a busy program file fails here,
    // before anything is written. O_NONBLOCK keeps a pipe put there meanwhile from waiting for a
    // reader; the pipe is then refused as any other.
    const int fd = OpenRetrying(m_target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ErrorFromSystem(errno, m_target);
    m_targetFd = fd;
    try {
        if (::fstat(fd, &m_targetStatus) != 0)
            throw ErrorFromSystem(errno, m_target);
        RefuseUnlessRegular(m_targetStatus);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            throw ErrorFromSystem(errno, m_target);
        Lock(fd, m_target, m_options);
        struct stat now {};
        if (::stat(m_target.c_str(), &now) == 0 && now.st_ino == m_targetStatus.st_ino &&
            now.st_dev == m_targetStatus.st_dev) {
            // What the lock's wait may have changed.
            if (::fstat(fd, &m_targetStatus) != 0)
                throw ErrorFromSystem(errno, m_target);
            return true;
        }
    } catch (...) {
        discard();
        throw;
    }
    discard();
    return false;
}

int ReplacingFile::createTemporary(Temporary temporary) {
    // 0666 leaves the rest to the umask, as for any new file. An unnamed file vanishes with the
    // program, however it ends; it gets its name only when complete. Where the file system cannot
    // make one, or the system cannot name it afterwards, a hidden name beside the target is used.
    if (temporary == Temporary::Unnamed) {
        const int fd = OpenRetrying(DirectoryOf(m_target), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        struct stat opened {
        }, named{};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 &&
            ::stat(DescriptorPath(fd).c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            m_fd = fd;
            m_unnamed = true;
            return 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    for (int attempt = 0;; ++attempt) {
        m_temporary = TemporaryName(m_target);
        m_fd = OpenRetrying(m_temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_fd >= 0)
            return 0;
        const int error = errno;
        if (error != EEXIST || attempt == 100) {
            m_temporary.clear();
            return error;
        }
    }
}

void ReplacingFile::createInPlaceBuffer() {
    // Beside the target where its folder allows, so that the copy can stay inside one file system;
    // in the folder for temporary files otherwise. Where no unnamed file can be made, a named one
    // loses its name at once.
    for (const std::string &folder : {DirectoryOf(m_target), SpareFolder()}) {
        m_fd = UnnamedFileIn(folder);
        if (m_fd >= 0)
            return;
    }
    std::string pattern = SpareFolder() + "/.kurvex-XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw ErrorFromSystem(errno, m_target);
    ::unlink(pattern.c_str());
}

bool ReplacingFile::keepTargetAttributes() {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits that the mode then
    // sets. Writing the content clears them again, so commit() sets the mode once more. A mode that
    // the system silently narrows (a set-group-ID bit for a group the saver is not in) cannot be
    // kept.
    const struct stat &old = m_targetStatus;
    struct stat created {};
    if (::fchown(m_fd, old.st_uid, old.st_gid) != 0 || !CopyAttributes(m_targetFd, m_fd) ||
        ::fchmod(m_fd, old.st_mode & 07777) != 0 || ::fstat(m_fd, &created) != 0)
        return false;
    return created.st_uid == old.st_uid && created.st_gid == old.st_gid &&
           (created.st_mode & 07777) == (old.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::removeTemporaryName() {
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

void ReplacingFile::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_targetFd >= 0)
        ::close(m_targetFd);  // ends the lock
    m_targetFd = -1;
    removeTemporaryName();
}

void ReplacingFile::checkStop() const {
    if (m_options.stopRequested && m_options.stopRequested())
        throw SaveStopped();
}

void ReplacingFile::flush() {
    writeOut(m_buffer);
    m_buffer.clear();
}

void ReplacingFile::writeOut(std::string_view bytes) {
    checkStop();
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // A write that the disk cut short and then refused has left a record written in part;
            // a write refused from its first byte is reported under the system's own number.
            if (m_cutShort && (error == ENOSPC || error == EDQUOT || error == EFBIG))
                throw InOutError(101);
            throw ErrorFromSystem(error, m_target);
        }
        if (written == 0)
            throw InOutError(101);
        if (static_cast<std::size_t>(written) < left)
            m_cutShort = true;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void ReplacingFile::commit() {
    flush();
    checkStop();
    if (m_inPlace) {
        commitInPlace();
        return;
    }
    if (m_targetFd >= 0) {
        // Writing cleared the set-ID bits and any file capability: they are given back now.
        if (!keepTargetAttributes())
            throw ErrorFromSystem(EPERM, m_target);
    }
    if (::fsync(m_fd) != 0)
        throw ErrorFromSystem(errno, m_target);
    if (m_unnamed) {
        // The complete file gets a hidden name beside the target, which the rename then moves over
        // it: a link cannot replace an existing name.
        for (int attempt = 0;; ++attempt) {
            m_temporary = TemporaryName(m_target);
            if (::linkat(AT_FDCWD, DescriptorPath(m_fd).c_str(), AT_FDCWD, m_temporary.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            m_temporary.clear();
            if (error != EEXIST || attempt == 100)
                throw ErrorFromSystem(error, m_target);
        }
    }
    closeChecked(m_fd);
    // The last moment a stop is taken: after it the save completes.
    checkStop();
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
    discard();  // the old file's lock
}

void ReplacingFile::commitInPlace() {
    struct stat content {};
    if (::fstat(m_fd, &content) != 0)
        throw ErrorFromSystem(errno, m_target);
    // Up to here the target holds its old content whole; a disk without room for the new one
    // fails the save now.
    if (const int error = ReserveRoom(m_targetFd, content.st_size); error != 0)
        throw ErrorFromSystem(error, m_target);
    if (const int error = CopyContent(m_fd, m_targetFd, content.st_size); error != 0)
        throw ErrorFromSystem(error, m_target);
    if (::ftruncate(m_targetFd, content.st_size) != 0 || ::fsync(m_targetFd) != 0)
        throw ErrorFromSystem(errno, m_target);
    closeChecked(m_targetFd);
    discard();
}

void ReplacingFile::closeChecked(int &fd) {
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0 && errno != EINTR)
        throw ErrorFromSystem(errno, m_target);
}
