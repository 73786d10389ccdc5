#pragma once
// The progress gauge: blue fill on white, the whole percentage done written across it, white over
// the filled part and black over the rest. Drawn as a style of its own rather than in a paint
// handler, so that QProgressBar still records what it painted and repaints only when the shown
// bar or percentage changes, not once per point.

#include <QProxyStyle>

class GaugeStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
