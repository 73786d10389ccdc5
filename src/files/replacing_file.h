#pragma once
// How a save puts its file in place. Where it can, it writes a new file beside the target and
// renames it over the target only when the new file is complete and on disk, so that a failed save
// leaves the old file whole; the new file is unnamed until then (O_TMPFILE), so that a program
// killed during the save leaves nothing behind. Where a rename would change what the target is (a
// hard link split, another owner, a mode or extended attributes that cannot be given to a new
// file) or the folder takes no new file, the target is written over in place: the content is kept
// in an unnamed file until it is complete; then the old content is copied into a second unnamed
// file (on the target's disk where it has room, in the folder for temporary files otherwise), room
// for the new content is secured in the target, and only then is it copied over the old content, in
// as few system calls as the system allows. When any step after that fails, the old content is
// copied back. A save killed while it copies into the target (SIGKILL, a power cut) can still leave
// a mix of both: the copy of the old content goes with the program.
//
// The temporaries are made in the target's folder through a descriptor of the folder, under short
// names where they need one: any name that the system takes for the target can be saved.
//
// A save holds an advisory lock (flock) on an existing target from its start to its end, so that
// two programs saving the same file at once take turns rather than mix their content.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

// What a save may be asked besides its content.
struct SaveOptions {
    // Asked before each chunk is written and before the target is replaced; true stops the save
    // with SaveStopped, and nothing is replaced.
    std::function<bool()> stopRequested;
    // How long the save waits for another program's save of the same file before it fails.
    std::chrono::milliseconds lockWait{0};
    // Called once the save has passed its last stop check: from then on it puts its file in place
    // or fails on its own, and a stop that comes is no longer taken. Where the save stops or fails
    // before that, it is not called.
    std::function<void()> committing = {};
};

// A save stopped on request: the target is as it was, and nothing new is left behind.
class SaveStopped : public std::exception {
public:
    const char *what() const noexcept override { return "save stopped"; }
};

class InOutError;

class ReplacingFile {
public:
    // How the new file is kept until it is complete: unnamed where the file system allows it, or
    // under a hidden name beside the target (the way of file systems without unnamed files).
    enum class Temporary { Unnamed, Named };

    // Checks that the target may be written (an existing file must be writable, as for an ordinary
    // save), takes its lock, chooses between replacing and writing in place and creates the new
    // file. A symbolic link is followed to the file it names. A folder is refused with InOutError
    // 5, anything else that is no regular file (a device, a pipe, a socket) with GraphFileError, at
    // once and without opening it; so is a file whose lock another save holds beyond the wait.
    // Failures are InOutErrors.
    explicit ReplacingFile(const std::string &fileName, Temporary temporary = Temporary::Unnamed,
                           SaveOptions options = {});
    // Without commit(): closes and removes the new file; the target stays as it was.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void write(std::string_view bytes) {
        if (bytes.size() >= FlushSize) {
            flush();
            writeOut(bytes);
            return;
        }
        m_buffer.append(bytes);
        if (m_buffer.size() >= FlushSize)
            flush();
    }
    // Writes what is buffered; a new file is given the target's mode, owner and attributes, forced
    // to disk and renamed over the target; content for a target written in place is copied into it
    // once its old content is kept and the target has room for all of it. A save in place refuses
    // with GraphFileError(NoRoomForOldContent), before the target is touched, when no disk has room
    // for the old content; a failure after the target was touched is an InPlaceSaveError.
    void commit();

    // True when the target is written over in place rather than replaced.
    bool inPlace() const { return m_inPlace; }

private:
    static constexpr std::size_t FlushSize = 256 * 1024;

    // The old content of a target written in place while the new one goes in.
    struct Backup {
        int fd = -1;
        int folderFd = -1;   // the folder it is in: the target's (not owned) or the spare one
        std::string folder;  // that folder's name, for telling where the old content is
        std::string name;    // its name in the folder while it has one
    };

    // Opens the target's folder, through which every temporary is made.
    void openFolder();
    // Opens, checks and locks an existing target; false when its name was given to another file
    // while the lock was awaited, so that the caller looks again.
    bool openTarget();
    // Opens the new file in the target's folder; the errno of the failure, or 0.
    int createTemporary(Temporary temporary);
    // Opens an unnamed file for content that goes into the target in place.
    void createInPlaceBuffer();
    // Gives the new file the target's owner, group, extended attributes and mode; the errno of the
    // first that cannot be kept (EPERM for a mode that the system narrowed), or 0.
    int keepTargetAttributes();
    void flush();
    void writeOut(std::string_view bytes);
    void checkStop() const;
    // The last stop check, after which the save completes or fails on its own.
    void checkLastStop() const;
    void commitInPlace();
    // Copies the target's `size` bytes of old content into m_backup.
    void keepOldContent(off_t size);
    // Copies the old content back into the target after `cause`, and throws what became of it.
    [[noreturn]] void putBack(const InOutError &cause, off_t size);
    // Gives the old content a name that outlives the program; false when it cannot.
    bool nameBackup();
    void dropBackup();
    // Closes `fd` and forgets it; a failed close fails the save.
    void closeChecked(int &fd);
    void removeTemporaryName();
    // Closes every file and removes the new one.
    void discard();

    std::string m_target;
    std::string m_baseName;  // the target's name in its folder
    SaveOptions m_options;
    std::string m_temporary;  // the new file's name in the folder while it has one
    bool m_unnamed = false;   // the new file has no name yet
    bool m_inPlace = false;
    int m_folderFd = -1;   // the target's folder (O_PATH)
    int m_fd = -1;         // where the content goes
    int m_targetFd = -1;   // the existing target, locked: replaced, or written over in place
    int m_restoreFd = -1;  // the target again, for putting the old content back after a close
    int m_spareFolderFd = -1;
    Backup m_backup;
    struct stat m_targetStatus {};
    std::string m_buffer;
};
