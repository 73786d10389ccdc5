#pragma once
// The ranges, ticks and labels of the chart's two axes.

#include <QLocale>
#include <QString>

#include <vector>

// The range an axis is drawn with.
struct Span {
    double min = 0;
    double max = 0;
};

// A range of zero width (a single point, a zoom on an empty chart) is drawn as the value ± 1 % of
// its magnitude, or ± 1 around 0, so the value sits in the middle of the axis (near the largest
// doubles the widened end is held there). A range that is not finite is drawn as −1 .. 1.
Span drawnSpan(double minimum, double maximum);

// min + d .. max − d for d = (max − min) × (percent − 100) × 0.01, the zoom by a percentage. Ends
// past the largest doubles are worked out in long double and held at ±DBL_MAX, so any number of
// zooms out ends at the widest range doubles hold.
Span zoomedSpan(Span span, double percent);
// at − (at − min) × keep .. at + (max − at) × keep, held at the largest doubles in the same way.
Span scaledSpan(Span span, double at, double keep);
// min + shift .. max + shift, held in the same way.
Span shiftedSpan(Span span, double shift);

// Halves before subtracting, so even −DBL_MAX .. DBL_MAX has a finite width.
inline double halfWidth(const Span &s) { return s.max * 0.5 - s.min * 0.5; }

// True when a range drawn over `pixels` pixels still gives every pixel its own value: its width is
// at least a few units in the last place of its ends for each pixel.
bool resolvable(const Span &span, int pixels);

// Tick values at a round step (1, 2 or 5 times a power of ten) whose labels are at least
// minSpacing pixels apart on an axis lengthPx pixels long; at most a thousand.
std::vector<double> tickValues(Span span, double lengthPx, double minSpacing);

// A value as the axis labels show it: "#,##0.###" in `locale`.
QString labelText(const QLocale &locale, double value);
