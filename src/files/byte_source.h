#pragma once
// What the graph readers read from: a buffered run of bytes, from a file or from memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The next byte (0 to 255) without taking it, or -1 at the end.
    int peek() {
        if (m_next == m_end && !refill())
            return -1;
        return *m_next;
    }
    int get() {
        if (m_next == m_end && !refill())
            return -1;
        return *m_next++;
    }
    // Takes up to `count` bytes; fewer only at the end.
    std::size_t read(unsigned char *out, std::size_t count);

    // The bytes not read yet, where the source knows them (a regular file or memory).
    std::optional<std::uint64_t> remaining() const;

    // Lets the file go; reading stops.
    virtual void close() {}

protected:
    // Makes bytes available in [m_next, m_end); false at the end. A file source throws its
    // read failures from here.
    virtual bool refill() = 0;

    const unsigned char *m_next = nullptr;
    const unsigned char *m_end = nullptr;
    // Counted by the source: the size it knows and the bytes already moved into the buffer.
    std::optional<std::uint64_t> m_size;
    std::uint64_t m_delivered = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const unsigned char *data, std::size_t size);

protected:
    bool refill() override { return false; }
};

// Opens an existing regular file for reading only, without waiting on it; the failures of opening
// and reading are InOutErrors, a folder among them (5). Anything else that is no regular file (a
// device, a pipe, a socket) is refused with GraphFileError.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string &fileName);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    void close() override;

protected:
    bool refill() override;

private:
    std::string m_fileName;
    int m_fd = -1;
    std::vector<unsigned char> m_buffer;
};
