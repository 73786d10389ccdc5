/*
 * Hands out bytes from memory or a regular file through one window, m_next to m_end, which peek()
 * and get() share with read(). Once the window is empty, refill() loads the next block of a file,
 * while a memory source has nothing more to give. Counting happens per block in m_delivered, so
 * remaining() derives the position from it and the unread part of the window.
 */
#include "files/byte_source.h"

#include "files/system_calls.h"
#include "files/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferSize = 64 * 1024;

}  // namespace

std::size_t ByteSource::read(unsigned char *out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (m_next == m_end && !refill())
            break;
        const std::size_t chunk = std::min(count - done, static_cast<std::size_t>(m_end - m_next));
        std::memcpy(out + done, m_next, chunk);
        m_next += chunk;
        done += chunk;
    }
    return done;
}

std::optional<std::uint64_t> ByteSource::remaining() const {
    if (!m_size)
        return std::nullopt;
    const std::uint64_t buffered = static_cast<std::uint64_t>(m_end - m_next);
    const std::uint64_t consumed = m_delivered - buffered;
    // With a size of 100000, one block of 65536 delivered and 10 bytes taken, 65526 are buffered,
    // 10 consumed and 99990 remain. A file that grew after opening can push consumed past the
    // size; the test then gives 0 instead of a wrapped difference.
    return *m_size > consumed ? *m_size - consumed : 0;
}

MemorySource::MemorySource(const unsigned char *data, std::size_t size) {
    m_next = data;
    m_end = data + size;
    m_size = size;
    // The whole block counts as delivered at once, so consumed starts at 0.
    m_delivered = size;
}

FileSource::FileSource(const std::string &fileName) : m_fileName(fileName) {
    // Without O_NONBLOCK, opening a pipe that nobody writes would wait for a writer.
    do
        m_fd = Calls().openat(AT_FDCWD, fileName.c_str(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throw ErrorFromSystem(errno, fileName);
    // Only a regular file has an end that is known before reading: a device such as /dev/zero or a
    // pipe that is being written would be read for ever.
    struct stat status;
    if (::fstat(m_fd, &status) != 0) {
        // Saved first, since close() may change errno. The destructor does not run when a
        // constructor throws, so the descriptor is released here.
        const int error = errno;
        close();
        throw ErrorFromSystem(error, fileName);
    }
    if (!S_ISREG(status.st_mode)) {
        close();
        if (S_ISDIR(status.st_mode))
            throw ErrorFromSystem(EISDIR, fileName);
        throw GraphFileError(GraphFileError::Reason::OpenNotRegular);
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    m_buffer.resize(BufferSize);
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
    if (m_fd >= 0)
        Calls().close(m_fd);
    m_fd = -1;
    // An empty window sends the next peek() or get() to refill(), which sees the negative
    // descriptor and reports the end.
    m_next = m_end = nullptr;
}

bool FileSource::refill() {
    if (m_fd < 0)
        return false;
    ssize_t got;
    do
        got = Calls().read(m_fd, m_buffer.data(), m_buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw ErrorFromSystem(errno, m_fileName);
    m_next = m_buffer.data();
    m_end = m_next + got;
    m_delivered += static_cast<std::uint64_t>(got);
    return got > 0;
}
