// The build and stop commands against a recording view: counts, the exchange of the ends, every
// failure with what it leaves behind, stops, joins and a build requested inside a running one.

#include "plot/graph_build.h"

#include "expr/MyMath.h"
#include "plot/formula.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Expected texts, as the Windows-1251 bytes the user's screen decodes.
const std::string Computing =
    "Kurvex - \xd0\xe0\xf1\xf7\xe5\xf2 \xf2\xee\xf7\xe5\xea";  // "Kurvex - Расчет точек"
// The caption set only when a build runs through to its last point. A stopped build and a failed
// one both keep Computing, so the caption tells the outcomes apart where Stopped alone does not.
const std::string Done =
    "Kurvex - \xcf\xee\xf1\xf2\xf0\xee\xe5\xed\xe8\xe5 \xe3\xf0\xe0\xf4\xe8\xea\xe0 "
    "\xe7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xee";  // "Kurvex - Построение графика завершено"
const std::string TitlePrefix = "\xc3\xf0\xe0\xf4\xe8\xea \xee\xf2 f(x)=";  // "График от f(x)="
const std::string BadStep = "\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xf8\xe0\xe3";  // "Неверный шаг"
// Like NoMemory below, this is compared as a prefix, with rfind(text, 0) == 0, so the message may
// go on after it. BadStep is compared whole.
const std::string TooMany =
    "\xd1\xeb\xe8\xf8\xea\xee\xec \xec\xed\xee\xe3\xee \xf2\xee\xf7\xe5\xea";  // "Слишком много
                                                                               // точек"
const std::string NoMemory =
    "\xcd\xe5\xe4\xee\xf1\xf2\xe0\xf2\xee\xf7\xed\xee \xef\xe0\xec\xff\xf2\xe8 "
    "\xe4\xeb\xff 2147483647 \xf2\xee\xf7\xe5\xea";  // "Недостаточно памяти для 2147483647 точек"

// A point as the chart receives it, in double. The table holds long double, so a value can fit the
// table and still be too large for the chart.
struct ChartPoint {
    double x;
    double y;
};

// Records what the build does to the window; the gauge clamps as the real one does.
class FakeView final : public GraphView {
public:
    // The defaults span 6.5 in steps of 0.1, which makes 65 steps and 66 points. The decimal
    // commas need the ',' separator that SetUp chooses.
    std::map<Field, std::string> fields = {{Field::Func, "x^4-4x^3"},
                                           {Field::XStart, "-2"},
                                           {Field::XEnd, "4,5"},
                                           {Field::Step, "0,1"}};
    // Holds the last state given to each command. A command the build never touched has no entry,
    // so at() throws and the test fails instead of reading a default.
    std::map<Command, bool> enabled;
    // Keeps the order and any repeats, which the map above loses.
    std::vector<std::pair<Command, bool>> enableCalls;
    std::string caption = "Kurvex";
    std::string title;
    // Starts at a value the tests can recognise: still 100 after a refused build means that the
    // gauge was never set up.
    int gaugeMaximum = 100;
    int gaugePosition = 0;
    std::vector<ChartPoint> points;
    int redraws = 0;
    int eventRounds = 0;
    // Counts calls that change the window. Reading a field, asking for the series count and
    // processing events are left out, so a build that returns at once adds 0.
    int calls = 0;
    // Runs inside processEvents, after eventRounds has counted the round.
    std::function<void(FakeView &)> onEvents;

    // Reads the live map, so a field changed by onEvents during a build is what the build's next
    // read returns.
    std::string fieldText(Field field) const override { return fields.at(field); }
    void setFieldText(Field field, const std::string &text) override {
        ++calls;
        fields[field] = text;
    }
    void setCaption(const std::string &text) override {
        ++calls;
        caption = text;
    }
    void setChartTitle(const std::string &text) override {
        ++calls;
        title = text;
    }
    void setCommandEnabled(Command command, bool state) override {
        ++calls;
        enabled[command] = state;
        enableCalls.emplace_back(command, state);
    }
    // Lowering the maximum pulls the position down with it: position 65 with a new maximum of 2
    // becomes 2.
    void setGaugeMaximum(int maximum) override {
        ++calls;
        gaugeMaximum = maximum;
        gaugePosition = std::min(gaugePosition, maximum);
    }
    // std::clamp needs its lower bound not above the upper one, so gaugeMaximum must not be
    // negative here.
    void setGaugePosition(int position) override {
        ++calls;
        gaugePosition = std::clamp(position, 0, gaugeMaximum);
    }
    int seriesCount() const override { return 1; }
    void addPoint(int series, double x, double y, const std::string &label,
                  std::uint32_t colour) override {
        // The checks sit in the fake, so every point of every build in these tests is held to the
        // same series, label and colour.
        ++calls;
        EXPECT_EQ(series, 0);
        EXPECT_EQ(label, "");
        EXPECT_EQ(colour, 0x20000000u);
        points.push_back({x, y});
    }
    void redrawChart(int series) override {
        ++calls;
        EXPECT_EQ(series, 0);
        ++redraws;
    }
    // The place where a running build can be re-entered: the hook may stop it, edit its fields or
    // ask for another build. The first round is number 1, not 0.
    void processEvents() override {
        ++eventRounds;
        if (onEvents)
            onEvents(*this);
    }

    // Writes the map directly, as a user typing would, so it does not add to calls.
    void setRange(const std::string &start, const std::string &end, const std::string &step) {
        fields[Field::XStart] = start;
        fields[Field::XEnd] = end;
        fields[Field::Step] = step;
    }
};

// Gives each test a fresh view and puts the shared globals into a recognisable state, because
// builds leave their results in globals that outlive a test.
class GraphBuild : public testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(',');
        FillConstants();
        // Starts raised, so finding it false after a failure proves that the build itself lowered
        // it.
        Stopped = true;
        // Marks the range as not yet read: no case uses -99 as a field, so a global still holding
        // it was never stored.
        XStart = XEnd = XStep = -99;
        // A recognisable old table of three points, which ExpectOldArrays looks for after a build
        // that must fail before touching it.
        PointX.assign(3, 77);
        PointY.assign(3, 88);
    }
    // The separator is shared by the whole test program, so it is put back for tests that do not
    // use this fixture.
    void TearDown() override { SetDecimalSeparator('.'); }

    // The failed state: the build left the commands as while computing and the flag down.
    void ExpectFailedState() const {
        // The two flags part ways here: the build is no longer running, yet Stopped stays false
        // because neither a stop nor completion raised it.
        EXPECT_FALSE(Stopped);
        EXPECT_FALSE(GraphBuildRunning());
        for (Command command : {Command::FileOpen, Command::FilePrintSetup, Command::FileSaveAs,
                                Command::CreateGraph, Command::Clear})
            EXPECT_FALSE(view.enabled.at(command));
        EXPECT_TRUE(view.enabled.at(Command::Stop));
        EXPECT_EQ(view.caption, Computing);
        // Reads the formula field at the time of the check, so a test must not change the formula
        // between the failing build and this call.
        EXPECT_EQ(view.title, TitlePrefix + view.fields.at(Field::Func));
    }
    // Compares length and contents together, so a resize is caught as well as an overwritten
    // element.
    void ExpectOldArrays() const {
        EXPECT_EQ(PointX, std::vector<long double>(3, 77));
        EXPECT_EQ(PointY, std::vector<long double>(3, 88));
    }

    FakeView view;
};

// Turns the outcome into text that can be compared. A build that unexpectedly succeeds gives "no
// error", which then shows up in the failed comparison. An exception not derived from
// std::exception passes through to the test framework.
std::string ErrorOf(GraphView &view) {
    try {
        BuildGraph(view);
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

TEST_F(GraphBuild, DefaultFieldsGiveSixtySixPointsAndReportCompletion) {
    BuildGraph(view);

    ASSERT_EQ(PointX.size(), 66u);
    ASSERT_EQ(PointY.size(), 66u);
    ASSERT_EQ(view.points.size(), 66u);
    EXPECT_EQ(PointX.front(), -2.0L);
    // Exact equality holds only if x is computed from the index; adding the step 65 times would
    // gather rounding errors.
    EXPECT_EQ(PointX[65], 65.0L * XStep + XStart);
    EXPECT_NEAR(static_cast<double>(PointX.back()), 4.5, 1e-15);
    EXPECT_EQ(PointY.front(), 48.0L);                                 // 16 + 32
    EXPECT_NEAR(static_cast<double>(PointY.back()), 45.5625, 1e-12);  // 410.0625 - 364.5
    EXPECT_EQ(view.points.back().x, static_cast<double>(PointX.back()));
    EXPECT_EQ(view.points.back().y, static_cast<double>(PointY.back()));
    EXPECT_EQ(XStart, -2.0L);
    // Compared with the parser's own result, since 0.1 has no exact binary form and a double
    // literal would differ from the extended value.
    EXPECT_EQ(XEnd, ParseFloatText("4,5"));
    EXPECT_EQ(XStep, ParseFloatText("0,1"));

    EXPECT_TRUE(Stopped);
    EXPECT_EQ(view.caption, Done);
    EXPECT_EQ(view.title, TitlePrefix + "x^4-4x^3");
    // The maximum is the last index, not the count: 66 points are numbered 0 to 65.
    EXPECT_EQ(view.gaugeMaximum, 65);
    EXPECT_EQ(view.gaugePosition, 65);
    EXPECT_EQ(view.redraws, 1);
    // One round for each point, which the stop tests rely on to choose the moment of the stop.
    EXPECT_EQ(view.eventRounds, 66);
    // The build disables the five commands in this order and enables the stop; only the idle update
    // brings them back.
    const std::vector<std::pair<Command, bool>> expected = {
        {Command::FileOpen, false},   {Command::FilePrintSetup, false},
        {Command::FileSaveAs, false}, {Command::CreateGraph, false},
        {Command::Clear, false},      {Command::Stop, true}};
    EXPECT_EQ(view.enableCalls, expected);
}

// The count is the number of whole steps in the range plus one: 0 to 1 by 0,3 holds 3.33 steps, so
// 4 points, the last at 0.9.
struct CountCase {
    const char *start;
    const char *end;
    const char *step;
    std::size_t count;
    long double lastX;
};

// The test framework finds this overload by the argument's type and uses it to describe a failing
// case; without it the struct would be shown as raw bytes.
void PrintTo(const CountCase &c, std::ostream *os) {
    *os << c.start << " to " << c.end << " by " << c.step;
}

class PointCount : public GraphBuild, public testing::WithParamInterface<CountCase> {};

TEST_P(PointCount, CountsInExtendedArithmetic) {
    const CountCase &c = GetParam();
    view.fields[Field::Func] = "x";
    view.setRange(c.start, c.end, c.step);
    BuildGraph(view);
    ASSERT_EQ(PointX.size(), c.count);
    EXPECT_EQ(view.points.size(), c.count);
    EXPECT_NEAR(static_cast<double>(PointX.back()), static_cast<double>(c.lastX), 1e-15);
    EXPECT_EQ(view.gaugeMaximum, static_cast<int>(c.count) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, PointCount,
    testing::Values(
        // 0.3 / 0.1 is exactly 3 in extended arithmetic (just below 3 in double).
        CountCase{"0", "0,3", "0,1", 4, 0.3L},
        // The end is not reached when the step does not divide the width.
        CountCase{"0", "1", "0,3", 4, 0.9L},
        // A step equal to the width gives both ends.
        CountCase{"0", "1", "1", 2, 1.0L}, CountCase{"-1", "1", "2", 2, 1.0L}));

// From 5 to 1 the width is -4 and a step of 4 would be refused; exchanged, it is 4, equal to the
// step, and gives the points 1 and 5. The fields are rewritten along with the globals.
TEST_F(GraphBuild, ReversedEndsAreExchangedBeforeTheStepIsChecked) {
    view.fields[Field::Func] = "x";
    view.setRange("5", "1", "4");
    BuildGraph(view);
    EXPECT_EQ(view.fields.at(Field::XStart), "1");
    EXPECT_EQ(view.fields.at(Field::XEnd), "5");
    EXPECT_EQ(XStart, 1.0L);
    EXPECT_EQ(XEnd, 5.0L);
    ASSERT_EQ(view.points.size(), 2u);
    EXPECT_EQ(view.points[0].x, 1.0);
    EXPECT_EQ(view.points[1].x, 5.0);
}

struct StepCase {
    const char *start;
    const char *end;
    const char *step;
};

void PrintTo(const StepCase &c, std::ostream *os) {
    *os << c.start << " to " << c.end << " by " << c.step;
}

class WrongStep : public GraphBuild, public testing::WithParamInterface<StepCase> {};

TEST_P(WrongStep, FailsAfterStoringTheRangeAndBeforeTouchingThePoints) {
    const StepCase &c = GetParam();
    view.setRange(c.start, c.end, c.step);
    EXPECT_EQ(ErrorOf(view), BadStep);
    ExpectFailedState();
    ExpectOldArrays();
    // The smaller end is expected in XStart, because the exchange comes before the step check: for
    // 3 to 1 by 2,5 the stored range is 1 to 3, of width 2.
    EXPECT_EQ(XStart, std::min(ParseFloatText(c.start), ParseFloatText(c.end)));
    EXPECT_EQ(XEnd, std::max(ParseFloatText(c.start), ParseFloatText(c.end)));
    EXPECT_EQ(XStep, ParseFloatText(c.step));
    EXPECT_TRUE(view.points.empty());
    EXPECT_EQ(view.eventRounds, 0);
}

// At zero width no step can pass: 0,1 is wider than the range, while 0 and -1 are refused for not
// being positive.
INSTANTIATE_TEST_SUITE_P(
    Steps, WrongStep,
    testing::Values(StepCase{"0", "1", "1,5"},  // wider than the range
                    StepCase{"0", "1", "0"}, StepCase{"0", "1", "-0,5"},
                    StepCase{"3", "1", "2,5"},  // wider than the exchanged range
                    StepCase{"1", "1", "0,1"},  // a range of zero width always fails
                    StepCase{"1", "1", "0"}, StepCase{"1", "1", "-1"}));

struct ConvertCase {
    const char *start;
    const char *end;
    const char *step;
    const char *message;
    // Which of XEnd, XStart, XStep were read before the failure.
    bool endStored;
    // There is no such flag for the step: in each case something fails at or before it, so XStep
    // must keep its marker.
    bool startStored;
};

void PrintTo(const ConvertCase &c, std::ostream *os) {
    *os << c.start << " to " << c.end << " by " << c.step;
}

class BadNumber : public GraphBuild, public testing::WithParamInterface<ConvertCase> {};

// The order shows in the messages: with "a", "b" and "c" all invalid, the error names 'b', the
// end. With an empty start the end is already stored and the start is not.
TEST_P(BadNumber, ReadsEndStartStepInThatOrder) {
    const ConvertCase &c = GetParam();
    view.setRange(c.start, c.end, c.step);
    EXPECT_EQ(ErrorOf(view), c.message);
    ExpectFailedState();
    ExpectOldArrays();
    // The bad text is parsed here only if the case says it was stored; parsing it otherwise would
    // throw out of the test.
    EXPECT_EQ(XEnd, c.endStored ? ParseFloatText(c.end) : -99);
    EXPECT_EQ(XStart, c.startStored ? ParseFloatText(c.start) : -99);
    EXPECT_EQ(XStep, -99);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BadNumber,
    testing::Values(
        // A full stop where the locale writes a comma.
        ConvertCase{"-2", "4.5", "0,1", "'4.5' is not a valid floating point value", false, false},
        ConvertCase{"a", "b", "c", "'b' is not a valid floating point value", false, false},
        ConvertCase{"", "1", "0,1", "'' is not a valid floating point value", true, false},
        ConvertCase{"0", "1", "0.1", "'0.1' is not a valid floating point value", true, true}));

// The end is the first number read, so '4,5' is the text reported. The title is already set by
// then.
TEST_F(GraphBuild, DefaultFieldsFailAtOnceWhereTheSeparatorIsAFullStop) {
    SetDecimalSeparator('.');
    EXPECT_EQ(ErrorOf(view), "'4,5' is not a valid floating point value");
    EXPECT_EQ(view.title, TitlePrefix + "x^4-4x^3");
}

// A build that fails or stops leaves in the table the points it computed and nothing else: not
// the x of the point it failed at, nor what the table held beyond it, which the formula never gave.
TEST_F(GraphBuild, EngineFailureKeepsOnlyThePointsBeforeIt) {
    // Longer than the five points this range asks for, so leftovers of the old table would show at
    // the end.
    PointX.assign(10, 77);
    PointY.assign(10, 88);
    view.fields[Field::Func] = "1/(x-2)";
    view.setRange("0", "4", "1");
    EXPECT_EQ(ErrorOf(view), "Floating point division by zero");
    ExpectFailedState();
    // x = 0 gives 1/(0-2) = -0.5, x = 1 gives -1, and x = 2 divides by zero.
    EXPECT_EQ(PointX, (std::vector<long double>{0, 1}));
    EXPECT_EQ(PointY, (std::vector<long double>{-0.5L, -1}));
    ASSERT_EQ(view.points.size(), 2u);
    EXPECT_EQ(view.gaugePosition, 1);
    // A failure leaves the chart without a redraw, unlike a stop, which does one.
    EXPECT_EQ(view.redraws, 0);
}

// The point whose y the chart cannot take was computed: the table keeps it, with its full value.
TEST_F(GraphBuild, YBeyondTheDoubleRangeIsAnOverflowAfterItIsStored) {
    // 10^300 fits a double; 10^310 exceeds its limit of about 1.8E308 but fits the extended type.
    // So the table gets two points and the chart one.
    view.fields[Field::Func] = "10^x";
    view.setRange("300", "320", "10");
    EXPECT_EQ(ErrorOf(view), "Floating point overflow");
    ExpectFailedState();
    ASSERT_EQ(PointY.size(), 2u);
    ASSERT_EQ(PointX.size(), 2u);
    EXPECT_EQ(PointX[1], 310);
    EXPECT_GT(PointY[1], static_cast<long double>(DBL_MAX));
    ASSERT_EQ(view.points.size(), 1u);
    EXPECT_EQ(view.redraws, 0);
}

TEST_F(GraphBuild, XBeyondTheDoubleRangeIsAnOverflow) {
    // The range is 1E310 to 2E310 with a step of 1E310, valid in extended arithmetic. The first x
    // already fails on its way to the chart, after its y of 1 is stored.
    const std::string huge = "1" + std::string(310, '0');
    view.fields[Field::Func] = "1";
    view.setRange(huge, "2" + std::string(310, '0'), huge);
    EXPECT_EQ(ErrorOf(view), "Floating point overflow");
    ExpectFailedState();
    ASSERT_EQ(PointY.size(), 1u);
    EXPECT_EQ(PointY[0], 1);
    EXPECT_TRUE(view.points.empty());
}

TEST_F(GraphBuild, CountBeyondThirtyTwoBitsIsRefusedBeforeAllocating) {
    view.setRange("0", "10000000000", "1");
    const std::string message = ErrorOf(view);
    EXPECT_EQ(message.rfind(TooMany, 0), 0u) << message;
    ExpectFailedState();
    ExpectOldArrays();
    EXPECT_EQ(XEnd, 1e10L);
    // Still the fake's initial value, so the refusal came before the gauge was prepared.
    EXPECT_EQ(view.gaugeMaximum, 100);
    // An infinite width is refused the same way.
    view.setRange("-6" + std::string(4931, '0'), "6" + std::string(4931, '0'), "1");
    // The ends are -6E4931 and 6E4931. Each fits the extended type, but their distance of 1.2E4932
    // is above its maximum of about 1.19E4932 and becomes infinite.
    EXPECT_EQ(ErrorOf(view).rfind(TooMany, 0), 0u);
    ExpectOldArrays();
}

// Takes the physical memory from the first line of /proc/meminfo, given in units of 1024 bytes.
// Where the file is absent or begins differently the result is empty, and the caller skips its
// test.
std::optional<std::uint64_t> MemoryTotal() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name, unit;
    std::uint64_t kilobytes = 0;
    if (meminfo >> name >> kilobytes >> unit && name == "MemTotal:")
        return kilobytes * 1024;
    return std::nullopt;
}

TEST_F(GraphBuild, CountBeyondMemoryIsRefusedBeforeAllocating) {
    // At 48 bytes a point this is about 103E9 bytes. The 64-bit type is needed, as the product
    // overflows 32 bits. On a machine with that much memory the build would really start, hence
    // the skip.
    const std::uint64_t needed = std::uint64_t{2147483647} * 48;
    const auto memory = MemoryTotal();
    if (!memory || *memory >= needed)
        GTEST_SKIP() << "this machine could hold the table";
    // Both ends count, so this asks for 2147483647 points, a number that gets past the count check
    // and reaches the memory check.
    view.setRange("0", "2147483646", "1");
    const std::string message = ErrorOf(view);
    EXPECT_EQ(message.rfind(NoMemory, 0), 0u) << message;
    ExpectFailedState();
    ExpectOldArrays();
}

struct StopCase {
    const char *end;
    int pointsBefore;
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.pointsBefore << " of " << c.end; }

class StopAfter : public GraphBuild, public testing::WithParamInterface<StopCase> {};

// With pointsBefore = 3, rounds 1 to 3 each lead to a finished point, the stop comes in round 4
// and the table keeps x = 0, 1, 2. With 0 it ends empty; with 10 of 11 points only the last is
// lost.
TEST_P(StopAfter, TakesEffectAtTheNextPoint) {
    const StopCase &c = GetParam();
    view.fields[Field::Func] = "x";
    view.setRange("0", c.end, "1");
    view.onEvents = [&](FakeView &fake) {
        if (fake.eventRounds == c.pointsBefore + 1)
            StopGraph();
    };
    BuildGraph(view);

    // The point being prepared when the stop arrived has its x but no y: the table ends before it.
    const auto computed = static_cast<std::size_t>(c.pointsBefore);
    ASSERT_EQ(PointX.size(), computed);
    ASSERT_EQ(PointY.size(), computed);
    for (std::size_t i = 0; i < computed; ++i) {
        EXPECT_EQ(PointX[i], static_cast<long double>(i));
        EXPECT_EQ(PointY[i], static_cast<long double>(i));
    }
    EXPECT_EQ(view.points.size(), computed);
    EXPECT_EQ(view.eventRounds, c.pointsBefore + 1);
    // Raised after a stop just as after completion. What marks the stop is the gauge back at 0 and
    // the caption still saying that points are being computed.
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(view.gaugePosition, 0);
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(view.caption, Computing);
}

INSTANTIATE_TEST_SUITE_P(Points, StopAfter,
                         testing::Values(StopCase{"10", 0}, StopCase{"10", 3}, StopCase{"10", 10},
                                         StopCase{"1000000", 4}));

// The table is replaced by each build, but the chart is not cleared: three points of x are
// followed by three of 2x, so index 3 is the first point of the second build.
TEST_F(GraphBuild, SecondBuildJoinsThePointsOnTheChart) {
    view.fields[Field::Func] = "x";
    view.setRange("0", "2", "1");
    BuildGraph(view);
    view.fields[Field::Func] = "2x";
    BuildGraph(view);
    EXPECT_EQ(PointY, (std::vector<long double>{0, 2, 4}));
    ASSERT_EQ(view.points.size(), 6u);
    EXPECT_EQ(view.points[3].y, 0);
    EXPECT_EQ(view.points[5].y, 4);
    EXPECT_EQ(view.redraws, 2);
}

TEST_F(GraphBuild, FormulaChangedWhileBuildingAppliesFromTheNextPoint) {
    view.fields[Field::Func] = "x";
    view.setRange("1", "4", "1");
    view.onEvents = [](FakeView &fake) {
        if (fake.eventRounds == 2) {
            // Point 1 was prepared before this round; the range fields no longer matter.
            fake.fields[Field::Func] = "10x";
            fake.setRange("0", "100", "0,5");
        }
    };
    BuildGraph(view);
    // The formula is read for each point, the range once: x = 2 still uses "x", while 3 and 4 give
    // 30 and 40 by "10x". The new range would have given 201 points.
    EXPECT_EQ(PointY, (std::vector<long double>{1, 2, 30, 40}));
    EXPECT_EQ(PointX, (std::vector<long double>{1, 2, 3, 4}));
}

TEST_F(GraphBuild, BuildInsideARunningBuildReturnsAtOnce) {
    view.fields[Field::Func] = "x";
    view.setRange("0", "5", "1");
    // Differs from 0, so the test also fails if the hook never reaches the inner build.
    int callsInside = -1;
    view.onEvents = [&](FakeView &fake) {
        if (fake.eventRounds != 3)
            return;
        EXPECT_TRUE(GraphBuildRunning());
        // If the inner build did run, this range would replace the six points with 1001.
        fake.setRange("0", "1000", "1");
        const int before = fake.calls;
        BuildGraph(fake);
        callsInside = fake.calls - before;
    };
    BuildGraph(view);
    EXPECT_EQ(callsInside, 0);
    EXPECT_EQ(PointX.size(), 6u);
    EXPECT_EQ(view.points.size(), 6u);
    // Six rounds for six points: the inner call processed no events of its own.
    EXPECT_EQ(view.eventRounds, 6);
    EXPECT_EQ(view.caption, Done);
    EXPECT_FALSE(GraphBuildRunning());
}

// A failure leaves Stopped false, which must not be taken for a running build; otherwise the
// second call would return at once without its three points.
TEST_F(GraphBuild, FailedBuildCanBeFollowedByAnother) {
    view.setRange("0", "1", "0");
    EXPECT_EQ(ErrorOf(view), BadStep);
    EXPECT_FALSE(GraphBuildRunning());
    view.setRange("0", "1", "0,5");
    BuildGraph(view);
    EXPECT_EQ(PointX.size(), 3u);
    EXPECT_TRUE(Stopped);
}

// Fills everything first, so that the empty containers are the work of the release. The constants
// go too, so a formula test run afterwards needs the FillConstants call in SetUp.
TEST(ModuleData, ReleasedAtProgramEnd) {
    FillConstants();
    PointX.assign(5, 1);
    PointY.assign(5, 1);
    ReleaseModuleData();
    EXPECT_TRUE(Constants.empty());
    EXPECT_TRUE(PointX.empty());
    EXPECT_TRUE(PointY.empty());
}

}  // namespace
