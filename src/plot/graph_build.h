#pragma once
// The module data of the plotting window and the build and stop commands, against a view interface.

#include <cstdint>
#include <string>
#include <vector>

// Range and step of the last build or of the last opened file.
extern long double XStart;
extern long double XEnd;
extern long double XStep;
// The point table; both arrays have the same length.
extern std::vector<long double> PointX;
extern std::vector<long double> PointY;
// False while a computation runs; True when none runs or when a stop was requested.
extern bool Stopped;

enum class Field { Func, XStart, XEnd, Step };
enum class Command { FileOpen, FilePrintSetup, FileSaveAs, CreateGraph, Clear, Stop };

// The colour value that stands for the series' own colour.
inline constexpr std::uint32_t SeriesColour = 0x20000000;

// What the build needs of the window and its chart. Texts are Windows-1251.
class GraphView {
public:
    virtual ~GraphView() = default;
    virtual std::string fieldText(Field field) const = 0;
    virtual void setFieldText(Field field, const std::string &text) = 0;
    virtual void setCaption(const std::string &text) = 0;
    virtual void setChartTitle(const std::string &text) = 0;
    virtual void setCommandEnabled(Command command, bool enabled) = 0;
    virtual void setGaugeMaximum(int maximum) = 0;
    virtual void setGaugePosition(int position) = 0;
    virtual int seriesCount() const = 0;
    // Inserts after every point with x <= its own and draws only the new segment.
    virtual void addPoint(int series, double x, double y, const std::string &label, std::uint32_t colour) = 0;
    // Redraws the whole chart, fitting the automatic axes.
    virtual void redrawChart(int series) = 0;
    // Lets pending keys, mouse, painting and commands run; a stop or a close arrives here.
    virtual void processEvents() = 0;
};

// The build command. Throws MathError or GraphError with the message the user reads.
void BuildGraph(GraphView &view);
// The stop command.
void StopGraph();
