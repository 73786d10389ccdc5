#pragma once
// The files' failures: an input/output error with its number, a file refused for what it is or
// what it holds, and how the system's error numbers become input/output errors.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// An input/output failure with its number: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 106 "Invalid numeric input", any other "I/O error %d".
class InOutError : public std::runtime_error {
public:
    explicit InOutError(int number);
    // "I/O error %d" with the system's own number, also where that number is one of the table's
    // (EIO is 5 on this system but no refused access).
    static InOutError systemError(int errorNumber);
    int number() const { return m_number; }

protected:
    InOutError(int number, const std::string &message);

private:
    int m_number;
};

// The longest formula text the readers take, in characters: 1 048 576. A formula of that length
// already takes seconds per point, and the window cannot lay out a much longer one; a file that
// holds a longer one is refused before the formula is allocated, and its points are not read.
inline constexpr std::size_t MaxFormulaLength = 1048576;

// A file refused for what it is or what it holds rather than for a failure of the system: an
// input/output error like the others for whoever reports them, but with the number 0, which the
// system gives no failure, and a message in Windows-1251, as the user reads it.
class FileRefusal : public InOutError {
protected:
    explicit FileRefusal(const std::string &message) : InOutError(0, message) {}
};

// What the files refuse to read or write: a file that is no regular one, a formula or a point
// table beyond the limits, no room for the old content of a file written in place.
class GraphFileError : public FileRefusal {
public:
    enum class Reason {
        FormulaTooLong,       // more than MaxFormulaLength characters
        OpenNotRegular,       // a device, pipe or socket given to a reader
        SaveNotRegular,       // the same given to a writer
        SaveSystemFile,       // a file that the system fills in itself (/proc, /sys)
        NoRoomForOldContent,  // no disk can keep the old content of a file written in place
        PointsBeyondMemory,   // more points than the receiver can get memory for
    };
    // `points`: for PointsBeyondMemory, the most points the file can hold.
    explicit GraphFileError(Reason reason, std::uint64_t points = 0);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Another program's save of the same file did not end in time.
class SaveLockedError : public FileRefusal {
public:
    SaveLockedError();
};

// A save written in place that failed once the target's content was touched: the number and the
// message of the failure, and what became of the old content, in words after them.
class InPlaceSaveError : public InOutError {
public:
    enum class OldContent {
        PutBack,    // the target holds its old content again, on disk
        KeptAside,  // it could not be put back; it is in the file keptIn() names
        Lost,       // it could neither be put back nor given a name
    };
    InPlaceSaveError(const InOutError &cause, OldContent oldContent, std::string keptIn = {});
    OldContent oldContent() const { return m_oldContent; }
    // The old content's file for KeptAside (the system's bytes of its name).
    const std::string &keptIn() const { return m_keptIn; }
    // What the message adds to the failure's own, in Windows-1251.
    const std::string &note() const { return m_note; }

private:
    OldContent m_oldContent;
    std::string m_keptIn;
    std::string m_note;
};

// The error for errno `error` raised by an operation on `path`: a missing file is 2 but a missing
// folder on its path 3, no free descriptor 4, a refused access or a folder given as the file 5,
// a full disk 101 ("Disk full") wherever it is met; a quota, a disk error, a read-only disk, a file
// too large, no lock, another file system, a busy file, no memory, a symbolic link loop, a name too
// long and a closed pipe their own number with a message in words; anything else "I/O error %d".
InOutError ErrorFromSystem(int error, const std::string &path);

// The folder that holds `path` ("." for a bare name), and the last part of it.
std::string DirectoryOf(const std::string &path);
std::string BaseNameOf(const std::string &path);
