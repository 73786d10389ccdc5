#pragma once
// The two graph file formats. Both hold the formula text, XEnd, XStart, XStep (end first, as the
// files store it) and the point table; the graph file as 10-byte x87 extended records, the graph
// text file as CR LF lines of fixed-point numbers with "." as the decimal point.

#include "files/replacing_file.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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
class GraphFileError : public InOutError {
public:
    enum class Reason {
        FormulaTooLong,       // more than MaxFormulaLength characters
        OpenNotRegular,       // a device, pipe or socket given to a reader
        SaveNotRegular,       // the same given to a writer
        SaveSystemFile,       // a file that the system fills in itself (/proc, /sys)
        NoRoomForOldContent,  // no disk can keep the old content of a file written in place
        PointsBeyondMemory,   // more points than the receiver can get memory for
        SaveLocked,           // another program's save of the same file did not end in time
        PictureBeyondMemory,  // a picture larger than the memory the process can get
    };
    // `points`: for PointsBeyondMemory, the most points the file can hold; for PictureBeyondMemory,
    // the megabytes the picture needs.
    explicit GraphFileError(Reason reason, std::uint64_t points = 0);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Receives the content of a graph file while it is read, in this order.
class GraphReceiver {
public:
    virtual ~GraphReceiver() = default;
    virtual void fileOpened() = 0;
    virtual void formula(const std::string &text) = 0;
    virtual void range(long double xEnd, long double xStart, long double xStep) = 0;
    // Before the points, as soon as the file's size tells: the most points the file can hand over.
    // A receiver that cannot get memory for them throws GraphFileError(PointsBeyondMemory), and
    // nothing more is read. The graph file tells it after record 0, before the formula: its count,
    // unless the file fails. The text file tells it after the range line: one point for every 4
    // bytes left, rounded up, since no point line but the last is shorter than "1 1" and LF.
    virtual void pointsAhead(std::uint64_t most) = 0;
    virtual void point(long double x, long double y) = 0;
    virtual void endReached() = 0;
};

// The writers replace a file of that name only once the new one is complete, so that a failed or
// killed save leaves the old file whole and nothing beside it; a hard link, another owner's file
// or a file in a folder that takes no new file is written in place instead, once the new content is
// complete and the disk has room for it. Only regular files are written. The point arrays must be
// equally long.
void WriteGraphBinary(const std::string &fileName, const std::string &formula, long double xEnd,
                      long double xStart, long double xStep, const std::vector<long double> &pointX,
                      const std::vector<long double> &pointY);
void WriteGraphText(const std::string &fileName, const std::string &formula, long double xEnd,
                    long double xStart, long double xStep, const std::vector<long double> &pointX,
                    const std::vector<long double> &pointY);
// The same with a way to stop them and a wait for another program's save of the file.
void WriteGraphBinaryFile(const std::string &fileName, const std::string &formula, long double xEnd,
                          long double xStart, long double xStep,
                          const std::vector<long double> &pointX,
                          const std::vector<long double> &pointY, const SaveOptions &options);
void WriteGraphTextFile(const std::string &fileName, const std::string &formula, long double xEnd,
                        long double xStart, long double xStep,
                        const std::vector<long double> &pointX,
                        const std::vector<long double> &pointY, const SaveOptions &options);
// The readers hand over what they read as they go; after a failure they hand over nothing more.
// Read failures are InOutErrors; a count or character record that holds no whole number fails
// with InvalidOpError ("Invalid floating point operation"); a formula longer than MaxFormulaLength
// fails with GraphFileError, and so do points that the receiver refuses to take.
void ReadGraphBinary(const std::string &fileName, GraphReceiver &receiver);
void ReadGraphText(const std::string &fileName, GraphReceiver &receiver);
