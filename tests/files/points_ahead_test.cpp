// Before the points, each reader tells the most points the file can hand over: the graph file its
// exact count after record 0, the text file one point for every 4 bytes after its range line. A
// receiver that refuses them stops the reading there.

#include "files/graph_files.h"

#include "files/graph_readers.h"
#include "files/x87_record.h"
#include "test_support.h"

#include <ostream>

namespace {

Bytes Records(std::initializer_list<long double> values) {
    Bytes bytes;
    for (const long double value : values) {
        Bytes record(RecordSize);
        EncodeRecord(value, record.data());
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Repeated(const std::string &text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

struct AheadCase {
    const char *name;
    bool binary;
    Bytes bytes;
    std::optional<std::uint64_t> told;  // none: the read fails before it can tell
    std::size_t points;
    std::string outcome = "ok";
};
void PrintTo(const AheadCase &c, std::ostream *os) { *os << c.name; }

Recording Read(const AheadCase &c, std::optional<std::uint64_t> room, std::string &outcome) {
    Recording r;
    r.room = room;
    MemorySource source(c.bytes.data(), c.bytes.size());
    outcome = Outcome([&] {
        if (c.binary)
            ReadGraphBinary(source, r);
        else
            ReadGraphText(source, r);
    });
    return r;
}

class PointsAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(PointsAhead, AreToldBeforeTheFirstPointAndNeverPassed) {
    const AheadCase &c = GetParam();
    std::string outcome;
    const Recording r = Read(c, std::nullopt, outcome);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(r.pointsTold, c.told);
    EXPECT_EQ(r.points.size(), c.points);
    if (!c.told)
        return;
    // The graph file tells before its formula, the text file after its range.
    EXPECT_EQ(r.callsBeforePointsTold, c.binary ? 1u : 3u);
}

TEST_P(PointsAhead, RefusedStopTheReading) {
    const AheadCase &c = GetParam();
    if (!c.told || *c.told == 0)
        return;
    std::string outcome;
    const Recording r = Read(c, *c.told - 1, outcome);
    EXPECT_EQ(outcome, "refused " + PointsBeyondMemoryMessage(*c.told));
    EXPECT_EQ(r.calls.size(), r.callsBeforePointsTold);
    EXPECT_TRUE(r.points.empty());
    // Room for exactly the points told is enough.
    Read(c, *c.told, outcome);
    EXPECT_EQ(outcome, c.outcome);
}

const std::string Range = "f\r\n1 2 3\r\n";
// x^2 with its range, before its points.
const Bytes SquareHead = Records({3, 'x', '^', '2', 1, 0, 0.5L});
const Bytes ThreePoints = Records({0, 0, 0.5L, 0.25L, 1, 1});
const char *const Beyond = "100 Read beyond end of file";
const char *const BadNumber = "106 Invalid numeric input";

INSTANTIATE_TEST_SUITE_P(
    Files, PointsAhead,
    testing::Values(
        AheadCase{"graph_file", true, SquareHead + ThreePoints, 3, 3},
        AheadCase{"graph_file_with_tail", true, SquareHead + ThreePoints + Bytes(9, 7), 3, 3},
        // An x without its y fails after the last whole point.
        AheadCase{"graph_file_with_odd_record", true, SquareHead + ThreePoints + Bytes(10, 0), 3, 3,
                  Beyond},
        AheadCase{"graph_file_without_points", true, SquareHead, 0, 0},
        AheadCase{"graph_file_ending_in_its_range", true, Records({3, 'x', '^', '2', 1}), 0, 0,
                  Beyond},
        AheadCase{"graph_file_with_empty_formula", true, Records({0, 1, 0, 1, 5, 6}), 1, 1},
        AheadCase{"graph_file_count_beyond_the_file", true, Records({9, 1, 2}), std::nullopt, 0,
                  Beyond},
        AheadCase{"empty_text_file", false, {}, 0, 0},
        AheadCase{"text_file_as_written", false,
                  ToBytes("x^2\r\n1.00000 0.00000 0.50000\r\n0.00000 0.00000\r\n0.50000 0.25000\r\n"
                          "1.00000 1.00000\r\n"),
                  13, 3},
        // The shortest lines hold as many points as told.
        AheadCase{"shortest_point_lines", false, ToBytes(Range + Repeated("1 1\n", 5)), 5, 5},
        AheadCase{"shortest_lines_and_one_byte", false, ToBytes(Range + Repeated("1 1\n", 5) + "7"),
                  6, 6},
        AheadCase{"numbers_on_lines_of_their_own", false, ToBytes(Range + Repeated("1\n1\n", 3)), 3,
                  3},
        AheadCase{"blank_lines_at_the_end", false, ToBytes(Range + "5 6\r\n\r\n  \r\n\t\r\n"), 4,
                  2},
        AheadCase{"numbers_cut_after_64", false, ToBytes(Range + std::string(128, '1') + "\n"), 33,
                  1},
        AheadCase{"ctrl_z_after_the_range", false,
                  ToBytes(Range + "\x1A"
                                  "7 8\r\n"),
                  0, 0},
        AheadCase{"bad_number_among_points", false, ToBytes(Range + "5 6\r\n7 x\r\n"), 3, 1,
                  BadNumber},
        AheadCase{"bad_number_in_the_range", false, ToBytes("f\r\n+Inf 2 3\r\n5 6\r\n"),
                  std::nullopt, 0, BadNumber}),
    [](const testing::TestParamInfo<AheadCase> &param) { return std::string(param.param.name); });

}  // namespace
