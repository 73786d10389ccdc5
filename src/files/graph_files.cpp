#include "files/graph_files.h"

#include "files/cp1251.h"
#include "files/graph_number.h"
#include "files/graph_readers.h"
#include "files/replacing_file.h"
#include "files/x87_record.h"

#include <optional>
#include <stdexcept>

namespace {

constexpr int EndOfFileMark = 26;  // Ctrl+Z ends a graph text file after its first line

// The bytes that every point of a graph text file but the last takes at least: two numbers of one
// character, what parts them and the end of the line ("1 1" and LF, or "1", LF, "1", LF). The last
// point may take a single byte ("7" at the end gives (7; 0)).
constexpr std::uint64_t ShortestPointLine = 4;

void CheckLengths(const std::vector<long double> &pointX, const std::vector<long double> &pointY) {
    if (pointX.size() != pointY.size())
        throw std::invalid_argument("the point arrays differ in length");
}

void WriteRecord(ReplacingFile &file, long double value) {
    unsigned char record[RecordSize];
    EncodeRecord(value, record);
    file.write(std::string_view(reinterpret_cast<const char *>(record), RecordSize));
}

// The reading rules of the graph text file. After line 1 a character 26 ends the file wherever it
// stands; once seen, nothing after it is read.
class TextReader {
public:
    explicit TextReader(ByteSource &source) : m_source(source) {}

    // Line 1: up to the first LF, which is consumed; every CR in it is dropped. A line longer than
    // MaxFormulaLength is refused as soon as it passes that length.
    std::string line() {
        std::string text;
        for (int c = m_source.get(); c >= 0 && c != '\n'; c = m_source.get()) {
            if (c == '\r')
                continue;
            if (text.size() == MaxFormulaLength)
                throw GraphFileError(GraphFileError::Reason::FormulaTooLong);
            text += static_cast<char>(c);
        }
        return text;
    }

    bool atEnd() { return peek() < 0; }

    // 0 once a character 26 has ended the file; the source's count otherwise.
    std::optional<std::uint64_t> bytesLeft() {
        return atEnd() ? std::optional<std::uint64_t>(0) : m_source.remaining();
    }

    // Skips characters 0 to 32 across lines; at the end of the file the number is 0.
    long double number() {
        int c = peek();
        while (c >= 0 && c <= ' ') {
            m_source.get();
            c = peek();
        }
        if (c < 0)
            return 0;
        // A run longer than 64 characters is cut; its rest begins the next number.
        char text[MaxNumberLength];
        std::size_t length = 0;
        while (length < MaxNumberLength && c > ' ') {
            text[length++] = static_cast<char>(m_source.get());
            c = peek();
        }
        long double value;
        if (!ParseGraphNumber(std::string_view(text, length), value))
            throw InOutError(106);
        return value;
    }

    // Up to and including the next LF, or to the end.
    void skipLine() {
        for (int c = peek(); c >= 0; c = peek()) {
            m_source.get();
            if (c == '\n')
                break;
        }
    }

private:
    static constexpr std::size_t MaxNumberLength = 64;

    int peek() {
        if (m_ended)
            return -1;
        const int c = m_source.peek();
        if (c == EndOfFileMark)
            m_ended = true;
        return m_ended ? -1 : c;
    }

    ByteSource &m_source;
    bool m_ended = false;
};

}  // namespace

namespace {

void WriteHead(ReplacingFile &file, bool text, const std::string &formula, long double xEnd,
               long double xStart, long double xStep) {
    if (!text) {
        WriteRecord(file, static_cast<long double>(formula.size()));
        for (const char c : formula)
            WriteRecord(file, static_cast<unsigned char>(c));
        WriteRecord(file, xEnd);
        WriteRecord(file, xStart);
        WriteRecord(file, xStep);
        return;
    }
    file.write(formula);
    file.write("\r\n");
    std::string line;
    AppendGraphNumber(line, xEnd);
    line += ' ';
    AppendGraphNumber(line, xStart);
    line += ' ';
    AppendGraphNumber(line, xStep);
    line += "\r\n";
    file.write(line);
}

void WriteGraphFile(bool text, const std::string &fileName, const std::string &formula,
                    long double xEnd, long double xStart, long double xStep,
                    const std::vector<long double> &pointX, const std::vector<long double> &pointY,
                    const SaveOptions &options) {
    CheckLengths(pointX, pointY);
    GraphFileStream file(fileName, text, formula, xEnd, xStart, xStep, options);
    std::string points;
    for (std::size_t k = 0; k < pointX.size(); ++k) {
        AppendGraphPoint(points, text, pointX[k], pointY[k]);
        if (points.size() >= 1 << 16 || k + 1 == pointX.size()) {
            file.write(points);
            points.clear();
        }
    }
    file.commit();
}

}  // namespace

GraphFileStream::GraphFileStream(const std::string &fileName, bool text, const std::string &formula,
                                 long double xEnd, long double xStart, long double xStep,
                                 const SaveOptions &options)
    : m_file(fileName, ReplacingFile::Temporary::Unnamed, options) {
    WriteHead(m_file, text, formula, xEnd, xStart, xStep);
}

void AppendGraphPoint(std::string &out, bool text, long double x, long double y) {
    if (!text) {
        unsigned char records[2 * RecordSize];
        EncodeRecord(x, records);
        EncodeRecord(y, records + RecordSize);
        out.append(reinterpret_cast<const char *>(records), sizeof records);
        return;
    }
    AppendGraphNumber(out, x);
    out += ' ';
    AppendGraphNumber(out, y);
    out += "\r\n";
}

void WriteGraphBinary(const std::string &fileName, const std::string &formula, long double xEnd,
                      long double xStart, long double xStep, const std::vector<long double> &pointX,
                      const std::vector<long double> &pointY, const SaveOptions &options) {
    WriteGraphFile(false, fileName, formula, xEnd, xStart, xStep, pointX, pointY, options);
}

void WriteGraphText(const std::string &fileName, const std::string &formula, long double xEnd,
                    long double xStart, long double xStep, const std::vector<long double> &pointX,
                    const std::vector<long double> &pointY, const SaveOptions &options) {
    WriteGraphFile(true, fileName, formula, xEnd, xStart, xStep, pointX, pointY, options);
}

void ReadGraphBinary(ByteSource &source, GraphReceiver &receiver) {
    receiver.fileOpened();
    unsigned char record[RecordSize];
    const auto readRecord = [&] {
        if (source.read(record, RecordSize) < RecordSize)
            throw InOutError(100);
    };

    readRecord();
    // The whole count, not only its low 16 bits. A count that the rest of the file cannot hold, a
    // negative one included, is refused before anything is allocated for it.
    const std::int64_t count = RecordToWhole(record);
    const auto bytesLeft = source.remaining();
    if (count < 0 || (bytesLeft && static_cast<std::uint64_t>(count) > *bytesLeft / RecordSize))
        throw InOutError(100);
    if (static_cast<std::uint64_t>(count) > MaxFormulaLength)
        throw GraphFileError(GraphFileError::Reason::FormulaTooLong);
    if (bytesLeft) {
        // Two records a point after the formula and the range; an odd record left over fails.
        const std::uint64_t records = *bytesLeft / RecordSize - static_cast<std::uint64_t>(count);
        receiver.pointsAhead(records > 3 ? (records - 3) / 2 : 0);
    }
    std::string formula;
    if (bytesLeft)
        formula.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        readRecord();
        formula += static_cast<char>(static_cast<std::uint64_t>(RecordToWhole(record)) & 0xFF);
    }
    receiver.formula(formula);

    long double range[3];
    for (long double &value : range) {
        readRecord();
        value = DecodeRecord(record);
    }
    receiver.range(range[0], range[1], range[2]);

    // A tail of 1 to 9 bytes after the last whole record is ignored; an x without its y is not.
    while (source.read(record, RecordSize) == RecordSize) {
        const long double x = DecodeRecord(record);
        readRecord();
        receiver.point(x, DecodeRecord(record));
    }
    source.close();
    receiver.endReached();
}

void ReadGraphText(ByteSource &source, GraphReceiver &receiver) {
    receiver.fileOpened();
    TextReader reader(source);
    receiver.formula(reader.line());
    // The range is the first three numbers after line 1, wherever the lines break.
    const long double xEnd = reader.number();
    const long double xStart = reader.number();
    const long double xStep = reader.number();
    reader.skipLine();
    receiver.range(xEnd, xStart, xStep);
    if (const auto left = reader.bytesLeft())
        receiver.pointsAhead(*left / ShortestPointLine + (*left % ShortestPointLine != 0));
    while (!reader.atEnd()) {
        const long double x = reader.number();
        const long double y = reader.number();
        reader.skipLine();
        receiver.point(x, y);
    }
    source.close();
    receiver.endReached();
}

void ReadGraphBinary(const std::string &fileName, GraphReceiver &receiver) {
    FileSource source(fileName);
    ReadGraphBinary(static_cast<ByteSource &>(source), receiver);
}

void ReadGraphText(const std::string &fileName, GraphReceiver &receiver) {
    FileSource source(fileName);
    ReadGraphText(static_cast<ByteSource &>(source), receiver);
}
