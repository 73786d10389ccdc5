// The two formats byte for byte, their round trips, and what the readers make of damaged files.

#include "files/graph_files.h"

#include "files/graph_readers.h"
#include "files/x87_record.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace {

// x^2 from 0 to 1 in steps of 0.5.
const Bytes SquareGraph = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40,  // N = 3
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x05, 0x40,  // 'x'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x05, 0x40,  // '^'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x04, 0x40,  // '2'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F,  // XEnd = 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // XStart = 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, 0x3F,  // XStep = 0.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // x = 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // y = 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, 0x3F,  // x = 0.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFD, 0x3F,  // y = 0.25
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F,  // x = 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F,  // y = 1
};

// Line one holds the formula, line two the range as end, start and step, and each further line one
// point as x and y. Numbers show five decimals, and every line ends in CR LF, the last one
// included.
const Bytes SquareGraphText = {
    'x', '^', '2', '\r', '\n', '1', '.', '0', '0', '0', '0', '0',  ' ',  '0', '.', '0', '0',
    '0', '0', '0', ' ',  '0',  '.', '5', '0', '0', '0', '0', '\r', '\n', '0', '.', '0', '0',
    '0', '0', '0', ' ',  '0',  '.', '0', '0', '0', '0', '0', '\r', '\n', '0', '.', '5', '0',
    '0', '0', '0', ' ',  '0',  '.', '2', '5', '0', '0', '0', '\r', '\n', '1', '.', '0', '0',
    '0', '0', '0', ' ',  '1',  '.', '0', '0', '0', '0', '0', '\r', '\n',
};

using FileReader = void (*)(const std::string &, GraphReceiver &);
// The readers can be called with a path or with a source. Converting the name to FileReader picks
// the form that takes a path, and gives both readers one type, so that a loop can run the same
// checks over both.
const FileReader ReadBinaryFile = ReadGraphBinary;
const FileReader ReadTextFile = ReadGraphText;

// The writers take x and y as two lists, while a Recording holds pairs, so the same three points
// stand here in both forms. They must stay in step with each other and with the two byte tables
// above.
const std::vector<long double> SquareX = {0, 0.5L, 1};
const std::vector<long double> SquareY = {0, 0.25L, 1};
const std::vector<std::pair<long double, long double>> SquarePoints = {
    {0, 0}, {0.5L, 0.25L}, {1, 1}};

// The ten-byte form of one value. The buffer gets its full size first because EncodeRecord writes
// through a bare pointer.
Bytes Record(long double value) {
    Bytes record(RecordSize);
    EncodeRecord(value, record.data());
    return record;
}

// Joins byte strings so that a damaged file can be spelled as a sum, such as SquareGraph +
// Bytes(9, 7). The left side is taken by value, so the shared constants stay unchanged.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads from memory and returns what the receiver was given, even when the read fails part way. A
// caller that expects a failure passes outcome and checks it; without it, anything but "ok" fails
// the running test.
Recording ReadBinary(const Bytes &bytes, std::string *outcome = nullptr) {
    Recording recording;
    MemorySource source(bytes.data(), bytes.size());
    // Outcome turns an error into text here, so the recording outlives the failure and can still
    // be compared.
    const std::string result = Outcome([&] { ReadGraphBinary(source, recording); });
    if (outcome)
        *outcome = result;
    else
        EXPECT_EQ(result, "ok");
    return recording;
}

// The same contract as ReadBinary, for the text format. The converted bytes are a named local
// because the source is built on their address and they must last through the read.
Recording ReadText(const std::string &text, std::string *outcome = nullptr) {
    Recording recording;
    const Bytes bytes = ToBytes(text);
    MemorySource source(bytes.data(), bytes.size());
    const std::string result = Outcome([&] { ReadGraphText(source, recording); });
    if (outcome)
        *outcome = result;
    else
        EXPECT_EQ(result, "ok");
    return recording;
}

class GraphFiles : public FolderTest {};

TEST_F(GraphFiles, SquareGraphIsWrittenByteForByte) {
    // The range goes in as end, start, step, the order in which both files store it. Swapping the
    // first two arguments would still compile.
    WriteGraphBinary(path("g.grf"), "x^2", 1, 0, 0.5L, SquareX, SquareY);
    EXPECT_EQ(ReadBytes(path("g.grf")), SquareGraph);
    WriteGraphText(path("g.txt"), "x^2", 1, 0, 0.5L, SquareX, SquareY);
    EXPECT_EQ(ReadBytes(path("g.txt")), SquareGraphText);
}

TEST_F(GraphFiles, SquareGraphIsReadInOrder) {
    WriteBytes(path("g.grf"), SquareGraph);
    WriteBytes(path("g.txt"), SquareGraphText);
    for (const auto &[read, name] :
         {std::pair{ReadBinaryFile, "g.grf"}, std::pair{ReadTextFile, "g.txt"}}) {
        Recording r;
        read(path(name), r);
        // The order of calls counts as well as the values: open, formula, range, one call per
        // point, and a last call that marks a read that came to its end.
        EXPECT_EQ(r.calls, CallsOfWholeRead(3));
        EXPECT_EQ(r.formulaText, "x^2");
        EXPECT_EQ(r.xEnd, 1);
        EXPECT_EQ(r.xStart, 0);
        EXPECT_EQ(r.xStep, 0.5L);
        EXPECT_EQ(r.points, SquarePoints);
    }
}

TEST_F(GraphFiles, EmptyGraphBeforeAnyComputation) {
    WriteGraphBinary(path("e.grf"), "", 0, 0, 0, {}, {});
    // Four records remain without formula and points: the count and the three range values. Zero
    // is stored as ten zero bytes, which gives 40.
    EXPECT_EQ(ReadBytes(path("e.grf")), Bytes(40, 0));
    WriteGraphText(path("e.txt"), "", 0, 0, 0, {}, {});
    // An empty formula still takes its line. Without that line ending the range would be read as
    // the formula.
    EXPECT_EQ(ReadBytes(path("e.txt")), ToBytes("\r\n0.00000 0.00000 0.00000\r\n"));
}

TEST_F(GraphFiles, BinaryRoundTripKeepsEveryBit) {
    // Letters of the Windows-1251 code page and every other code from 0 to 255.
    std::string formula = "\xF1\xE8\xED(x)+\xC0\xFF";
    // These codes include zero, CR, LF and Ctrl-Z. The binary format gives each character a record
    // of its own, so none of them can end the formula early.
    for (int c = 0; c < 256; ++c)
        formula += static_cast<char>(c);
    // Values at the edges of the extended type: the lowest mantissa bit set, the largest finite
    // value, the smallest denormal, negative zero and infinity. A detour through double would
    // change the first three.
    const std::vector<long double> x = {1.0L + std::ldexp(1.0L, -63),
                                        std::numeric_limits<long double>::max(),
                                        -std::numeric_limits<long double>::denorm_min(), -0.0L,
                                        std::numeric_limits<long double>::infinity()};
    const std::vector<long double> y = {0.1L, 1e4000L, -1e-4000L, 3.14159265358979323846L,
                                        -std::numeric_limits<long double>::infinity()};
    const long double xEnd = 1e-4930L, xStart = -1.0L / 3, xStep = 1e-20L;
    WriteGraphBinary(path("r.grf"), formula, xEnd, xStart, xStep, x, y);
    // One record for the count, one per character, three for the range and two per point. Here
    // that is 10 * (265 + 4 + 10) = 2790 bytes.
    EXPECT_EQ(ReadBytes(path("r.grf")).size(), 10 * (formula.size() + 4 + 2 * x.size()));
    Recording r;
    ReadGraphBinary(path("r.grf"), r);
    EXPECT_EQ(r.calls, CallsOfWholeRead(x.size()));
    EXPECT_EQ(r.formulaText, formula);
    EXPECT_EQ(r.xEnd, xEnd);
    EXPECT_EQ(r.xStart, xStart);
    EXPECT_EQ(r.xStep, xStep);
    ASSERT_EQ(r.points.size(), x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(r.points[k].first, x[k]) << k;
        // Negative zero compares equal to zero, so a lost sign would pass the comparison above.
        EXPECT_EQ(std::signbit(r.points[k].first), std::signbit(x[k])) << k;
        EXPECT_EQ(r.points[k].second, y[k]) << k;
    }
    // Read and written again, the file is the same byte for byte.
    const Bytes first = ReadBytes(path("r.grf"));
    // The second write goes to the same path, so the first bytes had to be read before it.
    // Comparing bytes also covers what == cannot tell apart, such as the sign of a zero in y.
    std::vector<long double> x2, y2;
    for (const auto &[px, py] : r.points) {
        x2.push_back(px);
        y2.push_back(py);
    }
    WriteGraphBinary(path("r.grf"), r.formulaText, r.xEnd, r.xStart, r.xStep, x2, y2);
    EXPECT_EQ(ReadBytes(path("r.grf")), first);
}

TEST_F(GraphFiles, TextRoundTripKeepsEighteenDigits) {
    const std::string formula = "\xF1\xE8\xED(x)*\xE0";
    // 1234567890123.45678 needs more digits than a double holds.
    const long double precise = 1234567890123.45678L;
    // A guard for the test itself: if this value fitted a double, a reader or writer that lost
    // precision would go unnoticed.
    ASSERT_NE(static_cast<long double>(static_cast<double>(precise)), precise);
    const std::vector<long double> x = {precise, -2, 1e20L, std::ldexp(1.0L, 120)};
    const std::vector<long double> y = {0.1L, -0.015625L, -1e-10L, -std::ldexp(1.0L, 121)};
    WriteGraphText(path("r.txt"), formula, 4.5L, -2, 0.1L, x, y);
    Recording r;
    ReadGraphText(path("r.txt"), r);
    EXPECT_EQ(r.calls, CallsOfWholeRead(4));
    EXPECT_EQ(r.formulaText, formula);
    EXPECT_EQ(r.xEnd, 4.5L);
    EXPECT_EQ(r.xStart, -2);
    EXPECT_EQ(r.xStep, 0.1L);
    // The values the text shows, not those written: -0.015625 becomes -0.01563, -1e-10 becomes
    // -0.00000, and from 2^120 up two digits are left, so 2^120 (about 1.329e36) returns as 1.3e36
    // and 2^121 as 2.7e36.
    const std::vector<std::pair<long double, long double>> expected = {
        {precise, 0.1L}, {-2, -0.01563L}, {1e20L, -0.0L}, {1.3e36L, -2.7e36L}};
    EXPECT_EQ(r.points, expected);
}

// The largest values are written as 1.2E+4932, beyond the range, and read back as the largest
// value of their sign; the file written again from them is the same.
TEST_F(GraphFiles, LargestValuesReadBackFromTheTextFile) {
    const long double largest = std::numeric_limits<long double>::max();
    // A value below the largest, about 1.19e4932, that still rounds up to 1.2 at two digits. It
    // therefore returns as the largest value and not as itself.
    const long double roundingUp = std::strtold("1.16e4932", nullptr);
    WriteGraphText(path("big.txt"), "x", largest, -largest, roundingUp, {largest, -roundingUp},
                   {std::nextafter(largest, 0.0L), 1});
    const Bytes written = ReadBytes(path("big.txt"));
    // In exponent form a blank takes the place of a plus sign, so two blanks can separate numbers
    // and a line can begin with one. The reader has to skip them.
    EXPECT_EQ(written, ToBytes("x\r\n 1.2E+4932 -1.2E+4932  1.2E+4932\r\n 1.2E+4932  1.2E+4932\r\n"
                               "-1.2E+4932 1.00000\r\n"));
    Recording r;
    ReadGraphText(path("big.txt"), r);
    EXPECT_EQ(r.calls, CallsOfWholeRead(2));
    EXPECT_EQ(r.xEnd, largest);
    EXPECT_EQ(r.xStart, -largest);
    EXPECT_EQ(r.xStep, largest);
    EXPECT_EQ(r.points, (std::vector<std::pair<long double, long double>>{{largest, largest},
                                                                          {-largest, 1}}));
    WriteGraphText(path("again.txt"), r.formulaText, r.xEnd, r.xStart, r.xStep, {largest, -largest},
                   {largest, 1});
    EXPECT_EQ(ReadBytes(path("again.txt")), written);
}

// The text reader's number, line, skip and end rules.
struct TextCase {
    const char *name;
    std::string text;
    std::string formula;
    // Otherwise three values in file order: end, start, step.
    std::vector<long double> range;  // empty: the read fails before the range
    // The points handed over, which for a failing case are those read before the error.
    std::vector<std::pair<long double, long double>> points;
    std::string outcome = "ok";
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class TextReading : public testing::TestWithParam<TextCase> {};

TEST_P(TextReading, FollowsTheReadingRules) {
    const TextCase &c = GetParam();
    std::string outcome;
    const Recording r = ReadText(c.text, &outcome);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(r.formulaText, c.formula);
    // The three lookups below need a full range, so a case that fails before it must leave the
    // list empty.
    if (c.range.empty()) {
        EXPECT_EQ(r.calls, (std::vector<std::string>{"open", "formula"}));
    } else {
        EXPECT_EQ(r.xEnd, c.range[0]);
        EXPECT_EQ(r.xStart, c.range[1]);
        EXPECT_EQ(r.xStep, c.range[2]);
        std::vector<std::string> calls = CallsOfWholeRead(c.points.size());
        // A read that fails among the points never makes the closing call, so it is taken off the
        // expected list.
        if (c.outcome != "ok")
            calls.pop_back();
        EXPECT_EQ(r.calls, calls);
    }
    EXPECT_EQ(r.points, c.points);
}

// The longest run taken as one number. In long_number_is_cut 66 digits stand together: the 64 ones
// become the end, the 22 left over the start, and 3 the step.
const std::string SixtyFourOnes(64, '1');

// Missing numbers read as zero, so "7" at the end gives the point (7, 0). The search for a number
// crosses line ends: several blank lines at the end give a single point (0, 0), and a range may
// take its third number from the next line, whose rest is then dropped. Ctrl-Z ends the file,
// except in line one, where it belongs to the formula.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextReading,
    testing::Values(
        TextCase{"empty_file", "", "", {0, 0, 0}, {}},
        TextCase{"only_line_one", "sin(x)", "sin(x)", {0, 0, 0}, {}},
        TextCase{"only_line_one_ended", "sin(x)\r\n", "sin(x)", {0, 0, 0}, {}},
        TextCase{"cr_inside_line_one", "a\rb\r\r\n1 2 3\r\n", "ab", {1, 2, 3}, {}},
        TextCase{"lf_only", "f\n1 2 3\n4 5\n", "f", {1, 2, 3}, {{4, 5}}},
        TextCase{"range_over_two_lines", "f\r\n1 2\r\n3 4 5\r\n6 7\r\n", "f", {1, 2, 3}, {{6, 7}}},
        TextCase{
            "fourth_range_number_ignored", "f\r\n1 2 3 4\r\n5 6\r\n", "f", {1, 2, 3}, {{5, 6}}},
        TextCase{
            "rest_of_point_line_ignored", "f\r\n1 2 3\r\n5 6 junk,\r\n", "f", {1, 2, 3}, {{5, 6}}},
        TextCase{
            "last_point_without_y", "f\r\n1 2 3\r\n5 6\r\n7", "f", {1, 2, 3}, {{5, 6}, {7, 0}}},
        TextCase{"blank_lines_at_end",
                 "f\r\n1 2 3\r\n5 6\r\n\r\n  \r\n\t\r\n",
                 "f",
                 {1, 2, 3},
                 {{5, 6}, {0, 0}}},
        TextCase{
            "tabs_and_blanks", "f\r\n 1\t\t2   3 \r\n\t5 \x01 6\r\n", "f", {1, 2, 3}, {{5, 6}}},
        TextCase{"ctrl_z_in_line_one_is_kept", "f\x1Ag\r\n1 2 3\r\n", "f\x1Ag", {1, 2, 3}, {}},
        TextCase{"ctrl_z_ends_the_file",
                 "f\r\n1 2 3\r\n5 6\r\n\x1A"
                 "7 8\r\n",
                 "f",
                 {1, 2, 3},
                 {{5, 6}}},
        TextCase{"ctrl_z_inside_the_range", "f\r\n1 2\x1A 3\r\n5 6\r\n", "f", {1, 2, 0}, {}},
        TextCase{"ctrl_z_after_a_number", "f\r\n1 2 3\r\n5\x1A 6\r\n", "f", {1, 2, 3}, {{5, 0}}},
        // A run longer than 64 characters is cut, and its rest is the next number.
        TextCase{"long_number_is_cut",
                 "f\r\n" + SixtyFourOnes + "22 3\r\n",
                 "f",
                 {std::stold(SixtyFourOnes), 22, 3},
                 {}},
        TextCase{"exponent_form",
                 "f\r\n 1.3E+0036 -1.3E+0036 1e-3\r\n",
                 "f",
                 {1.3e36L, -1.3e36L, 0.001L},
                 {}},
        TextCase{
            "comma", "f\r\n1 2 3\r\n4,5 6\r\n", "f", {1, 2, 3}, {}, "106 Invalid numeric input"},
        TextCase{"plus_inf", "f\r\n+Inf 2 3\r\n", "f", {}, {}, "106 Invalid numeric input"},
        TextCase{"letters_after_good_points",
                 "f\r\n1 2 3\r\n5 6\r\n7 x\r\n",
                 "f",
                 {1, 2, 3},
                 {{5, 6}},
                 "106 Invalid numeric input"},
        TextCase{"code_above_127",
                 "f\r\n1 2 3\r\n5 \xB9\r\n",
                 "f",
                 {1, 2, 3},
                 {},
                 "106 Invalid numeric input"}),
    [](const testing::TestParamInfo<TextCase> &param) { return std::string(param.param.name); });

// What the binary reader makes of damaged or foreign bytes.
struct BinaryCase {
    const char *name;
    Bytes bytes;
    // The calls made before the read ended, in order. A damaged file still delivers its intact
    // beginning.
    std::vector<std::string> calls;
    std::string outcome;
};
void PrintTo(const BinaryCase &c, std::ostream *os) { *os << c.name; }

class BinaryReading : public testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryReading, HandsOverWhatItReadBeforeFailing) {
    std::string outcome;
    const Recording r = ReadBinary(GetParam().bytes, &outcome);
    EXPECT_EQ(outcome, GetParam().outcome);
    // Points are compared with SquarePoints by index, so a case that delivers points must take
    // them from SquareGraph, and may deliver no more than three.
    EXPECT_EQ(r.calls, GetParam().calls);
    // What was handed over is what the file holds.
    for (std::size_t k = 0; k < r.points.size(); ++k)
        EXPECT_EQ(r.points[k], SquarePoints[k]);
}

// The first bytes of a file. A size beyond the input would add zero bytes instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

const std::vector<std::string> Opened = {"open"};
const std::vector<std::string> TwoPoints = {"open", "formula", "range", "point", "point"};
// Unlike CallsOfWholeRead(3), this list lacks the closing call: all points arrived, but the read
// then failed.
const std::vector<std::string> ThreePoints = {"open",  "formula", "range",
                                              "point", "point",   "point"};
const char *const Beyond = "100 Read beyond end of file";
const char *const InvalidOp = "InvalidOp Invalid floating point operation";
// As a count this record is refused as an invalid operation, while as a point value it is handed
// over and arrives as a NaN.
constexpr unsigned char Unnormal[] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0x40};

// SquareGraph has 13 records, 130 bytes. A cut at 65 falls into the step, at 125 into the last y,
// and at 120 just before it. Up to nine bytes after the end are no whole record and are ignored,
// but ten make a fourth x whose y is missing. In a text file the first ten characters are taken
// for the count and refused.
INSTANTIATE_TEST_SUITE_P(
    Damage, BinaryReading,
    testing::Values(
        BinaryCase{"empty", {}, Opened, Beyond},
        BinaryCase{"inside_record_0", Cut(SquareGraph, 9), Opened, Beyond},
        BinaryCase{"inside_the_formula", Cut(SquareGraph, 35), Opened, Beyond},
        BinaryCase{"inside_the_range", Cut(SquareGraph, 65), {"open", "formula"}, Beyond},
        BinaryCase{"inside_a_point", Cut(SquareGraph, 125), TwoPoints, Beyond},
        BinaryCase{"odd_record_count", Cut(SquareGraph, 120), TwoPoints, Beyond},
        BinaryCase{"one_byte_after", SquareGraph + Bytes(1, 7), CallsOfWholeRead(3), "ok"},
        BinaryCase{"nine_bytes_after", SquareGraph + Bytes(9, 7), CallsOfWholeRead(3), "ok"},
        BinaryCase{"ten_bytes_after", SquareGraph + Bytes(10, 0), ThreePoints, Beyond},
        BinaryCase{"nineteen_bytes_after", SquareGraph + Bytes(19, 0), ThreePoints, Beyond},
        BinaryCase{"graph_text_file", ToBytes("x^4-4x^3\r\n1.00000 0.00000 0.50000\r\n"), Opened,
                   InvalidOp},
        BinaryCase{"infinite_count", Record(std::numeric_limits<long double>::infinity()), Opened,
                   InvalidOp},
        BinaryCase{"count_beyond_int64", Record(1e19L), Opened, InvalidOp},
        BinaryCase{"unnormal_count", Bytes(std::begin(Unnormal), std::end(Unnormal)), Opened,
                   InvalidOp},
        BinaryCase{"nan_character",
                   Record(1) + Record(std::numeric_limits<long double>::quiet_NaN()), Opened,
                   InvalidOp},
        // A count that the file cannot hold fails before anything is allocated for it.
        BinaryCase{"huge_count_in_short_file", Record(1e12L) + Bytes(100, 0), Opened, Beyond},
        BinaryCase{"largest_count", Record(9223372036854775807.0L) + Bytes(100, 0), Opened, Beyond},
        BinaryCase{"negative_count", Record(-1) + Bytes(100, 0), Opened, Beyond}),
    [](const testing::TestParamInfo<BinaryCase> &param) { return std::string(param.param.name); });

// The count 2.9 gives two characters: 120.7 becomes 120, 'x', and 350 keeps 350 - 256 = 94, '^'.
// The next three records are the range and the last two the single point.
TEST(BinaryReadingValues, TakesWholePartsOfCharactersAndValuesAsRead) {
    // 2.9 characters are 2; codes beyond a byte keep their low 8 bits.
    const Bytes bytes = Record(2.9L) + Record(120.7L) + Record(256 + 94) + Record(-1) + Record(0) +
                        Record(0) + Bytes(std::begin(Unnormal), std::end(Unnormal)) +
                        Record(std::numeric_limits<long double>::infinity());
    // No outcome is passed, so the read must succeed: odd values are refused in the count or a
    // character, but not in a point.
    const Recording r = ReadBinary(bytes);
    EXPECT_EQ(r.formulaText, "x^");
    // Stops the test here if no point arrived, since the checks below index the first one.
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.xEnd, -1);
    EXPECT_TRUE(std::isnan(r.points[0].first));
    EXPECT_TRUE(std::isinf(r.points[0].second));
}

// A formula of 65,536 characters and more reads back whole in both formats.
TEST_F(GraphFiles, LongFormulaRoundTrip) {
    std::string formula;
    // The piece has nine characters, so the loop stops at 70002 and the resize trims it to 70000,
    // a length that 16 bits cannot hold.
    while (formula.size() < 70000)
        formula += "sin(x)+\xE0-";
    formula.resize(70000);
    WriteGraphBinary(path("long.grf"), formula, 1, 0, 1, {0.5L}, {2});
    WriteGraphText(path("long.txt"), formula, 1, 0, 1, {0.5L}, {2});
    for (const auto &[read, name] :
         {std::pair{ReadBinaryFile, "long.grf"}, std::pair{ReadTextFile, "long.txt"}}) {
        Recording r;
        read(path(name), r);
        EXPECT_EQ(r.calls, CallsOfWholeRead(1));
        EXPECT_EQ(r.formulaText, formula);
        EXPECT_EQ(r.points, (std::vector<std::pair<long double, long double>>{{0.5L, 2}}));
    }
}

// A huge count in a short file fails from the file itself just as from memory.
TEST_F(GraphFiles, HugeCountInShortFileFailsWithoutAllocating) {
    // The count promises 10^15 characters at ten bytes each, but the file has 60 bytes in all.
    WriteBytes(path("huge.grf"), Record(1e15L) + Bytes(50, 0));
    Recording r;
    EXPECT_EQ(Outcome([&] { ReadGraphBinary(path("huge.grf"), r); }), Beyond);
    // The failure comes after opening and before any formula is handed over.
    EXPECT_EQ(r.calls, Opened);
}

}  // namespace
