#pragma once
// The chart's line is the only pure black on a chart picture: the tests find it by its pixels.

#include <QImage>
#include <QRect>

inline bool isBlack(const QImage &image, int x, int y) {
    return image.pixel(x, y) == qRgb(0, 0, 0);
}

inline int blackIn(const QImage &image, const QRect &area) {
    int count = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += isBlack(image, x, y);
    return count;
}
