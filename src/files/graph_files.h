#pragma once
// The two graph file formats. Both hold the formula text, XEnd, XStart, XStep (end first, as the
// files store it) and the point table; the graph file as 10-byte x87 extended records, the graph
// text file as CR LF lines of fixed-point numbers with "." as the decimal point.

#include "files/errors.h"
#include "files/replacing_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// `options`: a way to stop them and a wait for another program's save of the file.
void WriteGraphBinary(const std::string &fileName, const std::string &formula, long double xEnd,
                      long double xStart, long double xStep, const std::vector<long double> &pointX,
                      const std::vector<long double> &pointY, const SaveOptions &options = {});
void WriteGraphText(const std::string &fileName, const std::string &formula, long double xEnd,
                    long double xStart, long double xStep, const std::vector<long double> &pointX,
                    const std::vector<long double> &pointY, const SaveOptions &options = {});
// A graph file or a graph text file written as its points come: the head (formula and range) at
// once, then the points' bytes as AppendGraphPoint encodes them, on any thread, handed over in
// order; the file replaces the target, as the writers above do, only at commit(). Without it the
// target stays as it was. The bytes are those the writers above write for the same points.
class GraphFileStream {
public:
    GraphFileStream(const std::string &fileName, bool text, const std::string &formula,
                    long double xEnd, long double xStart, long double xStep,
                    const SaveOptions &options = {});
    void write(std::string_view points) { m_file.write(points); }
    void commit() { m_file.commit(); }

private:
    ReplacingFile m_file;
};
// One point as a graph file holds it (two records) or a graph text file (a CR LF line).
void AppendGraphPoint(std::string &out, bool text, long double x, long double y);

// The readers hand over what they read as they go; after a failure they hand over nothing more.
// Read failures are InOutErrors; a count or character record that holds no whole number fails
// with InvalidOpError ("Invalid floating point operation"); a formula longer than MaxFormulaLength
// fails with GraphFileError, and so do points that the receiver refuses to take.
void ReadGraphBinary(const std::string &fileName, GraphReceiver &receiver);
void ReadGraphText(const std::string &fileName, GraphReceiver &receiver);
