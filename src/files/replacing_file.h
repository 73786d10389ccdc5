#pragma once
// How a save puts its file in place. Where it can, it writes a new file beside the target and
// renames it over the target only when the new file is complete and on disk, so that a failed save
// leaves the old file whole; the new file is unnamed until then (O_TMPFILE), so that a program
// killed during the save leaves nothing behind. Where a rename would change what the target is (a
// hard link split, another owner, a mode or extended attributes that cannot be given to a new
// file) or the folder takes no new file, the target is written over in place, as the plain save
// does.

#include <string>
#include <string_view>
#include <sys/stat.h>

class ReplacingFile {
public:
    // How the new file is kept until it is complete: unnamed where the file system allows it, or
    // under a hidden name beside the target (the way of file systems without unnamed files).
    enum class Temporary { Unnamed, Named };

    // Checks that the target may be written (an existing file must be writable, as for an ordinary
    // save), chooses between replacing and writing in place and creates the new file; writing in
    // place empties the target here. A symbolic link is followed to the file it names. A folder is
    // refused with InOutError 5, anything else that is no regular file (a device, a pipe, a socket)
    // with GraphFileError, at once and without opening it. Failures are InOutErrors.
    explicit ReplacingFile(const std::string &fileName, Temporary temporary = Temporary::Unnamed);
    // Without commit(): closes and removes the new file; written in place, the target keeps what
    // was written.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void write(std::string_view bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= FlushSize)
            flush();
    }
    // Writes what is buffered; a new file is given the target's mode, owner and attributes, forced
    // to disk and renamed over the target.
    void commit();

private:
    static constexpr std::size_t FlushSize = 256 * 1024;

    // Opens the new file in the target's folder; the errno of the failure, or 0.
    int createTemporary(Temporary temporary);
    // Gives the new file the target's owner, group, extended attributes and mode; false when any of
    // them cannot be kept.
    bool keepTargetAttributes();
    void flush();
    void removeTemporaryName();
    // Closes both files and removes the new one.
    void discard();

    std::string m_target;
    std::string m_temporary; // the new file's name while it has one
    bool m_unnamed = false;  // the new file has no name yet
    bool m_inPlace = false;
    int m_fd = -1;           // where the content goes
    int m_targetFd = -1;     // the replaced file, whose attributes the new one takes
    struct stat m_targetStatus {};
    std::string m_buffer;
};
