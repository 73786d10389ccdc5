#pragma once
// A file written under a temporary name beside its target and renamed over it only when it is
// complete and on disk, so that a failed save leaves the old file whole and nothing else behind.

#include <string>
#include <string_view>

class ReplacingFile {
public:
    // Checks that the target may be written (an existing file must be writable, as for an ordinary
    // save) and creates the temporary; a symbolic link is followed to the file it names. A folder
    // is refused with InOutError 5, anything else that is no regular file (a device, a pipe, a
    // socket) with GraphFileError, at once and without opening it. Failures are InOutErrors.
    explicit ReplacingFile(const std::string &fileName);
    // Without commit(): closes and removes the temporary.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void write(std::string_view bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= FlushSize)
            flush();
    }
    // Writes what is buffered, forces it to disk and puts the file in place of the target.
    void commit();

private:
    static constexpr std::size_t FlushSize = 256 * 1024;

    void flush();
    // Closes and removes the temporary.
    void discard();

    std::string m_target;
    std::string m_temporary; // empty when writing in place
    int m_fd = -1;
    std::string m_buffer;
};
