#pragma once
// The module data of the plotting window and the build and stop commands, against a view interface.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The fields and commands that the build reads and sets. Declared before the module data: the
// enumerators XStart and XEnd would otherwise shadow the variables of the same names.
enum class Field { Func, XStart, XEnd, Step };
enum class Command { FileOpen, FilePrintSetup, FileSaveAs, CreateGraph, Clear, Stop };

// A field's text as the window starts ("x^4-4x^3", "-2", "4,5", "0,1"), with `separator` in place
// of the decimal comma.
std::string InitialFieldText(Field field, char separator = ',');

// Range and step of the last build or of the last opened file.
extern long double XStart;
extern long double XEnd;
extern long double XStep;
// The point table; both arrays have the same length.
extern std::vector<long double> PointX;
extern std::vector<long double> PointY;
// False while a computation runs; True when none runs or when a stop was requested.
extern bool Stopped;

// The colour value that stands for the series' own colour.
inline constexpr std::uint32_t SeriesColour = 0x20000000;

// What the build needs of the window and its chart. Texts are Windows-1251.
class GraphView {
public:
    virtual ~GraphView() = default;
    virtual std::string fieldText(Field field) const = 0;
    // A number that changes whenever the field's text changes, so that the build reads the text
    // again only then; 0 where the view does not count, and the text is then read every time.
    virtual std::uint64_t fieldRevision(Field) const { return 0; }
    virtual void setFieldText(Field field, const std::string &text) = 0;
    virtual void setCaption(const std::string &text) = 0;
    virtual void setChartTitle(const std::string &text) = 0;
    virtual void setCommandEnabled(Command command, bool enabled) = 0;
    // Minimum 0; a position is clamped into 0..maximum, a lower maximum lowers the position with
    // it.
    virtual void setGaugeMaximum(int maximum) = 0;
    virtual void setGaugePosition(int position) = 0;
    virtual int seriesCount() const = 0;
    // Room for `count` more points in a series, asked for before they arrive; a hint only.
    virtual void reservePoints(int, std::size_t) {}
    // Inserts after every point with x <= its own and draws only the new segment.
    virtual void addPoint(int series, double x, double y, const std::string &label,
                          std::uint32_t colour) = 0;
    // The points (xs[i], ys[i]) as addPoint would add them one after the other in index order, as
    // doubles, with an empty label and the series' own colour, but drawn only by the redraw that
    // the caller makes next. A view that joins them to its series in one stable merge takes n
    // points in O(n log n) time whatever their order. The arrays are equally long.
    virtual void addPoints(int series, const std::vector<long double> &xs,
                           const std::vector<long double> &ys);
    // Redraws the whole chart, fitting the automatic axes.
    virtual void redrawChart(int series) = 0;
    // Lets pending keys, mouse, painting and commands run; a stop or a close arrives here.
    virtual void processEvents() = 0;
};

// A build refused by the program itself rather than by the engine: a bad step, too many points.
// The message is Windows-1251, as the user reads it.
class GraphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A build refused because the process cannot get the memory for its table.
class NoMemoryError : public GraphError {
public:
    using GraphError::GraphError;
};

// The build command. Throws MathError or GraphError with the message the user reads. A call made
// while a build is already running (from inside its event processing) returns at once.
void BuildGraph(GraphView &view);
// The build up to its first point, as BuildGraph starts it: the commands and caption of a running
// build, the title, the range and the step read from the fields (the ends swapped when the start
// lies above the end), the count checked, the gauge's maximum set, and the point arrays sized for
// the count with zeros, for callers that store by index. Returns the count. Throws as BuildGraph
// does.
std::int32_t StartBuild(GraphView &view);
// The same for a caller that hands each point on as it comes instead of keeping the table: the
// point arrays are emptied and their memory returned, and the check of memory is for `heldBytes`,
// what the caller holds while the points pass, instead of the table. Throws as StartBuild does.
std::int32_t StartStreamedBuild(GraphView &view, std::uint64_t heldBytes);
// x of point i: from the index, not from adding the step, so that a long range does not drift.
inline long double BuildPointX(std::int32_t i) {
    return static_cast<long double>(i) * XStep + XStart;
}
// The chart keeps doubles: a value beyond their range cannot be handed over (OverflowError).
double ChartValue(long double value);

// The stop command.
void StopGraph();
// True from the start of a build to its end, including the event processing between points.
bool GraphBuildRunning();

// Frees Constants, PointY and PointX, in that order, at program end.
void ReleaseModuleData();
