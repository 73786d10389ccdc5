// A formula longer than the readers take is refused before it is allocated, in both formats: at the
// limit's edge from memory, and from files of gigabytes under a small memory limit.

#include "files/graph_files.h"

#include "files/graph_readers.h"
#include "files/x87_record.h"
#include "test_support.h"

#include <ostream>
#include <unistd.h>

namespace {

Bytes Record(long double value) {
    Bytes record(RecordSize);
    EncodeRecord(value, record.data());
    return record;
}

void Append(Bytes &bytes, const Bytes &more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

std::string Joined(const std::vector<std::string> &calls) {
    std::string text;
    for (const std::string &call : calls)
        text += (text.empty() ? "" : ",") + call;
    return text;
}

struct LimitCase {
    const char *name;
    bool binary;
    std::size_t length;  // characters of the formula
    bool crs;            // text: a CR after every character, which the line rule drops
};
void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

// The file of a formula of `length` x's, the range 1 2 3 and the point (4; 5).
Bytes GraphWithFormula(const LimitCase &c) {
    Bytes bytes;
    if (c.binary) {
        bytes.reserve(RecordSize * (c.length + 6));
        Append(bytes, Record(static_cast<long double>(c.length)));
        const Bytes x = Record('x');
        for (std::size_t i = 0; i < c.length; ++i)
            Append(bytes, x);
        for (const long double value : {1, 2, 3, 4, 5})
            Append(bytes, Record(value));
        return bytes;
    }
    for (std::size_t i = 0; i < c.length; ++i) {
        bytes.push_back('x');
        if (c.crs)
            bytes.push_back('\r');
    }
    Append(bytes, ToBytes("\r\n1 2 3\r\n4 5\r\n"));
    return bytes;
}

class FormulaLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(FormulaLimit, LongerFormulaIsRefusedBeforeTheFormula) {
    const LimitCase &c = GetParam();
    const Bytes bytes = GraphWithFormula(c);
    MemorySource source(bytes.data(), bytes.size());
    Recording r;
    const std::string outcome = Outcome([&] {
        if (c.binary)
            ReadGraphBinary(source, r);
        else
            ReadGraphText(source, r);
    });
    if (c.length <= MaxFormulaLength) {
        EXPECT_EQ(outcome, "ok");
        EXPECT_EQ(r.calls, CallsOfWholeRead(1));
        EXPECT_EQ(r.formulaText, std::string(c.length, 'x'));
    } else {
        EXPECT_EQ(outcome, "refused " + FormulaTooLongMessage);
        EXPECT_EQ(r.calls, std::vector<std::string>{"open"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edge, FormulaLimit,
    testing::Values(LimitCase{"binary_at_the_limit", true, MaxFormulaLength, false},
                    LimitCase{"binary_one_more", true, MaxFormulaLength + 1, false},
                    LimitCase{"text_at_the_limit", false, MaxFormulaLength, false},
                    LimitCase{"text_one_more", false, MaxFormulaLength + 1, false},
                    // The CRs that the line rule drops are not the formula's characters.
                    LimitCase{"text_at_the_limit_with_crs", false, MaxFormulaLength, true},
                    LimitCase{"text_one_more_with_crs", false, MaxFormulaLength + 1, true}),
    [](const testing::TestParamInfo<LimitCase> &param) { return std::string(param.param.name); });

class HugeFormula : public FolderTest {};

TEST_F(HugeFormula, GigabyteFilesAreRefusedUnderASmallMemoryLimit) {
    // 3 GB apparent: the count says 300 000 000 characters, and the file holds that many records.
    WriteSparse(path("huge.grf"), Record(300000000), 3000000040);
    // A first line of 150 MB: "x+", then NUL characters up to the end.
    WriteSparse(path("huge.txt"), ToBytes("x+"), 150000000);
    // Each reader would need more than the child may map to hold the formula.
    const auto outcome = InChild(
        [&] {
            alarm(60);
            if (!LimitAddressSpace(128 << 20))
                return std::string("no limit");
            Recording binary, text;
            const std::string outcomes =
                Outcome([&] { ReadGraphBinary(path("huge.grf"), binary); }) + ";" +
                Outcome([&] { ReadGraphText(path("huge.txt"), text); });
            return outcomes + ";" + Joined(binary.calls) + ";" + Joined(text.calls);
        },
        false);
    const std::string refused = "refused " + FormulaTooLongMessage;
    EXPECT_EQ(outcome.value_or(""), refused + ";" + refused + ";open;open");
}

}  // namespace
