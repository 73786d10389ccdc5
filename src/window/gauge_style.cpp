/*
 * Paints the progress bar element itself and leaves the other elements, or an option that is no
 * progress bar's, to the base style. The text is drawn twice under clips that meet at the fill's
 * edge.
 */
#include "window/gauge_style.h"

#include <QPainter>
#include <QStyleOptionProgressBar>

#include <algorithm>

void GaugeStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    if (element != CE_ProgressBar || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height.
    const QRect frame = bar->rect.adjusted(0, 0, -1, -1);
    const QRect inner = bar->rect.adjusted(1, 1, -1, -1);
    painter->save();
    painter->fillRect(inner, Qt::white);
    painter->setPen(bar->palette.color(QPalette::Mid));
    painter->drawRect(frame);

    const qint64 span = qint64(bar->maximum) - bar->minimum;
    // Progress below the minimum counts as nothing done, and a range of 0 fills nothing instead of
    // dividing by it.
    const qint64 done =
        std::clamp<qint64>(qint64(bar->progress) - bar->minimum, 0, std::max<qint64>(span, 0));
    const int filledWidth = span > 0 ? int(inner.width() * done / span) : 0;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    painter->fillRect(filled, Qt::blue);

    painter->setPen(Qt::black);
    painter->setClipRect(inner.adjusted(filledWidth, 0, 0, 0));
    painter->drawText(inner, Qt::AlignCenter, bar->text);
    painter->setPen(Qt::white);
    painter->setClipRect(filled);
    painter->drawText(inner, Qt::AlignCenter, bar->text);
    painter->restore();
}
