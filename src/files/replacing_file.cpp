#include "files/replacing_file.h"

#include "files/errors.h"
#include "files/file_attributes.h"
#include "files/file_copy.h"
#include "files/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxLinkHops = 40;

int OpenAt(int folder, const std::string &path, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = Calls().openat(folder, path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseQuietly(int &fd) {
    if (fd >= 0)
        Calls().close(fd);
    fd = -1;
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
                return target;  // a new file; a missing folder shows when the folder is opened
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

// The files of /proc, /sys and their kin look regular, but the system makes up what they hold when
// they are read and takes what is written as a command: they are refused as devices are.
void RefuseSystemFile(const struct statfs &disk) {
    switch (static_cast<unsigned long>(disk.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
        throw GraphFileError(GraphFileError::Reason::SaveSystemFile);
    default:
        break;
    }
}

std::string RandomLetters(std::size_t count) {
    // One generator for each thread: the jobs of kurvex-batch save at the same time.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = random() ^ (static_cast<std::uint64_t>(::getpid()) << 20) ^ counter++;
    std::string letters;
    for (std::size_t i = 0; i < count; ++i, bits /= 36)
        letters += Letters[bits % 36];
    return letters;
}

// A short name, so that a target whose name is as long as the system allows still has room for
// its temporary beside it.
std::string TemporaryName() { return ".kurvex-" + RandomLetters(8); }

// The path under which the system shows an open descriptor, for giving an unnamed file a name.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folder for content on its way into a target that is written in place, and for the old
// content, when the target's own disk takes no such file.
std::string SpareFolder() {
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// An unnamed file, readable and writable, in the folder open as `folder`; -1 with errno.
int UnnamedFileIn(int folder) { return OpenAt(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }

// A new file under a name of `prefix` and random letters in the folder open as `folder`, which
// `name` receives; -1 with errno.
int NamedFileIn(int folder, const std::string &prefix, std::string &name) {
    for (int attempt = 0;; ++attempt) {
        name = prefix + RandomLetters(8);
        const int fd = OpenAt(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0 || errno != EEXIST || attempt == 100) {
            if (fd < 0)
                name.clear();
            return fd;
        }
    }
}

bool IsLackOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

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
            throw SaveLockedError();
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
    try {
        // Another save may replace the file while this one waits for its lock: the name is then
        // looked up again, so that the lock is on the file the name shows.
        for (int attempt = 0;; ++attempt) {
            const Target target = ResolveTarget(fileName);
            m_target = target.path;
            m_baseName = BaseNameOf(m_target);
            if (target.exists)
                RefuseUnlessRegular(target.status);
            openFolder();
            if (!target.exists) {
                if (const int error = createTemporary(temporary); error != 0)
                    throw ErrorFromSystem(error, m_target);
                return;
            }
            if (openTarget() || attempt == 100)
                break;
        }
        // Replacing by rename would split a hard link, and would give the file a new owner, mode
        // or attributes where those cannot be kept. The new file must then be written over the old
        // one, as the plain save does; so it is where the folder cannot take a new file.
        if (m_targetStatus.st_nlink == 1 && createTemporary(temporary) == 0 &&
            keepTargetAttributes() == 0)
            return;
        CloseQuietly(m_fd);
        m_unnamed = false;
        removeTemporaryName();
        createInPlaceBuffer();
        m_inPlace = true;
    } catch (...) {
        discard();  // no destructor runs for an object that was never made
        throw;
    }
}

void ReplacingFile::openFolder() {
    CloseQuietly(m_folderFd);
    m_folderFd = OpenAt(AT_FDCWD, DirectoryOf(m_target), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        throw ErrorFromSystem(errno, m_target);
    // A new file is refused there as well as an existing one.
    if (struct statfs disk{}; ::fstatfs(m_folderFd, &disk) == 0)
        RefuseSystemFile(disk);
}

bool ReplacingFile::openTarget() {
    // The same check an ordinary save makes: a read-only file or a busy program file fails here,
    // before anything is written. O_NONBLOCK keeps a pipe put there meanwhile from waiting for a
    // reader; the pipe is then refused as any other.
    m_targetFd = OpenAt(m_folderFd, m_baseName, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_targetFd < 0)
        throw ErrorFromSystem(errno, m_target);
    if (::fstat(m_targetFd, &m_targetStatus) != 0)
        throw ErrorFromSystem(errno, m_target);
    RefuseUnlessRegular(m_targetStatus);
    if (struct statfs disk{}; ::fstatfs(m_targetFd, &disk) == 0)
        RefuseSystemFile(disk);
    const int flags = ::fcntl(m_targetFd, F_GETFL);
    if (flags < 0 || ::fcntl(m_targetFd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw ErrorFromSystem(errno, m_target);
    Lock(m_targetFd, m_target, m_options);
    struct stat now {};
    if (::fstatat(m_folderFd, m_baseName.c_str(), &now, 0) == 0 &&
        now.st_ino == m_targetStatus.st_ino && now.st_dev == m_targetStatus.st_dev) {
        // What the lock's wait may have changed.
        if (::fstat(m_targetFd, &m_targetStatus) != 0)
            throw ErrorFromSystem(errno, m_target);
        return true;
    }
    CloseQuietly(m_targetFd);
    return false;
}

int ReplacingFile::createTemporary(Temporary temporary) {
    // 0666 leaves the rest to the umask, as for any new file. An unnamed file vanishes with the
    // program, however it ends; it gets its name only when complete. Where the file system cannot
    // make one, or the system cannot name it afterwards, a hidden name beside the target is used.
    if (temporary == Temporary::Unnamed) {
        int fd = OpenAt(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        struct stat opened {
        }, named{};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 &&
            ::stat(DescriptorPath(fd).c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            m_fd = fd;
            m_unnamed = true;
            return 0;
        }
        CloseQuietly(fd);
    }
    for (int attempt = 0;; ++attempt) {
        m_temporary = TemporaryName();
        m_fd = OpenAt(m_folderFd, m_temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                      0666);
        if (m_fd >= 0)
            return 0;
        const int error = errno;
        m_temporary.clear();
        if (error != EEXIST || attempt == 100)
            return error;
    }
}

void ReplacingFile::createInPlaceBuffer() {
    // Beside the target where its folder allows, so that the copy can stay inside one file system;
    // in the folder for temporary files otherwise. Where no unnamed file can be made, a named one
    // loses its name at once.
    const auto createIn = [this](int folder) {
        m_fd = UnnamedFileIn(folder);
        if (m_fd >= 0)
            return true;
        std::string name;
        m_fd = NamedFileIn(folder, ".kurvex-", name);
        if (m_fd >= 0)
            Calls().unlinkat(folder, name.c_str(), 0);
        return m_fd >= 0;
    };
    if (createIn(m_folderFd))
        return;
    m_spareFolderFd = OpenAt(AT_FDCWD, SpareFolder(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_spareFolderFd < 0 || !createIn(m_spareFolderFd))
        throw ErrorFromSystem(errno, m_target);
}

int ReplacingFile::keepTargetAttributes() {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits that the mode then
    // sets. Writing the content clears them again, so commit() sets the mode once more. A mode that
    // the system silently narrows (a set-group-ID bit for a group the saver is not in) cannot be
    // kept.
    const struct stat &old = m_targetStatus;
    if (Calls().fchown(m_fd, old.st_uid, old.st_gid) != 0)
        return errno;
    errno = 0;
    if (!CopyAttributes(m_targetFd, m_fd))
        return errno != 0 ? errno : EPERM;
    struct stat created {};
    if (Calls().fchmod(m_fd, old.st_mode & 07777) != 0 || ::fstat(m_fd, &created) != 0)
        return errno;
    const bool kept = created.st_uid == old.st_uid && created.st_gid == old.st_gid &&
                      (created.st_mode & 07777) == (old.st_mode & 07777);
    return kept ? 0 : EPERM;
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::removeTemporaryName() {
    if (!m_temporary.empty() && m_folderFd >= 0)
        Calls().unlinkat(m_folderFd, m_temporary.c_str(), 0);
    m_temporary.clear();
}

void ReplacingFile::dropBackup() {
    CloseQuietly(m_backup.fd);
    if (!m_backup.name.empty() && m_backup.folderFd >= 0)
        Calls().unlinkat(m_backup.folderFd, m_backup.name.c_str(), 0);
    m_backup = {};
}

void ReplacingFile::discard() {
    CloseQuietly(m_fd);
    dropBackup();
    CloseQuietly(m_restoreFd);
    CloseQuietly(m_targetFd);  // with m_restoreFd, ends the lock
    removeTemporaryName();
    CloseQuietly(m_spareFolderFd);
    CloseQuietly(m_folderFd);
}

void ReplacingFile::checkStop() const {
    if (m_options.stopRequested && m_options.stopRequested())
        throw SaveStopped();
}

void ReplacingFile::checkLastStop() const {
    checkStop();
    if (m_options.committing)
        m_options.committing();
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
        const ssize_t written = Calls().write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A write that the disk cut short and then refused has left a record written in part:
            // 101 ("Disk full"), which a full disk refusing the first byte also gives.
            throw ErrorFromSystem(errno, m_target);
        }
        if (written == 0)
            throw InOutError(101);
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
        if (const int error = keepTargetAttributes(); error != 0)
            throw ErrorFromSystem(error, m_target);
    }
    if (Calls().fsync(m_fd) != 0)
        throw ErrorFromSystem(errno, m_target);
    if (m_unnamed) {
        // The complete file gets a hidden name beside the target, which the rename then moves over
        // it: a link cannot replace an existing name.
        for (int attempt = 0;; ++attempt) {
            m_temporary = TemporaryName();
            if (Calls().linkat(AT_FDCWD, DescriptorPath(m_fd).c_str(), m_folderFd,
                               m_temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            m_temporary.clear();
            if (error != EEXIST || attempt == 100)
                throw ErrorFromSystem(error, m_target);
        }
    }
    closeChecked(m_fd);
    // The last moment a stop is taken: after it the save completes.
    checkLastStop();
    if (Calls().renameat(m_folderFd, m_temporary.c_str(), m_folderFd, m_baseName.c_str()) != 0)
        throw ErrorFromSystem(errno, m_target);
    m_temporary.clear();
    // The rename itself reaches the disk with the folder; the save has succeeded either way.
    int folder = OpenAt(m_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0 && Calls().fsync(folder) != 0) {
        // Nothing left to undo: the new file is in place.
    }
    CloseQuietly(folder);
    discard();  // the old file's lock
}

void ReplacingFile::commitInPlace() {
    struct stat content {
    }, old{};
    if (::fstat(m_fd, &content) != 0 || ::fstat(m_targetFd, &old) != 0)
        throw ErrorFromSystem(errno, m_target);
    // Up to here the target holds its old content whole. A copy of it is kept until the new content
    // is on disk, and a disk without room for the new content fails the save now.
    keepOldContent(old.st_size);
    // The last moment a stop is taken, with the target still whole: after it the save completes or
    // puts the old content back.
    checkLastStop();
    if (const int error = ReserveRoom(m_targetFd, content.st_size); error != 0)
        throw ErrorFromSystem(error, m_target);
    // A second descriptor of the target: a close that fails has still closed the first.
    m_restoreFd = ::fcntl(m_targetFd, F_DUPFD_CLOEXEC, 0);
    if (m_restoreFd < 0)
        throw ErrorFromSystem(errno, m_target);
    int error = CopyContent(m_fd, m_targetFd, content.st_size);
    if (error == 0 && Calls().ftruncate(m_targetFd, content.st_size) != 0)
        error = errno;
    if (error == 0 && Calls().fsync(m_targetFd) != 0)
        error = errno;
    if (error == 0) {
        const int closing = m_targetFd;
        m_targetFd = -1;
        if (Calls().close(closing) != 0 && errno != EINTR)
            error = errno;
    }
    if (error != 0)
        putBack(ErrorFromSystem(error, m_target), old.st_size);
    discard();
}

void ReplacingFile::keepOldContent(off_t size) {
    // Read through the open target, so that the copy is of the file that is locked.
    // Where /proc is not there, through its name, which the lock keeps on the same file.
    int reader = OpenAt(AT_FDCWD, DescriptorPath(m_targetFd), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reader < 0 && errno == ENOENT)
        reader = OpenAt(m_folderFd, m_baseName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
    if (reader < 0 || ::fstat(reader, &opened) != 0 || opened.st_ino != m_targetStatus.st_ino ||
        opened.st_dev != m_targetStatus.st_dev) {
        const int error = reader < 0 ? errno : EACCES;
        CloseQuietly(reader);
        throw ErrorFromSystem(error, m_target);
    }
    // On the target's disk where it has room: the copy there takes no more than the disk's own
    // time (a file system that shares blocks takes none). In the folder for temporary files
    // otherwise.
    bool noRoom = false;
    int failure = 0;
    for (const bool beside : {true, false}) {
        Backup backup;
        if (beside) {
            backup.folderFd = m_folderFd;
            backup.folder = DirectoryOf(m_target);
        } else {
            if (m_spareFolderFd < 0)
                m_spareFolderFd = OpenAt(AT_FDCWD, SpareFolder(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_spareFolderFd < 0) {
                failure = errno;
                break;
            }
            backup.folderFd = m_spareFolderFd;
            backup.folder = SpareFolder();
        }
        // An unnamed file vanishes with the program; where the file system makes none, the copy has
        // a name while the save lasts, removed at its end.
        backup.fd = UnnamedFileIn(backup.folderFd);
        if (backup.fd < 0)
            backup.fd = NamedFileIn(backup.folderFd, ".kurvex-old-", backup.name);
        if (backup.fd < 0) {
            failure = errno;
            continue;
        }
        m_backup = backup;
        int error = ReserveRoom(m_backup.fd, size);
        if (error == 0)
            error = CopyContent(reader, m_backup.fd, size);
        if (error == 0) {
            CloseQuietly(reader);
            return;
        }
        dropBackup();
        if (IsLackOfRoom(error))
            noRoom = true;
        else
            failure = error;
    }
    CloseQuietly(reader);
    if (noRoom)
        throw GraphFileError(GraphFileError::Reason::NoRoomForOldContent);
    throw ErrorFromSystem(failure, m_target);
}

void ReplacingFile::putBack(const InOutError &cause, off_t size) {
    struct stat kept {};
    int error = ::fstat(m_backup.fd, &kept) != 0 ? errno : kept.st_size != size ? EIO : 0;
    if (error == 0)
        error = CopyContent(m_backup.fd, m_restoreFd, size);
    if (error == 0 && Calls().ftruncate(m_restoreFd, size) != 0)
        error = errno;
    if (error == 0 && Calls().fsync(m_restoreFd) != 0)
        error = errno;
    if (error == 0) {
        discard();
        throw InPlaceSaveError(cause, InPlaceSaveError::OldContent::PutBack);
    }
    // The target holds neither content whole: the old one is given a name that outlives the
    // program, and the message tells where it is.
    if (!nameBackup()) {
        discard();
        throw InPlaceSaveError(cause, InPlaceSaveError::OldContent::Lost);
    }
    std::string keptIn = m_backup.folder + "/" + m_backup.name;
    m_backup.name.clear();  // kept: discard() leaves it
    discard();
    throw InPlaceSaveError(cause, InPlaceSaveError::OldContent::KeptAside, std::move(keptIn));
}

bool ReplacingFile::nameBackup() {
    // A name that tells whose content it is, where the target's name is short and plain enough to
    // be shown in any message; a short one otherwise.
    const bool plain =
        m_baseName.size() <= 200 && std::all_of(m_baseName.begin(), m_baseName.end(), [](char c) {
            return c > ' ' && static_cast<unsigned char>(c) < 0x7F;
        });
    const std::string stem = "." + (plain ? m_baseName : std::string("kurvex")) + ".kurvex-old";
    if (m_backup.name.empty()) {
        for (int attempt = 0;; ++attempt) {
            const std::string name = attempt == 0 ? stem : stem + "-" + RandomLetters(6);
            if (Calls().linkat(AT_FDCWD, DescriptorPath(m_backup.fd).c_str(), m_backup.folderFd,
                               name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_backup.name = name;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                return false;
        }
    }
    // On disk, under its name, before the program reports it, as far as the disk lets it.
    Calls().fsync(m_backup.fd);
    int folder = OpenAt(m_backup.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
        Calls().fsync(folder);
    CloseQuietly(folder);
    return true;
}

void ReplacingFile::closeChecked(int &fd) {
    const int closing = fd;
    fd = -1;
    if (Calls().close(closing) != 0 && errno != EINTR)
        throw ErrorFromSystem(errno, m_target);
}
