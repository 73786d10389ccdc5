#pragma once
// A small tmpfs of its own for a test, mounted by root, that can be filled until only a few bytes
// are free: the nearly full disk that saves must fail on without losing the old file. Tests skip
// with the reason when they cannot mount one (not root, no mount rights in the container).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class SmallDisk {
public:
    // Mounts `bytes` of tmpfs on a fresh folder; ok() tells whether it worked, reason() why not.
    explicit SmallDisk(std::size_t bytes) {
        char pattern[] = "/tmp/kurvex-small-disk-XXXXXX";
        if (!::mkdtemp(pattern)) {
            m_reason = std::strerror(errno);
            return;
        }
        m_folder = pattern;
        if (::geteuid() != 0) {
            m_reason = "mounting a small tmpfs needs root";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_reason = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return m_mounted; }
    const std::string &reason() const { return m_reason; }
    const std::string &folder() const { return m_folder; }
    std::string path(const std::string &name) const { return m_folder + "/" + name; }

    // Fills the disk with a hidden file until at most `free` bytes are left.
    void fillLeaving(std::size_t free) const {
        const std::string filler = path(".filler");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const std::vector<char> block(4096, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t written = ::write(fd, block.data(), block.size());
            if (written <= 0)
                break;
            size += written;
        }
        ::ftruncate(fd, size > off_t(free) ? size - off_t(free) : 0);
        ::close(fd);
    }
    // Gives the room of the filler back.
    void empty() const { ::unlink(path(".filler").c_str()); }

private:
    std::string m_folder;
    std::string m_reason;
    bool m_mounted = false;
};
